// zrun's window-free slice of the general function library does what the
// library's routines of the same names do: both run on every combination of
// a set of arguments (texts with Cyrillic letters and blanks, numbers as
// texts, integers, floats out of range) and must leave the same result or
// fail the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/registration.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"
#include "tests/tools/zrun_plainlib.h"

namespace {

// What a routine left: the result's type and text, or the failure's class
// and message.
std::string Outcome(TFunCallback routine, const Variant& self, const std::vector<Variant>& args) {
  std::vector<Variant> stack(args.size() + 2);
  stack[1] = self;
  for (std::size_t i = 0; i < args.size(); ++i) stack[2 + i] = args[i];
  std::int32_t sp = static_cast<std::int32_t>(args.size()) + 1;
  TExtraParams extra;
  try {
    routine(stack.data(), &sp, &extra);
  } catch (const Exception& e) {
    return std::string("raised ") + e.ClassName() + ": " + Utf8FromAnsi(e.Message);
  }
  if (sp != static_cast<std::int32_t>(args.size()) + 1) return "sp moved";
  const Variant& r = stack[1];
  return std::to_string(r.Type()) + ":" + Utf8FromAnsi(r.AsString());
}

TEST(ZrunPlainLibrary, DoesWhatTheLibraryDoes) {
  Runner runner("", "", "");
  RegisterRunnerLibraries(&runner, true);
  const TFunList& full = *runner.FunList;
  const std::vector<Variant> pool = {
      Variant(AnsiString()),
      Variant(AnsiFromUtf8("  Привет, мир ab  ")),
      Variant(AnsiString("ab")),
      Variant(AnsiString(" 42 ")),
      Variant(AnsiString("-17")),
      Variant::FromOleStr(" 12 ab"),  // a string array's element
      Variant::FromInteger(-3),
      Variant::FromInteger(0),
      Variant::FromInteger(2),
      Variant::FromInteger(2147483647),
      Variant(2.75),
      Variant(-1e300),
  };
  for (const zrun::PlainEntry& entry : zrun::PlainBuiltins()) {
    const int index = full.IndexOf(AnsiString(entry.name));
    ASSERT_GE(index, 0) << entry.name;
    const TFunListItem* item = full.Items(index);
    ASSERT_NE(item->Callback, nullptr) << entry.name;
    const bool method = entry.name.find('.') != std::string_view::npos;
    const int argc = item->ArgCount;
    ASSERT_LE(argc, 2) << entry.name;
    // Every combination: the object (methods only) and up to two arguments.
    const std::size_t n = pool.size();
    std::size_t combinations = method ? n : 1;
    for (int k = 0; k < argc; ++k) combinations *= n;
    for (std::size_t c = 0; c < combinations; ++c) {
      std::size_t rest = c;
      Variant self;
      if (method) {
        self = pool[rest % n];
        rest /= n;
      }
      std::vector<Variant> args;
      for (int k = 0; k < argc; ++k) {
        args.push_back(pool[rest % n]);
        rest /= n;
      }
      // A text of 2 GB, made by both where an argument is its length, would
      // show nothing a short one does not.
      const int lengthArg = entry.name == "StringMakeStr"                                      ? 1
                            : entry.name == "string.SetLength" || entry.name == "string.Center" ? 0
                                                                                                : -1;
      if (lengthArg >= 0 && args[lengthArg].Type() == varInteger && args[lengthArg].VInteger() > 1000) continue;
      EXPECT_EQ(Outcome(entry.routine, self, args), Outcome(item->Callback, self, args))
          << entry.name << " combination " << c;
    }
  }
}

}  // namespace
