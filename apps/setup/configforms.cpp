// The configuration wizard: an archive and a task are chosen on four pages,
// then the archive is installed into the task.

#include "apps/setup/setupforms.h"
#include "apps/setup/setupforms_p.h"
#include "platform/packs/rx/tooledit.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"

using namespace setupui;

// Runs a four-page wizard that pairs one archive with one task and hands the pair to the main form
// for installation. Execute resets the state, fills both lists and shows the form modally; each
// page change goes through EnterPage, which sets the buttons and then rebuilds that page's text.
// That order matters because AddHints reads the enabled state of the buttons. Descriptions runs
// parallel to the rows of lbConfigs and ArchiveFolder names the folder they came from, so
// ScanArchives refills all three. Links in the text end in the same handlers as the buttons.
ZOT_CLASS_INFO(TfmConfig) {}

namespace {

const char* const kWarning =
    "Предупреждение: установка конфигурации или обновления, в уже существующую задачу, может переписать "
    "существующие данные. Данные могут будут преведены к состояние соответствущему начальной установке. Перед "
    "выполнением этой операции рекомендовано скопировать важные данные (файлы).";

}  // namespace

TfmConfig::TfmConfig(TComponent* owner) : TForm(owner) {
  SetName("fmConfig");
  SetCaption(U("Базовые конфигурации и обновления"));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  SetClientWidth(560);
  SetClientHeight(360);
  Notebook1 = Make<TNotebook>(this, this, "Notebook1", 8, 8, 544, 310);
  // The pages must exist before the controls below are made, since Page(0) to Page(3) serve as
  // their parents.
  for (const char* page : {"0", "1", "2", "3"}) Notebook1->Pages()->Add(page);
  rv0 = Make<TDescView>(this, Notebook1->Page(0), "rv0", 0, 0, 544, 310);
  lbConfigs = Make<TListBox>(this, Notebook1->Page(1), "lbConfigs", 0, 0, 200, 276);
  lbConfigs->OnClick = [this](TObject* s) { lbConfigsClick(s); };
  btBrowse = MakeButton(this, Notebook1->Page(1), "btBrowse", "Обзор...", 0, 284, 100);
  btBrowse->OnClick = [this](TObject* s) { btBrowseClick(s); };
  rv1 = Make<TDescView>(this, Notebook1->Page(1), "rv1", 208, 0, 336, 310);
  lbComps = Make<TListBox>(this, Notebook1->Page(2), "lbComps", 0, 0, 200, 310);
  lbComps->OnClick = [this](TObject* s) { lbCompsClick(s); };
  rv2 = Make<TDescView>(this, Notebook1->Page(2), "rv2", 208, 0, 336, 310);
  rv3 = Make<TDescView>(this, Notebook1->Page(3), "rv3", 0, 0, 544, 310);
  TDescView* views[] = {rv0, rv1, rv2, rv3};
  // All four views share one link handler, so a tag such as "next" acts the same on every page.
  for (int i = 0; i < 4; ++i)
    RichViewBrowser[i] = BindBrowser(this, views[i], [this](const AnsiString& t, const AnsiString& f, bool& a) {
      RichViewBrowser1RVBrowserLinkEvent(t, f, a);
    });
  btCancel = MakeButton(this, this, "btCancel", "Отмена", 8, 326);
  btCancel->SetCancel(true);
  // No OnClick is needed: the modal result alone ends ShowModal, and Execute then returns false.
  btCancel->SetModalResult(mrCancel);
  btPrev = MakeButton(this, this, "btPrev", "<< Назад", 266, 326);
  btPrev->OnClick = [this](TObject* s) { btPrevClick(s); };
  btNext = MakeButton(this, this, "btNext", "Далее >>", 362, 326);
  btNext->SetDefault(true);
  btNext->OnClick = [this](TObject* s) { btNextClick(s); };
  btDone = MakeButton(this, this, "btDone", "Готово", 462, 326);
  btDone->OnClick = [this](TObject* s) { btDoneClick(s); };
}

