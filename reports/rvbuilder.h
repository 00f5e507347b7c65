// The report builder: turns a report template (a rich-text document with
// band markers, row-band markers and code blocks) into the source of a
// macro module, compiles it when the report's build record says that the
// module is out of date, runs its runReport over a TDataObject and notes
// the state of the report's files in the build record.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <vector>

#include "platform/rtl/ansistring.h"

class Compiler;
class Exception;
class Runner;
class TObject;
class TCustomRVData;
class TRVTableItemInfo;
class Variant;
struct TExtraParams;

// One node of a scanned template.
class TReportNode {
 public:
  AnsiString Code;      // code block text (kind 2)
  AnsiString FuncName;  // generated function (kinds 7 and 4)
  int First = 0;        // first item, or first row (kinds 5, 6)
  int Last = 0;         // last item or row, inclusive
  int Band = 0;         // band 1..9, 0 when none; the row band of row runs
  std::uint8_t Kind = 0;
  // 1 items outside bands, 2 code block, 3 items inside a band, 4 table,
  // 5 rows with a row band, 6 rows without, 7 the document.
  TReportNode* AddChild();
  TReportNode* GetChild(int index) const { return children_[static_cast<std::size_t>(index)].get(); }
  int Count() const noexcept { return static_cast<int>(children_.size()); }

 private:
  std::vector<std::unique_ptr<TReportNode>> children_;
};

// What a build needs of the program around it.
struct TReportBuildServices {
  // Fills a new compiler's tables (built-ins, constants, types, uses hooks).
  std::function<void(Compiler&)> Register;
  // Fetches a task file from the shared store when the task asks for it.
  std::function<void(const AnsiString& path)> Fetch;
  // The question before a result the user edited is replaced; true for Yes.
  // Without one, the class library's confirmation dialog asks.
  std::function<bool(const AnsiString& text)> Confirm;
};

class TRVMacroCodeBuilder {
 public:
  TRVMacroCodeBuilder();
  ~TRVMacroCodeBuilder();

  bool DeleteSource = false;
  AnsiString SourcePath;
  AnsiString ModulePath;
  AnsiString ResultPath;
  AnsiString TemplatePath;
  AnsiString ReportName;
  AnsiString ConfigPath;
  std::int8_t Orientation = 0;
  bool Mirror = false, Title = true, Page = true, Date = true;
  int TemplateDirKind = 0;
  TReportBuildServices Services;

  // Builds and runs the report; the result of runReport, 0 when it did not
  // run, kReportBuildFailed when the build or the run failed (the error
  // report then replaces the result).
  // The template is looked for beside the calling module.
  int BuildReport(TExtraParams* extra, const AnsiString& templateName, const AnsiString& reportName, TObject* data,
                  Variant* value, int orientation, bool mirror, bool title, bool page, bool date);
  // Derives the paths of a build from the template argument and the
  // calling module's file (also used by the report window).
  void SetPaths(const AnsiString& templateName, const AnsiString& modulePath);
  // 0 nothing changed, 1 only the result changed, 2 anything else.
  int CheckConfig();
  void SaveConfig();
  // Writes the macro source of a template (raises Exception with the
  // template's syntax errors).
  void GenerateSource(const AnsiString& sourcePath, const AnsiString& templatePath);
  // The source of a template document, as GenerateSource writes it.
  AnsiString GenerateSourceText(TCustomRVData* document, const AnsiString& templateFileName);
  void CompileSource();
  void DeleteBinary();
  void ShowBuildError(const Exception& e);

 private:
  void ScanDocument(TCustomRVData* document, TReportNode* node);
  void ScanTable(TRVTableItemInfo* table, TReportNode* node);
  void WriteSource(TReportNode* root, const AnsiString& templateFileName);
  void WriteNodeList(TReportNode* node, int level);
  void WriteNode(TReportNode* node, int band);
  void WriteLine(std::string_view text);
  void WriteRaw(std::string_view text) { FOutput.append(text); }

  AnsiString FOutput;
  int FIndent = 0;
  int FFuncCounter = 0;
  int FMarkStyle = -1000;
  int FCodeStyle = -1000;
  // After a failed compile the old module stays; the record then must not
  // let the next build run it against the new template.
  bool FModuleStale = false;
};

// The texts of the builder's messages.
namespace rptres {
extern const std::string_view SreBuildErrUses;
extern const std::string_view SreBuildErrNoBeginBand;
extern const std::string_view SreBuildErrEndBandExp;
extern const std::string_view SreBuildErrEndBandExpButApear;
extern const std::string_view SreBuildErrNoEndBand;
extern const std::string_view SreQueryBuild;
}  // namespace rptres

// The result of a build that failed, distinct from a report that did not
// run (0) and from a call that could not start (-1).
inline constexpr int kReportBuildFailed = -2;
