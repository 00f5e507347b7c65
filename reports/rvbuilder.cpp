#include "reports/rvbuilder.h"

#include <cstdio>
#include <string>

#include "macro/common/callback.h"
#include "macro/compiler/compilefile.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/runner.h"
#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmltree.h"
#include "reports/dr_utils.h"
#include "reports/rvholder.h"
#include "reports/rvutils.h"

namespace rptres {
const std::string_view SreBuildErrUses = CP1251("Секция uses может встретиться только один раз в отчете");
const std::string_view SreBuildErrNoBeginBand = CP1251("Встретилось окончание полосы %d без начала");
const std::string_view SreBuildErrEndBandExp =
    CP1251("Ожидалось окончания полосы %d, вместо этого встретилось окончание полосы %d");
const std::string_view SreBuildErrEndBandExpButApear =
    CP1251("Ожидалось окончания полосы %d, вместо этого встретилось начало полосы %d");
const std::string_view SreBuildErrNoEndBand = CP1251("Нет окончания полосы %d");
const std::string_view SreQueryBuild = CP1251("Отчет был изменен, вы хотите создать новый? Информация будет потерена");
}  // namespace rptres

namespace {

const std::string_view SreBuildError1 = CP1251("При создании отчета произошла ошибка");
const std::string_view SreBuildError2 = CP1251("Название отчета");
const std::string_view SreBuildError3 = CP1251("Файл шаблона");
const std::string_view SreBuildError4 = CP1251("Ошибка");
const std::string_view SreBuildError5 = CP1251("Рекомендации");
const std::string_view SreBuildError6 = CP1251("Попробуйте создать отчет заново");

constexpr std::string_view SreNoReportDir = CP1251("Невозможно построить отчёт <%s>: у задачи нет каталога отчётов");

AnsiString Fmt(std::string_view format, std::initializer_list<FormatArg> args) { return Format(format, args); }

// The digit of a marker as a number; a character that is not one raises the
// integer conversion error.
int MarkerDigit(const AnsiString& text, std::size_t at) {
  return StrToInt(at < text.size() ? std::string_view(text).substr(at, 1) : std::string_view());
}

// A text as a string literal of the macro language: backslashes doubled, a
// double quote written outside the literal.
AnsiString QuoteLiteral(const AnsiString& text) {
  AnsiString out = "\"";
  for (char ch : text) {
    if (ch == '\\') out += "\\\\";
    else if (ch == '"') out += "\" + '\"' + \"";
    else out += ch;
  }
  out += '"';
  return out;
}

// Lines of a text split at line breaks; a final break makes no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

bool StartsWith(const AnsiString& s, std::string_view p) { return std::string_view(s).substr(0, p.size()) == p; }

// A code block's content: the text without its opening "[!" and its
// closing "]" with the line break after it.
AnsiString Content(const AnsiString& code) {
  return code.size() >= 4 ? AnsiString(code.substr(2, code.size() - 4)) : AnsiString();
}

void WriteTextFile(const AnsiString& path, std::string_view text) {
  TFileStream out(path, fmCreate);
  out.Write(text.data(), static_cast<int>(text.size()));
}

bool HasRowBandRun(const TReportNode* table) {
  for (int i = 0; i < table->Count(); ++i)
    if (table->GetChild(i)->Band != 0) return true;
  return false;
}

}  // namespace

TReportNode* TReportNode::AddChild() {
  children_.push_back(std::make_unique<TReportNode>());
  return children_.back().get();
}

TRVMacroCodeBuilder::TRVMacroCodeBuilder() = default;
TRVMacroCodeBuilder::~TRVMacroCodeBuilder() = default;

// ---------------------------------------------------------------------------
// Scanning a template

