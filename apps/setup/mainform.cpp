// The main window with its hypertext page and link dispatcher, the progress
// window, the pictures of the pages and the creation of the windows.

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include "apps/setup/setupforms.h"
#include "apps/setup/setupforms_p.h"
#include "platform/rtl/classinfo.h"
#include "platform/rv/rvitem.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "shell/about.h"
#include "shell/core/companylist.h"

using namespace setupui;

// Holds the pointers to the program's forms and builds the main hypertext page, whose links all
// end in ShowPage: by its tag a link rebuilds the page, closes the window or starts another form.
// The pointers stay null until CreateSetupForms has run, so nothing may use them earlier. Long
// work reports through the callbacks of fmPrgs->Progress(), which redraw the progress window on
// the working thread. ShowSetupError is the common way for caught exceptions to reach the user.
TfmMainForm* fmMainForm = nullptr;
TfmComps* fmComps = nullptr;
TfmComp* fmComp = nullptr;
TfmUser* fmUser = nullptr;
TfmNewComp* fmNewComp = nullptr;
TfmPrgs* fmPrgs = nullptr;
TfmConfig* fmConfig = nullptr;

ZOT_CLASS_INFO(TfmMainForm) {}
ZOT_CLASS_INFO(TfmPrgs) {}

namespace setupui {

// Returns a new bitmap that the caller must free. The kind must not be negative; it wraps after
// five, so kind 5 looks like kind 0.
TBitmap* MakePicture(int kind, int size) {
  static const TColor colors[] = {clGreen, clNavy, clMaroon, clTeal, clPurple};
  static const char* glyphs[] = {"+", "\xA7", "Z", "\xB9", "\xAB"};  // cp1251: + § Z № «
  auto* b = new TBitmap();
  b->SetSize(size, size);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect(0, 0, size, size));
  const TColor color = colors[kind % 5];
  c->Brush()->SetColor(color);
  c->Pen()->SetColor(color);
  c->RoundRect(2, 2, size - 2, size - 2, 12, 12);
  c->Font()->SetName("Arial");
  c->Font()->SetSize(size / 2);
  c->Font()->SetColor(clWhite);
  c->Font()->SetStyle(TFontStyles() << fsBold);
  const AnsiString glyph = glyphs[kind % 5];
  // The glyph is centred by its measured size, so the font has to be set up before this line.
  c->TextOut((size - c->TextWidth(glyph)) / 2, (size - c->TextHeight(glyph)) / 2, glyph);
  return b;
}

TImageList* MakePictureList(TComponent* owner, int count) {
  auto* list = new TImageList(owner);
  list->SetSize(48, 48);
  for (int i = 0; i < count; ++i) {
    // The bitmap is freed at the end of each turn, so the list must take the image itself and not
    // the pointer.
    std::unique_ptr<TBitmap> b(MakePicture(i));
    list->Add(b.get(), nullptr);
  }
  return list;
}

AnsiString TaskTypeText(const TCompanyItem& task) {
  switch (task.Type) {
    case ctNetwork: return U("Сетевая (многозвеньевая)");
    case ctFileServer: return U("Сетевая (файл-сервер)") + ShortenPath(ShownPath(task.RemotePath), 50);
    // Any type other than the two above is shown as local.
    default: return U("Локальная");
  }
}

void AddTaskDetails(TDescView* view, const TCompanyItem& task) {
  view->AddNL(U("Название задачи"), 2, 0);
  view->AddNL(task.Name, 0, 2);
  view->AddNL(U("Тип функциональности задачи"), 2, 0);
  view->AddNL(TaskTypeText(task), 0, 2);
  view->AddNL(U("Путь к данным задачи"), 2, 0);
  view->AddNL(ShortenPath(ShownPath(task.Path), 50), 0, 2);
}

}  // namespace setupui

// --- Progress window ------------------------------------------------------------

TfmPrgs::TfmPrgs(TComponent* owner) : TForm(owner) {
  SetName("fmPrgs");
  SetBorderStyle(bsDialog);
  // Without border icons the title bar has no close button, so the user is not offered a way to
  // close the window in the middle of the work.
  SetBorderIcons(TBorderIcons());
  SetPosition(poDesktopCenter);
  SetClientWidth(360);
  SetClientHeight(70);
  lbFile = MakeLabel(this, this, "lbFile", "", 10, 10, 340, 16);
  pbPerc = Make<TProgressBar>(this, this, "pbPerc", 10, 36, 340, 20);
  pbPerc->SetMin(0);
  pbPerc->SetMax(100);
}

