// The task list window, the task settings dialog and the task wizard.

#include "apps/setup/setupcore.h"
#include "apps/setup/setupforms.h"
#include "apps/setup/setupforms_p.h"
#include "apps/setup/setupusers.h"
#include "platform/packs/ralib/rahtctrls.h"
#include "platform/packs/rx/tooledit.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "shell/core/global.h"

using namespace setupui;

// Shows the user's tasks in a list and lets them add, edit, delete or set one up, with two modal
// dialogs for the details. The list window loads the tasks from the registry, trades name, path,
// kind and remote path with the wizard, and stores a changed list after it closes. Setting up
// hands a pointer to the chosen task to the settings dialog, which loads users, modules and
// options from the task's data path and writes them back on OK. List boxes are filled in the order
// of the lists behind them, so a box index serves directly as a list index.
ZOT_CLASS_INFO(TfmComps) {}
ZOT_CLASS_INFO(TfmComp) {}
ZOT_CLASS_INFO(TfmNewComp) {}

namespace {

// Anything but OK counts as a refusal, including Cancel, so callers can return at once on false.
bool Confirm(std::string_view utf8) {
  return MessageDlg(U(utf8), mtConfirmation, TMsgDlgButtons() << mbOK << mbCancel, 0) == mrOk;
}

// The selection after a list changed: the same index, or the last entry.
void SelectNear(TListBox* box, int index) {
  // Called after the box was refilled, with the index from before. Deleting index 2 of three
  // entries leaves a count of 2, so entry 1 is selected; deleting index 0 selects the entry that
  // moved up to 0. An empty box is left without a selection.
  const int count = box->Items()->Count();
  if (count == 0) return;
  box->SetItemIndex(index < count ? index : count - 1);
}

}  // namespace

// --- Task list window ---------------------------------------------------------

TfmComps::TfmComps(TComponent* owner) : TForm(owner) {
  SetName("fmComps");
  SetCaption(U("Добавление/Изменение/Удаление/Настройка задачи"));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(560);
  SetClientHeight(340);
  lbComps = Make<TListBox>(this, this, "lbComps", 8, 8, 200, 290);
  lbComps->OnClick = [this](TObject* s) { lbCompsClick(s); };
  rv = Make<TDescView>(this, this, "rv", 216, 8, 336, 290);
  // The view has to exist before a browser is bound to it. Clicks on the links that lbCompsClick
  // writes come back through this lambda with the link's tag.
  RichViewBrowser1 = BindBrowser(this, rv, [this](const AnsiString& t, const AnsiString& f, bool& a) {
    RichViewBrowser1RVBrowserLinkEvent(t, f, a);
  });
  btAdd = MakeButton(this, this, "btAdd", "Добавить", 8, 306, 100);
  btAdd->OnClick = [this](TObject* s) { btAddClick(s); };
  btEdit = MakeButton(this, this, "btEdit", "Изменить", 114, 306, 100);
  btEdit->OnClick = [this](TObject* s) { btEditClick(s); };
  btDel = MakeButton(this, this, "btDel", "Удалить", 220, 306, 100);
  btDel->OnClick = [this](TObject* s) { btDelClick(s); };
  btSetup = MakeButton(this, this, "btSetup", "Настроить", 326, 306, 100);
  btSetup->OnClick = [this](TObject* s) { btSetupClick(s); };
  btClose = MakeButton(this, this, "btClose", "Закрыть", 452, 306, 100);
  btClose->SetCancel(true);
  // Execute ignores the modal result, so leaving with mrCancel still stores the changes made in
  // the window.
  btClose->SetModalResult(mrCancel);
}

// Runs one session of the window: load, show, store, clear. The two flags are kept as members
// because lbCompsClick combines them with the selection each time it runs; btAdd does not depend
// on a selection and is set once here.
void TfmComps::Execute(bool editEnabled, bool setupEnabled) {
  editEnabled_ = editEnabled;
  setupEnabled_ = setupEnabled;
  btAdd->SetEnabled(editEnabled);
  try {
    list_.LoadFromRegistry();
    FillList();
    if (list_.Count() > 0) lbComps->SetItemIndex(0);
    SetActiveControl(lbComps);
    // Called directly so that the details and the buttons match the first task, or the empty list,
    // before the window appears.
    lbCompsClick(lbComps);
    ShowModal();
    SaveIfModified();
  } catch (...) {
    // The list is emptied on the error path as well, so that no tasks of a broken session stay in
    // the form, and the caller still gets the exception.
    list_.Clear();
    throw;
  }
  list_.Clear();
}