void TRVMacroCodeBuilder::ScanDocument(TCustomRVData* document, TReportNode* node) {
  const TRVSyntaxStyles styles = RVFindSyntaxStyles(document->GetRVStyle());
  FMarkStyle = styles.Mark;
  FCodeStyle = styles.Code;
  node->FuncName = "processRVData" + IntToStr(FFuncCounter++);
  int start = 0, band = 0;
  const int n = document->ItemCount();
  auto closeRun = [&](int i) {
    if (i - 1 >= start) {
      TReportNode* child = node->AddChild();
      child->Kind = band != 0 ? 3 : 1;
      child->First = start;
      child->Last = i - 1;
      child->Band = band;
    }
  };
  for (int i = 0; i < n; ++i) {
    TCustomRVItemInfo* item = document->GetItem(i);
    if (item->StyleNo == rvsTable && ObjectAs<TRVTableItemInfo>(item)) {
      closeRun(i);
      TReportNode* child = node->AddChild();
      child->Kind = 4;
      child->First = child->Last = i;
      child->Band = band;
      ScanTable(static_cast<TRVTableItemInfo*>(item), child);
      start = i + 1;
    } else if (item->StyleNo == FMarkStyle) {
      closeRun(i);
      const AnsiString& text = item->Text;
      const std::size_t pos = text.find("BAND");
      if (pos == 1) {
        const int b = MarkerDigit(text, 5);
        if (band == 0) band = b;
        else throw Exception(Fmt(rptres::SreBuildErrEndBandExpButApear, {band, b}));
      } else if (pos == 2) {
        const int b = MarkerDigit(text, 6);
        if (b == band) band = 0;
        else if (band != 0) throw Exception(Fmt(rptres::SreBuildErrEndBandExp, {band, b}));
        else throw Exception(Fmt(rptres::SreBuildErrNoBeginBand, {b}));
      }
      start = i + 1;
    } else if (item->StyleNo == FCodeStyle) {
      closeRun(i);
      AnsiString code;
      int last = i;
      while (last < n && document->GetItem(last)->StyleNo == FCodeStyle) {
        code += document->GetItem(last)->Text;
        code += '\n';
        ++last;
      }
      --last;
      TReportNode* child = node->AddChild();
      child->Kind = 2;
      child->First = i;
      child->Last = last;
      child->Code = code;
      child->Band = band;
      i = last;
      start = last + 1;
    }
  }
  if (start < n) {
    if (band != 0) throw Exception(Fmt(rptres::SreBuildErrNoEndBand, {band}));
    closeRun(n);
  }
}

void TRVMacroCodeBuilder::ScanTable(TRVTableItemInfo* table, TReportNode* node) {
  node->FuncName = "processRVTable" + IntToStr(FFuncCounter++);
  const int rows = table->RowCount();
  std::vector<int> bands(static_cast<std::size_t>(rows), 0);
  for (int r = 0; r < rows; ++r) {
    bool found = false;
    for (int c = 0; c < table->ColCount() && !found; ++c) {
      TRVTableCellData* cell = table->Cells(r, c);
      if (!cell) continue;
      for (int k = 0; k < cell->ItemCount(); ++k) {
        const TCustomRVItemInfo* item = cell->GetItem(k);
        if (item->StyleNo != FMarkStyle) continue;
        found = true;
        if (item->Text.find("ROWBAND") == 1) bands[static_cast<std::size_t>(r)] = MarkerDigit(item->Text, 8);
        break;
      }
    }
  }
  // Runs of consecutive rows with the same row band; the first row's own
  // marker counts as well.
  int r = 0;
  while (r < rows) {
    int last = r;
    while (last + 1 < rows && bands[static_cast<std::size_t>(last + 1)] == bands[static_cast<std::size_t>(r)]) ++last;
    TReportNode* run = node->AddChild();
    run->First = r;
    run->Last = last;
    run->Band = bands[static_cast<std::size_t>(r)];
    run->Kind = run->Band != 0 ? 5 : 6;
    r = last + 1;
  }
}

// ---------------------------------------------------------------------------
// Writing the source

void TRVMacroCodeBuilder::WriteLine(std::string_view text) {
  FOutput.append(static_cast<std::size_t>(FIndent) * 2, ' ');
  FOutput.append(text);
}

