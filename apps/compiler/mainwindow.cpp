// The compiler program's windows.
#include "apps/compiler/mainwindow.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "apps/compiler/completion.h"
#include "apps/compiler/helpwindow.h"
#include "apps/compiler/hleditor.h"
#include "apps/compiler/refdoc/refdoc.h"
#include "macro/compiler/mres.h"
#include "platform/os/files.h"
#include "platform/os/inifile.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/packs/rx/mrulist.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/companylist.h"
#include "shell/versioninfo.h"

using namespace zotcomp;

ZOT_CLASS_INFO(TfmDebugForm) {}
ZOT_CLASS_INFO(TfmOptions) {}
ZOT_CLASS_INFO(TfmCompileAll) {}
ZOT_CLASS_INFO(TfmCompiler) {}

namespace {

AnsiString A(std::string_view s) { return AnsiString(s); }

// Default for the forms' RunModal hook. They call the hook rather than ShowModal itself, so a
// replacement can supply the dialog's answer without a modal loop.
TModalResult DefaultModal(TForm* f) { return f->ShowModal(); }

// The parent and the owner are passed apart, since a button may sit on a panel and still belong to
// the form. A result other than mrNone closes a modal form with that value; a button made with
// mrNone leaves it open and needs an OnClick to do anything.
TButton* MakeButton(TWinControl* parent, TComponent* owner, std::string_view caption, int left, int top, int result) {
  auto* b = new TButton(owner);
  b->SetParent(parent);
  b->SetCaption(A(caption));
  b->SetBounds(left, top, 100, 25);
  b->SetModalResult(result);
  return b;
}

}  // namespace

// --- Result dialog ---------------------------------------------------------------

TfmDebugForm::TfmDebugForm(TComponent* owner) : TForm(owner) {
  SetName("fmDebugForm");
  SetCaption(A(kCompiled));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(541);
  SetClientHeight(381);
  auto* top = new TPanel(this);
  top->SetParent(this);
  top->SetAlign(alTop);
  top->SetHeight(26);
  top->SetCaption("");
  auto* bottom = new TPanel(this);
  bottom->SetParent(this);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(36);
  bottom->SetCaption("");
  MakeButton(bottom, this, CP1251("Закрыть"), 430, 6, mrOk);
  // The left list and then the splitter are aligned left, so the splitter lies on the list's right
  // edge; ListBox1 takes the remaining width as the client control.
  ListBox2 = new TListBox(this);
  ListBox2->SetParent(this);
  ListBox2->SetAlign(alLeft);
  ListBox2->SetWidth(265);
  auto* splitter = new TSplitter(this);
  splitter->SetParent(this);
  splitter->SetAlign(alLeft);
  ListBox1 = new TListBox(this);
  ListBox1->SetParent(this);
  ListBox1->SetAlign(alClient);
  auto* popup = new TPopupMenu(this);
  auto add = [&](std::string_view caption, TListBox* list, const char* file) {
    auto* item = new TMenuItem(this);
    item->SetCaption(A(caption));
    // The handler runs long after the constructor has returned, so it copies both pointers. The
    // file name must therefore have static lifetime, as the literals passed below have.
    item->OnClick = [list, file](TObject*) {
      std::vector<AnsiString> lines;
      for (int i = 0; i < list->Items()->Count(); ++i) lines.push_back(list->Items()->Strings(i));
      WriteLines(file, lines);
    };
    popup->Items()->Add(item);
  };
  add(CP1251("Сохранить OP в файл"), ListBox2, "ops.txt");
  add(CP1251("Сохранить VARS в файл"), ListBox1, "vars.txt");
  ListBox1->SetPopupMenu(popup);
  ListBox2->SetPopupMenu(popup);
  RunModal = DefaultModal;
}

// Both lists are cleared first, so a second compilation does not append to the lines of the one
// before. Filling is separate from running the dialog, which ShowResult adds.
void TfmDebugForm::Fill(const TCompileResult& r) {
  ListBox1->Items()->Clear();
  for (const AnsiString& l : r.VarLines) ListBox1->Items()->Add(l);
  ListBox2->Items()->Clear();
  for (const AnsiString& l : r.OpLines) ListBox2->Items()->Add(l);
}

void TfmDebugForm::ShowResult(const TCompileResult& r) {
  Fill(r);
  RunModal(this);
}

// --- Options ------------------------------------------------------------------------

