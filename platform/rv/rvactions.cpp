// The editing actions over TRichViewEdit.
#include "platform/rv/rvactions.h"

#include <algorithm>
#include <vector>

#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/menus.h"

namespace {
// Runs the editor commands behind menus and shortcuts. Execute lets the inherited action go first
// and otherwise hands the bound editor to ExecuteTarget, which each concrete action overrides;
// CreateRichViewActions builds the standard set for one editor. New, open and a save in RVF or XML
// finish in NotifyFileChange, which stores the name and format on the editor, so that a later save
// writes to the same file without asking. It also reaches the save actions through the shared
// static list here, which the TrvActionSave constructor fills and its destructor empties.
std::vector<TrvActionSave*>& SaveActions() {
  static std::vector<TrvActionSave*> list;
  return list;
}
}  // namespace

ZOT_CLASS_INFO(TrvAction) { c.Property("Control", &TrvAction::Control, &TrvAction::SetControl); }

// The free notification makes the editor report its own destruction to Notification below. It is
// withdrawn from the old editor before the new one is taken; null just detaches the action.
void TrvAction::SetControl(TRichViewEdit* value) {
  if (value == control_) return;
  if (control_) control_->RemoveFreeNotification(this);
  control_ = value;
  if (control_) control_->FreeNotification(this);
}

void TrvAction::Notification(TComponent* component, TOperation operation) {
  TAction::Notification(component, operation);
  // Once the bound editor is gone, Execute answers false and Update disables the action instead of
  // using a dead pointer.
  if (operation == opRemove && component == control_) control_ = nullptr;
}

bool TrvAction::Execute() {
  if (TAction::Execute()) return true;
  if (!control_) return false;
  ExecuteTarget(control_);
  return true;
}

bool TrvAction::Update() {
  if (TAction::Update()) return true;
  // Only the presence of an editor counts here: selection, undo state and read-only mode do not
  // change the enabled state.
  SetEnabled(control_ != nullptr);
  return true;
}

ZOT_CLASS_INFO(TrvSimpleAction) {}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TrvActionSave) {
  c.Property("Filter", &TrvActionSave::Filter);
  c.Property("DefaultExt", &TrvActionSave::DefaultExt);
  c.Property("DefaultFileName", &TrvActionSave::DefaultFileName);
  c.Event("OnDocumentFileChange", &TrvActionSave::OnDocumentFileChange);
}

TrvActionSave::TrvActionSave(TComponent* owner) : TrvAction(owner) { SaveActions().push_back(this); }

TrvActionSave::~TrvActionSave() {
  auto& list = SaveActions();
  // A destroyed action must leave the list, since NotifyFileChange calls through every pointer in
  // it.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TrvActionSave::NotifyFileChange(TRichViewEdit* edit, const AnsiString& fileName, int format, bool isNew) {
  // Name and format are stored before the handlers run, so a handler that reads them from the
  // editor sees the new values.
  edit->DocumentFileName = fileName;
  edit->DocumentFormat = format;
  // The loop runs over a copy because a handler may create a save action, which grows the shared
  // list and would invalidate its iterators. An action without a Control hears the changes of all
  // editors.
  for (TrvActionSave* a : std::vector<TrvActionSave*>(SaveActions()))
    if ((a->Control() == edit || !a->Control()) && a->OnDocumentFileChange)
      a->OnDocumentFileChange(a, edit, fileName, format, isNew);
}

bool TrvActionSave::SaveToFile(TRichViewEdit* edit, const AnsiString& fileName, TrvFileSaveFilter format) {
  switch (format) {
    case ffeRVF: edit->SaveRVF(fileName); break;
    case ffeText: edit->SaveText(fileName); break;
    case ffeRTF: edit->SaveRTF(fileName); break;
    case ffeXML: {
      // Without an XML component nothing is written, and the modified flag and file name stay as
      // they were.
      if (!RichViewXML) return false;
      // The component works on the view it is set to, so it is pointed at this editor for the save
      // and then given its earlier view back.
      TCustomRichView* old = RichViewXML->RichView();
      RichViewXML->SetRichView(edit);
      RichViewXML->SaveToFile(fileName);
      RichViewXML->SetRichView(old);
      break;
    }
  }
  // Text and RTF count as exports: the document stays modified and keeps its file, so the next
  // save still goes to the RVF or XML file.
  if (format == ffeRVF || format == ffeXML) {
    edit->SetModified(false);
    NotifyFileChange(edit, fileName, format, false);
  }
  return true;
}