void TRVMacroCodeBuilder::WriteNode(TReportNode* node, int band) {
  const int f = node->First;
  const int c = node->Last - node->First + 1;
  switch (node->Kind) {
    case 1:
      WriteLine("// process next part of report\n");
      WriteLine(Fmt("RVAppendItems( dest, src, %d, %d );\n", {f, c}));
      WriteLine(Fmt("RVReplaceFields( dobj, dest, %d );\n\n", {c}));
      break;
    case 3:
      WriteLine("// process next part of report (band)\n");
      WriteLine(Fmt("RVAppendItems( dest, src, %d, %d );\n", {f, c}));
      WriteLine(Fmt("RVReplaceFieldsRec( dobj, dest, %d );\n\n", {c}));
      break;
    case 2:
      if (node->Code.find("[!uses") == std::string::npos && node->Code.find("[!var") == std::string::npos &&
          node->Code.find("[!func") == std::string::npos) {
        WriteLine("// -- INLINE CODE BEGIN --------------------\n");
      {
        const AnsiString content = Content(node->Code);
        for (std::string_view line : SplitLines(content)) WriteLine(AnsiString(line) + "\n");
      }
        WriteLine("// -- INLINE CODE END ----------------------\n\n");
      }
      break;
    case 4:
      WriteLine("// process table\n");
      WriteLine(Fmt("RVAppendItems( dest, src, %d, %d );\n", {f, 1}));
      if (HasRowBandRun(node)) WriteLine(node->FuncName + "( dest.GetLastItemAsTable(), value );\n\n");
      else if (band != 0) WriteLine(Fmt("RVReplaceFieldsRec( dobj, dest, %d );\n\n", {1}));
      else WriteLine(Fmt("RVReplaceFields( dobj, dest, %d );\n\n", {1}));
      break;
    case 5:
      WriteLine("// process next part of report (rowsband)\n");
      WriteLine(Fmt("RVCopyRows( table, %d, %d );\n", {f, c}));
      WriteLine(Fmt("RVReplaceRowFieldsRec( dobj, table, %d );\n\n", {c}));
      break;
    case 6:
      WriteLine("// process next part of report (rows)\n");
      WriteLine(Fmt("RVCopyRows( table, %d, %d );\n", {f, c}));
      WriteLine(Fmt("RVReplaceRowFields( dobj, table, %d );\n\n", {c}));
      break;
    default:
      break;
  }
}

void TRVMacroCodeBuilder::WriteNodeList(TReportNode* node, int level) {
  FIndent = level + 1;
  const int n = node->Count();
  int i = 0;
  while (i < n) {
    TReportNode* child = node->GetChild(i);
    if (child->Band == 0) {
      FIndent = level + 1;
      WriteNode(child, 0);
      ++i;
      continue;
    }
    FIndent = level + 1;
    WriteLine("// process detail band\n");
    WriteLine("dobj.SkipNextEmpty();\n");
    WriteLine("while( not dobj.Eof )\n");
    WriteLine("{\n\n");
    // The bands of the group; it grows with the group.
    std::vector<int> levels;
    while (i < n && node->GetChild(i)->Band != 0) {
      const int b = node->GetChild(i)->Band;
      levels.push_back(b);
      FIndent = level + 2;
      WriteLine(Fmt("while( dobj.Level == %d )\n", {b}));
      WriteLine("{\n");
      FIndent = level + 3;
      while (i < n && node->GetChild(i)->Band == b) WriteNode(node->GetChild(i++), b);
      FIndent = level + 2;
      WriteLine("  dobj.Next();\n");
      WriteLine("}\n\n");
    }
    FIndent = level + 1;
    WriteLine("  if( ");
    for (std::size_t k = 0; k < levels.size(); ++k)
      WriteRaw(Fmt(k == 0 ? "dobj.Level != %d " : "and dobj.Level != %d ", {levels[k]}));
    WriteRaw(") break;\n");
    WriteLine("}\n\n");
    FIndent = level + 1;
  }
}