// Modified is set by adding, editing and deleting. Setting up a task does not set it, because that
// dialog writes the task's own files itself. A failed save is shown and not passed on, so Execute
// goes on to clear the list.
void TfmComps::SaveIfModified() {
  if (!Modified) return;
  try {
    SaveCompanyList(list_);
  } catch (const std::exception& e) {
    ShowSetupError(e);
  }
}

// Keeps the order of list_, which the handlers rely on when they use ItemIndex as an index into
// it. Refilling drops the selection, so callers follow it with Reselect.
void TfmComps::FillList() {
  lbComps->Clear();
  for (int i = 0; i < list_.Count(); ++i) lbComps->Items()->Add(list_.GetItem(i)->Name);
}

// Rebuilds the right-hand view and the button states from the current selection. With nothing
// selected the view stays blank and edit, delete and set up are off.
void TfmComps::lbCompsClick(TObject*) {
  rv->Clear();
  const int index = lbComps->ItemIndex();
  // Edit, delete and set up act on the selected task: off without one.
  const bool selected = index >= 0 && index < list_.Count();
  // The buttons are set before the text is built, since the text below asks them what to offer. A
  // task installed for all users does not switch edit or delete off: their handlers refuse it with
  // a message that gives the reason.
  btEdit->SetEnabled(editEnabled_ && selected);
  btDel->SetEnabled(editEnabled_ && selected);
  btSetup->SetEnabled(setupEnabled_ && selected);
  if (selected) {
    const TCompanyItem& task = *list_.GetItem(index);
    rv->AddNL(U("Из списка выберите задачу для "), 0, 2);
    if (btAdd->Enabled() || btEdit->Enabled() || btDel->Enabled()) rv->Add(U("добавления, изменения, удаления, "), 0);
    if (btSetup->Enabled()) rv->Add(U("настройки."), 0);
    AddTaskDetails(rv, task);
    if (!MayChange(task))
      rv->AddNL(U("Задача установлена для всех пользователей компьютера: изменить или удалить ее может только "
                  "администратор."),
                0, 0);
    if (btAdd->Enabled()) {
      rv->AddNL(U("Для добавления задачи нажмите "), 0, 0);
      // The last argument is the tag that the link handler compares, so the words here and there
      // have to stay the same. The caption may change freely.
      rv->Add(U("Добавить"), 4, "add");
    }
    if (btEdit->Enabled()) {
      rv->AddNL(U("Для изменения названия задачи, пути к данными функциональности нажмите "), 0, 0);
      rv->Add(U("Изменить"), 4, "edit");
    }
    if (btDel->Enabled()) {
      rv->AddNL(U("Для удаления задачи выберите ее из списка и нажмите "), 0, 0);
      rv->Add(U("Удалить"), 4, "del");
    }
    rv->AddNL(U("Для настройки Модулей.ЗОТ, пользователей нажмите "), 0, 0);
    rv->Add(U("Настроить"), 4, "setup");
  }
  // Laying out comes last, after the whole text has been added.
  rv->Format();
}

// Tags are command names and not addresses, so allow is cleared for any link and the handler of
// the matching button runs instead. Case is ignored; an unknown tag does nothing.
void TfmComps::RichViewBrowser1RVBrowserLinkEvent(const AnsiString& tag, const AnsiString&, bool& allow) {
  allow = false;
  if (SameText(tag, "add")) btAddClick(this);
  else if (SameText(tag, "edit")) btEditClick(this);
  else if (SameText(tag, "del")) btDelClick(this);
  else if (SameText(tag, "setup")) btSetupClick(this);
}

// Restores a selection after the box was refilled, then refreshes the details and buttons by an
// explicit call instead of relying on the index change to do it.
void TfmComps::Reselect(int index) {
  SelectNear(lbComps, index);
  lbCompsClick(this);
}

// A user's own task may be changed without further rights; one installed for all users needs write
// access to the machine's task list.
bool TfmComps::MayChange(const TCompanyItem& task) { return !task.ForAllUsers || MayWriteMachineTaskList(); }

void TfmComps::btAddClick(TObject*) {
  AnsiString name, path, remote;
  // A negative type tells the wizard that this is a new task, which makes it fill in defaults and
  // offer the three kinds.
  int type = -1;
  if (fmNewComp->Execute(name, path, type, remote)) {
    // A user who may not write the machine's list keeps the task in their own.
    list_.AddItem(name, path, type, remote, MayWriteMachineTaskList());
    FillList();
    Modified = true;
  }
  // A new task is appended, so the last entry is the one just added. After a cancelled wizard the
  // last entry gets selected too.
  Reselect(lbComps->Items()->Count() - 1);
  if (lbComps->CanFocus()) lbComps->SetFocus();
}