void TrvActionSave::ExecuteTarget(TRichViewEdit* edit) {
  if (edit->DocumentFileName.empty()) {
    TSaveDialog dlg(nullptr);
    dlg.Filter = Filter;
    dlg.DefaultExt = DefaultExt;
    dlg.FileName = DefaultFileName;
    if (!dlg.Execute()) return;
    // Only the extension decides, in any letter case: "a.XML" is written as XML, any other name as
    // RVF.
    SaveToFile(edit, dlg.FileName, AnsiSameText(ExtractFileExt(dlg.FileName), ".xml") ? ffeXML : ffeRVF);
    return;
  }
  // DocumentFormat is a plain int holding the save filter value that NotifyFileChange put there,
  // hence the cast back.
  SaveToFile(edit, edit->DocumentFileName, static_cast<TrvFileSaveFilter>(edit->DocumentFormat));
}

bool TrvActionSave::CanCloseDoc(TRichViewEdit* edit) {
  if (!edit || !edit->Modified()) return true;
  AnsiString name = edit->DocumentFileName.empty() ? DefaultFileName : ExtractFileName(edit->DocumentFileName);
  int answer = MessageDlg(AnsiString(CP1251("Сохранить изменения в документе \"")) + name + "\"?", mtConfirmation,
                          mbYesNoCancel, 0);
  if (answer == mrCancel) return false;
  if (answer == mrNo) return true;
  ExecuteTarget(edit);
  // ExecuteTarget returns nothing, so the modified flag tells the outcome: a cancelled dialog
  // leaves it set and the document must not be closed.
  return !edit->Modified();
}

ZOT_CLASS_INFO(TrvActionSaveAs) {}

void TrvActionSaveAs::ExecuteTarget(TRichViewEdit* edit) {
  TSaveDialog dlg(nullptr);
  dlg.Filter = SaveAction ? SaveAction->Filter : AnsiString("RichView Files (*.rvf)|*.rvf");
  dlg.DefaultExt = "rvf";
  dlg.FileName = edit->DocumentFileName;
  if (!dlg.Execute()) return;
  // SaveToFile needs a save action to run on. This one has no owner, editor or handler and is in
  // the shared list only until the function returns.
  TrvActionSave fallback(nullptr);
  TrvActionSave* save = SaveAction ? SaveAction : &fallback;
  save->SaveToFile(edit, dlg.FileName, AnsiSameText(ExtractFileExt(dlg.FileName), ".xml") ? ffeXML : ffeRVF);
}

ZOT_CLASS_INFO(TrvActionNew) { c.Event("OnNew", &TrvActionNew::OnNew); }

void TrvActionNew::ExecuteTarget(TRichViewEdit* edit) {
  edit->Clear();
  edit->Format();
  // Must come after Format, which carries the earlier modified flag over the new layout.
  edit->SetModified(false);
  // OnNew runs while the editor still has its old file name; the notification after it empties the
  // name, so the next save asks for one.
  if (OnNew) OnNew(this);
  TrvActionSave::NotifyFileChange(edit, AnsiString(), ffeRVF, true);
}

ZOT_CLASS_INFO(TrvActionOpen) { c.Property("Filter", &TrvActionOpen::Filter); }

// An exception from a load skips the end of the method, so the editor keeps its earlier file name
// and format.
bool TrvActionOpen::LoadFile(TRichViewEdit* edit, const AnsiString& fileName, TrvFileImportFilter filter) {
  switch (filter) {
    case ffiRVF:
      edit->LoadRVF(fileName);
      edit->Format();
      break;
    case ffiXML: {
      if (!RichViewXML) return false;
      TCustomRichView* old = RichViewXML->RichView();
      RichViewXML->SetRichView(edit);
      RichViewXML->LoadFromFile(fileName);
      RichViewXML->SetRichView(old);
      break;
    }
    case ffiText: {
      std::string text;
      if (!os::ReadNativeFile(os::NativePath(fileName), text))
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
      // The old document is cleared only after the file has been read, so an unreadable file
      // leaves it in place.
      edit->Clear();
      edit->RVData()->AddTextNL(text, 0, 0, 0);
      edit->Format();
      break;
    }
  }
  edit->SetModified(false);
  TrvActionSave::NotifyFileChange(edit, fileName, filter == ffiXML ? ffeXML : ffeRVF, false);
  return true;
}