// Returns true only after btDoneClick has set mrOk, that is, after an installation that raised
// nothing.
bool TfmConfig::Execute() {
  ArchiveFolder.clear();
  // Emptied once per run and not per scan: the scan below and the one on entering page 1 would
  // otherwise report the same bad file twice.
  ShownErrors.clear();
  ScanArchives("");
  LoadTasks();
  Notebook1->SetPageIndex(0);
  EnterPage(0);
  const bool ok = ShowModal() == mrOk;
  lbConfigs->Clear();
  Descriptions.clear();
  tasks_.Clear();
  return ok;
}

void TfmConfig::ScanArchives(const AnsiString& folder) {
  ArchiveFolder = folder;
  lbConfigs->Clear();
  Descriptions.clear();
  // An exception ends the listing but not the wizard: rows added so far stay, and the selection
  // below still runs.
  try {
    for (const TArchiveInfo& a : ::ScanArchives(folder, [this](const AnsiString& error) {
           // A page entered again lists the same files: their errors were
           // seen already.
           for (const AnsiString& shown : ShownErrors)
             if (shown == error) return;
           // Errors are compared by their whole text, so two files with different messages are
           // both reported, while a repeated message is shown once per run of the wizard.
           ShownErrors.push_back(error);
           Exception e(error);
           Application->ShowException(&e);
         })) {
      // These two adds must stay paired: lbConfigsClick and BuildSummary use the row number of the
      // list as the index into Descriptions.
      lbConfigs->Items()->Add(a.FileName);
      Descriptions.push_back(a.Description);
    }
  } catch (const std::exception& e) {
    ShowSetupError(e);
  }
  if (lbConfigs->Items()->Count() > 0) lbConfigs->SetItemIndex(0);
}

void TfmConfig::ShowArchives(const AnsiString& folder) {
  ScanArchives(folder);
  // Set before the text is built: with no archives the button is disabled, and AddHints then
  // leaves out the "Далее" hint.
  btNext->SetEnabled(lbConfigs->Items()->Count() > 0);
  lbConfigsClick(this);
}

void TfmConfig::LoadTasks() {
  tasks_.LoadFromRegistry();
  lbComps->Clear();
  // Row i stands for tasks_.GetItem(i); the handlers go from the selected row straight to the
  // task, so the rows must keep this order.
  for (int i = 0; i < tasks_.Count(); ++i) lbComps->Items()->Add(tasks_.GetItem(i)->Name);
  if (tasks_.Count() > 0) lbComps->SetItemIndex(0);
}

void TfmConfig::AddWarning(TDescView* view) { view->AddNL(U(kWarning), 6, 6); }

void TfmConfig::AddHints(TDescView* view) {
  struct Hint {
    TButton* button;
    const char* text;
    const char* link;
    const char* target;
  };
  // The last column holds the link tags, which must match the names compared in
  // RichViewBrowser1RVBrowserLinkEvent. The order here is the order of the hints on the page.
  const Hint hints[] = {
      {btBrowse, "Для выбора базовой конфигурации или обновления из другого каталога ", "Обзор", "browse"},
      {btDone, "Для начала процесса нажмите ", "Готово", "done"},
      {btNext, "Для продолжения нажмите ", "Далее", "next"},
      {btPrev, "Для возрата нажмите ", "Назад", "prev"},
      {btCancel, "Для отмены нажмите ", "Отмена", "cancel"},
  };
  for (const Hint& h : hints) {
    // A link is offered only where its button would work. On page 0, for example, just btNext and
    // btCancel are enabled, so two hints appear.
    if (!h.button->Enabled()) continue;
    view->AddNL(U(h.text), 0, 0);
    view->Add(U(h.link), 4, h.target);
  }
}