TfmOptions::TfmOptions(TComponent* owner) : TForm(owner) {
  SetName("fmOptions");
  SetCaption(A(CP1251("Настройки")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(440);
  SetClientHeight(277);
  auto* bottom = new TPanel(this);
  bottom->SetParent(this);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(40);
  bottom->SetCaption("");
  MakeButton(bottom, this, CP1251("ОК"), 220, 8, mrOk)->SetDefault(true);
  MakeButton(bottom, this, CP1251("Отмена"), 330, 8, mrCancel)->SetCancel(true);
  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  TabSheet1 = new TTabSheet(this);
  TabSheet1->SetPageControl(PageControl1);
  TabSheet1->SetCaption(A(CP1251("Каталоги")));
  TabSheet2 = new TTabSheet(this);
  TabSheet2->SetPageControl(PageControl1);
  TabSheet2->SetCaption(A(CP1251("Опции")));
  // Puts a label at the given top and its edit box 18 pixels lower. With top 60 the box covers 78
  // to 100, which leaves room for the next label at 112.
  auto edit = [&](std::string_view label, int top) {
    auto* l = new TLabel(this);
    l->SetParent(TabSheet1);
    l->SetCaption(A(label));
    l->SetBounds(10, top, 400, 16);
    auto* e = new TEdit(this);
    e->SetParent(TabSheet1);
    e->SetBounds(10, top + 18, 410, 22);
    return e;
  };
  // The numbers in the names do not follow the order on the page: box 3 is the working directory,
  // 1 the system one and 2 the user one. Values and SetValues must keep this same mapping.
  DirectoryEdit3 = edit(CP1251("Рабочий каталог"), 8);
  DirectoryEdit1 = edit(CP1251("Системный каталог"), 60);
  DirectoryEdit2 = edit(CP1251("Пользовательский каталог"), 112);
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetParent(TabSheet2);
  CheckBox1->SetCaption(A(CP1251("Показывать дополнительную информацию")));
  CheckBox1->SetBounds(10, 12, 400, 20);
  RunModal = DefaultModal;
}

// The controls themselves hold the settings; there is no second copy. Whoever asks for the values
// gets what the boxes contain at that moment.
TCompSettings TfmOptions::Values() const {
  TCompSettings s;
  s.WorkDir = DirectoryEdit3->Text();
  s.SystemDir = DirectoryEdit1->Text();
  s.UserDir = DirectoryEdit2->Text();
  s.ExtraInfo = CheckBox1->Checked();
  return s;
}

void TfmOptions::SetValues(const TCompSettings& s) {
  DirectoryEdit3->SetText(s.WorkDir);
  DirectoryEdit1->SetText(s.SystemDir);
  DirectoryEdit2->SetText(s.UserDir);
  CheckBox1->SetChecked(s.ExtraInfo);
}

TModalResult TfmOptions::ShowPage(TTabSheet* page) {
  PageControl1->SetActivePage(page);
  // Taken before the dialog runs and covering both pages, because the user can switch tabs
  // whichever page was opened. Any result but mrOk puts all four values back, so a cancelled edit
  // does not stay in the controls that Values reads.
  const TCompSettings remembered = Values();
  const TModalResult r = RunModal(this);
  if (r != mrOk) SetValues(remembered);
  return r;
}

TModalResult TfmOptions::ShowDirectories() { return ShowPage(TabSheet1); }
TModalResult TfmOptions::ShowOptions() { return ShowPage(TabSheet2); }

// --- Compile-all dialog -------------------------------------------------------------

TfmCompileAll::TfmCompileAll(TComponent* owner) : TForm(owner) {
  SetName("fmCompileAll");
  SetCaption(A(CP1251("Компилировать все")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(613);
  SetClientHeight(373);
  edPath = new TEdit(this);
  edPath->SetParent(this);
  edPath->SetBounds(8, 8, 597, 22);
  edPath->SetReadOnly(true);
  lbFiles = new TCheckListBox(this);
  lbFiles->SetParent(this);
  lbFiles->SetBounds(8, 38, 470, 290);
  lbFiles->OnClickCheck = [this](TObject*) { Unsaved = true; };
  // These buttons get mrNone, so a click runs the action and the dialog stays open. The action is
  // copied into the handler because the parameter is gone by the time of a click.
  auto button = [&](std::string_view caption, int top, std::function<void()> action) {
    auto* b = MakeButton(this, this, caption, 490, top, mrNone);
    b->SetWidth(115);
    b->OnClick = [action](TObject*) { action(); };
  };
  button(CP1251("Выбрать все"), 38, [this] { CheckAll(1); });
  button(CP1251("Отменить все"), 68, [this] { CheckAll(0); });
  button(CP1251("Поменять все"), 98, [this] { CheckAll(-1); });
  button(CP1251("Сохранить"), 148, [this] {
    // The chooser works on a copy, so cancelling it leaves ListFileName as it was. The remembered
    // name changes in SaveListTo, after the list has been written.
    AnsiString name = ListFileName;
    if (ChooseListFile(true, name)) SaveListTo(name);
  });
  button(CP1251("Загрузить"), 178, [this] {
    // The question is asked here and not in LoadListFrom, so code that calls LoadListFrom directly
    // replaces the list without asking.
    if (Unsaved && !Confirm(A(CP1251("Список не сохранен, Вы действительно хотите загрузить другой список?"))))
      return;
    AnsiString name = ListFileName;
    if (ChooseListFile(false, name)) LoadListFrom(name);
  });
  button(CP1251("Создать"), 208, [this] { CreateNew(); });
  ckIgnoreVersion = new TCheckBox(this);
  ckIgnoreVersion->SetParent(this);
  ckIgnoreVersion->SetCaption(A(CP1251("Игнорировать версию импортируемых макроприложений")));
  ckIgnoreVersion->SetBounds(8, 336, 380, 20);
  MakeButton(this, this, "OK", 400, 336, mrOk)->SetDefault(true);
  MakeButton(this, this, CP1251("Отмена"), 505, 336, mrCancel)->SetCancel(true);
  RunModal = DefaultModal;
  // Just a Yes counts as consent; any other way of closing the box keeps the present list.
  Confirm = [](const AnsiString& text) { return MessageDlg(text, mtConfirmation, {mbYes, mbNo}, 0) == mrYes; };
  // Both kinds of dialog are set up through the TOpenDialog pointer, and the unique_ptr frees the
  // dialog on either return, as it has no owner. The file name is both the proposal and the
  // result, and it changes only when the dialog is accepted. Directory is read at the time of the
  // call, so it is the one last given to Execute.
  ChooseListFile = [this](bool save, AnsiString& fileName) {
    std::unique_ptr<TOpenDialog> d(save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
    d->DefaultExt = "zml";
    d->Filter = A(CP1251("Список макро файлов|*.zml|Все файлы|*.*"));
    d->InitialDir = Directory;
    d->FileName = fileName;
    d->Title = save ? A(CP1251("Сохранить список макро файлов")) : A(CP1251("Отрыть список макро файлов"));
    if (!d->Execute()) return false;
    fileName = d->FileName;
    return true;
  };
}

std::vector<TListEntry> TfmCompileAll::Entries() const {
  std::vector<TListEntry> out;
  for (int i = 0; i < lbFiles->Items()->Count(); ++i)
    out.push_back({lbFiles->Items()->Strings(i), lbFiles->Checked(i)});
  return out;
}

void TfmCompileAll::SetEntries(const std::vector<TListEntry>& entries) {
  lbFiles->Items()->Clear();
  for (const TListEntry& e : entries) lbFiles->Items()->Add(e.Name);
  // The marks are set in a second pass, by index, once all the names are in. This relies on the
  // list keeping the order in which the names were added.
  for (std::size_t i = 0; i < entries.size(); ++i) lbFiles->SetChecked(static_cast<int>(i), entries[i].Checked);
}

bool TfmCompileAll::IgnoreVersion() const { return ckIgnoreVersion->Checked(); }

// A value of 1 checks all, 0 clears all and a negative one inverts each mark. For example, on,
// off, on becomes off, on, off with -1.
void TfmCompileAll::CheckAll(int how) {
  for (int i = 0; i < lbFiles->Items()->Count(); ++i)
    lbFiles->SetChecked(i, how < 0 ? !lbFiles->Checked(i) : how == 1);
}

// Fills the list from the directory and clears both flags, so the next Execute scans again. The
// call below needs its namespace, since this method's own name would hide the free function.
void TfmCompileAll::ScanDirectory() {
  edPath->SetText(ShownPath(ExcludeTrailingBackslash(Directory)));
  SetEntries(zotcomp::ScanDirectory(Directory));
  FromFile = false;
  Unsaved = false;
}

// The flags and the name are set after the write. If SaveList throws, the list still counts as
// unsaved and keeps its earlier file name.
void TfmCompileAll::SaveListTo(const AnsiString& fileName) {
  SaveList(fileName, Entries());
  FromFile = true;
  Unsaved = false;
  ListFileName = fileName;
}

bool TfmCompileAll::LoadListFrom(const AnsiString& fileName) {
  SetEntries(LoadList(fileName));
  FromFile = true;
  Unsaved = false;
  ListFileName = fileName;
  return true;
}

bool TfmCompileAll::CreateNew() {
  if (Unsaved && !Confirm(A(CP1251("Список не сохранен, Вы действительно хотите создать новый список?"))))
    return false;
  ScanDirectory();
  return true;
}

// A list that came from a file, or was saved to one, is kept between calls for the same directory,
// along with its marks. A merely scanned list is read from the directory again each time. Returns
// true only when the dialog ends with mrOk.
bool TfmCompileAll::Execute(const AnsiString& dir) {
  // Compared without regard to letter case, so "C:\Work" and "c:\work" are the same directory and
  // a loaded list survives. For another directory the list no longer applies, and clearing
  // FromFile forces the scan below.
  if (AnsiUpperCase(dir) != AnsiUpperCase(Directory)) {
    FromFile = false;
    Unsaved = false;
  }
  Directory = dir;
  if (!FromFile) ScanDirectory();
  return RunModal(this) == mrOk;
}

// --- Main window ---------------------------------------------------------------------

TfmCompiler::TfmCompiler(TComponent* owner) : TForm(owner) {
  SetName("fmCompiler");
  SetBounds(0, 0, 565, 398);
  SetPosition(poDefault);
  // Two-digit years are placed in the hundred years that begin 50 years before the current one. If
  // the current year were 2000, 50 would be read as 1950 and 49 as 2049.
  FormatSettings.TwoDigitYearCenturyWindow = 50;

  auto* toolBar = new TPanel(this);
  toolBar->SetParent(this);
  toolBar->SetAlign(alTop);
  toolBar->SetHeight(29);
  toolBar->SetCaption("");
  toolBar->SetName("ToolBar1");

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  // UpdateStatus addresses the panels by index: 0 is the caret position, 1 the modified mark and 2
  // the input mode. Panels added or reordered here must be matched there.
  TStatusPanel* p0 = StatusBar1->Panels()->Add();
  p0->SetWidth(65);
  p0->SetAlignment(taCenter);
  p0->SetText("0:0");
  StatusBar1->Panels()->Add()->SetWidth(75);
  StatusBar1->Panels()->Add()->SetWidth(75);

  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(53);
  Panel1->SetCaption("");
  Panel1->SetVisible(false);
  ListBox1 = new TListBox(this);
  ListBox1->SetParent(Panel1);
  ListBox1->SetAlign(alClient);
  ListBox1->Font()->SetColor(clRed);
  ListBox1->Font()->SetName("MS Sans Serif");
  ListBox1->Font()->SetHeight(-13);
  ListBox1->OnDblClick = [this](TObject*) { GotoErrorPos(); };

  Editor1 = new TRAHLEditor(this);
  Editor1->SetParent(this);
  Editor1->SetAlign(alClient);
  // The editor has already taken the character out when it calls this; the handler just reports
  // it. Message is set further down in this constructor, hence the test for an empty hook.
  Editor1->OnForeignChar = [this](char32_t codePoint) {
    if (Message) Message(ForeignCharMessage(codePoint));
  };
  Editor1->Font()->SetName("Courier New");
  Editor1->Font()->SetHeight(-13);
  Editor1->SetGutterWidth(16);
  Editor1->RightMarginColor = clSilver;
  Editor1->SetTabStops("3 5");
  Editor1->SmartTab = false;
  Editor1->Completion()->Enabled = true;
  Editor1->Completion()->DropDownWidth = 550;
  Editor1->Completion()->ItemHeight = 16;
  Editor1->Completion()->Interval = 3500;
  Editor1->Completion()->CaretChar = "|";
  Editor1->Completion()->CRLF = "/n";
  // DrawCompletionItem asks for an entry's fields by number: 0 is the name, 1 the description and,
  // for identifiers, 2 the picture number. The entries added below must be joined with this same
  // separator or the fields come out wrong.
  Editor1->Completion()->Separator = "~=";
  Editor1->Completion()->ListBoxStyle = 1;
  for (const AnsiString& e : IdentifierEntries()) Editor1->Completion()->Identifiers()->Add(e);
  for (const AnsiString& e : TemplateEntries()) Editor1->Completion()->Templates()->Add(e);
  Editor1->OnCompletionDrawItem = [this](TObject*, TCanvas* canvas, int, const TRect& rect, const AnsiString& entry,
                                         TCompletionList list) {
    // Drawing can throw, for instance when StrToInt meets a picture field that is not a number.
    // The exception is caught here so that it does not leave the paint handler, and the second
    // message shows which entry caused it.
    try {
      DrawCompletionItem(canvas, rect, entry, list == cmTemplates);
    } catch (const Exception& e) {
      ErrorBox(e.Message);
      Message("Item: " + entry);
    }
  };
  Editor1->OnChangeStatus = [this](TObject*) { UpdateStatus(); };

  FindDialog1 = new TFindDialog(this);
  FindDialog1->Options = TFindOptions{frDown, frHideWholeWord, frHideUpDown};
  // The text is remembered in search_text_ so that FindNext can go on with it after the dialog is
  // closed. The search starts at the caret itself, so a match beginning there is found. An empty
  // text is not searched for and is reported as not found.
  FindDialog1->OnFind = [this](TObject*) {
    search_text_ = FindDialog1->FindText;
    const bool found = !search_text_.empty() && FindFrom(Editor1->PosFromCaret(Editor1->CaretX(), Editor1->CaretY()),
                                                         search_text_, FindDialog1->Options.Contains(frMatchCase));
    if (!found) Message(A(kTextNotFound));
  };

  MRUManager1 = new TMRUManager(this);
  MRUManager1->SetCapacity(15);
  // Must come before SetRecentMenu, because RecentItem is created in there.
  CreateMenus();
  MRUManager1->SetRecentMenu(RecentItem);
  MRUManager1->SetAutoEnable(true);
  MRUManager1->OnClick = [this](TObject*, const AnsiString& name, const AnsiString&, int) { OpenRecent(name); };

  DebugForm = new TfmDebugForm(this);
  Options = new TfmOptions(this);
  CompileAllForm = new TfmCompileAll(this);
  HelpForm = new TfmHelp(this);
  ProgramHelpDir = os::ProgramDir() + "..\\share\\help\\Media\\";

  AskSaveChanges = [] { return MessageDlg(A(kSaveChanges), mtConfirmation, {mbYes, mbNo, mbCancel}, 0); };
  // The name goes in as the proposal and comes back as the choice; on cancel it is untouched and
  // the result is false. The lambda is copied into the two hooks below, so it can outlive this
  // constructor.
  auto fileDialog = [this](bool save, const AnsiString& dir, AnsiString& fileName) {
    std::unique_ptr<TOpenDialog> d(save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
    d->DefaultExt = "Z";
    d->Filter = A(CP1251("Макро файлы (*.z)|*.Z|Все файлы (*.*)|*.*"));
    d->InitialDir = dir;
    d->FileName = fileName;
    if (!d->Execute()) return false;
    fileName = d->FileName;
    return true;
  };
  AskSaveName = [fileDialog](const AnsiString& dir, AnsiString& name) { return fileDialog(true, dir, name); };
  AskOpenName = [fileDialog](const AnsiString& dir, AnsiString& name) { return fileDialog(false, dir, name); };
  Message = [](const AnsiString& text) { ShowMessage(text); };
  ErrorBox = [](const AnsiString& text) { MessageDlg(text, mtError, {mbOK}, 0); };

  SetFileName(A(kNoName));
  Editor1->ClearBookmarks();
  Editor1->SetCaret(0, 0);
  UpdateStatus();

  // SettingsFile is read when the window is shown, not during construction, so the creator can set
  // it in between. With an empty name nothing is loaded, and nothing is saved on close.
  OnShow = [this](TObject*) {
    if (!SettingsFile.empty()) LoadSettings(SettingsFile);
    FocusEditor();
  };
  // A refused query stops the close before OnClose runs, so the settings are written only once the
  // window is really closing.
  OnCloseQuery = [this](TObject*, bool& canClose) { canClose = QuerySave(); };
  OnClose = [this](TObject*, TCloseAction&) {
    if (!SettingsFile.empty()) SaveSettings(SettingsFile);
  };
}

TfmCompiler::~TfmCompiler() = default;

void TfmCompiler::FocusEditor() {
  // A window not shown yet (start, tests) cannot take the focus.
  try {
    if (Editor1->CanFocus()) Editor1->SetFocus();
  } catch (const EInvalidOperation&) {
  }
}

void TfmCompiler::CreateMenus() {
  MainMenu1 = new TMainMenu(this);
  SetMenu(MainMenu1);
  auto top = [this](std::string_view caption) {
    auto* m = new TMenuItem(this);
    m->SetCaption(A(caption));
    MainMenu1->Items()->Add(m);
    return m;
  };
  // A shortcut of 0 leaves the item without a key, and an empty function leaves it without a click
  // handler. The function is copied into the handler, which outlives this call.
  auto item = [this](TMenuItem* parent, std::string_view caption, TShortCut shortCut, std::function<void()> run) {
    auto* m = new TMenuItem(this);
    m->SetCaption(A(caption));
    if (shortCut) m->SetShortCut(shortCut);
    if (run) m->OnClick = [run](TObject*) { run(); };
    parent->Add(m);
    return m;
  };
  auto line = [this](TMenuItem* parent) { parent->Add(NewLine()); };
  // Commands end with the focus in the editor.
  auto focused = [this](std::function<void()> run) {
    // The command is captured by value because the menu keeps the handler after CreateMenus
    // returns. If the command throws, the focus call is skipped.
    return [this, run] {
      run();
      FocusEditor();
    };
  };

  TMenuItem* file = top(CP1251("Файл"));
  item(file, CP1251("Новый"), ShortCut('N', {ssCtrl}), focused([this] { New(); }));
  line(file);
  item(file, CP1251("Открыть..."), ShortCut(VK_F3, {}), focused([this] {
         // The changed text is dealt with before a new name is asked for. Open itself does not
         // ask, so this check must stay in front of it.
         if (!QuerySave()) return;
         AnsiString name;
         if (AskOpenName(NormalDir(Settings().WorkDir), name)) Open(name);
       }));
  // It has no action of its own: MRUManager1 gets this item as its menu and reports a chosen name
  // through its own OnClick.
  RecentItem = item(file, CP1251("Открыть снова"), 0, nullptr);
  line(file);
  item(file, CP1251("Сохранить"), ShortCut(VK_F2, {}), focused([this] { Save(); }));
  item(file, CP1251("Сохранить как..."), 0, focused([this] { SaveAs(); }));
  line(file);
  // Goes through Close, so OnCloseQuery still offers to save. It is not wrapped in focused, as the
  // window may be gone from view afterwards.
  item(file, CP1251("Выход"), ShortCut('X', {ssCtrl}), [this] { Close(); });

  TMenuItem* edit = top(CP1251("Редактирование"));
  item(edit, CP1251("Отменить"), ShortCut(VK_BACK, {ssAlt}), [this] { Editor1->Undo(); });
  line(edit);
  item(edit, CP1251("Вырезать"), ShortCut(VK_DELETE, {ssShift}), [this] { Editor1->CutToClipboard(); });
  item(edit, CP1251("Скопировать"), ShortCut(VK_INSERT, {ssCtrl}), [this] { Editor1->CopyToClipboard(); });
  item(edit, CP1251("Вставить"), ShortCut(VK_INSERT, {ssShift}), [this] { Editor1->PasteFromClipboard(); });
  item(edit, CP1251("Удалить"), ShortCut(VK_DELETE, {ssCtrl}), [this] { Editor1->ClearSelection(); });
  item(edit, CP1251("Выделить все"), ShortCut('A', {ssCtrl}), [this] { Editor1->Command(288); });

  TMenuItem* search = top(CP1251("Поиск"));
  item(search, CP1251("Поиск..."), ShortCut('F', {ssCtrl}), [this] {
    // Whatever is selected after the editor command becomes the proposed search text. If either
    // step throws, the dialog still opens, with an empty field.
    try {
      Editor1->Command(273);
      search_text_ = Editor1->SelText();
    } catch (const std::exception&) {
      search_text_.clear();
    }
    FindDialog1->FindText = search_text_;
    FindDialog1->Execute();
  });
  item(search, CP1251("Найти далее"), ShortCut('L', {ssCtrl}), focused([this] { FindNext(); }));

  TMenuItem* compile = top(CP1251("Компиляция"));
  item(compile, CP1251("Создать файл (.WZN)"), ShortCut(VK_F9, {}), focused([this] { Compile(); }));
  line(compile);
  item(compile, CP1251("Компилировать все файлы..."), 0, focused([this] { CompileAll(); }));

  TMenuItem* settings = top(CP1251("Настройки"));
  item(settings, CP1251("Каталоги"), 0, [this] { Options->ShowDirectories(); });
  item(settings, CP1251("Опции"), 0, [this] { Options->ShowOptions(); });
  line(settings);
  item(settings, CP1251("Сохранить файл определений"), 0, [this] { SaveDefinitionsFile(); });

  TMenuItem* help = top(CP1251("Помощь"));
  item(help, CP1251("Содержание"), 0, [this] { HelpContents(); });
  item(help, CP1251("Указатель"), 0, [this] { HelpIndex(); });
  item(help, CP1251("Справка по слову"), ShortCut(VK_F1, {}), [this] { HelpOnWord(); });
  line(help);
  item(help, CP1251("О программе..."), 0,
       [this] { Message(A(kAppTitle) + "\r\n" + A(CP1251("Компилятор макроприложений"))); });
}

void TfmCompiler::DrawCompletionItem(TCanvas* canvas, const TRect& rect, const AnsiString& entry, bool templates) {
  TCompletion* c = Editor1->Completion();
  const AnsiString name = c->Field(entry, 0);
  const AnsiString description = c->Field(entry, 1);
  if (templates) {
    canvas->TextOut(rect.Left + 3, rect.Top + 2, description);
    // Bold is set before TextWidth is called, so the width measured is that of the bold text and
    // the name ends 6 pixels from the right edge. For a right edge of 550 and a width of 44 it
    // starts at 500. The style is then reset, so the next entry drawn on this canvas is not bold.
    canvas->Font()->SetStyle({fsBold});
    canvas->TextOut(rect.Right - 6 - canvas->TextWidth(name), rect.Top + 2, name);
    canvas->Font()->SetStyle({});
    return;
  }
  // The picture number (1 constant, 2 function, 3 statement) must be a number.
  const int picture = StrToInt(c->Field(entry, 2));
  static constexpr const char* kMarks[] = {"c", "f", "s"};
  // Picture 2 gives index 1 and so "f"; 0 or 4 is outside the table and gives "?". Text that is no
  // number has already thrown in StrToInt.
  const AnsiString mark = picture >= 1 && picture <= 3 ? kMarks[picture - 1] : "?";
  canvas->TextOut(rect.Left + 2, rect.Top + 2, mark);
  canvas->TextOut(rect.Left + 9 + 12, rect.Top + 2, name);
  canvas->TextOut(rect.Right - 6 - canvas->TextWidth(description), rect.Top + 2, description);
}

// Changes the name the window works under and touches no file. The saving methods call it after
// the write, so a failed write leaves the old name in place.
void TfmCompiler::SetFileName(const AnsiString& name) {
  file_name_ = name;
  // The caption names the file as the user's system writes paths; the
  // recent list and the settings keep the name as it was given.
  const AnsiString title = TitleFor(IsUnnamed(name) ? name : ShownPath(name));
  if (Application) Application->SetTitle(title);
  SetCaption(title);
}

TCompSettings TfmCompiler::Settings() const { return Options->Values(); }

// Looks for a Media directory holding the contents page: near the system, user and working
// directories, then near the open file, and last in the program's own help directory. The first
// hit wins. The result ends in a backslash, so callers can append a page name directly; an empty
// result means none was found.
AnsiString TfmCompiler::HelpMediaDir() const {
  auto holdsReference = [](const AnsiString& media) { return FileExists(media + refdoc::kContentsPage); };
  const TCompSettings s = Settings();
  for (AnsiString dir : {s.SystemDir, s.UserDir, s.WorkDir, ExtractFilePath(file_name_)}) {
    dir = ExcludeTrailingBackslash(dir);
    // Tries the directory itself and up to two levels above it: for C:\a\b\c these are
    // C:\a\b\c\Media, C:\a\b\Media and C:\a\Media. An empty setting is skipped by the loop
    // condition.
    for (int up = 0; up < 3 && !dir.empty(); ++up) {
      const AnsiString media = IncludeTrailingBackslash(dir) + "Media\\";
      if (holdsReference(media)) return media;
      const AnsiString parent = ExcludeTrailingBackslash(ExtractFilePath(dir));
      // At the root there is nothing further up and the parent equals the directory, so the same
      // place would be tested again.
      if (parent == dir) break;
      dir = parent;
    }
  }
  if (!ProgramHelpDir.empty() && holdsReference(IncludeTrailingBackslash(ProgramHelpDir)))
    return IncludeTrailingBackslash(ProgramHelpDir);
  return {};
}

void TfmCompiler::ShowHelpPage(const AnsiString& page) {
  const AnsiString media = HelpMediaDir();
  if (media.empty()) {
    Message(
        A(CP1251("Справка не установлена: нет страниц справочника по макроязыку (Media/zref.xml) "
                 "ни в каталогах задачи, ни у программы.")));
    return;
  }
  HelpForm->ShowPage(media + page);
}

void TfmCompiler::HelpContents() { ShowHelpPage(refdoc::kContentsPage); }
void TfmCompiler::HelpIndex() { ShowHelpPage(refdoc::kIndexPage); }

// A word without a page of its own leads to the index. Without installed help the page is empty
// too, and ShowHelpPage then finds no directory and gives the message.
void TfmCompiler::HelpOnWord() {
  const AnsiString media = HelpMediaDir();
  const AnsiString page = media.empty() ? AnsiString() : refdoc::PageForWord(media, WordAtCaret());
  ShowHelpPage(page.empty() ? AnsiString(refdoc::kIndexPage) : page);
}

AnsiString TfmCompiler::WordAtCaret() const {
  const int y = Editor1->CaretY();
  TStrings* lines = Editor1->Lines();
  if (y < 0 || y >= lines->Count()) return {};
  const AnsiString line = lines->Strings(y);
  auto isWord = [&](int i) {
    // The cast matters: Cyrillic letters in Windows-1251 have codes above 127, which can be
    // negative as plain char, and isalnum is undefined for negative values other than EOF.
    const unsigned char ch = static_cast<unsigned char>(line[i]);
    return std::isalnum(ch) || ch == '_';
  };
  int x = std::min<int>(Editor1->CaretX(), static_cast<int>(line.size()));
  // A caret just behind a word still counts as being on it. In "ab cd" with the caret at 2, the
  // blank there is no word character but "b" before it is, so x becomes 1 and the result is "ab".
  if ((x >= static_cast<int>(line.size()) || !isWord(x)) && x > 0 && isWord(x - 1)) --x;
  if (x >= static_cast<int>(line.size()) || !isWord(x)) return {};
  int from = x, to = x;
  while (from > 0 && isWord(from - 1)) --from;
  while (to < static_cast<int>(line.size()) && isWord(to)) ++to;
  return line.substr(from, to - from);
}

void TfmCompiler::UpdateStatus() {
  char pos[32];
  std::snprintf(pos, sizeof pos, "%4d:%4d", Editor1->CaretY() + 1, Editor1->CaretX() + 1);
  StatusBar1->Panels()->Items(0)->SetText(pos);
  StatusBar1->Panels()->Items(1)->SetText(Editor1->Modified() ? A(CP1251("Изменения")) : AnsiString());
  AnsiString mode;
  // One state is shown at a time: read-only goes before recording, and recording before insert or
  // overwrite.
  if (Editor1->ReadOnly()) mode = A(CP1251("Только чтение"));
  else if (Editor1->Recording()) mode = A(CP1251("Запись..."));
  else mode = Editor1->InsertMode() ? A(CP1251("Вставка")) : A(CP1251("Замена"));
  StatusBar1->Panels()->Items(2)->SetText(mode);
}

// True means the caller may replace or close the text. Cancel gives false, and so does Yes when
// the name dialog is then cancelled. Any other answer lets the changes go.
bool TfmCompiler::QuerySave() {
  if (!Editor1->Modified()) return true;
  const int answer = AskSaveChanges();
  if (answer == mrCancel) return false;
  if (answer == mrYes) return SaveIfModified();
  return true;
}

void TfmCompiler::WriteFile(const AnsiString& path) { WriteSourceFile(path, Editor1->Lines()->Text(), source_format_); }

// Used by QuerySave, which needs to know whether the text was really stored. The modified mark is
// cleared after the write, so an exception from WriteFile leaves the text marked as changed.
bool TfmCompiler::SaveIfModified() {
  if (!Editor1->Modified()) return true;
  if (IsUnnamed(file_name_)) {
    AnsiString name(kNoName);
    if (!AskSaveName("", name)) return false;
    WriteFile(name);
    SetFileName(name);
  } else {
    WriteFile(file_name_);
  }
  Editor1->SetModified(false);
  return true;
}

void TfmCompiler::ResetEditor() {
  Editor1->Lines()->Clear();
  // Comes after the text is cleared; otherwise an undo could bring the previous file's text back
  // under the new file's name.
  Editor1->ClearUndo();
  Editor1->ClearBookmarks();
}

void TfmCompiler::New() {
  if (!QuerySave()) return;
  ResetEditor();
  source_format_ = {};
  Editor1->SetModified(false);
  Editor1->SetCaret(0, 0);
  SetFileName(A(kNoName));
  UpdateStatus();
  Panel1->SetVisible(false);
}

// Replaces the editor's text without asking, so callers deal with unsaved changes first. The file
// is read into a local before anything is touched: after an ECompilerError the old text, name and
// format are all still there.
bool TfmCompiler::LoadFile(const AnsiString& path) {
  TSourceText source;
  try {
    source = ReadSourceFile(path);
  } catch (const ECompilerError& e) {
    ErrorBox(e.Message);
    return false;
  }
  ResetEditor();
  Editor1->Lines()->SetText(source.Text);
  source_format_ = source.Format;
  SetFileName(path);
  Editor1->SetModified(false);
  Editor1->SetCaret(0, 0);
  // Line colours depend on whether a line starts inside a block comment. The table is rebuilt from
  // the new text, and recolouring is needed only if it differs from the previous one.
  if (Editor1->RescanLong()) Editor1->Rehighlight();
  UpdateStatus();
  Panel1->SetVisible(false);
  return true;
}

// The recent list gets the path only after a successful load, so a file that could not be read is
// not added.
bool TfmCompiler::Open(const AnsiString& path) {
  if (!LoadFile(path)) return false;
  MRUManager1->Add(path, 0);
  return true;
}

// Asks about unsaved changes itself, as it is called straight from the recent menu, whereas Open
// leaves that to its caller.
void TfmCompiler::OpenRecent(const AnsiString& path) {
  if (!QuerySave()) return;
  LoadFile(path);
}

// Unlike SaveIfModified, this writes a named file even when nothing has changed. For an unnamed
// text, cancelling the dialog leaves the name and the modified mark as they were.
void TfmCompiler::Save() {
  if (IsUnnamed(file_name_)) {
    AnsiString name(kNoName);
    if (AskSaveName(NormalDir(Settings().WorkDir), name)) {
      WriteFile(name);
      SetFileName(name);
      Editor1->SetModified(false);
    }
  } else {
    WriteFile(file_name_);
    Editor1->SetModified(false);
  }
  UpdateStatus();
}

void TfmCompiler::SaveAs() {
  AnsiString name = file_name_;
  if (!AskSaveName(NormalDir(Settings().WorkDir), name)) return;
  WriteFile(name);
  SetFileName(name);
  Editor1->SetModified(false);
  UpdateStatus();
}

void TfmCompiler::ShowErrors(const TCompileResult& r) {
  ErrorBox(r.Message);
  ListBox1->Items()->Clear();
  for (const AnsiString& l : r.ErrorLines) ListBox1->Items()->Add(l);
  Panel1->SetVisible(true);
  // The caret moves only for a positive position and when the result is not a load error.
  // Otherwise error_pos_ keeps the -1 that the callers set beforehand, and a double click in the
  // list just focuses the editor.
  if (!r.LoadError && r.ErrorPos > 0) {
    error_pos_ = r.ErrorPos;
    GotoErrorPos();
  }
}

// Also runs on a double click in the error list, which is why the position is kept in a field
// after ShowErrors. The editor is focused even when there is no position to go to.
void TfmCompiler::GotoErrorPos() {
  if (error_pos_ > 0) {
    int x = 0, y = 0;
    Editor1->CaretFromPos(error_pos_, x, y);
    Editor1->SetCaret(x, y);
  }
  FocusEditor();
}

void TfmCompiler::Compile() {
  if (Editor1->Lines()->Count() == 0) {
    Message(A(kLoadFirst));
    return;
  }
  Panel1->SetVisible(false);
  // Forgets the previous run's error, so an old position cannot be used for a new result.
  error_pos_ = -1;
  TCompileRequest req;
  // The compiler gets the editor's current text, unsaved changes included, and not the file on
  // disk. The format remembered from loading goes along with it.
  req.Text = SourceForCompiler(Editor1->Lines()->Text(), source_format_);
  req.FileName = file_name_;
  req.Settings = Settings();
  // The listings are requested just when the result dialog will show them; without the extra
  // information a plain message is enough.
  req.Listings = req.Settings.ExtraInfo;
  const TCompileResult r = CompileText(req);
  if (!r.Ok) {
    ShowErrors(r);
    return;
  }
  if (req.Settings.ExtraInfo) DebugForm->ShowResult(r);
  else Message(A(kCompiled));
}

void TfmCompiler::CompileAll() {
  const AnsiString dir = NormalDir(Settings().WorkDir);
  if (!CompileAllForm->Execute(dir)) return;
  // The callback puts a file's text, name and format into the editor. When that file then fails,
  // the error position in the result refers to the text on screen and ShowErrors can move the
  // caret to it.
  const TCompileResult r =
      zotcomp::CompileAll(dir, CompileAllForm->Entries(), Settings(), CompileAllForm->IgnoreVersion(),
                          [this](const AnsiString& path, const AnsiString& text, const TSourceFormat& format) {
                            SetFileName(path);
                            source_format_ = format;
                            Panel1->SetVisible(false);
                            error_pos_ = -1;
                            Editor1->Lines()->SetText(text);
                            if (Editor1->RescanLong()) Editor1->Rehighlight();
                            // The whole run takes place inside this one call, so without a repaint
                            // and a turn of the message queue the window would not keep up with
                            // the files.
                            Editor1->Repaint();
                            if (Application) Application->ProcessMessages();
                          });
  if (!r.Ok) {
    ShowErrors(r);
    return;
  }
  Message(A(kAllCompiled));
}

// The release's file version, as the version information gives it; empty
// when there is none, so the definitions file then has no "build".
static AnsiString ProgramBuild() {
  // A failure to read the version must not stop the definitions file from being written, so an
  // exception counts the same as an invalid version.
  try {
    const TProgramVersion v = ReadProgramVersion();
    return v.Valid ? v.FileVersion : AnsiString();
  } catch (const std::exception&) {
    return AnsiString();
  }
}

void TfmCompiler::SaveDefinitionsFile() {
  Panel1->SetVisible(false);
  error_pos_ = -1;
  try {
    WriteDefinitionsFile(DefinitionsDir, ProgramBuild());
  } catch (const ECompilerError& e) {
    // The exception is turned into a failed compile result, so ShowErrors can present it like any
    // other error, with the message both in the box and in the list.
    TCompileResult r;
    r.Message = e.Message;
    r.ErrorLines.push_back(e.Message);
    r.ErrorPos = e.SourcePos;
    ShowErrors(r);
    return;
  }
  Message(A(kDataSaved));
}

// Selects the match, which also moves SelStart to its beginning; FindNext relies on that. When
// nothing is found the selection stays as it is.
bool TfmCompiler::FindFrom(int start, const AnsiString& what, bool matchCase) {
  const int at = zotcomp::FindFrom(Editor1->Lines()->Text(), what, start, matchCase);
  if (at < 0) return false;
  Editor1->SetSelStart(at);
  Editor1->SetSelLength(static_cast<int>(what.size()));
  return true;
}

void TfmCompiler::FindNext() {
  // Starting one past the selection's start avoids finding the same match again: after a match at
  // 10 the search goes on from 11. Overlapping matches are found too, so "aa" in "aaa" is met at 0
  // and then at 1.
  if (!FindFrom(Editor1->SelStart() + 1, search_text_, FindDialog1->Options.Contains(frMatchCase)))
    Message(A(kTextNotFound));
}

// The values go straight into the options controls, where Settings reads them. The recent files
// come from the same ini file.
void TfmCompiler::LoadSettings(const AnsiString& iniFile) {
  TIniFile ini(iniFile);
  Options->SetValues(zotcomp::LoadSettings(ini));
  MRUManager1->LoadFromIni(ini, "RecentlyOpened");
}

void TfmCompiler::SaveSettings(const AnsiString& iniFile) {
  TIniFile ini(iniFile);
  zotcomp::SaveSettings(ini, Options->Values());
  // The section name must be the one LoadSettings reads, or the recent list is lost between runs.
  MRUManager1->SaveToIni(ini, "RecentlyOpened");
}