void TrvActionOpen::ExecuteTarget(TRichViewEdit* edit) {
  TOpenDialog dlg(nullptr);
  dlg.Filter = Filter;
  if (!dlg.Execute()) return;
  // The dialog leads to XML or RVF only; plain text is loaded by calling LoadFile with ffiText.
  LoadFile(edit, dlg.FileName, AnsiSameText(ExtractFileExt(dlg.FileName), ".xml") ? ffiXML : ffiRVF);
}

ZOT_CLASS_INFO(TrvActionExport) {}

void TrvActionExport::ExecuteTarget(TRichViewEdit* edit) {
  TSaveDialog dlg(nullptr);
  dlg.Filter = "RTF (*.rtf)|*.rtf|Text (*.txt)|*.txt";
  dlg.DefaultExt = "rtf";
  if (!dlg.Execute()) return;
  // The editor is called directly, not through SaveToFile, and any extension but .txt gives RTF.
  if (AnsiSameText(ExtractFileExt(dlg.FileName), ".txt")) edit->SaveText(dlg.FileName);
  else edit->SaveRTF(dlg.FileName);
}

ZOT_CLASS_INFO(TrvActionFind) {
  c.Property("FindText", &TrvActionFind::FindText);
  c.Property("MatchCase", &TrvActionFind::MatchCase);
}

void TrvActionFind::ExecuteTarget(TRichViewEdit* edit) {
  // Found is the only result a caller gets, as ExecuteTarget returns nothing. Empty text counts as
  // not found without a search.
  Found = !FindText.empty() && edit->SearchText(FindText, MatchCase, true);
}

ZOT_CLASS_INFO(TrvActionInsertTable) {
  c.Property("RowCount", &TrvActionInsertTable::RowCount);
  c.Property("ColCount", &TrvActionInsertTable::ColCount);
}

void TrvActionInsertTable::ExecuteTarget(TRichViewEdit* edit) {
  // The prototype has no cells and only carries properties; RowCount and ColCount give the size.
  TRVTableItemInfo proto(0, 0, nullptr);
  proto.BorderWidth = BorderWidth;
  proto.CellBorderWidth = CellBorderWidth;
  proto.BestWidth = BestWidth;
  proto.BorderStyle = rvtbColor;
  proto.CellBorderStyle = rvtbColor;
  edit->InsertTable(RowCount, ColCount, &proto);
}

ZOT_CLASS_INFO(TrvActionInsertPicture) { c.Property("DefaultExt", &TrvActionInsertPicture::DefaultExt); }

void TrvActionInsertPicture::InsertFile(TRichViewEdit* edit, const AnsiString& fileName) {
  AnsiString ext = AnsiUpperCase(ExtractFileExt(fileName));
  std::unique_ptr<TGraphic> g;
  if (ext == ".JPG" || ext == ".JPEG") g = std::make_unique<TJPEGImage>();
  else g = std::make_unique<TBitmap>();
  // Until release() the unique_ptr owns the picture, so a failed load frees it. InsertPicture then
  // takes it over.
  g->LoadFromFile(fileName);
  edit->InsertPicture(AnsiString(), g.release(), rvvaBaseline);
}

void TrvActionInsertPicture::ExecuteTarget(TRichViewEdit* edit) {
  TOpenDialog dlg(nullptr);
  dlg.Filter = "Pictures (*.bmp;*.jpg)|*.bmp;*.jpg";
  dlg.DefaultExt = DefaultExt;
  if (!dlg.Execute()) return;
  InsertFile(edit, dlg.FileName);
}