void TRVMacroCodeBuilder::WriteSource(TReportNode* root, const AnsiString& templateFileName) {
  FIndent = 0;
  WriteLine("// ---------------------------------------------------------\n");
  WriteLine("// Generated code - do not edit\n");
  WriteLine("// Just In Time Report Compiler v1.001\n");
  WriteLine("//\n");
  WriteLine("// Report module made from a report template\n");
  WriteLine("// ---------------------------------------------------------\n");
  WriteLine("module\n");
  WriteLine("{\n");
  // Uses clause: one at most.
  AnsiString uses;
  bool haveUses = false;
  for (int i = 0; i < root->Count(); ++i) {
    TReportNode* child = root->GetChild(i);
    if (child->Kind != 2 || !StartsWith(child->Code, "[!uses")) continue;
    if (haveUses) throw Exception(AnsiString(rptres::SreBuildErrUses));
    haveUses = true;
    uses = Content(child->Code);
  }
  if (!uses.empty()) WriteLine("  " + uses + "\n\n");
  WriteLine("  var TDataObject dobj;\n");
  WriteLine("  var TRichViewHolder rvh;\n");
  WriteLine("\n// -- USER VAR BEGIN --------------------\n");
  for (int i = 0; i < root->Count(); ++i) {
    TReportNode* child = root->GetChild(i);
    if (child->Kind == 2 && StartsWith(child->Code, "[!var")) WriteLine("  " + Content(child->Code) + "\n");
  }
  WriteLine("// -- USER VAR END --------------------\n\n");
  WriteLine("// -- USER FUNCTION BEGIN --------------------\n");
  for (int i = 0; i < root->Count(); ++i) {
    TReportNode* child = root->GetChild(i);
    if (child->Kind != 2 || !StartsWith(child->Code, "[!func")) continue;
    const AnsiString content = Content(child->Code);
    for (std::string_view line : SplitLines(content)) WriteLine("  " + AnsiString(line) + "\n");
    WriteLine("\n");
  }
  WriteLine("// -- USER FUNCTION END ----------------------\n\n");
  FIndent = 1;
  WriteLine("declare func integer " + root->FuncName +
            "( TCustomRVData dest, TCustomRVData src, variant ref value );\n");
  WriteLine("\n");
  for (int i = 0; i < root->Count(); ++i) {
    TReportNode* child = root->GetChild(i);
    if (child->Kind != 4 || !HasRowBandRun(child)) continue;
    FIndent = 1;
    WriteLine("func integer " + child->FuncName + "( TRVTableItemInfo table, variant ref value )\n");
    WriteLine("{\n\n");
    WriteNodeList(child, 1);
    FIndent = 1;
    WriteLine("  // delete header rows \n");
    WriteLine(Fmt("  RVDeleteRows( table, 0, %d );\n\n", {child->GetChild(child->Count() - 1)->Last + 1}));
    WriteLine("}\n\n");
  }
  FIndent = 1;
  WriteLine("func integer " + root->FuncName + "( TCustomRVData dest, TCustomRVData src, variant ref value )\n");
  WriteLine("{\n\n");
  WriteLine("  dest.Clear();\n\n");
  WriteNodeList(root, 1);
  FIndent = 1;
  WriteLine("}\n\n");
  WriteLine("\n");
  WriteLine("extfunc integer runReport( TObject o, variant ref value )\n");
  WriteLine("{\n\n");
  WriteLine("  if( not IsObject( \"TDataObject\", o ) )\n");
  WriteLine("  {\n");
  WriteLine("    ShowMessage( \"Invalid DataObject\" );\n");
  WriteLine("    return -1;\n");
  WriteLine("  }\n");
  WriteLine("  dobj = ToObject( \"TDataObject\", o );\n");
  WriteLine("  dobj.First();\n\n");
  WriteLine("  rvh.Src.LoadRVF( GetDir( " + dirUtilsKindName(static_cast<unsigned>(TemplateDirKind)) + " ) + " +
            QuoteLiteral(templateFileName) + " );\n");
  FIndent = 2;
  WriteLine("// call main report func\n");
  WriteLine(root->FuncName + "( rvh.Dest.RVData, rvh.Src.RVData, value );\n\n");
  FIndent = 1;
  WriteLine("  rvh.Src.Clear();\n");
  WriteLine("  rvh.Dest.SaveRVF( GetDir( dcReportDir ) + " + QuoteLiteral(templateFileName) + ", false );\n");
  WriteLine("}\n\n");
  FIndent = 0;
  WriteLine("}\n");
}

AnsiString TRVMacroCodeBuilder::GenerateSourceText(TCustomRVData* document, const AnsiString& templateFileName) {
  FMarkStyle = FCodeStyle = -1000;
  FOutput.clear();
  FIndent = 0;
  FFuncCounter = 0;
  TReportNode root;
  root.Kind = 7;
  ScanDocument(document, &root);
  WriteSource(&root, templateFileName);
  AnsiString out;
  out.swap(FOutput);
  return out;
}

void TRVMacroCodeBuilder::GenerateSource(const AnsiString& sourcePath, const AnsiString& templatePath) {
  TRichViewHolder holder(nullptr);
  try {
    holder.Src()->LoadRVF(templatePath);
  } catch (const Exception&) {
    // A template that cannot be read gives an empty report.
    holder.Src()->Clear();
  }
  AnsiString text;
  try {
    text = GenerateSourceText(holder.Src()->RVData(), ExtractFileName(templatePath));
  } catch (...) {
    // The part written so far reaches the file, as a failed generation leaves it.
    WriteTextFile(sourcePath, FOutput);
    FOutput.clear();
    throw;
  }
  WriteTextFile(sourcePath, text);
}

