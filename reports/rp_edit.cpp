/*
 * Sets up the report window, opens and closes its documents, and keeps the text rules for band
 * markers and code blocks. A code block is a run of neighbouring items in one reserved style,
 * which is split into paragraphs for writing and joined again for the code dialog. OpenDocument
 * and OpenEditor first empty the window through the New action, whose handler resets paths,
 * caption and page options, so they fill those fields only afterwards. During such loading a flag
 * silences the file-change handler, and the caller applies that rule itself. The preview shares
 * the Formatted flag and page settings by address.
 */
#include "reports/rp_edit.h"

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/dialogs.h"
#include "platform/xml/xmltree.h"
#include "platform/rv/rvactions.h"
#include "platform/vcl/comctrls.h"
#include "reports/dr_utils.h"
#include "reports/rp_caret.h"
#include "reports/rp_prev.h"

ZOT_CLASS_INFO(TfmReportEditor) {}

namespace {

AnsiString Cp(const char* utf8) { return AnsiFromUtf8(utf8); }

// Styles are matched by name and the index is returned, because items refer to a style by its
// number. A style found by name is returned as it is, with its size and colours untouched; a
// missing one is appended, so its index is Count() - 1.
int EnsureStyle(TRVStyle* style, const char* name, bool mark) {
  TFontInfos* infos = style->TextStyles();
  for (int i = 0; i < infos->Count(); ++i)
    if (infos->Items(i)->StyleName == name) return i;
  TFontInfo* f = infos->Add();
  f->StyleName = name;
  if (mark) {
    f->Size = 6;
    f->BackColor = clLime;
  } else {
    f->Color = clRed;
  }
  return infos->Count() - 1;
}

bool StartsWith(const AnsiString& s, std::string_view p) { return std::string_view(s).substr(0, p.size()) == p; }

// A local block has no keyword, so it is recognised by exclusion: "[!" is a local head, while
// "[!var a;" is not.
bool IsHeadOf(const AnsiString& text, const AnsiString& kind) {
  if (!kind.empty()) return StartsWith(text, "[!" + kind);
  return StartsWith(text, "[!") && !StartsWith(text, "[!var") && !StartsWith(text, "[!uses") &&
         !StartsWith(text, "[!func");
}

}  // namespace

int EnsureMarkStyle(TRVStyle* style) { return EnsureStyle(style, "_Mark", true); }
int EnsureCodeStyle(TRVStyle* style) { return EnsureStyle(style, "_Code", false); }

AnsiString BandBeginMarker(int band) { return "[BAND" + IntToStr(band) + ">]"; }
AnsiString BandEndMarker(int band) { return "[<BAND" + IntToStr(band) + "]"; }
AnsiString RowBandMarker(int band) { return "[ROWBAND" + IntToStr(band) + "]"; }