void TfmComps::btEditClick(TObject*) {
  const int index = lbComps->ItemIndex();
  if (index < 0) {
    ShowMessage(U("Выберите компанию из списка"));
    return;
  }
  TCompanyItem& task = *list_.GetItem(index);
  if (!MayChange(task)) {
    ShowMessage(MachineTaskRefusedText(task));
    return;
  }
  // The wizard works on copies, so cancelling it leaves the task as it was.
  AnsiString name = task.Name, path = task.Path, remote = task.RemotePath;
  int type = task.Type;
  // The type is not copied back: for an existing task the wizard enables its own kind alone, so
  // the kind cannot change here.
  if (fmNewComp->Execute(name, path, type, remote)) {
    task.Name = name;
    task.Path = path;
    task.RemotePath = remote;
    FillList();
    Modified = true;
  }
  Reselect(index);
}

void TfmComps::btDelClick(TObject*) {
  const int index = lbComps->ItemIndex();
  if (index < 0) {
    ShowMessage(U("Выберите компанию из списка"));
    return;
  }
  if (!MayChange(*list_.GetItem(index))) {
    ShowMessage(MachineTaskRefusedText(*list_.GetItem(index)));
    return;
  }
  if (!Confirm("Вы действительно хотите удалить задачу?")) return;
  // After this call the entry at index is a different task or none, so nothing obtained from
  // GetItem(index) earlier may be used below it.
  DeleteCompany(list_, index);
  FillList();
  Modified = true;
  Reselect(index);
}

void TfmComps::btSetupClick(TObject*) {
  const int index = lbComps->ItemIndex();
  if (index < 0) return;
  // The dialog gets the list's own item, not a copy, and keeps the pointer while it is open. The
  // list must not change during the call.
  if (fmComp->Execute(list_.GetItem(index))) FillList();
  Reselect(index);
}

// --- Task settings dialog -----------------------------------------------------