// ---------------------------------------------------------------------------
// Building and running

void TRVMacroCodeBuilder::SetPaths(const AnsiString& templateName, const AnsiString& modulePath) {
  const AnsiString dir = NormalDir(ExtractFilePath(modulePath));
  const AnsiString name = ExtractFileName(templateName);
  TemplatePath = dir + name;
  TemplateDirKind = dirUtilsGetKind(dir, dcMacroDir);
  SourcePath = dirUtilsGetPath(dcReportWorkDir) + ChangeFileExt(name, ".Z");
  ModulePath = ChangeFileExt(SourcePath, ".WZN");
  ResultPath = dirUtilsGetPath(dcReportDir) + name;
  ConfigPath = ChangeFileExt(SourcePath, ".XML");
}

namespace {

struct TFileMark {
  AnsiString Name;
  std::int64_t Size = 0, Age = 0, Dir = 0;
};

std::int64_t FileSizeOf(const AnsiString& path) {
  TFileStream in(path, fmOpenRead | fmShareDenyNone);
  return in.Size();
}

bool Matches(const AnsiString& path, const TFileMark& mark) {
  // The same default as the record is written with: a file outside the
  // task's directories matches its record instead of rebuilding each time.
  return dirUtilsGetKind(ExtractFilePath(path), -1) == mark.Dir &&
         AnsiCompareText(ExtractFileName(path), mark.Name) == 0 && FileSizeOf(path) == mark.Size &&
         FileAge(path) == mark.Age;
}

}  // namespace

int TRVMacroCodeBuilder::CheckConfig() {
  int answer = 2;
  TFileMark marks[3];
  bool haveTags = false;
  try {
    TXMLTree tree("Windows-1251");
    tree.LoadFromFile(ConfigPath);
    TXMLTag* root = tree.Items()->Find("Config");
    if (root) {
      TXMLTag* tags[3] = {root->Items()->Find("template"), root->Items()->Find("binary"),
                          root->Items()->Find("result")};
      if (tags[0] && tags[1] && tags[2]) {
        haveTags = true;
        for (int k = 0; k < 3; ++k) {
          marks[k].Name = tags[k]->Value;
          const TXMLAttrList* a = tags[k]->Attr();
          if (a->Has("size") && a->Has("age") && a->Has("dir")) {
            marks[k].Size = StrToInt64(a->Value("size"));
            marks[k].Age = StrToInt64(a->Value("age"));
            marks[k].Dir = StrToInt64(a->Value("dir"));
          }
        }
      }
    }
  } catch (const Exception&) {
    // A missing or damaged record: what was read stays.
  }
  if (haveTags && FileExists(TemplatePath) && FileExists(ModulePath) && FileExists(ResultPath)) {
    try {
      if (Matches(TemplatePath, marks[0]) && Matches(ModulePath, marks[1])) {
        answer = 1;
        if (Matches(ResultPath, marks[2])) answer = 0;
      }
    } catch (const Exception&) {
      answer = 2;
    }
  }
  return answer;
}

void TRVMacroCodeBuilder::SaveConfig() {
  try {
    TXMLTree tree("Windows-1251");
    TXMLTag* root = tree.Items()->Add("Config");
    auto addFile = [&](const char* tag, const AnsiString& path, bool stale) {
      TXMLTag* t = root->Items()->Add(tag);
      t->Value = ExtractFileName(path);
      std::int64_t size = 0, age = -1;
      if (FileExists(path)) {
        size = FileSizeOf(path);
        age = FileAge(path);
      }
      // A module kept after a failed compile never matches its record.
      if (stale) size = -1;
      t->Attr()->Add("size", IntToStr(static_cast<std::int32_t>(size)));
      t->Attr()->Add("age", IntToStr(age));
      t->Attr()->Add("dir", IntToStr(dirUtilsGetKind(ExtractFilePath(path), -1)));
    };
    addFile("template", TemplatePath, false);
    addFile("binary", ModulePath, FModuleStale);
    addFile("result", ResultPath, false);
    root->Items()->Add("reportname")->Value = ReportName;
    TXMLTag* options = root->Items()->Add("options");
    options->Attr()->Add("orientation", IntToStr(Orientation));
    options->Attr()->Add("mirror", Mirror ? "1" : "0");
    options->Attr()->Add("title", Title ? "1" : "0");
    options->Attr()->Add("page", Page ? "1" : "0");
    options->Attr()->Add("date", Date ? "1" : "0");
    tree.SaveToFile(ConfigPath);
  } catch (const Exception&) {
  }
}

