// The report window: edits report templates and shows the documents that
// report builds produce. A build asks it (through the main window's host
// services) whether its document may be given up, and afterwards opens the
// report of the build record. Markers and code blocks are written in the
// two reserved text styles "_Mark" and "_Code".
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/forms.h"
#include "reports/rp_list.h"
#include "reports/rp_pgset.h"

class TRichViewEdit;
class TRVStyle;
class TCustomRVData;
class TRVTableItemInfo;
class TAction;
class TActionList;
class TMainMenu;
class TMenuItem;
class TPopupMenu;
class TPageControl;
class TTabSheet;
class TReportPreview;
class TToolBar;
class TStatusBar;
class TrvActionNew;
class TrvActionOpen;
class TrvActionSave;
class TTableCalcInfo;
class Runner;
class TRichViewBrowser;
class TRichViewXML;

// The reserved styles of a sheet, added when missing ("_Mark": 6 pt on
// lime; "_Code": red text).
int EnsureMarkStyle(TRVStyle* style);
int EnsureCodeStyle(TRVStyle* style);

// The texts the band commands insert: "[BANDn>]", "[<BANDn]", "[ROWBANDn]".
AnsiString BandBeginMarker(int band);
AnsiString BandEndMarker(int band);
AnsiString RowBandMarker(int band);

// Code blocks. `kind` is "uses", "var", "func", or "" for a local block.
// The paragraphs of a block written for a dialog text (lines ending in
// CR LF or LF).
std::vector<AnsiString> CodeBlockParagraphs(const AnsiString& kind, const AnsiString& text);
// The block of that kind around item `itemNo`: false with `error` clear
// when the item is not code (a new block is to be written), false with
// `error` set when the run of code holds no complete block of the kind.
// Found: its first and last item and its text as the dialog shows it
// (lines ending in CR LF).
bool FindCodeBlock(const TCustomRVData& data, int itemNo, int codeStyle, const AnsiString& kind, int& first, int& last,
                   AnsiString& text, bool& error);
// Replaces items first..last (or, with first -1, inserts at `at`) by the
// block of `text`; returns the index of its first item.
int WriteCodeBlock(TCustomRVData& data, int first, int last, int at, int codeStyle, const AnsiString& kind,
                   const AnsiString& text);
// The message of a code command inside a run of code without its block.
AnsiString CodeBlockError(const AnsiString& kind);

// The table the calculator's result asks for: its best width minus the sum
// of the column percentages, borders 1 in colour style; cell widths minus
// each column's percentage in row 0, and in every row when widths repeat.
void MakeCalcTable(const TTableCalcInfo& info, TRVTableItemInfo& table);

// The host service a function link goes to: kind 3 "std" hsLinkStdCommand,
// 1 "run" hsLinkModuleFile, 4 "evnt" hsLinkNotifyHandler, any other 2
// hsLinkModuleFunction (parameter 1 without regard to case).
int LinkKind(const AnsiString& parm1);
int LinkHostService(int kind);

class TfmReportEditor : public TForm {
  ZOT_CLASS(TfmReportEditor, TForm)
 public:
  explicit TfmReportEditor(TComponent* owner);

  ~TfmReportEditor() override;

  TRichViewEdit* RichViewEdit1;
  TRVStyle* RVStyle1;
  TPageControl* PageControl1;
  TTabSheet *TabSheet1, *TabSheet2;  // "Редактор отчета", "Предварительный просмотр"
  TToolBar* ToolBar1;                // the preview's toolbar (on TabSheet2)
  TToolBar* ToolBar2;                // the editing toolbar (on TabSheet1)
  TStatusBar* StatusBar1;            // three panels of width 90
  TMainMenu* MainMenu1;
  TRichViewBrowser* RichViewBrowser1;
  TRichViewXML* RichViewXML1;
  TPopupMenu* RVAPopupMenu1;
  TActionList* ActionList1;
  TMenuItem* mnOpenAgain;  // the recent reports of the window's "Файл" menu
  TrvActionNew* rvActionNew1;
  TrvActionOpen* rvActionOpen1;
  TrvActionSave* rvActionSave1;

