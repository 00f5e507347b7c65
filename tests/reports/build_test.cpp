// Report templates turned into macro source (exact text), its syntax
// errors, and whole builds: generated, compiled with the system's compiler,
// run on its virtual machine, saved, the build record's states.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bindings/registration.h"
#include "bindings/s_utils_env.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/runtime/compilerhooks.h"
#include "macro/runtime/runner.h"
#include "platform/os/files.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/xml/xmltree.h"
#include "reports/dr_utils.h"
#include "reports/rvbuilder.h"
#include "reports/rvholder.h"
#include "tests/common/tempdir.h"
#include "tests/reports/taskenv.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMark = 6, kCode = 7;

struct Template {
  Template() : style(nullptr), doc(&style) {
    style.TextStyles()->Add()->StyleName = "_Mark";
    style.TextStyles()->Add()->StyleName = "_Code";
  }
  void Text(const char* t) { doc.AddNL(t, 0, 0); }
  void Mark(const char* t) { doc.AddNL(t, kMark, 0); }
  void Code(const char* t) { doc.AddNL(t, kCode, 0); }
  std::string Source(int dirKind = dcMacroDir) {
    TRVMacroCodeBuilder b;
    b.TemplateDirKind = dirKind;
    return b.GenerateSourceText(&doc, "rep.rvf");
  }
  void Save(const fs::path& file) {
    TRVFOptions o;
    o << rvfoSaveTextStyles << rvfoSaveParaStyles;
    std::ofstream(file, std::ios::binary) << RVFWrite(doc, &style, o, TRVFDocumentInfo());
  }
  TRVStyle style;
  TRVDocData doc;
};

const char* const kHead =
    "// ---------------------------------------------------------\n"
    "// Generated code - do not edit\n"
    "// Just In Time Report Compiler v1.001\n"
    "//\n"
    "// Report module made from a report template\n"
    "// ---------------------------------------------------------\n"
    "module\n"
    "{\n";

std::string Tail(const char* body) {
  return std::string(body) +
         "  }\n\n"
         "  \n"
         "  extfunc integer runReport( TObject o, variant ref value )\n"
         "  {\n\n"
         "    if( not IsObject( \"TDataObject\", o ) )\n"
         "    {\n"
         "      ShowMessage( \"Invalid DataObject\" );\n"
         "      return -1;\n"
         "    }\n"
         "    dobj = ToObject( \"TDataObject\", o );\n"
         "    dobj.First();\n\n"
         "    rvh.Src.LoadRVF( GetDir( dcMacroDir ) + \"rep.rvf\" );\n"
         "    // call main report func\n"
         "    processRVData0( rvh.Dest.RVData, rvh.Src.RVData, value );\n\n"
         "    rvh.Src.Clear();\n"
         "    rvh.Dest.SaveRVF( GetDir( dcReportDir ) + \"rep.rvf\", false );\n"
         "  }\n\n"
         "}\n";
}

const char* const kVars =
    "  var TDataObject dobj;\n"
    "  var TRichViewHolder rvh;\n"
    "\n// -- USER VAR BEGIN --------------------\n";

const char* const kDeclare =
    "  declare func integer processRVData0( TCustomRVData dest, TCustomRVData src, variant ref value );\n"
    "  \n";

const char* const kDocFunc =
    "  func integer processRVData0( TCustomRVData dest, TCustomRVData src, variant ref value )\n"
    "  {\n\n"
    "    dest.Clear();\n\n";

const char* const kNoUser =
    "// -- USER VAR END --------------------\n\n"
    "// -- USER FUNCTION BEGIN --------------------\n"
    "// -- USER FUNCTION END ----------------------\n\n";

TEST(GenerateSource, PlainTemplate) {
  Template t;
  t.Text("Hello [#Name]");
  t.Text("second");
  EXPECT_EQ(t.Source(), std::string(kHead) + kVars + kNoUser + kDeclare + kDocFunc +
                            Tail("    // process next part of report\n"
                                 "    RVAppendItems( dest, src, 0, 2 );\n"
                                 "    RVReplaceFields( dobj, dest, 2 );\n\n"));
}