// ---------------------------------------------------------------------------
void CreateRichViewActions(TComponent* owner, TRichViewEdit* edit) {
  auto named = [&](TrvAction* a, const char* name, const char* shortcut = nullptr) {
    a->SetName(name);
    a->SetControl(edit);
    if (shortcut) a->SetShortCut(TextToShortCut(shortcut));
    return a;
  };
  auto simple = [&](const char* name, const char* shortcut, std::function<void(TRichViewEdit*)> f) {
    named(new TrvSimpleAction(owner, std::move(f)), name, shortcut);
  };
  // Created ahead of the others because the "save as" action below needs a pointer to it for its
  // filter and for SaveToFile.
  auto* save = new TrvActionSave(owner);
  named(new TrvActionNew(owner), "rvActionNew1", "Ctrl+N");
  named(new TrvActionOpen(owner), "rvActionOpen1", "Ctrl+O");
  named(save, "rvActionSave1", "Ctrl+S");
  static_cast<TrvActionSaveAs*>(named(new TrvActionSaveAs(owner), "rvActionSaveAs1"))->SaveAction = save;
  named(new TrvActionExport(owner), "rvActionExport1");
  simple("rvActionUndo1", "Ctrl+Z", [](TRichViewEdit* e) { e->Undo(); });
  simple("rvActionRedo1", "Ctrl+Y", [](TRichViewEdit* e) { e->Redo(); });
  simple("rvActionCut1", "Ctrl+X", [](TRichViewEdit* e) { e->CutDef(); });
  simple("rvActionCopy1", "Ctrl+C", [](TRichViewEdit* e) { e->CopyDef(); });
  simple("rvActionPaste1", "Ctrl+V", [](TRichViewEdit* e) { e->PasteText(); });
  simple("rvActionSelectAll1", "Ctrl+A", [](TRichViewEdit* e) { e->SelectAll(); });
  named(new TrvActionFind(owner), "rvActionFind1", "Ctrl+F");
  simple("rvActionFontBold1", "Ctrl+B", [](TRichViewEdit* e) { e->ApplyFontStyle(fsBold, true); });
  simple("rvActionFontItalic1", "Ctrl+I", [](TRichViewEdit* e) { e->ApplyFontStyle(fsItalic, true); });
  simple("rvActionFontUnderline1", "Ctrl+U", [](TRichViewEdit* e) { e->ApplyFontStyle(fsUnderline, true); });
  simple("rvActionFontStrikeout1", nullptr, [](TRichViewEdit* e) { e->ApplyFontStyle(fsStrikeOut, true); });
  simple("rvActionAlignLeft1", nullptr, [](TRichViewEdit* e) { e->ApplyAlignment(rvaLeft); });
  simple("rvActionAlignCenter1", nullptr, [](TRichViewEdit* e) { e->ApplyAlignment(rvaCenter); });
  simple("rvActionAlignRight1", nullptr, [](TRichViewEdit* e) { e->ApplyAlignment(rvaRight); });
  simple("rvActionAlignJustify1", nullptr, [](TRichViewEdit* e) { e->ApplyAlignment(rvaJustify); });
  named(new TrvActionInsertPicture(owner), "rvActionInsertPicture1");
  simple("rvActionInsertHLine1", nullptr, [](TRichViewEdit* e) { e->InsertBreak(1, rvbsLine, clNone); });
  simple("rvActionInsertPageBreak1", nullptr, [](TRichViewEdit* e) { e->InsertPageBreak(); });
  simple("rvActionRemovePageBreak1", nullptr, [](TRichViewEdit* e) { e->RemoveCurrentPageBreak(); });
  named(new TrvActionInsertTable(owner), "rvActionInsertTable1");
  // The flag chooses the side of the caret's cell, false for before and true for after. The
  // commands' results are dropped, so outside a table nothing happens.
  simple("rvActionTableInsertRowsAbove1", nullptr, [](TRichViewEdit* e) { e->TableInsertRows(false); });
  simple("rvActionTableInsertRowsBelow1", nullptr, [](TRichViewEdit* e) { e->TableInsertRows(true); });
  simple("rvActionTableInsertColLeft1", nullptr, [](TRichViewEdit* e) { e->TableInsertCols(false); });
  simple("rvActionTableInsertColRight1", nullptr, [](TRichViewEdit* e) { e->TableInsertCols(true); });
  simple("rvActionTableDeleteRows1", nullptr, [](TRichViewEdit* e) { e->TableDeleteRows(); });
  simple("rvActionTableDeleteCols1", nullptr, [](TRichViewEdit* e) { e->TableDeleteCols(); });
  simple("rvActionTableMergeCells1", nullptr, [](TRichViewEdit* e) { e->TableMergeSelectedCells(); });
  simple("rvActionTableSplitCells1", nullptr, [](TRichViewEdit* e) { e->TableSplitCell(); });
}