// Carriage returns are dropped first, so CR LF and LF texts give the same paragraphs. Kind "var"
// with "a;\r\nb;" gives "[!var a;" and "b;]"; a local block with "x;\r\n" gives "[!", "x;" and
// "]".
std::vector<AnsiString> CodeBlockParagraphs(const AnsiString& kind, const AnsiString& text) {
  AnsiString t;
  for (char ch : text)
    if (ch != '\r') t += ch;
  AnsiString block;
  // The line break before the bracket is added only when the text lacks one, so no blank paragraph
  // appears.
  if (kind.empty()) block = "[!\n" + t + (t.empty() || t.back() == '\n' ? "]" : "\n]");
  else block = "[!" + kind + " " + t + "]";
  std::vector<AnsiString> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = block.find('\n', start);
    lines.push_back(block.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

bool FindCodeBlock(const TCustomRVData& data, int itemNo, int codeStyle, const AnsiString& kind, int& first, int& last,
                   AnsiString& text, bool& error) {
  // The flag is raised once the item proves to be code and cleared only at the end, so the returns
  // in between report an incomplete block. The other outputs are written on success only.
  error = false;
  if (itemNo < 0 || itemNo >= data.ItemCount() || data.GetItemStyle(itemNo) != codeStyle) return false;
  error = true;
  // The search goes back from the item itself, so a caret on the head line also works. It stops at
  // the nearest head of the wanted kind or where the code style ends.
  int start = itemNo;
  while (start >= 0 && data.GetItemStyle(start) == codeStyle && !IsHeadOf(data.GetItemText(start), kind)) --start;
  if (start < 0 || data.GetItemStyle(start) != codeStyle) return false;
  AnsiString joined;
  int end = start;
  // The end search starts at the head, since a one-line block such as "[!var a;]" opens and closes
  // in the same item.
  for (;; ++end) {
    if (end >= data.ItemCount() || data.GetItemStyle(end) != codeStyle) return false;
    const AnsiString item = data.GetItemText(end);
    if (end > start) joined += '\n';
    joined += item;
    if (!item.empty() && item.back() == ']') break;
  }
  AnsiString body;
  // Skips "[!", the kind and one space, which is 6 characters for "var". "[!var a;]" leaves "a;]",
  // and the empty block "[!var]" leaves nothing.
  if (!kind.empty()) body = joined.substr(std::min(joined.size(), kind.size() + 3), std::string::npos);
  else body = joined.substr(std::min<std::size_t>(joined.size(), 3));
  if (!body.empty()) body.pop_back();                                  // "]"
  if (kind.empty() && !body.empty() && body.back() == '\n') body.pop_back();  // its own line
  // With the pop above, a closing bracket on its own line or behind the last statement gives the
  // same text: "[!", "x;", "]" and "[! x;]" both become "x;" and a line break.
  if (kind.empty() && !body.empty()) body += '\n';
  text.clear();
  for (char ch : body) {
    if (ch == '\n') text += "\r\n";
    else text += ch;
  }
  first = start;
  last = end;
  error = false;
  return true;
}

int WriteCodeBlock(TCustomRVData& data, int first, int last, int at, int codeStyle, const AnsiString& kind,
                   const AnsiString& text) {
  // An existing block is removed first and the new one starts at its place; `at` counts only when
  // `first` is negative. Each paragraph becomes an item of its own, the form FindCodeBlock reads
  // back.
  if (first >= 0) {
    data.DeleteItems(first, last - first + 1);
    at = first;
  }
  int index = at;
  for (const AnsiString& line : CodeBlockParagraphs(kind, text)) {
    auto item = CreateRichViewItem(codeStyle, &data);
    item->Text = line;
    item->ParaNo = 0;
    data.InsertItem(index++, std::move(item));
  }
  return at;
}

AnsiString CodeBlockError(const AnsiString& kind) {
  if (kind.empty()) return Cp("Неизвестный код или локальный код не может быть вставлен между другим кодом");
  return Cp("Неизвестный код или код ") + kind + Cp(" не может быть вставлен между другим кодом");
}

// ---------------------------------------------------------------------------

TfmReportEditor::TfmReportEditor(TComponent* owner) : TForm(owner) {
  SetName("fmReportEditor");
  SetClientWidth(800);
  SetClientHeight(600);
  RVStyle1 = new TRVStyle(this);
  RVStyle1->SetName("RVStyle1");
  // The sheet of new documents: the pack's text styles with a 16 pt heading,
  // and the four alignments as paragraph styles.
  RVStyle1->TextStyles()->Items(1)->Size = 16;
  // The defaults are removed so that the numbers follow this list: Left is 0, the paragraph style
  // WriteCodeBlock gives its items.
  RVStyle1->ParaStyles()->Clear();
  for (auto [name, alignment] : {std::pair{"Left", rvaLeft}, std::pair{"Centered", rvaCenter},
                                 std::pair{"Right", rvaRight}, std::pair{"Justify", rvaJustify}}) {
    TParaInfo* p = RVStyle1->ParaStyles()->Add();
    p->StyleName = name;
    p->Alignment = alignment;
  }
  RichViewEdit1 = new TRichViewEdit(this);
  RichViewEdit1->SetName("RichViewEdit1");
  RichViewEdit1->SetStyle(RVStyle1);
  RichViewEdit1->EditorOptions << rvoClearTagOnStyleApp << rvoCtrlJumps;
  RichViewEdit1->Options << rvoTagsArePChars << rvoShowPageBreaks;
  RichViewEdit1->RVFOptions << rvfoSavePicturesBody << rvfoSaveControlsBody << rvfoSaveBinary << rvfoSaveBack
                            << rvfoLoadBack << rvfoSaveTextStyles << rvfoSaveParaStyles << rvfoSaveLayout
                            << rvfoLoadLayout;
  RichViewEdit1->OnChange = [this](TObject*) { Formatted = false; };
  // The order matters: BuildWindow needs the editor made above, AttachPreview hands over the tabs
  // and actions BuildWindow creates, and NewDocument uses them all.
  BuildWindow();
  AttachPreview();
  OnCloseQuery = [this](TObject*, bool& canClose) {
    canClose = CanCloseDoc();
    if (canClose) RichViewEdit1->Clear();
  };
  NewDocument();
}

void TfmReportEditor::Tell(const AnsiString& text) {
  if (Inform) Inform(text);
  else ShowMessage(text);
}

// Runs from the New action's handler, so the user's command and NewDocument reset the same fields.
// Detached and the code commands are not touched here.
void TfmReportEditor::ResetState() {
  DocumentPath.clear();
  TemplatePath.clear();
  ReportName.clear();
  SetCaption(AnsiString());
  Formatted = false;
  TemplateShown = false;
  Page.ResetOptions();
}

void TfmReportEditor::NewDocument() {
  RichViewEdit1->SetReadOnly(false);
  opening_ = true;
  rvActionNew1->ExecuteTarget(RichViewEdit1);  // empties it; OnNew resets the state
  opening_ = false;
  Formatted = false;
  PageControl1->SetActivePage(TabSheet1);
  // Called directly so that the read-only state and the page actions match the tab just set.
  TabChanged();
}

// The opening_ flag is dropped on both ways out, or later saves by the user would no longer reach
// DocumentFileChanged.
bool TfmReportEditor::LoadFile(const AnsiString& file) {
  if (!FileExists(file)) return false;
  opening_ = true;
  try {
    rvActionOpen1->LoadFile(RichViewEdit1, file, ffiRVF);
  } catch (const Exception&) {
    opening_ = false;
    return false;
  }
  opening_ = false;
  // A document can bring its own style sheet, so the reserved styles are ensured again after each
  // load. Clearing the modified flag last keeps a freshly opened document from raising the save
  // question.
  EnsureMarkStyle(RVStyle1);
  EnsureCodeStyle(RVStyle1);
  RichViewEdit1->SetModified(false);
  return true;
}

void TfmReportEditor::UpdateCaption() {
  const AnsiString& file = TemplateShown ? TemplatePath : DocumentPath;
  // The path is stored as the report name, not just shown. With no name and no existing file the
  // caption stays as it was, which DocumentFileChanged tests for.
  if (ReportName.empty() && !file.empty() && FileExists(file)) ReportName = file;
  if (!ReportName.empty()) SetCaption((TemplateShown ? Cp("Шаблон: ") : Cp("Отчет: ")) + ReportName);
}

void TfmReportEditor::OpenDocument(const AnsiString& file) {
  NewDocument();
  if (!file.empty()) {
    // Set after NewDocument, which clears it, and before DocumentFileChanged, which builds the
    // caption from it.
    DocumentPath = file;
    if (LoadFile(file)) {
      // The file change of the load: a plain document.
      DocumentFileChanged(file, false);
    }
  }
  if (!Visible() || WindowState() == wsMinimized) SetWindowState(wsMaximized);
  Show();
  if (PageControl1->ActivePage() == TabSheet1 && RichViewEdit1->Visible()) RichViewEdit1->SetFocus();
}

void TfmReportEditor::OpenEditor(const AnsiString& configFile) {
  Detached = false;
  NewDocument();
  if (!configFile.empty()) {
    // The "dir" attribute is the number of a base directory, and the tag's text is appended to
    // that directory. A missing tag or a number that is absent, unreadable or negative gives an
    // empty path, treated as no file.
    auto pathOf = [](TXMLTag* tag) {
      int kind = 0;
      if (!tag || !TryStrToInt(tag->Attr()->Value("dir"), kind) || kind < 0) return AnsiString();
      return dirUtilsGetPath(static_cast<unsigned>(kind)) + tag->Value;
    };
    try {
      TXMLTree tree("Windows-1251");
      tree.LoadFromFile(configFile);
      if (TXMLTag* root = tree.Items()->Find("Config")) {
        DocumentPath = pathOf(root->Items()->Find("result"));
        if (TXMLTag* name = root->Items()->Find("reportname")) ReportName = name->Value;
        TemplatePath = pathOf(root->Items()->Find("template"));
        Page.ReadOptions(root->Items()->Find("options"));
      }
    } catch (const Exception&) {
      // What was read stays.
    }
    if (!DocumentPath.empty() && LoadFile(DocumentPath)) {
      // This call marks the document as detached and turns the code commands on, so the lines
      // after it must follow to undo both for a produced report.
      DocumentFileChanged(DocumentPath, false);
      Detached = false;
      acOpenTemplate->SetEnabled(true);
      SetCodeCommandsEnabled(false);  // a produced document is no template
    }
  }
  // Runs even when no document could be loaded, because the page options may have changed already.
  if (OnPageSettingsChanged) OnPageSettingsChanged();
  if (!Visible() || WindowState() == wsMinimized) SetWindowState(wsMaximized);
  Show();
  if (PageControl1->ActivePage() == TabSheet1 && RichViewEdit1->Visible()) RichViewEdit1->SetFocus();
}

void TfmReportEditor::OpenByFileName(const AnsiString& name) {
  const bool noDir = ExtractFilePath(name).empty();
  if (AnsiCompareText(ExtractFileExt(name), ".xml") == 0)
    OpenEditor(noDir ? dirUtilsGetPath(dcReportWorkDir) + name : name);
  else
    OpenDocument(noDir ? dirUtilsGetPath(dcReportDir) + name : name);
}

bool TfmReportEditor::CanCloseDoc() {
  if (!RichViewEdit1->Modified()) return true;
  if (!AskSave) return rvActionSave1->CanCloseDoc(RichViewEdit1);
  const int answer = AskSave(Cp("Сохранить изменения в документе?"));
  if (answer == mrCancel) return false;
  // Yes without a file name keeps the document open, as there is nowhere to save it. A document
  // still modified after saving counts as not saved. After No the flag is cleared, so a following
  // check does not ask again.
  if (answer == mrYes) {
    if (RichViewEdit1->DocumentFileName.empty()) return false;
    rvActionSave1->ExecuteTarget(RichViewEdit1);
    if (RichViewEdit1->Modified()) return false;
  }
  RichViewEdit1->SetModified(false);
  return true;
}

void TfmReportEditor::OpenTemplate() {
  if (Detached || TemplatePath.empty() || !FileExists(TemplatePath)) {
    Tell(Cp("Шаблон не доступен"));
    return;
  }
  if (!CanCloseDoc()) return;
  PageControl1->SetActivePage(TabSheet1);
  TabChanged();
  // The text is cleared here rather than through NewDocument, whose reset would wipe TemplatePath
  // and ReportName.
  RichViewEdit1->Clear();
  RichViewEdit1->Format();
  Formatted = false;
  // Must precede DocumentFileChanged, which picks the caption's prefix and path by this flag.
  TemplateShown = true;
  if (LoadFile(TemplatePath)) DocumentFileChanged(TemplatePath, false);
  Detached = false;
  acOpenTemplate->SetEnabled(true);
  SetCodeCommandsEnabled(true);
}

void TfmReportEditor::InsertMarker(const AnsiString& marker) {
  // The style number is looked up for each marker, since loading a document may have changed the
  // sheet.
  const int mark = EnsureMarkStyle(RVStyle1);
  RichViewEdit1->ApplyTextStyle(mark);
  const int at = CaretPosition(RichViewEdit1);
  ReplaceWithItemText(RichViewEdit1, at, at, marker, mark, false);
  Formatted = false;
  // A command from the menu or a toolbar leaves the keyboard with the
  // document: what is typed next goes after the marker.
  if (PageControl1->ActivePage() == TabSheet1 && RichViewEdit1->Visible()) RichViewEdit1->SetFocus();
}

TfmReportEditor* ReportEditor() {
  static TfmReportEditor* instance = nullptr;
  if (!instance) {
    instance = new TfmReportEditor(Application);
    // Clearing the pointer lets the next call build a new window instead of returning a destroyed
    // one.
    instance->OnDestroy = [](TObject*) { instance = nullptr; };
  }
  return instance;
}

// --- Preview tab (reports/rp_prev.*) ---------------------------------------

// The preview component takes over the preview tab's toolbar, the page and
// zoom actions and the status bar; the window tells it when its tab is shown
// and when the page settings change.
void TfmReportEditor::AttachPreview() {
  TReportPreviewHost host;
  host.Parent = TabSheet2;
  host.Edit = RichViewEdit1;
  host.Style = RVStyle1;
  // Page and Formatted are passed by address, so the preview sees later changes in the window and
  // the other way round.
  host.Settings = &Page;
  host.Formatted = &Formatted;
  host.StatusBar = StatusBar1;
  host.Actions = ActionList1;
  host.ToolBar = ToolBar1;
  host.FirstPage = acFirstPage;
  host.PrevPage = acPrevPage;
  host.NextPage = acNextPage;
  host.LastPage = acLastPage;
  host.WholePage = acWholePage;
  host.PageWidth = acPageWidth;
  host.Print = acPrint;
  host.PrinterSetup = acPrinterSetup;
  TAction* zoom[7] = {acZoom20, acZoom35, acZoom50, acZoom75, acZoom100, acZoom150, acZoom200};
  for (int i = 0; i < 7; ++i) host.Zoom[i] = zoom[i];
  Preview = new TReportPreview(this, host);
  Preview->SetEditorActions(acPageSetup, dynamic_cast<TBasicAction*>(FindComponent("rvActionExport1")), acClose);
  Preview->ReportName = [this] { return ReportName; };
  Preview->JobTitle = [this] { return Caption(); };
  Preview->PreviewActive = [this] { return PageControl1->ActivePage() == TabSheet2; };
  OnPreviewShow = [this] { Preview->TabChanged(1); };
  // The settings are applied before the refresh, so the refresh works with the new page.
  OnPageSettingsChanged = [this] {
    Preview->ApplyPageSettings();
    Preview->RefreshAfterSetup();
  };
}