TEST(GenerateSource, BandGroupsAndBreakConditions) {
  Template t;
  t.Text("title");
  t.Mark("[BAND1>]");
  t.Text("one [#A]");
  t.Mark("[<BAND1]");
  t.Mark("[BAND2>]");
  t.Text("two");
  t.Mark("[<BAND2]");
  EXPECT_EQ(t.Source(), std::string(kHead) + kVars + kNoUser + kDeclare + kDocFunc +
                            Tail("    // process next part of report\n"
                                 "    RVAppendItems( dest, src, 0, 1 );\n"
                                 "    RVReplaceFields( dobj, dest, 1 );\n\n"
                                 "    // process detail band\n"
                                 "    dobj.SkipNextEmpty();\n"
                                 "    while( not dobj.Eof )\n"
                                 "    {\n\n"
                                 "      while( dobj.Level == 1 )\n"
                                 "      {\n"
                                 "        // process next part of report (band)\n"
                                 "        RVAppendItems( dest, src, 2, 1 );\n"
                                 "        RVReplaceFieldsRec( dobj, dest, 1 );\n\n"
                                 "        dobj.Next();\n"
                                 "      }\n\n"
                                 "      while( dobj.Level == 2 )\n"
                                 "      {\n"
                                 "        // process next part of report (band)\n"
                                 "        RVAppendItems( dest, src, 5, 1 );\n"
                                 "        RVReplaceFieldsRec( dobj, dest, 1 );\n\n"
                                 "        dobj.Next();\n"
                                 "      }\n\n"
                                 "      if( dobj.Level != 1 and dobj.Level != 2 ) break;\n"
                                 "    }\n\n"));
}

TEST(GenerateSource, CodeBlocksGoToTheirPlaces) {
  Template t;
  t.Code("[!uses Lib]");
  t.Text("");
  t.Code("[!var integer n;]");
  t.Text("x");
  t.Code("[!func integer F()");
  t.Code("{ return 1; }]");
  t.Text("y");
  t.Code("[!");
  t.Code("n = F();");
  t.Code("]");
  EXPECT_EQ(t.Source(), std::string(kHead) + "  uses Lib\n\n" + kVars +
                            "  var integer n;\n"
                            "// -- USER VAR END --------------------\n\n"
                            "// -- USER FUNCTION BEGIN --------------------\n"
                            "  func integer F()\n"
                            "  { return 1; }\n"
                            "\n"
                            "// -- USER FUNCTION END ----------------------\n\n" +
                            kDeclare + kDocFunc +
                            Tail("    // process next part of report\n"
                                 "    RVAppendItems( dest, src, 1, 1 );\n"
                                 "    RVReplaceFields( dobj, dest, 1 );\n\n"
                                 "    // process next part of report\n"
                                 "    RVAppendItems( dest, src, 3, 1 );\n"
                                 "    RVReplaceFields( dobj, dest, 1 );\n\n"
                                 "    // process next part of report\n"
                                 "    RVAppendItems( dest, src, 6, 1 );\n"
                                 "    RVReplaceFields( dobj, dest, 1 );\n\n"
                                 "    // -- INLINE CODE BEGIN --------------------\n"
                                 "    \n"
                                 "    n = F();\n"
                                 "    // -- INLINE CODE END ----------------------\n\n"));
}

TEST(GenerateSource, TableWithRowBandsGetsItsFunction) {
  Template t;
  TRVTableItemInfo* table = t.doc.AddTable(3, 2);
  table->Cells(0, 0)->AddNL("Name", 0, 0);
  table->Cells(1, 0)->AddNL("[ROWBAND1]", kMark, 0);
  table->Cells(1, 1)->AddNL("[#Name]", 0, 0);
  table->Cells(2, 1)->AddNL("[#Total]", 0, 0);
  const std::string src = t.Source();
  const std::string tableFunc =
      "  func integer processRVTable1( TRVTableItemInfo table, variant ref value )\n"
      "  {\n\n"
      "    // process next part of report (rows)\n"
      "    RVCopyRows( table, 0, 1 );\n"
      "    RVReplaceRowFields( dobj, table, 1 );\n\n"
      "    // process detail band\n"
      "    dobj.SkipNextEmpty();\n"
      "    while( not dobj.Eof )\n"
      "    {\n\n"
      "      while( dobj.Level == 1 )\n"
      "      {\n"
      "        // process next part of report (rowsband)\n"
      "        RVCopyRows( table, 1, 1 );\n"
      "        RVReplaceRowFieldsRec( dobj, table, 1 );\n\n"
      "        dobj.Next();\n"
      "      }\n\n"
      "      if( dobj.Level != 1 ) break;\n"
      "    }\n\n"
      "    // process next part of report (rows)\n"
      "    RVCopyRows( table, 2, 1 );\n"
      "    RVReplaceRowFields( dobj, table, 1 );\n\n"
      "    // delete header rows \n"
      "    RVDeleteRows( table, 0, 3 );\n\n"
      "  }\n\n";
  EXPECT_EQ(src, std::string(kHead) + kVars + kNoUser + kDeclare + tableFunc + kDocFunc +
                     Tail("    // process table\n"
                          "    RVAppendItems( dest, src, 0, 1 );\n"
                          "    processRVTable1( dest.GetLastItemAsTable(), value );\n\n"));
}