// The work runs on this thread: the window is painted here, at once, and
// the pending events are handled without the user's input, which would
// start other work in the middle of this one.
void TfmPrgs::Paint() {
  Widget()->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfmPrgs::Start(const AnsiString& caption) {
  SetCaption(caption);
  pbPerc->SetMin(0);
  pbPerc->SetMax(100);
  pbPerc->SetPosition(0);
  lbFile->SetCaption("");
  // A dialog over the window that started the work.
  QWidget* w = Widget();
  // The parent is the active modal dialog if there is one, then the active window, and failing
  // both the main form. A dialog comes first because it is the window that covers the others.
  QWidget* owner =
      QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
  // When work starts again while this window is active, it would otherwise become its own parent.
  if (owner == w) owner = nullptr;
  if (!owner && Application->MainForm() && Application->MainForm() != this) owner = Application->MainForm()->Widget();
  // Asking for the id makes Qt create the native window; until then windowHandle() is null and no
  // parent could be set before Show.
  w->winId();
  if (owner && owner->windowHandle() && w->windowHandle())
    w->windowHandle()->setTransientParent(owner->windowHandle());
  Show();
  // Until the window system has mapped it, nothing it paints is seen.
  QElapsedTimer waited;
  waited.start();
  // Waits at most a second, in slices of up to 20 ms, so that a window system that never exposes
  // the window cannot block the work.
  while (w->windowHandle() && !w->windowHandle()->isExposed() && waited.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  Paint();
}

void TfmPrgs::Stop() { Close(); }

void TfmPrgs::ShowPercent(int percent) {
  // Reports that arrive while the window is hidden, for instance after Stop, are dropped.
  if (!Visible()) return;
  // Only a rise of more than one percent is painted, which spares repaints: after 10, a report of
  // 11 is skipped and 12 is drawn. A lower value is ignored as well.
  if (percent - pbPerc->Position() > 1) {
    pbPerc->SetPosition(percent);
    Paint();
  }
}

void TfmPrgs::ShowFile(const AnsiString& fileName) {
  if (!Visible()) return;
  lbFile->SetCaption(ShortenPath(fileName, 40));
  // Back to 0 for the new file; otherwise ShowPercent would ignore its reports until they passed
  // the old position.
  pbPerc->SetPosition(0);
  Paint();
}

TSetupProgress TfmPrgs::Progress() {
  // The callbacks capture this window, so it must outlive the object returned here.
  TSetupProgress p;
  p.OnStart = [this](const AnsiString& caption) { Start(caption); };
  p.OnStop = [this] { Stop(); };
  p.OnFile = [this](const AnsiString& f) { ShowFile(f); };
  p.OnPercent = [this](int percent) { ShowPercent(percent); };
  return p;
}

// --- Main window ------------------------------------------------------------------

TfmMainForm::TfmMainForm(TComponent* owner) : TForm(owner) {
  SetName("fmMainForm");
  SetCaption(U("Настройка.ЗОТ"));
  SetHelpContext(1);
  SetPosition(poDefault);
  Constraints()->MinWidth = 500;
  Constraints()->MinHeight = 400;
  SetClientWidth(640);
  SetClientHeight(480);
  rv = Make<TDescView>(this, this, "rv", 0, 0, 640, 480);
  rv->SetAlign(alClient);
  RichViewBrowser1 = BindBrowser(this, rv, [this](const AnsiString& tag, const AnsiString& file, bool& allow) {
    RichViewBrowser1RVBrowserLinkEvent(tag, file, allow);
  });
  RichViewBrowser1->SetName("RichViewBrowser1");
  Image1 = Make<TImage>(this, this, "Image1", 0, 0, 64, 48);
  // Never shown itself: it only stores the logo that AddPageHeader copies into the page.
  Image1->SetVisible(false);
  {
    // The program's logo: the word ZOT on a navy field.
    std::unique_ptr<TBitmap> logo(new TBitmap());
    logo->SetSize(64, 48);
    TCanvas* c = logo->Canvas();
    c->Brush()->SetColor(clNavy);
    c->FillRect(TRect(0, 0, 64, 48));
    c->Font()->SetName("Arial");
    c->Font()->SetSize(18);
    c->Font()->SetColor(clWhite);
    c->Font()->SetStyle(TFontStyles() << fsBold);
    c->TextOut((64 - c->TextWidth("ZOT")) / 2, (48 - c->TextHeight("ZOT")) / 2, "ZOT");
    // The logo is freed at the end of this block, so the picture has to hold its own copy.
    Image1->Picture()->SetGraphic(logo.get());
  }
  // Three pictures, one for each row of the table in BuildMainPage, which uses the row number as
  // the image index.
  ImageList2 = MakePictureList(this, 3);
  ImageList2->SetName("ImageList2");
  OnShow = [this](TObject* s) { FormShow(s); };
}

void TfmMainForm::FormShow(TObject*) { ShowPage("main"); }

void TfmMainForm::RichViewBrowser1RVBrowserLinkEvent(const AnsiString& tag, const AnsiString&, bool& allow) {
  // Tags name actions of this program, so the browser must not try to open them as files.
  allow = false;
  ShowPage(tag);
}

void TfmMainForm::ShowPage(const AnsiString& link) {
  // The try covers everything a link starts, so a failure in another form is reported and the main
  // window goes on. An empty link means the main page, and an unknown one does nothing.
  try {
    if (link.empty() || SameText(link, "main")) BuildMainPage();
    else if (SameText(link, "close")) Close();
    else if (SameText(link, "about")) {
      if (AboutBox) AboutBox->Execute();
    } else if (SameText(link, "new")) fmComps->Execute(true, true);
    else if (SameText(link, "setup")) fmComps->Execute(false, true);
    else if (SameText(link, "update")) fmConfig->Execute();
  } catch (const std::exception& e) {
    ShowSetupError(e);
  }
}

void TfmMainForm::AddPageHeader(const AnsiString&) {
  TRVTableItemInfo* table = rv->RVData()->AddTable(1, 2);
  table->BestWidth = -100;  // the whole width, so that the links stand right
  table->BorderWidth = 0;
  table->CellBorderWidth = 0;
  table->CellHSpacing = 0;
  table->CellVSpacing = 0;
  table->Cells(0, 0)->BestWidth = 75;
  auto* picture = new TBitmap();
  // The page gets a copy, so that Image1 keeps its graphic for the next time the page is built.
  picture->Assign(Image1->Picture()->Graphic());
  table->Cells(0, 0)->AddPictureEx("logo", picture, 0, rvvaBaseline);
  TRVTableCellData* right = table->Cells(0, 1);
  right->AddNL(U("О программе"), 4, 3, "about");
  // Paragraph -1 continues the current line: both links and the gap between them stay on the line
  // that the first link began with paragraph 3.
  right->AddNL("  ", 0, -1);
  right->AddNL(U("Выход"), 4, -1, "close");
  rv->RVData()->SetCheckpoint(rv->ItemCount() - 1, "tb1");
}

void TfmMainForm::BuildMainPage() {
  // The page is built from nothing each time; without this a second visit would append another
  // copy.
  rv->Clear();
  AddPageHeader("main");
  rv->AddNL(U("Для настройки доступны следующие пункты"), 1, 4);
  TRVTableItemInfo* table = rv->RVData()->AddTable(3, 2);
  table->BorderWidth = 0;
  table->CellBorderWidth = 0;
  table->CellVSpacing = 10;
  table->Cells(0, 0)->BestWidth = 50;
  struct Row {
    const char* target;
    const char* title;
    const char* text;
  };
  // Each target is used as the link's tag and must be one of the names ShowPage knows.
  static const Row rows[] = {
      {"new", "Добавить или удалить задачу для ситемы ЗОТ.",
       "Добавить новую задачу или удалить существующую. Изменить названия задачи, которое появляется в списке "
       "задач. Изменить путь к данных, где храняться все данные задачи."},
      {"setup", "Настройка параметров существующей задачи.",
       "Добавить, удалить, изменить пользователя. Добавить, удалить, обновить список Модулей.ЗОТ в существующей "
       "задаче. Изменить настройки ядра системы ЗОТ."},
      {"update", "Базовые конфигурации и обновления.",
       "Установить базовую конфигурацию в существующую задачу. Установить обновление для существующей задачи."},
  };
  // The count of 3 has to agree with the rows array, the table's size and ImageList2. Only the
  // picture is a link; title and text carry no tag.
  for (int r = 0; r < 3; ++r) {
    table->Cells(r, 0)->AddHotspotEx(rows[r].target, r, r, ImageList2, 1, rows[r].target);
    table->Cells(r, 1)->AddNL(U(rows[r].title), 2, 2);
    table->Cells(r, 1)->AddNL(U(rows[r].text), 0, 5);
  }
  rv->RVData()->SetCheckpoint(rv->ItemCount() - 1, "tb2");
  rv->AddNL(U("Предупреждение: Данная программа используется для настройки параметров системы ЗОТ, поэтому "
              "неправильное использование может привести к потере данных."),
            6, 4);
  // Items added to the view are laid out only here, so this has to follow the last of them.
  rv->Format();
}

// The leading :: selects the free function over this member of the same name. Exceptions are not
// caught here; the wizard's btDoneClick reports them and stays open.
void TfmMainForm::InstallArchive(const AnsiString& taskPath, const AnsiString& archiveName,
                                 const AnsiString& archiveFolder) {
  ::InstallArchive(taskPath, archiveName, archiveFolder, fmPrgs->Progress());
}

// --- Start ------------------------------------------------------------------------

void ShowSetupError(const std::exception& e) {
  // An Exception is passed on as the same object, keeping its own class; the const_cast is there
  // because ShowException takes a non-const pointer.
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) {
    Application->ShowException(const_cast<Exception*>(ex));
  } else {
    // Other exceptions have only their what() text, so that is wrapped for the same display.
    Exception wrapped(AnsiString(e.what()));
    Application->ShowException(&wrapped);
  }
}

void CreateSetupForms() {
  // Through the application, so that the first one is its main form: the
  // message loop shows it, and closing it ends the program.
  Application->CreateForm(fmMainForm);
  // The forms below are made once and used again on each call, so state from an earlier run has to
  // be reset by the form itself, as TfmConfig::Execute does.
  Application->CreateForm(fmComps);
  Application->CreateForm(fmComp);
  Application->CreateForm(fmUser);
  Application->CreateForm(AboutBox);
  Application->CreateForm(fmNewComp);
  Application->CreateForm(fmPrgs);
  Application->CreateForm(fmConfig);
}