  // The window's own commands. The preview, printing, zoom and page
  // navigation commands get their handlers from the preview side; without
  // one they stay disabled.
  TAction *acOpenReportList, *acOpenRecent, *acOpenTemplate, *acPageSetup, *acPreview, *acPrint, *acPrinterSetup,
      *acFirstPage, *acPrevPage, *acNextPage, *acLastPage, *acWholePage, *acPageWidth, *acZoom20, *acZoom35, *acZoom50,
      *acZoom75, *acZoom100, *acZoom150, *acZoom200, *acClose, *acUsesDef, *acVarDef, *acFuncDef, *acLocalCode,
      *acInsertTableExt;
  TAction* acBandBegin[9];  // acBand1b..acBand9b
  TAction* acBandEnd[9];    // acBand1e..acBand9e
  TAction* acRowBand[9];    // acRowBand1..acRowBand9

  // Opens the report of a build record ("" shows an empty document).
  void OpenEditor(const AnsiString& configFile);
  // Opens a document file directly.
  void OpenDocument(const AnsiString& file);
  // ".xml" names without a directory open from the report work directory
  // as build records; other names without one from the report directory.
  void OpenByFileName(const AnsiString& name);
  // Asks whether to save a modified document: false when the user cancels.
  bool CanCloseDoc();
  // Opens the template of the report on screen ("Шаблон не доступен" when
  // there is none).
  void OpenTemplate();
  // A band command: the marker at the caret in the "_Mark" style.
  void InsertMarker(const AnsiString& marker);
  // A code command (kind "uses", "var", "func" or "" for a local block):
  // edits the block under the caret, or writes a new one, through the code
  // dialog titled `title`.
  void CodeCommand(const AnsiString& kind, const AnsiString& title);
  // The table with the calculator.
  void InsertTableExt();
  // A function link of the document: stores its parameters and hands them
  // to the main window through the runner.
  void FunctionLink(const AnsiString& parm1, const AnsiString& parm2, const AnsiString& parm3);
  // A link to a file: not followed ("Данная ссылка не связана!").
  void FileLink(const AnsiString& fileName, bool& allow);
  // The page setup dialog; on OK the settings take effect.
  void PageSetup();

  // Saved and recent reports.
  void AddReportListItem(const AnsiString& caption, const AnsiString& fileName, TRecentMode mode);
  bool GetReportListItem(AnsiString& fileName, int index) const;
  // A recent entry chosen (its user data: the report list index).
  void MRUManager1Click(int data);
  // The saved reports dialog, then the chosen report.
  void OpenReportList();
  TReportList& Reports() noexcept { return reports_; }
  // Rebuilds the recent menus: the window's own and, when set, the main
  // window's (the second list).
  void UpdateRecentMenus();
  void SetMainRecentMenu(TMenuItem* item);

  // Whether the code commands are enabled (they go together).
  void SetCodeCommandsEnabled(bool value);
  // The last function link and its kind (3 "std", 1 "run", 4 "evnt", 2 other).
  AnsiString LinkParm1, LinkParm2, LinkParm3;
  int LinkKindValue = 0;
  Runner* MacroRunner = nullptr;  // set by the main window; not owned
  bool Formatted = false;
  // The preview tab's pages, printing and page decorations (reports/rp_prev.*).
  TReportPreview* Preview = nullptr;
  // Runs after the page settings changed (the preview applies them).
  std::function<void()> OnPageSettingsChanged;
  // Runs when the preview tab is shown.
  std::function<void()> OnPreviewShow;

  // The dialogs, replaceable where no user answers them: the code dialog
  // (title, text in and out), the calculator and the page setup (true on OK).
  std::function<bool(const AnsiString&, AnsiString&)> EditCode;
  std::function<bool(TTableCalcInfo&)> RunTableCalc;
  std::function<bool(TReportPageSettings&)> RunPageSetup;
  std::function<bool(AnsiString&, AnsiString&)> RunReportList;

  // The document's origin and page options (from the build record).
  AnsiString DocumentPath, TemplatePath, ReportName;
  TReportPageSettings Page;
  bool TemplateShown = false, Detached = false, CodeCommandsEnabled = true;

  // The save question (mrYes, mrNo, mrCancel); the class library's dialog
  // when unset. Messages go through ShowMessage unless `Inform` is set.
  std::function<int(const AnsiString&)> AskSave;
  std::function<void(const AnsiString&)> Inform;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void NewDocument();
  void ResetState();
  void UpdateCaption();
  bool LoadFile(const AnsiString& file);
  void Tell(const AnsiString& text);
  void BuildWindow();
  void DocumentFileChanged(const AnsiString& fileName, bool isNew);
  void TabChanged();
  void AttachPreview();
  TReportList reports_;
  TMenuItem* main_recent_ = nullptr;
  bool opening_ = false;  // the window's own loading: no file-change rule
};

// The program's one report window (made on first use, owned by Application).
TfmReportEditor* ReportEditor();
