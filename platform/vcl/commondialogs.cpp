// The common dialogs over Qt's file, print and page set-up dialogs (the
// widget-based ones, so that they look alike everywhere and tests can drive
// them), and the find dialog as a form of this layer.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/stdctrls.h"

#if __has_include("platform/os/paths.h")
#include "platform/os/paths.h"
#define ZOT_HAVE_OS_PATHS 1
#endif

namespace {

// The active form of this layer comes first, then Qt's own active window. The result may be null,
// which leaves the dialog without a parent.
QWidget* DialogParent() {
  if (Screen && Screen->ActiveForm()) return Screen->ActiveForm()->Widget();
  return QApplication::activeWindow();
}

// Turns a path as the program writes it into one for Qt, and SystemOf goes the other way. Without
// the path header only the string type is converted and the path keeps its form.
QString NativeOf(const AnsiString& path) {
#ifdef ZOT_HAVE_OS_PATHS
  return QString::fromStdString(os::ResolvePath(path));
#else
  return QStringFromAnsi(path);
#endif
}

AnsiString SystemOf(const QString& path) {
#ifdef ZOT_HAVE_OS_PATHS
  return os::PathFromNative(path.toStdString());
#else
  return AnsiFromQString(path);
#endif
}

// Empty pieces are kept, so "a||b" gives "a", "" and "b", and an empty string gives one empty
// piece. FilterToNameFilters needs this, since it pairs the pieces by position.
std::vector<AnsiString> Split(const AnsiString& s, char sep) {
  std::vector<AnsiString> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

}  // namespace

std::vector<AnsiString> FilterToNameFilters(const AnsiString& filter) {
  std::vector<AnsiString> out;
  if (filter.empty()) return out;
  std::vector<AnsiString> parts = Split(filter, '|');
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    AnsiString desc = Trim(parts[i]);
    // A last description with no patterns after it matches every file.
    AnsiString patterns = i + 1 < parts.size() ? Trim(parts[i + 1]) : AnsiString("*");
    AnsiString spaced;
    for (const AnsiString& p : Split(patterns, ';')) {
      AnsiString t = Trim(p);
      if (t.empty()) continue;
      if (!spaced.empty()) spaced += ' ';
      spaced += t;
    }
    // A description that shows its patterns already is used as it is.
    AnsiString shown = "(" + spaced + ")";
    // The size test must come first: with a description shorter than the pattern text the unsigned
    // subtraction would wrap and compare would throw.
    if (desc.size() >= shown.size() && desc.compare(desc.size() - shown.size(), shown.size(), shown) == 0)
      out.push_back(desc);
    else out.push_back(desc + " " + shown);
  }
  return out;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TCommonDialog) {
  c.Property("Ctl3D", &TCommonDialog::Ctl3D);
  c.Property("HelpContext", &TCommonDialog::HelpContext);
  c.Event("OnClose", &TCommonDialog::OnClose);
  c.Event("OnShow", &TCommonDialog::OnShow);
}

ZOT_CLASS_INFO(TOpenDialog) {
  c.Property("DefaultExt", &TOpenDialog::DefaultExt);
  c.Property("FileName", &TOpenDialog::FileName);
  c.Property("Filter", &TOpenDialog::Filter);
  c.Property("FilterIndex", &TOpenDialog::FilterIndex);
  c.Property("InitialDir", &TOpenDialog::InitialDir);
  c.Property("Options", &TOpenDialog::Options);
  c.Property("Title", &TOpenDialog::Title);
  c.Event("OnCanClose", &TOpenDialog::OnCanClose);
  c.Event("OnSelectionChange", &TOpenDialog::OnSelectionChange);
  c.Event("OnTypeChange", &TOpenDialog::OnTypeChange);
}

ZOT_CLASS_INFO(TSaveDialog) {}

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() = default;

// A dot counts as an extension only after the last separator. With DefaultExt "txt",
// "dir.v2\notes" becomes "dir.v2\notes.txt", while "notes.md" stays as typed. DefaultExt may be
// given with or without its leading dot.
AnsiString TOpenDialog::WithDefaultExt(const AnsiString& typed) const {
  if (DefaultExt.empty() || typed.empty()) return typed;
  std::size_t slash = typed.find_last_of("\\/");
  std::size_t dot = typed.find_last_of('.');
  if (dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash)) return typed;
  AnsiString ext = DefaultExt[0] == '.' ? DefaultExt.substr(1) : DefaultExt;
  return typed + "." + ext;
}