void TfmConfig::BuildIntroduction() {
  rv0->Clear();
  rv0->AddNL(U("Базовая конфигурация"), 2, 4);
  rv0->AddNL(U("представляет собой полный набор Модулей.ЗОТ, а также базы данных необходимые для начальной работы с "
               "программой. Кофигурация определяет задачу, которая будет выполняться системой ЗОТ."),
             0, 5);
  rv0->AddNL(U("Обновление"), 2, 4);
  rv0->AddNL(U("представляет собой частичный набор Модулей.ЗОТ, а также может включать в себя какие либо наборы баз "
               "данных. Обновление используется для планового изменения задачи."),
             0, 5);
  AddWarning(rv0);
  AddHints(rv0);
  rv0->Format();
}

void TfmConfig::lbConfigsClick(TObject*) {
  rv1->Clear();
  rv1->AddNL(U("Из списка выберите базовую конфигурацию или обновление которое Вы хотите использовать для установки."),
             0, 2);
  const int index = lbConfigs->ItemIndex();
  // Three outcomes: an empty list gives the "not found" text, a selected row gives its
  // description, and rows without a selection give only the prompt and the hints.
  if (lbConfigs->Items()->Count() == 0) {
    rv1->AddNL("", 0, 4);
    rv1->AddNL(U("Конфигурация или обновление не найдены"), 6, 4);
  } else if (index >= 0 && index < static_cast<int>(Descriptions.size())) {
    rv1->AddNL(U("Описание конфигурации или обновления"), 2, 4);
    rv1->AddTextNL(Descriptions[static_cast<std::size_t>(index)], 0, 2, 2);
  }
  AddHints(rv1);
  rv1->Format();
}

void TfmConfig::lbCompsClick(TObject*) {
  rv2->Clear();
  const int index = lbComps->ItemIndex();
  // Without a valid selection the page shows the hints alone; GetItem is not reached with an index
  // of -1.
  if (index >= 0 && index < tasks_.Count()) {
    const TCompanyItem& task = *tasks_.GetItem(index);
    rv2->AddNL(U("Из списка выберите задачу в которую Вы хотите установить конфигурацию или обновление."), 0, 2);
    AddTaskDetails(rv2, task);
    AddWarning(rv2);
  }
  AddHints(rv2);
  rv2->Format();
}

void TfmConfig::BuildSummary() {
  rv3->Clear();
  rv3->AddNL(U("Информация необходимая для установки конфигурации или обновления получена, базовая конфигурацию или "
               "обновление будет установлена в существующую задачу."),
             0, 5);
  // Both selections are read from the lists again, the same source btDoneClick uses, so the
  // summary describes what will be installed.
  const int archive = lbConfigs->ItemIndex();
  const int task = lbComps->ItemIndex();
  if (archive >= 0 && archive < static_cast<int>(Descriptions.size())) {
    rv3->AddNL(U("Описание конфигурации или обновления"), 2, 4);
    rv3->AddTextNL(Descriptions[static_cast<std::size_t>(archive)], 0, 2, 2);
  }
  if (task >= 0 && task < tasks_.Count()) {
    const TCompanyItem& t = *tasks_.GetItem(task);
    rv3->AddNL(U("Название задачи: "), 2, 2);
    rv3->Add(t.Name, 0);
    rv3->AddNL(U("Тип функциональности задачи: "), 2, 2);
    rv3->Add(TaskTypeText(t), 0);
    rv3->AddNL(U("Путь к данным задачи: "), 2, 2);
    // The path is shortened for display only; btDoneClick passes the task's full Path.
    rv3->Add(ShortenPath(ShownPath(t.Path), 50), 0);
  }
  AddWarning(rv3);
  AddHints(rv3);
  rv3->Format();
}