TfmComp::TfmComp(TComponent* owner) : TForm(owner) {
  SetName("fmComp");
  SetCaption(U("Настройка параметров задачи"));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(620);
  SetClientHeight(420);
  // Five pictures, one for each menu entry in BuildMenu, which uses the entry's number as picture
  // index.
  ImageList1 = MakePictureList(this, 5);
  rvMenu = Make<TDescView>(this, this, "rvMenu", 8, 8, 130, 404);
  RichViewBrowser1 = BindBrowser(this, rvMenu, [this](const AnsiString& t, const AnsiString& f, bool& a) {
    RichViewBrowser1RVBrowserLinkEvent(t, f, a);
  });
  rvTop = Make<TDescView>(this, this, "rvTop", 146, 8, 466, 70);
  Notebook1 = Make<TNotebook>(this, this, "Notebook1", 146, 84, 466, 294);
  // These names are looked up by the menu's link tags with case ignored: the tag "users" opens
  // "Users". Renaming a page means changing its tag in BuildMenu as well, and the order has to
  // match the Page(0) to Page(4) calls below.
  for (const char* page : {"Users", "Macros", "Filters", "Engine", "Network"}) Notebook1->Pages()->Add(page);

  TPage* users = Notebook1->Page(0);
  MakeLabel(this, users, "lbUsersCaption", "Список пользователей", 0, 0);
  lbUsers = Make<TListBox>(this, users, "lbUsers", 0, 20, 250, 200);
  btAdd = MakeButton(this, users, "btAdd", "Добавить", 262, 20);
  btAdd->OnClick = [this](TObject* s) { btAddClick(s); };
  btEdit = MakeButton(this, users, "btEdit", "Изменить", 262, 50);
  btEdit->OnClick = [this](TObject* s) { btEditClick(s); };
  btDel1 = MakeButton(this, users, "btDel1", "Удалить", 262, 80);
  btDel1->OnClick = [this](TObject* s) { btDel1Click(s); };
  MakeLabel(this, users, "lbUsersHint",
            "Для нового пользователя необходимо задать имя, пароль и идентификатор. Для сетевого режима "
            "пользователи должны быть также заведены на сервере.",
            0, 226, 460, 60);

  TPage* macros = Notebook1->Page(1);
  MakeLabel(this, macros, "lbMacrosCaption", "Список доступных модулей", 0, 0);
  lbMacros = Make<TListBox>(this, macros, "lbMacros", 0, 20, 340, 220);
  MakeLabel(this, macros, "lbTotal", "Всего:", 0, 246, 50);
  lbCount = MakeLabel(this, macros, "lbCount", "0", 52, 246, 60);
  ckDelAll = Make<TCheckBox>(this, macros, "ckDelAll", 0, 266, 400, 20);
  ckDelAll->SetCaption(U("Удалять с диска Модуль.ЗОТ (включая форму)"));
  btUpdate = MakeButton(this, macros, "btUpdate", "Обновить", 352, 20);
  btUpdate->OnClick = [this](TObject* s) { btUpdateClick(s); };
  btDel2 = MakeButton(this, macros, "btDel2", "Удалить", 352, 50);
  btDel2->OnClick = [this](TObject* s) { btDel2Click(s); };

  TPage* filters = Notebook1->Page(2);
  auto* group = Make<TGroupBox>(this, filters, "gbFilters", 0, 0, 460, 290);
  group->SetCaption(U("Название выборок для Модулей.ЗОТ"));
  for (int i = 0; i < 9; ++i) {
    // Nine edits in two columns, filled row by row. For i = 5 the column is 1 and the row 2, which
    // gives left 12 + 220 = 232 and top 24 + 60 = 84. The texts set here are placeholders that
    // LoadOptions replaces before the dialog is shown.
    const std::string name = "PageName" + std::to_string(i);
    PageName[i] = Make<TEdit>(this, group, name.c_str(), 12 + (i % 2) * 220, 24 + (i / 2) * 30, 200, 22);
    PageName[i]->SetText(i == 0 ? U("Все") : U("Закладка ") + IntToStr(i));
  }

  TPage* engine = Notebook1->Page(3);
  struct Check {
    // Address of the form's member, not its value: the check boxes do not exist yet when the table
    // is built, and the loop below stores each new one through this pointer.
    TCheckBox** box;
    const char* name;
    const char* caption;
    const char* hint;
  };
  const Check checks[] = {
      {&ckQuickLoad, "ckQuickLoad", "Быстрая загрузка Модулей.ЗОТ",
       "Модули.ЗОТ загружаются без проверки контрольной суммы."},
      {&ckLoadStringResource, "ckLoadStringResource", "Автоматическая загрузка строковых значений из файла",
       "Строковые значения Модуля.ЗОТ читаются из файла ресурсов рядом с ним."},
      {&ckDeleteReportSource, "ckDeleteReportSource", "Удалять исходные файлы отчетов",
       "Исходный текст отчета удаляется после его компиляции."},
  };
  for (int i = 0; i < 3; ++i) {
    *checks[i].box = Make<TCheckBox>(this, engine, checks[i].name, 0, i * 64, 460, 20);
    (*checks[i].box)->SetCaption(U(checks[i].caption));
    // Each option takes 64 pixels of height. For i = 1 the box is at 64 and its hint at 86, 34
    // high, so it ends at 120, before the next box at 128.
    MakeLabel(this, engine, (std::string(checks[i].name) + "Hint").c_str(), checks[i].hint, 20, i * 64 + 22, 440, 34);
  }

  TPage* network = Notebook1->Page(4);
  rgRemSet = Make<TRadioGroup>(this, network, "rgRemSet", 0, 0, 460, 70);
  rgRemSet->SetCaption(U("Тип установок"));
  // The position of an item is its meaning: LoadOptions and SaveOptions take index 1 as
  // RemoteSettings true, so the two must keep this order.
  rgRemSet->Items()->Add(U("Локальные глобальные установки"));
  rgRemSet->Items()->Add(U("Глобальные установки сервера"));
  rgLORS = Make<TRadioGroup>(this, network, "rgLORS", 0, 78, 460, 120);
  rgLORS->SetCaption(U("Менеджер загрузки файлов"));
  // LORSMode is stored as the index of the chosen item. Inserting or reordering entries would
  // change what already saved settings mean.
  for (const char* item :
       {"Отключен", "Если отсутствует", "Если обновлен, проверять один раз", "Если обновлен, проверять всегда "})
    rgLORS->Items()->Add(U(item));
  MakeLabel(this, network, "lbNetworkHint",
            "Менеджер загрузки файлов получает Модули.ЗОТ, формы и отчеты с сервера, когда их нет на рабочем "
            "месте или когда они обновлены.",
            0, 206, 460, 50);

  btOk = MakeButton(this, this, "btOk", "ОК", 420, 388);
  btOk->SetDefault(true);
  // No modal result is set on this button, unlike Cancel: btOkClick closes the dialog itself once
  // saving has worked.
  btOk->OnClick = [this](TObject* s) { btOkClick(s); };
  btCancel = MakeButton(this, this, "btCancel", "Отмена", 520, 388);
  btCancel->SetCancel(true);
  btCancel->SetModalResult(mrCancel);
}

