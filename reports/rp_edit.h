// The report window: edits report templates and shows the documents that
// report builds produce. A build asks it (through the main window's host
// services) whether its document may be given up, and afterwards opens the
// report of the build record. Markers and code blocks are written in the
// two reserved text styles "_Mark" and "_Code".
#pragma once

#include <functional>

#include "platform/vcl/forms.h"
#include "reports/rp_pgset.h"

class TRichViewEdit;
class TRVStyle;
class TCustomRVData;
class TPageControl;
class TTabSheet;
class TReportPreview;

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

class TfmReportEditor : public TForm {
  ZOT_CLASS(TfmReportEditor, TForm)
 public:
  explicit TfmReportEditor(TComponent* owner);

  TRichViewEdit* RichViewEdit1;
  TRVStyle* RVStyle1;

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

  // The document's origin and page options (from the build record).
  AnsiString DocumentPath, TemplatePath, ReportName;
  TReportPageSettings Page;
  bool TemplateShown = false, Detached = false, CodeCommandsEnabled = true;

  // The save question (mrYes, mrNo, mrCancel); the class library's dialog
  // when unset. Messages go through ShowMessage unless `Inform` is set.
  std::function<int(const AnsiString&)> AskSave;
  std::function<void(const AnsiString&)> Inform;

  // Preview tab (reports/rp_prev.*): the editing tab holds the document,
  // the preview tab its pages.
  TPageControl* PageControl1 = nullptr;
  TTabSheet *TabSheet1 = nullptr, *TabSheet2 = nullptr;
  TReportPreview* Preview = nullptr;
  // The preview's pages are up to date with the document and the settings.
  bool Formatted = false;

 private:
  void AttachPreview();
  void PreviewDocumentOpened();
  void NewDocument();
  void ResetState();
  void UpdateCaption();
  bool LoadFile(const AnsiString& file);
};

// The program's one report window (made on first use, owned by Application).
TfmReportEditor* ReportEditor();
