// A routine's parameters and locals leaving the identifier table when it
// ends (KeepLocalNames off, as a compile to a file does): the same module
// bytes and the same errors as with every entry kept, names that meet an
// ended routine's keys included.
#include <gtest/gtest.h>

#include <string>

#include "tests/macro/compiler/testlib.h"

namespace {

struct Outcome {
  std::string error;  // framed message, UTF-8; empty when compiled
  int line = 0, column = 0;
  std::string module;
};

Outcome CompileWith(const std::string& source, bool keepLocals) {
  testlib::Compilation c(source);
  c.compiler.KeepLocalNames = keepLocals;
  Outcome o;
  o.error = c.Compile();
  o.line = c.ErrorLine;
  o.column = c.ErrorColumn;
  if (o.error.empty()) {
    c.compiler.WriteModule(true);
    o.module = c.Output.DataString();
  }
  return o;
}

}  // namespace

TEST(RoutineLocals, DroppedOrKeptTheSame) {
  struct Case {
    const char* what;
    const char* source;
    bool compiles;
  };
  const Case cases[] = {
      {"locals, arrays, by-reference parameters, handler and main",
       "program(\"p\", 1) {\nvar integer total, list[4];\nvar string name;\n"
       "func integer Add(integer a, integer ref b, string ref s)\n{\n  var integer i, buf[8];\n  var float f;\n"
       "  for (i = 0; i < 8; i++) buf[i] = a + b;\n  s = s + \"x\";\n  b = b + buf[3];\n  return a + b;\n}\n"
       "extfunc float Half(float x)\n{\n  var float r;\n  r = x / 2.0;\n  return r;\n}\n"
       "event TNotifyEvent Click(TObject sender)\n{\n  var integer n;\n  n = Add(1, total, name);\n  return 0;\n}\n"
       "main\n{\n  var integer k;\n  k = Add(2, k, name);\n  total = total + k;\n}\n}\n",
       true},
      {"a local named like a global, and the global again in the next routine",
       "module {\nvar integer x;\nfunc integer A()\n{\n  var integer x;\n  x = 5;\n  return x;\n}\n"
       "func integer B()\n{\n  x = 7;\n  return x;\n}\n}\n",
       true},
      {"a name that is an ended routine's local key (F_x finds F's x)",
       "module {\nfunc integer F(integer y)\n{\n  var integer x;\n  x = y;\n  return x;\n}\n"
       "func integer G()\n{\n  var integer z;\n  z = F_x + F_y;\n  return z;\n}\n}\n",
       true},
      {"the same name inside the routine itself and after it",
       "module {\nfunc integer F()\n{\n  var integer x;\n  x = 1;\n  x = F_x + 1;\n  return x;\n}\n"
       "func integer G()\n{\n  return F_x;\n}\n}\n",
       true},
      {"a handler named like a function meets the function's parameter",
       "module {\nfunc integer Click(TObject sender)\n{\n  return 1;\n}\n"
       "event TNotifyEvent Click(TObject sender)\n{\n  return 0;\n}\n}\n",
       false},
      {"a handler named like a function meets the function's local",
       "module {\nfunc integer Click(integer a)\n{\n  var integer n;\n  n = a;\n  return n;\n}\n"
       "event TNotifyEvent Click(TObject sender)\n{\n  var string n;\n  return 0;\n}\n}\n",
       false},
      {"a body after its forward declaration",
       "module {\ndeclare func integer Later(integer a, integer ref b);\n"
       "func integer First()\n{\n  var integer q;\n  q = Later(1, q);\n  return q;\n}\n"
       "func integer Later(integer a, integer ref b)\n{\n  var integer t;\n  t = a + b;\n  b = t;\n  return t;\n}\n}\n",
       true},
      {"an unknown name after the routines' locals were dropped",
       "module {\nfunc integer F()\n{\n  var integer x;\n  return x;\n}\n"
       "func integer G()\n{\n  return x;\n}\n}\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome kept = CompileWith(c.source, true);
    const Outcome dropped = CompileWith(c.source, false);
    EXPECT_EQ(kept.error.empty(), c.compiles) << kept.error;
    EXPECT_EQ(dropped.error, kept.error);
    EXPECT_EQ(dropped.line, kept.line);
    EXPECT_EQ(dropped.column, kept.column);
    EXPECT_TRUE(dropped.module == kept.module);
    if (c.compiles) {
      EXPECT_FALSE(kept.module.empty());
    }
  }
}

// Without KeepLocalNames the table holds the module's own names only once
// the source is compiled; with it, every local as well.
TEST(RoutineLocals, TableAfterCompile) {
  const std::string source =
      "module {\nvar integer total;\nfunc integer F(integer a)\n{\n  var integer x;\n  x = a;\n  return x;\n}\n"
      "extfunc integer G()\n{\n  var string s;\n  return total;\n}\n}\n";
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    testlib::Compilation c(source);
    c.compiler.KeepLocalNames = keep;
    ASSERT_EQ(c.Compile(), "");
    EXPECT_NE(c.compiler.FindIdent("_total_vr"), nullptr);
    EXPECT_NE(c.compiler.FindIdent("_F_fn"), nullptr);
    EXPECT_NE(c.compiler.FindIdent("_G_fn"), nullptr);
    EXPECT_EQ(c.compiler.Idents->Count(), keep ? 6 : 3);
    int found = -1;
    EXPECT_EQ(c.compiler.Idents->Find("_F_x_vr", found), keep);
    EXPECT_EQ(c.compiler.Idents->Find("_G_s_vr", found), keep);
  }
}