void TfmComp::ShowSummary(const AnsiString& name, const AnsiString& typeText, const AnsiString& pathText) {
  rvTop->Clear();
  rvTop->AddNL(U("Название задачи: "), 2, 2);
  rvTop->Add(name, 0);
  rvTop->AddNL(U("Тип функциональности: "), 2, 2);
  rvTop->Add(typeText, 0);
  rvTop->AddNL(U("Путь к данным задачи: "), 2, 2);
  rvTop->Add(pathText, 0);
  rvTop->Format();
}

// Rebuilt for each task, because the network entry is offered for shared tasks alone.
void TfmComp::BuildMenu(bool hasNetwork) {
  rvMenu->Clear();
  struct Entry {
    const char* tag;
    const char* caption;
  };
  static const Entry entries[] = {{"users", "Пользователи"},
                                  {"macros", "Модули.ЗОТ"},
                                  {"filters", "Выборки для Модулей.ЗОТ"},
                                  {"engine", "Параметры системы ЗОТ"},
                                  {"network", "Сетевые настройки"}};
  // The network entry stands last in the table, so a local task drops it just by stopping at 4,
  // and the other numbers stay the same.
  const int count = hasNetwork ? 5 : 4;
  for (int i = 0; i < count; ++i) {
    // The loop number picks the picture, and the tag travels with both the picture's name and its
    // link data, to be matched against the page names on a click.
    rvMenu->RVData()->AddHotspotEx(entries[i].tag, i, i, ImageList1, 1, entries[i].tag);
    rvMenu->AddNL(U(entries[i].caption), 0, 1);
  }
  rvMenu->Format();
}

// Turns a clicked menu picture into a page change by searching the notebook for a page of that
// name. An empty or unknown tag leaves the current page open.
void TfmComp::RichViewBrowser1RVBrowserLinkEvent(const AnsiString& tag, const AnsiString&, bool& allow) {
  allow = false;
  if (tag.empty()) return;
  for (int i = 0; i < Notebook1->Pages()->Count(); ++i)
    if (SameText(Notebook1->Pages()->Strings(i), tag)) Notebook1->SetPageIndex(i);
}

// Edits one task's settings and returns true when they were saved with OK. The pointer must stay
// valid until the dialog closes, since LoadOptions and SaveOptions read the path through it.
bool TfmComp::Execute(TCompanyItem* task) {
  task_ = task;
  // A type that is neither network nor file server reads as local; only the file-server kind shows
  // its remote path.
  const AnsiString typeText = task->Type == ctNetwork ? U("Сетевая")
                              : task->Type == ctFileServer
                                  ? U("Сетевая, ") + ShortenPath(ShownPath(task->RemotePath), 40)
                                  : U("Локальная");
  ShowSummary(task->Name, typeText, ShortenPath(ShownPath(task->Path), 50));
  BuildMenu(IsSharedCompany(*task));
  // Both lists are emptied before they get the new task's path, so that entries of a task opened
  // earlier cannot end up in this one's files.
  users_.Clear();
  macros_.Clear();
  users_.FolderPath = task->Path;
  macros_.TaskPath = task->Path;
  bool ok = false;
  try {
    // Refusing the offer, or a failure to create the folders, does not stop the dialog: it goes on
    // to load what is there.
    if (!CheckTaskTree(task->Path) && Confirm("Хотите создать структуру каталогов для данной задачи?")) {
      try {
        CreateTaskTree(task->Path);
      } catch (const std::exception& e) {
        ShowSetupError(e);
      }
    }
    SetTaskDirectories(task->Path);
    LoadAll();
    // Deleting module files from disk has to be ticked anew each time the dialog opens.
    ckDelAll->SetChecked(false);
    Notebook1->SetPageIndex(0);
    ok = ShowModal() == mrOk;
  } catch (...) {
    // Empties the lists before passing the error on, as the normal way out does below.
    users_.Clear();
    macros_.Clear();
    throw;
  }
  users_.Clear();
  macros_.Clear();
  return ok;
}

// Needs task_ and the paths of both lists, which Execute sets first. Each list is loaded before
// the box that shows it is filled.
void TfmComp::LoadAll() {
  users_.LoadFromFile();
  FillUsers();
  macros_.LoadFromXml();
  FillModules();
  LoadOptions();
}

void TfmComp::FillUsers() {
  lbUsers->Clear();
  for (int i = 0; i < users_.Count(); ++i) lbUsers->Items()->Add(users_.GetItem(i)->Name);
}

// Shows the modules' descriptions in list order, so the box index also identifies the module that
// btDel2Click deletes. The count label is refreshed here so that it follows each change.
void TfmComp::FillModules() {
  lbMacros->Clear();
  for (int i = 0; i < macros_.Count(); ++i) lbMacros->Items()->Add(macros_.GetItem(i)->Description);
  lbCount->SetCaption(IntToStr(macros_.Count()));
}