void TRVMacroCodeBuilder::CompileSource() {
  TCompileFileOptions options;
  options.Debug = true;
  options.UserDir = dirUtilsGetPath(dcUserMacDir);
  options.SystemDir = dirUtilsGetPath(dcSysMacDir);
  options.Register = Services.Register;
  try {
    CompileSourceFile(SourcePath, ModulePath, options);
  } catch (...) {
    // The module was written through a temporary file: the old one stays.
    FModuleStale = FileExists(ModulePath);
    throw;
  }
}

void TRVMacroCodeBuilder::DeleteBinary() { DeleteFile(ModulePath); }

void TRVMacroCodeBuilder::ShowBuildError(const Exception& e) {
  TRVStyle style(nullptr);
  TRVDocData doc(&style);
  doc.AddNL(AnsiString(SreBuildError1), 1, 0);
  doc.AddBreakEx(3, rvbsLine, static_cast<TColor>(255));
  doc.AddNL(AnsiString(SreBuildError2), 2, 0);
  doc.AddNL(ReportName, 0, 0);
  doc.AddNL(AnsiString(SreBuildError3), 2, 0);
  doc.AddNL(TemplatePath, 0, 0);
  doc.AddNL(AnsiString(SreBuildError4), 2, 0);
  doc.AddTextNL(e.Message, 0, 0, 0);
  doc.AddNL(AnsiString(SreBuildError5), 2, 0);
  doc.AddNL(AnsiString(SreBuildError6), 0, 0);
  TRVFOptions options;
  options << rvfoSaveTextStyles << rvfoSaveParaStyles;
  const std::string bytes = RVFWrite(doc, &style, options, TRVFDocumentInfo());
  if (!os::AtomicWriteFile(ResultPath, bytes)) throw EFCreateError(AnsiString("Cannot create file ") + ResultPath);
}

int TRVMacroCodeBuilder::BuildReport(TExtraParams* extra, const AnsiString& templateName, const AnsiString& reportName,
                                     TObject* data, Variant* value, int orientation, bool mirror, bool title,
                                     bool page, bool date) {
  if (!extra) throw Exception("Assertion failed: pExtraParams!=NULL (rvutils)");
  if (!extra->pRunner) throw Exception("Assertion failed: pExtraParams->pRunner!=NULL (rvutils)");
  Runner& runner = *extra->pRunner;
  // Without the task's report directories a build would write beside the
  // program: the call fails instead.
  if (dirUtilsGetPath(dcReportWorkDir).empty() || dirUtilsGetPath(dcReportDir).empty())
    throw Exception(Format(SreNoReportDir, {ExtractFileName(templateName)}));
  SetPaths(templateName, extra->Module ? extra->Module->FileName : AnsiString());
  Variant mayClose(true);
  runner.CallHost(hsReportCanClose, &mayClose);
  if (!mayClose.AsBoolean()) return 0;
  if (Services.Fetch) Services.Fetch(TemplatePath);
  const int state = CheckConfig();
  ReportName = reportName;
  Orientation = static_cast<std::int8_t>(orientation);
  Mirror = mirror;
  Title = title;
  Page = page;
  Date = date;
  int result = 0;
  try {
    bool run = false;
    if (state == 0) {
      run = true;
    } else if (state == 1) {
      const AnsiString question(rptres::SreQueryBuild);
      run = Services.Confirm ? Services.Confirm(question)
                             : MessageDlg(question, mtConfirmation, mbYesNo, 0) == mrYes;
    } else {
      ForceDirectories(ExtractFilePath(SourcePath));
      GenerateSource(SourcePath, TemplatePath);
      CompileSource();
      run = true;
    }
    if (run) {
      Variant v = value ? *value : Variant();
      result = runner.CallFunctionEx(ModulePath, "runReport", v, data);
      if (value) *value = v;
      SaveConfig();
    }
  } catch (const Exception& e) {
    result = kReportBuildFailed;
    if (!FModuleStale) DeleteBinary();
    try {
      ShowBuildError(e);
    } catch (const Exception&) {
    }
    SaveConfig();
  }
  Variant path(ConfigPath);
  runner.CallHost(hsReportShow, &path);
  if (DeleteSource) DeleteFile(SourcePath);
  return result;
}