// Runs modally and returns true only when the user accepts and OnCanClose, if set, agrees. On any
// other way out FileName, FilterIndex and the file list stay as they were, unless a handler
// changes them. OnClose fires in both cases.
bool TOpenDialog::Execute() {
  QFileDialog dlg(DialogParent());
  // Set before the other properties, as Qt asks. The search for the "fileNameEdit" child further
  // down also relies on it, because only the widget-based dialog has that child.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  // Qt asks before overwriting unless told not to, hence the negation.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !Options.Contains(ofOverwritePrompt));
  dlg.setOption(QFileDialog::ReadOnly, false);
  bool save = IsSaveDialog();
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The order decides: saving accepts a name that does not exist, and multiple selection goes
  // before ofFileMustExist and takes existing files whether or not that option is set.
  if (save) dlg.setFileMode(QFileDialog::AnyFile);
  else if (Options.Contains(ofAllowMultiSelect)) dlg.setFileMode(QFileDialog::ExistingFiles);
  else if (Options.Contains(ofFileMustExist)) dlg.setFileMode(QFileDialog::ExistingFile);
  else dlg.setFileMode(QFileDialog::AnyFile);
  AnsiString title = Title;
  if (title.empty()) title = save ? AnsiString(CP1251("Сохранить как")) : AnsiString(CP1251("Открыть"));
  dlg.setWindowTitle(QStringFromAnsi(title));
  std::vector<AnsiString> filters = FilterToNameFilters(Filter);
  QStringList nameFilters;
  for (const AnsiString& f : filters) nameFilters << QStringFromAnsi(f);
  if (!nameFilters.isEmpty()) {
    dlg.setNameFilters(nameFilters);
    // FilterIndex counts from 1 and the list from 0. With three filters, 0 gives the first, 2 the
    // second and 9 the third. The list must not be empty here, or the clamp would have its upper
    // bound below its lower one.
    int index = std::clamp(FilterIndex, 1, static_cast<int>(nameFilters.size())) - 1;
    dlg.selectNameFilter(nameFilters[index]);
  }
  if (!DefaultExt.empty())
    dlg.setDefaultSuffix(QStringFromAnsi(DefaultExt[0] == '.' ? DefaultExt.substr(1) : DefaultExt));
  // The folder: InitialDir, else the one of FileName.
  AnsiString dir = InitialDir;
  AnsiString name = FileName;
  // With no InitialDir, "C:\docs\a.txt" opens folder "C:\docs" with the name "a.txt". When
  // InitialDir is set it wins, and only the name part of FileName is used.
  std::size_t slash = FileName.find_last_of("\\/");
  if (slash != AnsiString::npos) {
    if (dir.empty()) dir = FileName.substr(0, slash);
    name = FileName.substr(slash + 1);
  }
  // Done before selectFile, which looks up a bare name in the dialog's current folder.
  if (!dir.empty()) dlg.setDirectory(NativeOf(dir));
  if (!name.empty()) {
    dlg.selectFile(QStringFromAnsi(name));
    // A name that does not exist yet still shows in the name box.
    if (auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(QStringFromAnsi(name));
  }
  if (OnShow) OnShow(this);
  bool ok = false;
  // A refusal by OnCanClose runs the same dialog object again, so the user goes on from where they
  // were.
  for (;;) {
    if (dlg.exec() != QDialog::Accepted) break;
    QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty()) break;
    AnsiString first = SystemOf(chosen.front());
    AnsiString oldName = FileName;
    // Set before OnCanClose so that the handler can read the chosen name from FileName; a refusal
    // puts the old one back.
    FileName = first;
    bool canClose = true;
    if (OnCanClose) OnCanClose(this, canClose);
    if (!canClose) {
      FileName = oldName;
      continue;
    }
    files_->Clear();
    for (const QString& f : chosen) files_->Add(SystemOf(f));
    // With no filters the index is -1 and FilterIndex is left alone.
    int index = static_cast<int>(nameFilters.indexOf(dlg.selectedNameFilter()));
    if (index >= 0) FilterIndex = index + 1;
    ok = true;
    break;
  }
  if (OnClose) OnClose(this);
  return ok;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TFindDialog) {
  c.Property("FindText", &TFindDialog::FindText);
  c.Property("Options", &TFindDialog::Options);
  c.Event("OnFind", &TFindDialog::OnFind);
}

TFindDialog::TFindDialog(TComponent* owner) : TCommonDialog(owner) {}

// The form is created without an owner, so it is deleted here. After CloseDialog form_ is null and
// the delete does nothing.
TFindDialog::~TFindDialog() {
  Destroying();
  delete form_;
}