// Fills the network controls for a local task too, although its menu has no entry for them,
// because SaveOptions reads them back for any task.
void TfmComp::LoadOptions() {
  const TTaskOptions o = LoadTaskOptions(task_->Path);
  for (int i = 0; i < 9; ++i) PageName[i]->SetText(o.PageNames[static_cast<std::size_t>(i)]);
  ckQuickLoad->SetChecked(o.QuickLoad);
  ckLoadStringResource->SetChecked(o.LoadStringResource);
  ckDeleteReportSource->SetChecked(o.DeleteReportSource);
  rgLORS->SetItemIndex(o.LORSMode);
  rgRemSet->SetItemIndex(o.RemoteSettings ? 1 : 0);
}

// Builds the options from the controls alone, so an option without a control here would be written
// with its default. With nothing chosen in rgRemSet, RemoteSettings becomes false.
void TfmComp::SaveOptions() {
  TTaskOptions o;
  for (int i = 0; i < 9; ++i) o.PageNames[static_cast<std::size_t>(i)] = PageName[i]->Text();
  o.QuickLoad = ckQuickLoad->Checked();
  o.LoadStringResource = ckLoadStringResource->Checked();
  o.DeleteReportSource = ckDeleteReportSource->Checked();
  o.LORSMode = rgLORS->ItemIndex();
  o.RemoteSettings = rgRemSet->ItemIndex() == 1;
  SaveTaskOptions(task_->Path, o);
}

// The three writes are separate and stop at the first failure: if the modules cannot be saved, the
// users file has already been written and the options have not. Pressing OK again repeats all
// three.
bool TfmComp::SaveAll() {
  try {
    SaveUsersToFile(users_);
    macros_.SaveToXml();
    SaveOptions();
    return true;
  } catch (const std::exception& e) {
    ShowSetupError(e);
    return false;
  }
}

void TfmComp::btOkClick(TObject*) {
  // A failure keeps the dialog open, so nothing typed is lost.
  if (SaveAll()) SetModalResult(mrOk);
}

void TfmComp::btAddClick(TObject*) {
  // An index of -1 asks for a new user. The change stays in users_ until OK writes the file, so
  // Cancel discards it.
  if (fmUser->Execute(&users_, -1)) FillUsers();
  SelectNear(lbUsers, lbUsers->Items()->Count() - 1);
  if (lbUsers->CanFocus()) lbUsers->SetFocus();
}

void TfmComp::btEditClick(TObject*) {
  const int index = lbUsers->ItemIndex();
  if (index < 0) return;
  if (fmUser->Execute(&users_, index)) FillUsers();
  SelectNear(lbUsers, index);
}

void TfmComp::btDel1Click(TObject*) {
  const int index = lbUsers->ItemIndex();
  if (index < 0) {
    ShowMessage(U("Выберите пользователя из списка"));
    return;
  }
  // The set-up user is skipped before the question is asked; DeleteUser would refuse it as well.
  if (IsSetupUser(users_.GetItem(index)->Name)) return;
  if (!Confirm("Вы действительно хотите удалить пользователя?")) return;
  // DeleteUser clears and refills the list, so pointers to its items taken earlier are no longer
  // valid afterwards, even those of users who stay.
  DeleteUser(users_, index);
  FillUsers();
  SelectNear(lbUsers, index);
}

// Searches for modules with the progress window open. The callbacks have to be in place before the
// scan starts, since ScanModules reports through them.
void TfmComp::btUpdateClick(TObject*) {
  const TSetupProgress p = fmPrgs->Progress();
  macros_.OnFile = p.OnFile;
  macros_.OnProgress = p.OnPercent;
  fmPrgs->Start(U("Поиск Модулей.ЗОТ ..."));
  try {
    macros_.ScanModules();
  } catch (const std::exception& e) {
    // The progress window is closed before the error is shown. The method then runs on, so Stop is
    // called a second time below and has to tolerate that.
    fmPrgs->Stop();
    ShowSetupError(e);
  }
  fmPrgs->Stop();
  FillModules();
  if (macros_.Count() == 0) {
    ShowMessage(U("Не найден ни один Модуль.ЗОТ"));
  } else {
    lbMacros->SetItemIndex(0);
    ShowMessage(U("Создан список из ") + IntToStr(macros_.Count()) + U(" Модулей.ЗОТ"));
  }
  if (lbMacros->CanFocus()) lbMacros->SetFocus();
}