// Sets up the page for the given number but does not turn the notebook to it; btNextClick and
// btPrevClick do that first. Only btBrowseClick passes a folder.
void TfmConfig::EnterPage(int page, const AnsiString& folder) {
  switch (page) {
    case 0:
      ArchiveFolder.clear();
      btPrev->SetEnabled(false);
      btDone->SetEnabled(false);
      btBrowse->SetEnabled(false);
      btNext->SetEnabled(true);
      btCancel->SetEnabled(true);
      BuildIntroduction();
      break;
    case 1:
      // btNext is not set in this case: ShowArchives decides it once the scan has shown whether
      // there is anything to choose.
      btCancel->SetEnabled(true);
      btPrev->SetEnabled(true);
      btBrowse->SetEnabled(true);
      btDone->SetEnabled(false);
      // Entering the page lists the program's own directory again; a folder
      // chosen with "Обзор..." holds only until then.
      ShowArchives(folder);
      break;
    case 2:
      btPrev->SetEnabled(true);
      btNext->SetEnabled(true);
      btDone->SetEnabled(false);
      btBrowse->SetEnabled(false);
      btCancel->SetEnabled(true);
      lbCompsClick(this);
      break;
    // Page 3, reached only from page 2, so btCancel is still enabled from there.
    default:
      btPrev->SetEnabled(true);
      btDone->SetEnabled(true);
      btNext->SetEnabled(false);
      btBrowse->SetEnabled(false);
      BuildSummary();
      break;
  }
}

void TfmConfig::btNextClick(TObject*) {
  const int page = Notebook1->PageIndex();
  if (page == 1 && lbConfigs->ItemIndex() < 0) {
    ShowMessage(U("Выберите сначала конфигурацию или обновление из списка"));
    return;
  }
  if (page == 2 && lbComps->ItemIndex() < 0) {
    ShowMessage(U("Выберите сначала компанию из списка"));
    return;
  }
  // Page 3 is the last one; there is no page 4 to turn to.
  if (page >= 3) return;
  if (page == 0) ArchiveFolder.clear();  // page 1 lists the program's own directory again
  Notebook1->SetPageIndex(page + 1);
  EnterPage(page + 1);
}

void TfmConfig::btPrevClick(TObject*) {
  const int page = Notebook1->PageIndex();
  if (page <= 0) return;
  Notebook1->SetPageIndex(page - 1);
  // Going back from page 2 to page 1 scans again, so the archive selection returns to the first
  // row.
  EnterPage(page - 1);
}

void TfmConfig::btBrowseClick(TObject*) {
  // The dialog works on a copy, so cancelling it leaves ArchiveFolder and the list as they were.
  AnsiString folder = ArchiveFolder;
  if (!BrowseDirectory(folder, U("Базовые конфигурации и обновления"), 0)) return;
  EnterPage(Notebook1->PageIndex(), folder);
}

void TfmConfig::btDoneClick(TObject*) {
  const int archive = lbConfigs->ItemIndex();
  const int task = lbComps->ItemIndex();
  // Both a row of each list and a loaded task are required; otherwise the click does nothing.
  if (archive < 0 || task < 0 || task >= tasks_.Count()) return;
  try {
    // The list holds only file names, so ArchiveFolder must still be the folder of the scan that
    // filled it.
    fmMainForm->InstallArchive(tasks_.GetItem(task)->Path, lbConfigs->Items()->Strings(archive), ArchiveFolder);
  } catch (const std::exception& e) {
    // The wizard stays open.
    ShowSetupError(e);
    return;
  }
  SetModalResult(mrOk);
}

void TfmConfig::RichViewBrowser1RVBrowserLinkEvent(const AnsiString& tag, const AnsiString&, bool& allow) {
  // The tags are commands for this form, not documents for the browser to open. A tag that matches
  // none of the names below is ignored.
  allow = false;
  if (SameText(tag, "browse")) btBrowseClick(this);
  else if (SameText(tag, "done")) btDoneClick(this);
  else if (SameText(tag, "next")) btNextClick(this);
  else if (SameText(tag, "prev")) btPrevClick(this);
  else if (SameText(tag, "cancel")) SetModalResult(mrCancel);
}