// Does not wait for the user: it shows the form and returns true at once, and the searches arrive
// through OnFind. If the form still exists it is shown again as it was left, without reading
// FindText or Options anew.
bool TFindDialog::Execute() {
  if (form_) {
    form_->Show();
    return true;
  }
  form_ = new TForm(nullptr);
  form_->SetName("FindDialogForm");
  form_->SetCaption(AnsiString(CP1251("Найти")));
  form_->SetBorderStyle(bsDialog);
  form_->SetClientWidth(350);
  form_->SetClientHeight(100);
  auto* label = new TLabel(form_);
  label->SetParent(form_);
  label->SetBounds(8, 12, 40, 13);
  label->SetCaption(AnsiString(CP1251("&Что:")));
  auto* edit = new TEdit(form_);
  // FindNextClicked looks the controls up by these names, so a name must be changed in both
  // places.
  edit->SetName("FindEdit");
  edit->SetParent(form_);
  edit->SetBounds(56, 8, 180, 21);
  edit->SetText(FindText);
  label->SetFocusControl(edit);
  auto* matchCase = new TCheckBox(form_);
  matchCase->SetName("MatchCase");
  matchCase->SetParent(form_);
  matchCase->SetBounds(8, 44, 140, 17);
  matchCase->SetCaption(AnsiString(CP1251("С учетом &регистра")));
  // Hiding or disabling a box does not affect its state, which is still read back on each search.
  matchCase->SetChecked(Options.Contains(frMatchCase));
  matchCase->SetVisible(!Options.Contains(frHideMatchCase));
  matchCase->SetEnabled(!Options.Contains(frDisableMatchCase));
  auto* wholeWord = new TCheckBox(form_);
  wholeWord->SetName("WholeWord");
  wholeWord->SetParent(form_);
  wholeWord->SetBounds(8, 66, 140, 17);
  wholeWord->SetCaption(AnsiString(CP1251("Только слово &целиком")));
  wholeWord->SetChecked(Options.Contains(frWholeWord));
  wholeWord->SetVisible(!Options.Contains(frHideWholeWord));
  wholeWord->SetEnabled(!Options.Contains(frDisableWholeWord));
  auto* up = new TRadioButton(form_);
  up->SetName("Up");
  up->SetParent(form_);
  up->SetBounds(160, 44, 70, 17);
  up->SetCaption(AnsiString(CP1251("&Вверх")));
  auto* down = new TRadioButton(form_);
  down->SetName("Down");
  down->SetParent(form_);
  down->SetBounds(160, 66, 70, 17);
  down->SetCaption(AnsiString(CP1251("В&низ")));
  (Options.Contains(frDown) ? down : up)->SetChecked(true);
  for (TRadioButton* r : {up, down}) {
    r->SetVisible(!Options.Contains(frHideUpDown));
    r->SetEnabled(!Options.Contains(frDisableUpDown));
  }
  auto* next = new TButton(form_);
  next->SetName("FindNext");
  next->SetParent(form_);
  next->SetBounds(248, 8, 94, 25);
  next->SetCaption(AnsiString(CP1251("Найти &далее")));
  next->SetDefault(true);
  next->OnClick = [this](TObject*) { FindNextClicked(); };
  auto* cancel = new TButton(form_);
  cancel->SetName("Cancel");
  cancel->SetParent(form_);
  cancel->SetBounds(248, 40, 94, 25);
  cancel->SetCaption(AnsiString(CP1251("Отмена")));
  cancel->SetCancel(true);
  cancel->OnClick = [this](TObject*) { CloseDialog(); };
  // Closing the window itself only hides the form and keeps form_, so the next Execute brings it
  // back with its text. The Cancel button goes through CloseDialog instead, which gives the form
  // up.
  form_->OnClose = [this](TObject*, TCloseAction& action) {
    action = caHide;
    if (OnClose) OnClose(this);
  };
  // A negative coordinate means no position was chosen; 0, 0 is a real one, the top left corner.
  if (Position.X >= 0 && Position.Y >= 0) {
    form_->SetLeft(Position.X);
    form_->SetTop(Position.Y);
  } else {
    form_->SetPosition(poScreenCenter);
  }
  if (OnShow) OnShow(this);
  form_->Show();
  return true;
}