// Without the check box ticked the module leaves the list and its files stay on disk.
void TfmComp::btDel2Click(TObject*) {
  const int index = lbMacros->ItemIndex();
  if (index < 0) return;
  if (ckDelAll->Checked()) {
    // A non-empty result describes what could not be deleted. The module then stays in the list,
    // so the user can try again.
    const AnsiString failures = macros_.DeleteModuleFiles(index);
    if (!failures.empty()) {
      ShowMessage(failures);
      return;
    }
  }
  macros_.Delete(index);
  FillModules();
  SelectNear(lbMacros, index);
}

// --- Task wizard --------------------------------------------------------------

TfmNewComp::TfmNewComp(TComponent* owner) : TForm(owner) {
  SetName("fmNewComp");
  SetCaption(U("Добавить/Изменить задачу"));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(480);
  SetClientHeight(300);
  Notebook1 = Make<TNotebook>(this, this, "Notebook1", 8, 8, 464, 248);
  for (const char* page : {"0", "1", "2", "3"}) Notebook1->Pages()->Add(page);

  auto* basics = Make<TGroupBox>(this, Notebook1->Page(0), "gbBasics", 0, 0, 464, 240);
  basics->SetCaption(U("Основные параметры задачи"));
  MakeLabel(this, basics, "lbName", "Выберите название задачи", 12, 24);
  edName = Make<TEdit>(this, basics, "edName", 12, 42, 440, 22);
  edName->SetMaxLength(50);
  MakeLabel(this, basics, "lbPath", "Выберите путь к данным для этой задачи", 12, 74);
  edPath = Make<TDirectoryEdit>(this, basics, "edPath", 12, 92, 440, 22);
  MakeLabel(this, basics, "lbBasicsHint",
            "Название служит только для поиска задачи в списке. Путь к данным - каталог, в котором хранятся все "
            "данные и настройки задачи.",
            12, 126, 440, 50);

  auto* kind = Make<TGroupBox>(this, Notebook1->Page(1), "gbKind", 0, 0, 464, 240);
  kind->SetCaption(U("Функциональность программы"));
  rgLocal = Make<TRadioButton>(this, kind, "rgLocal", 12, 24, 300, 20);
  rgLocal->SetCaption(U("Локальная"));
  // Checked before the click handlers are attached: RadioClick uses edRemotePath, which is created
  // further down.
  rgLocal->SetChecked(true);
  rgNetwork = Make<TRadioButton>(this, kind, "rgNetwork", 12, 48, 300, 20);
  rgNetwork->SetCaption(U("Сетевая, синхронизация"));
  rgFileServer = Make<TRadioButton>(this, kind, "rgFileServer", 12, 72, 300, 20);
  rgFileServer->SetCaption(U("Сетевая, удаленный каталог"));
  for (TRadioButton* r : {rgLocal, rgNetwork, rgFileServer}) r->OnClick = [this](TObject* s) { RadioClick(s); };
  MakeLabel(this, kind, "lbRemote", "Выберите путь к удаленному каталогу", 12, 100);
  edRemotePath = Make<TDirectoryEdit>(this, kind, "edRemotePath", 12, 118, 440, 22);
  // No drive letters here: the remote folder is empty until one is chosen.
  edRemotePath->SetText(AnsiString());
  MakeLabel(this, kind, "lbKindHint",
            "Локальная задача хранит все данные на рабочем месте; сетевая синхронизирует их с сервером или с "
            "удаленным каталогом. Тип существующей задачи изменить нельзя.",
            12, 150, 440, 60);

  rgStruct = Make<TRadioGroup>(this, Notebook1->Page(2), "rgStruct", 0, 0, 464, 120);
  rgStruct->SetCaption(U("Структура каталогов"));
  for (const char* item :
       {"Не создавать структуру каталогов", "Создать структуру каталогов", "Создать и скопировать стд. конфигурацию"})
    rgStruct->Items()->Add(U(item));
  // Creating no folders is the starting choice. btDoneClick acts on the item's position, 1 for the
  // folders and 2 for the standard configuration, so the order of the items matters.
  rgStruct->SetItemIndex(0);
  MakeLabel(this, Notebook1->Page(2), "lbStructHint",
            "Внимание: копирование стандартной конфигурации в существующую задачу может уничтожить ее данные.", 0,
            130, 464, 40);
  lbDone = Make<TRAhtLabel>(this, Notebook1->Page(3), "lbDone", 0, 20, 464, 40);
  lbDone->SetAutoSize(false);
  lbDone->SetWordWrap(true);
  lbDone->SetCaption(U("Создание/изменение задачи завершено, для сохранения нажмите <u>Готово</u>."));

  btCancel = MakeButton(this, this, "btCancel", "Отмена", 8, 266);
  btCancel->SetCancel(true);
  btCancel->SetModalResult(mrCancel);
  btPrev = MakeButton(this, this, "btPrev", "<< Назад", 186, 266);
  btPrev->OnClick = [this](TObject* s) { btPrevClick(s); };
  btNext = MakeButton(this, this, "btNext", "Далее >>", 282, 266);
  btNext->SetDefault(true);
  btNext->OnClick = [this](TObject* s) { btNextClick(s); };
  btDone = MakeButton(this, this, "btDone", "Готово", 382, 266);
  btDone->OnClick = [this](TObject* s) { btDoneClick(s); };
}