TEST(GenerateSource, RowBandInTheFirstRowOpensARun) {
  Template t;
  TRVTableItemInfo* table = t.doc.AddTable(1, 1);
  table->Cells(0, 0)->AddNL("[ROWBAND2]", kMark, 0);
  const std::string src = t.Source();
  EXPECT_NE(src.find("RVCopyRows( table, 0, 1 );\n        RVReplaceRowFieldsRec"), std::string::npos) << src;
}

TEST(GenerateSource, TemplateSyntaxErrors) {
  struct Case {
    std::vector<std::pair<int, const char*>> items;  // style, text
    std::string message;
  };
  const Case cases[] = {
      {{{kCode, "[!uses A]"}, {0, "x"}, {kCode, "[!uses B]"}}, std::string(rptres::SreBuildErrUses)},
      {{{kMark, "[<BAND1]"}}, Format(rptres::SreBuildErrNoBeginBand, {1})},
      {{{kMark, "[BAND1>]"}, {kMark, "[<BAND2]"}}, Format(rptres::SreBuildErrEndBandExp, {1, 2})},
      {{{kMark, "[BAND1>]"}, {kMark, "[BAND2>]"}}, Format(rptres::SreBuildErrEndBandExpButApear, {1, 2})},
      {{{kMark, "[BAND3>]"}, {0, "x"}}, Format(rptres::SreBuildErrNoEndBand, {3})},
  };
  for (const Case& c : cases) {
    Template t;
    for (auto& [style, text] : c.items) t.doc.AddNL(text, style, 0);
    try {
      t.Source();
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  // An open band with nothing after its last marker is no error.
  Template open;
  open.Mark("[BAND1>]");
  EXPECT_NO_THROW(open.Source());
}

TEST(GenerateSource, QuotesAndBackslashesInFileNamesAreEscaped) {
  Template t;
  t.Text("x");
  TRVMacroCodeBuilder b;
  b.TemplateDirKind = dcMacroDir;
  const std::string src = b.GenerateSourceText(&t.doc, "a\"b\\c.rvf");
  EXPECT_NE(src.find("GetDir( dcMacroDir ) + \"a\" + '\"' + \"b\\\\c.rvf\" );"), std::string::npos) << src;
}

// ---------------------------------------------------------------------------
// Whole builds in a scratch task.

// The scratch task's environment, installed while it lives (the task's
// directories are created first).
class TaskEnvironment : public ScratchTaskEnvironment {
 public:
  explicit TaskEnvironment(const fs::path& root) : ScratchTaskEnvironment(root) {
    for (const char* d : {"Macro", "Report/Work", "System/Macro.sys", "Users/User1/Macro.sys", "Data", "Temp"})
      fs::create_directories(root / d);
    SetUtilityEnvironment(this);
  }
  ~TaskEnvironment() override { SetUtilityEnvironment(nullptr); }
};

struct Scratch {
  zottest::TempDir dir{"zot-reports"};
  fs::path path = dir.path();
};

// The calling macro: fills a data object with `count` band records and the
// report-wide total, then builds the report.
const char* const kCaller =
    "module\n{\n"
    "var TDataObject d;\n"
    "extfunc integer Go(variant ref data)\n{\n"
    "  var integer i;\n  var integer n;\n  var integer total;\n  var integer r;\n"
    "  i = 0;\n  n = VariantToInt(data);\n  total = 0;\n"
    "  d.Values.AddValue(\"Title\", \"Sales\");\n"
    "  while (i < n)\n  {\n"
    "    d.AppendRecordEx(1);\n"
    "    d.CurrentRecord.AddValue(\"Name\", \"N\" + IntToStr(i));\n"
    "    d.CurrentRecord.AddValue(\"Sum\", IntToStr(i * 2));\n"
    "    total = total + i * 2;\n"
    "    i = i + 1;\n  }\n"
    "  d.Values.AddValue(\"Total\", IntToStr(total));\n"
    "  r = BuildReport(\"C:\\\\elsewhere\\\\sales.rvf\", \"Sales report\", d, data, 1);\n"
    "  return r;\n}\n"
    "extfunc integer GoEx(TObject o, variant ref data)\n{\n  return Go(data);\n}\n"
    "}\n";

struct BuildFixture {
  explicit BuildFixture(bool deleteSource = true)
      : env(scratch.path), runner("", "", (scratch.path / "Macro").string()) {
    env.DeleteSource = deleteSource;
    runner.Reset();
    RegisterRunnerLibraries(&runner, true);
    runner.HostClosure = [this](std::int32_t code, Variant* v) {
      Hosts.push_back(code);
      if (code == 1006) LastError = VarToStr(*v);
      if (code == 1036) *v = Variant(MayClose);
      if (code == 1034) ShownRecord = VarToStr(*v);
    };
    Template t;
    t.Text("Report [#Title]");
    t.Mark("[BAND1>]");
    t.Text("[#Name] = [#Sum]");
    t.Mark("[<BAND1]");
    t.Text("Total: [#Total]");
    t.Save(scratch.path / "Macro" / "sales.rvf");
    const fs::path src = scratch.path / "Macro" / "CALLER.z";
    std::ofstream(src, std::ios::binary) << kCaller;
    TCompileFileOptions o;
    o.Register = [](Compiler& c) {
      RegisterCompilerLibraries(&c, true);
      InstallCompilerHooks(c);
    };
    CompileSourceFile(src.string(), ModuleFileFor(src.string()), o);
  }
  int Run(int records) {
    Variant v = Variant::FromInteger(records);
    return runner.CallFunction("CALLER", "Go", v);
  }
  fs::path Work(const char* name) { return scratch.path / "Report" / "Work" / name; }
  fs::path Result() { return scratch.path / "Report" / "sales.rvf"; }
  AnsiString ResultText() {
    TRichViewHolder h(nullptr);
    EXPECT_TRUE(h.Dest()->LoadRVF(Result().string()));
    return h.Dest()->GetPlainText();
  }
  Scratch scratch;
  TaskEnvironment env;
  Runner runner;
  std::vector<std::int32_t> Hosts;
  AnsiString LastError, ShownRecord;
  bool MayClose = true;
};

TEST(BuildReport, TwentyThousandRecordsBuiltCompiledRunAndSaved) {
  BuildFixture f;
  EXPECT_EQ(f.Run(20000), 0) << f.LastError;
  EXPECT_TRUE(fs::exists(f.Work("sales.WZN")));
  EXPECT_TRUE(fs::exists(f.Work("sales.XML")));
  EXPECT_FALSE(fs::exists(f.Work("sales.Z")));  // deleted by default
  const AnsiString text = f.ResultText();
  EXPECT_EQ(text.find("Report Sales\r\nN0 = 0\r\nN1 = 2\r\n"), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("N19999 = 39998\r\nTotal: 399980000"), std::string::npos);
  EXPECT_EQ(f.ShownRecord, f.Work("sales.XML").string());

  TXMLTree rec;
  rec.LoadFromFile(f.Work("sales.XML").string());
  TXMLTag* root = rec.Items()->Find("Config");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Items()->Find("template")->Value, "sales.rvf");
  EXPECT_EQ(root->Items()->Find("template")->Attr()->Value("dir"), "2");
  EXPECT_EQ(root->Items()->Find("binary")->Attr()->Value("dir"), "12");
  EXPECT_EQ(root->Items()->Find("reportname")->Value, "Sales report");
  EXPECT_EQ(root->Items()->Find("options")->Attr()->Value("orientation"), "1");
  EXPECT_EQ(root->Items()->Find("options")->Attr()->Value("mirror"), "0");
  EXPECT_EQ(root->Items()->Find("options")->Attr()->Value("date"), "1");
}

TEST(BuildReport, BuildRecordStates) {
  BuildFixture f(false);
  ASSERT_EQ(f.Run(3), 0) << f.LastError;
  TRVMacroCodeBuilder b;
  b.SetPaths("sales.rvf", (f.scratch.path / "Macro" / "CALLER.WZN").string());
  EXPECT_EQ(b.CheckConfig(), 0);

  // Nothing changed: the module runs again without a compile.
  const auto age = fs::last_write_time(f.Work("sales.WZN"));
  fs::remove(f.Work("sales.Z"));
  ASSERT_EQ(f.Run(4), 0);
  EXPECT_FALSE(fs::exists(f.Work("sales.Z")));
  EXPECT_EQ(fs::last_write_time(f.Work("sales.WZN")), age);
  EXPECT_NE(f.ResultText().find("N3 = 6"), std::string::npos);

  // The result edited: state 1 and the question; No keeps it.
  std::ofstream(f.Result(), std::ios::app) << "edited";
  EXPECT_EQ(b.CheckConfig(), 1);
  // The template saved again: state 2.
  Template t;
  t.Text("Only [#Title]");
  t.Save(f.scratch.path / "Macro" / "sales.rvf");
  EXPECT_EQ(b.CheckConfig(), 2);
  ASSERT_EQ(f.Run(1), 0);
  EXPECT_EQ(f.ResultText(), "Only Sales");
  EXPECT_EQ(b.CheckConfig(), 0);
  // The module deleted by hand: state 2.
  fs::remove(f.Work("sales.WZN"));
  EXPECT_EQ(b.CheckConfig(), 2);
  // A damaged record: state 2.
  std::ofstream(f.Work("sales.XML"), std::ios::trunc) << "<Config><template size=\"x\"";
  EXPECT_EQ(b.CheckConfig(), 2);
}

TEST(BuildReport, ErrorsBecomeTheErrorReport) {
  BuildFixture f;
  Template t;
  t.Mark("[BAND1>]");
  t.Text("never closed");
  t.Mark("[BAND2>]");
  t.Save(f.scratch.path / "Macro" / "sales.rvf");
  EXPECT_EQ(f.Run(2), kReportBuildFailed);
  EXPECT_FALSE(fs::exists(f.Work("sales.WZN")));
  const AnsiString text = f.ResultText();
  EXPECT_NE(text.find(Format(rptres::SreBuildErrEndBandExpButApear, {1, 2})), std::string::npos) << text;
  EXPECT_NE(text.find("Sales report"), std::string::npos);
  EXPECT_TRUE(fs::exists(f.Work("sales.XML")));

  // A compile error in inline code: also the error report, a module kept
  // from before is never run against the new template.
  Template good;
  good.Text("ok");
  good.Save(f.scratch.path / "Macro" / "sales.rvf");
  ASSERT_EQ(f.Run(1), 0);
  ASSERT_TRUE(fs::exists(f.Work("sales.WZN")));
  Template bad;
  bad.Text("bad");
  bad.Code("[!");
  bad.Code("this is no code");
  bad.Code("]");
  bad.Save(f.scratch.path / "Macro" / "sales.rvf");
  EXPECT_EQ(f.Run(1), kReportBuildFailed);
  EXPECT_TRUE(fs::exists(f.Work("sales.WZN")));
  EXPECT_NE(f.ResultText().find(CP1251("При создании отчета произошла ошибка")), std::string::npos);
  TRVMacroCodeBuilder b;
  b.SetPaths("sales.rvf", (f.scratch.path / "Macro" / "CALLER.WZN").string());
  EXPECT_EQ(b.CheckConfig(), 2);
}

TEST(BuildReport, TemplateOutsideTheTaskIsNotRebuiltEachTime) {
  BuildFixture f;
  const fs::path other = f.scratch.path / "elsewhere";
  fs::create_directories(other);
  fs::copy_file(f.scratch.path / "Macro" / "sales.rvf", other / "sales.rvf");
  fs::copy_file(f.scratch.path / "Macro" / "CALLER.WZN", other / "CALLER.WZN");
  Variant v = Variant::FromInteger(2);
  ASSERT_EQ(f.runner.CallFunctionEx((other / "CALLER.WZN").string(), "GoEx", v, nullptr), 0) << f.LastError;
  TRVMacroCodeBuilder b;
  b.SetPaths("sales.rvf", (other / "CALLER.WZN").string());
  EXPECT_EQ(b.CheckConfig(), 0);
}

TEST(BuildReport, ReportWindowRefusingStopsEverything) {
  BuildFixture f;
  f.MayClose = false;
  EXPECT_EQ(f.Run(2), 0);
  EXPECT_FALSE(fs::exists(f.Work("sales.XML")));
  EXPECT_FALSE(fs::exists(f.Result()));
  EXPECT_EQ(std::count(f.Hosts.begin(), f.Hosts.end(), 1034), 0);
}

TEST(DirectoryKinds, PathsKindsAndNames) {
  Scratch s;
  TaskEnvironment env(s.path);
  SetDirectorySource([&](int k) { return env.Directory(k); });
  const std::string report = (s.path / "Report").string();
  EXPECT_EQ(dirUtilsGetKind(report, 0), dcReportDir);
  EXPECT_EQ(dirUtilsGetKind(report + "/", 0), dcReportDir);
  EXPECT_EQ(dirUtilsGetKind("/nowhere/else", -1), -1);
  EXPECT_EQ(dirUtilsGetPath(11, "C"), "C:\\");
  EXPECT_EQ(dirUtilsGetPath(13, "", "/x"), "/x\\");
  EXPECT_EQ(dirUtilsKindName(12), "dcReportWorkDir");
  EXPECT_EQ(dirUtilsKindName(13), "");
  SetDirectorySource(nullptr);
}

}  // namespace