// Copies the state of the controls into FindText and Options before OnFind, so the handler reads
// current values from the dialog. Only "Down" is read for the direction, as "Up" is its opposite.
// frFindNext then stays set until CloseDialog.
void TFindDialog::FindNextClicked() {
  if (!form_) return;
  FindText = ObjectAs<TEdit>(form_->FindComponent("FindEdit"))->Text();
  Options.Include(frFindNext);
  auto flag = [&](TFindOption o, bool on) {
    if (on) Options.Include(o);
    else Options.Exclude(o);
  };
  flag(frMatchCase, ObjectAs<TCheckBox>(form_->FindComponent("MatchCase"))->Checked());
  flag(frWholeWord, ObjectAs<TCheckBox>(form_->FindComponent("WholeWord"))->Checked());
  flag(frDown, ObjectAs<TRadioButton>(form_->FindComponent("Down"))->Checked());
  // Comes last, so a handler may close the dialog: form_ is not used after it.
  if (OnFind) OnFind(this);
}

// form_ is cleared before any event fires. A nested call then returns at once, and an OnClose
// handler that calls Execute gets a new form.
void TFindDialog::CloseDialog() {
  if (!form_) return;
  TForm* f = form_;
  form_ = nullptr;
  Options.Exclude(frFindNext);
  f->Hide();
  if (OnClose) OnClose(this);
  // Release puts the deletion off, which matters because this runs inside the click handler of a
  // button that the form owns.
  f->Release();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TPrintDialog) {
  c.Property("Collate", &TPrintDialog::Collate);
  c.Property("Copies", &TPrintDialog::Copies);
  c.Property("FromPage", &TPrintDialog::FromPage);
  c.Property("MaxPage", &TPrintDialog::MaxPage);
  c.Property("MinPage", &TPrintDialog::MinPage);
  c.Property("Options", &TPrintDialog::Options);
  c.Property("PrintRange", &TPrintDialog::PrintRange);
  c.Property("PrintToFile", &TPrintDialog::PrintToFile);
  c.Property("ToPage", &TPrintDialog::ToPage);
}

// Works on the shared printer. The values set before the dialog opens stay on that printer even
// after a cancel, while the fields of this object are updated only on acceptance.
bool TPrintDialog::Execute() {
  QPrinter* printer = Printer()->Handle();
  // Zero or less keeps the printer's own number of copies.
  if (Copies > 0) printer->setCopyCount(Copies);
  printer->setCollateCopies(Collate);
  QPrintDialog dlg(printer, DialogParent());
  QAbstractPrintDialog::PrintDialogOptions opts = dlg.options();
  opts.setFlag(QAbstractPrintDialog::PrintPageRange, Options.Contains(poPageNums));
  opts.setFlag(QAbstractPrintDialog::PrintSelection, Options.Contains(poSelection));
  opts.setFlag(QAbstractPrintDialog::PrintToFile, !Options.Contains(poDisablePrintToFile));
  dlg.setOptions(opts);
  // Without a MaxPage no limits are set. A MinPage of 0 with a MaxPage of 20 gives 1 to 20.
  if (MaxPage > 0) dlg.setMinMax(std::max(MinPage, 1), MaxPage);
  // Pages 3 to 7 are passed on; 7 to 3, or a start of 0, leaves the printer's range as it is.
  if (FromPage > 0 && ToPage >= FromPage) printer->setFromTo(FromPage, ToPage);
  dlg.setPrintRange(PrintRange == prPageNums    ? QAbstractPrintDialog::PageRange
                    : PrintRange == prSelection ? QAbstractPrintDialog::Selection
                                                : QAbstractPrintDialog::AllPages);
  if (OnShow) OnShow(this);
  bool ok = dlg.exec() == QDialog::Accepted;
  if (ok) {
    Copies = printer->copyCount();
    Collate = printer->collateCopies();
    // FromPage and ToPage change only for a page range; with the other choices they keep their
    // earlier values.
    switch (dlg.printRange()) {
      case QAbstractPrintDialog::PageRange:
        PrintRange = prPageNums;
        FromPage = printer->fromPage();
        ToPage = printer->toPage();
        break;
      case QAbstractPrintDialog::Selection: PrintRange = prSelection; break;
      default: PrintRange = prAllPages; break;
    }
    // A file chosen in the dialog becomes the printer's output.
    PrintToFile = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
    if (PrintToFile) Printer()->SetOutputFileName(SystemOf(printer->outputFileName()));
  }
  if (OnClose) OnClose(this);
  return ok;
}

ZOT_CLASS_INFO(TPrinterSetupDialog) {}

// The page set-up dialog writes accepted settings straight into the shared printer, so there is
// nothing to copy back and later printing uses them.
bool TPrinterSetupDialog::Execute() {
  QPageSetupDialog dlg(Printer()->Handle(), DialogParent());
  if (OnShow) OnShow(this);
  bool ok = dlg.exec() == QDialog::Accepted;
  if (OnClose) OnClose(this);
  return ok;
}