// Must follow each page change. On page 0 Back is off and Next on; on page 3 Next is off and Done
// on; pages 1 and 2 allow both directions.
void TfmNewComp::UpdateButtons() {
  const int page = Notebook1->PageIndex();
  btCancel->SetEnabled(true);
  btPrev->SetEnabled(page > 0);
  btNext->SetEnabled(page < 3);
  btDone->SetEnabled(page == 3);
}

// The data path may be anything but the root of the file system, where the
// task's folders would land among the system's own.
bool TfmNewComp::CheckDataPath() {
  if (!IsFileSystemRoot(edPath->Text())) return true;
  ShowMessage(RootPathMessage(edPath->Text()));
  // Done calls this from the last page, where the path edit is not in view, so the first page is
  // brought back before the edit gets the focus.
  Notebook1->SetPageIndex(0);
  UpdateButtons();
  if (edPath->CanFocus()) edPath->SetFocus();
  return false;
}

void TfmNewComp::btNextClick(TObject*) {
  // The path is checked on leaving the first page, so a refused one is reported before the later
  // pages are filled in.
  if (Notebook1->PageIndex() == 0 && !CheckDataPath()) return;
  if (Notebook1->PageIndex() < 3) Notebook1->SetPageIndex(Notebook1->PageIndex() + 1);
  UpdateButtons();
}

void TfmNewComp::btPrevClick(TObject*) {
  if (Notebook1->PageIndex() > 0) Notebook1->SetPageIndex(Notebook1->PageIndex() - 1);
  UpdateButtons();
}

// The remote folder matters for the file-server kind alone; for the other two its edit is off but
// keeps its text.
void TfmNewComp::RadioClick(TObject*) { edRemotePath->SetEnabled(rgFileServer->Checked()); }

void TfmNewComp::btDoneClick(TObject*) {
  // Checked once more right before folders or files may be created under the path.
  if (!CheckDataPath()) return;
  const AnsiString path = edPath->Text();
  try {
    if (rgStruct->ItemIndex() == 1) CreateTaskTree(path);
    else if (rgStruct->ItemIndex() == 2)
      fmMainForm->InstallArchive(path, AnsiString(GlobalStrings::XmConfigArchive), "");
  } catch (const std::exception& e) {
    // The task is still stored; the failure is shown.
    ShowSetupError(e);
  }
  SetModalResult(mrOk);
}

// A negative type starts a new task with defaults, any other edits an existing one. The four
// references are written only after Done, so a cancelled wizard leaves the caller's values
// untouched.
bool TfmNewComp::Execute(AnsiString& name, AnsiString& path, int& type, AnsiString& remotePath) {
  if (type < 0) {
    edName->SetText(U("Без имени"));
    edPath->SetText(ShownPath(DefaultTaskDataPath()));
    for (TRadioButton* r : {rgLocal, rgNetwork, rgFileServer}) r->SetEnabled(true);
    rgLocal->SetChecked(true);
    edRemotePath->SetEnabled(false);
  } else {
    edName->SetText(name);
    edPath->SetText(path);
    edRemotePath->SetText(type == ctFileServer ? remotePath : AnsiString());
    TRadioButton* own = type == ctNetwork ? rgNetwork : type == ctFileServer ? rgFileServer : rgLocal;
    // Only the task's own kind stays enabled, which keeps the type of an existing task fixed. For
    // a file-server task rgFileServer is on and checked, and the other two are off.
    for (TRadioButton* r : {rgLocal, rgNetwork, rgFileServer}) r->SetEnabled(r == own);
    own->SetChecked(true);
    // Set explicitly so that the state of the edit does not depend on whether checking a button
    // from code fires RadioClick.
    edRemotePath->SetEnabled(type == ctFileServer);
  }
  Notebook1->SetPageIndex(0);
  UpdateButtons();
  if (ShowModal() != mrOk) return false;
  name = edName->Text();
  path = edPath->Text();
  remotePath = edRemotePath->Text();
  // Neither network button checked means local, the same fallback as in the choice of the button
  // above.
  type = rgNetwork->Checked() ? ctNetwork : rgFileServer->Checked() ? ctFileServer : ctLocal;
  return true;
}