namespace {

// A module of `functions` small functions; `tail` closes the last one.
std::string ManyFunctions(int functions, const std::string& tail) {
  std::string s = "module {\nvar integer total;\n";
  for (int k = 0; k < functions; ++k) {
    s += "// function " + std::to_string(k) + "\nfunc integer f" + std::to_string(k) +
         "(integer x)\n{\n  var integer i;\n  for (i = 0; i < x; i++) total = total + i * " + std::to_string(k) +
         ";\n  return total;\n}\n";
  }
  return s + tail;
}

struct GivenBackRun {
  std::string error, module, headAfter;
  int line = 0, column = 0, pos = 0;
};

GivenBackRun CompileGivingBack(const std::string& source, bool giveBack) {
  testlib::Compilation c(source, testlib::Compilation::RawBytes{});
  c.compiler.GiveBackReadText = giveBack;
  GivenBackRun r;
  r.error = c.Compile();
  r.line = c.ErrorLine;
  r.column = c.ErrorColumn;
  r.pos = c.ErrorPos;
  if (r.error.empty()) {
    c.compiler.WriteModule(true);
    r.module = c.Output.DataString();
  }
  r.headAfter = c.Source.DataString().substr(0, 200000);
  return r;
}

}  // namespace

// The source text the parser has left behind is given back as it reads on;
// modules, error lines, columns and positions stay those of a compile that
// keeps it, errors that look back over long lines and runs of line breaks
// included.
TEST(ReadTextGivenBack, SameModulesAndErrorPlaces) {
  const std::string blankRun(300000, '\n');
  const std::string longLine(400000, ' ');
  struct Case {
    const char* what;
    std::string source;
  };
  const Case cases[] = {
      {"compiles", ManyFunctions(8000, "}\n")},
      {"error with a column after a run of line breaks", ManyFunctions(8000, blankRun + "func integer g() { return 1 +; }\n}\n")},
      {"error with a column at the end of a long line", ManyFunctions(8000, "func integer g() { return 1" + longLine + " +; }\n}\n")},
      {"error without a column on the last line", ManyFunctions(8000, "func integer g() { return nosuch; }\n}\n")},
      {"error after the end", ManyFunctions(8000, "}\n}\n")},
      {"a CR LF source", [] {
         std::string s = ManyFunctions(8000, "func integer g() { return 1 +; }\n}\n"), crlf;
         for (char ch : s) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return crlf;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GivenBackRun kept = CompileGivingBack(c.source, false);
    const GivenBackRun given = CompileGivingBack(c.source, true);
    EXPECT_EQ(given.error, kept.error);
    EXPECT_EQ(given.line, kept.line);
    EXPECT_EQ(given.column, kept.column);
    EXPECT_EQ(given.pos, kept.pos);
    EXPECT_TRUE(given.module == kept.module);
    // The start of the text was given back (it reads as zeros now); kept, it
    // is the text.
    EXPECT_EQ(kept.headAfter, c.source.substr(0, 200000));
    EXPECT_EQ(given.headAfter.substr(8192, 100000), std::string(100000, '\0'));
  }
}
