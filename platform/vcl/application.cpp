// TApplication and TScreen: the process's QApplication, the message loop and
// its nested modal loops, form creation, exception handling, help hooks, and
// the screen's list of forms, active form and control, metrics and cursor.
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <algorithm>
#include <cstdlib>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qtbridge_controls.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {
// Set only when InitApplication created the QApplication itself; one that existed before stays
// null here and is not deleted by DoneApplication.
QApplication* g_own_qapp = nullptr;
}  // namespace

// Stops exceptions at the border to Qt, whose event loop must not be unwound by them.
// HandleException picks up the exception in flight, so it has to be called inside the catch block.
// With no Application the exception is dropped.
void vcl::Guarded(TObject* sender, const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    if (Application) Application->HandleException(sender);
  }
}

// Qt's own dialogs (file, print, colour, font) and standard texts speak the
// system's language: the distribution's Russian translations of Qt, once per
// process. Without them installed the texts stay English.
static void LoadQtTranslations() {
  static bool loaded = false;
  if (loaded || !QCoreApplication::instance()) return;
  // Set before the attempt, so a missing translation is not looked for again. A call made before
  // the QCoreApplication exists returns earlier and leaves the flag alone, so a later call can
  // still load.
  loaded = true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), "qt", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else delete translator;
}

// Can be called repeatedly: each object is created only if it is missing. QApplication keeps a
// reference to argc and uses argv, so both must outlive it.
void InitApplication(int& argc, char** argv) {
  if (!QCoreApplication::instance()) {
    // Without a display the offscreen platform serves (tests, headless runs).
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_own_qapp = new QApplication(argc, argv);
  }
  // Closing the last window must not quit Qt by itself; Run ends through Terminate.
  QApplication::setQuitOnLastWindowClosed(false);
  LoadQtTranslations();
  if (!Screen) Screen = new TScreen(nullptr);
  if (!Application) Application = new TApplication(nullptr);
}

void EnsureApplication() {
  if (Application && QCoreApplication::instance()) return;
  // Static because the QApplication goes on referring to them after this function returns.
  static int argc = 1;
  static char name[] = "zot";
  static char* argv[] = {name, nullptr};
  InitApplication(argc, argv);
}

// Teardown order matters: Application with the forms it owns, then the remaining forms, then
// Screen, and the QApplication last because widgets may not outlive it. The loop over the
// remaining forms ends only because deleting a form takes it off the Screen's list.
void DoneApplication() {
  delete Application;
  Application = nullptr;
  // Forms nobody owns go before the widgets' application does.
  while (Screen && Screen->FormCount() > 0) delete Screen->Forms(Screen->FormCount() - 1);
  delete Screen;
  Screen = nullptr;
  delete g_own_qapp;
  g_own_qapp = nullptr;
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TApplication) {}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

// Owned components are destroyed here, not left to the base destructor, so that a form calling
// FormDestroyed on its way out still finds a complete TApplication.
TApplication::~TApplication() {
  Destroying();
  DestroyComponents();
}

AnsiString TApplication::ExeName() const { return AnsiFromQString(QCoreApplication::applicationFilePath()); }

// The new form is owned by the application. If initialisation or DoCreate throws, the form is
// deleted and the exception passed on.
TCustomForm* TApplication::CreateForm(TClass cls) {
  TObject* object = cls->Create(this);
  auto* form = ObjectAs<TCustomForm>(object);
  if (!form) return nullptr;
  try {
    InitInheritedComponent(form, TForm::StaticClass());
    form->DoCreate();
  } catch (...) {
    delete form;
    throw;
  }
  // Assigned only after DoCreate succeeded, so a first form that fails leaves the place to the
  // next one. During the first form's DoCreate there is no main form yet.
  if (!main_form_) main_form_ = form;
  return form;
}

void TApplication::FormDestroyed(TCustomForm* form) {
  if (main_form_ == form) main_form_ = nullptr;
}

void TApplication::Run() {
  running_ = true;
  if (main_form_ && ShowMainForm) main_form_->Show();
  // A loop that exits for another reason is replaced by a fresh one; only terminated_ ends Run. If
  // Terminate came first, no loop is entered at all.
  while (!terminated_) {
    QEventLoop loop;
    AddModalLoop(&loop);
    loop.exec();
    RemoveModalLoop(&loop);
  }
  running_ = false;
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::HandleMessage() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

// The flag is set first because Run tests it once its loop returns. Every registered loop is told
// to exit, so nested modal loops unwind too; exit() only marks a loop and leaves loops_ unchanged
// during the iteration.
void TApplication::Terminate() {
  terminated_ = true;
  for (QEventLoop* l : loops_) l->exit();
}

void TApplication::AddModalLoop(QEventLoop* loop) { loops_.push_back(loop); }

void TApplication::RemoveModalLoop(QEventLoop* loop) {
  auto it = std::find(loops_.begin(), loops_.end(), loop);
  if (it != loops_.end()) loops_.erase(it);
}

bool TApplication::HelpCommand(unsigned short command, int data) {
  bool callHelp = true;
  if (OnHelp) return OnHelp(command, data, callHelp);
  return false;
}

// Rethrows the exception in flight to sort it by type, and does nothing outside a catch block.
// EAbort is silent and must be caught before Exception, its base class. Other types are wrapped so
// that OnException always receives an Exception, valid only during the call.
void TApplication::HandleException(TObject* sender) {
  if (!std::current_exception()) return;
  try {
    throw;
  } catch (EAbort&) {
  } catch (Exception& e) {
    if (OnException) OnException(sender, &e);
    else ShowException(&e);
  } catch (std::exception& e) {
    Exception wrapped(e.what());
    if (OnException) OnException(sender, &wrapped);
    else ShowException(&wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    if (OnException) OnException(sender, &wrapped);
    else ShowException(&wrapped);
  }
}

void TApplication::ShowException(Exception* e) {
  AnsiString msg = e->Message;
  if (!msg.empty() && msg.back() > '.') msg += '.';
  MessageBox(msg, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, int flags) {
  return ::ShowMessageBox(text, caption, flags);
}

void TApplication::BringToFront() {
  TCustomForm* f = Screen && Screen->ActiveForm() ? Screen->ActiveForm() : main_form_;
  if (!f) return;
  QWidget* w = f->Widget();
  // Raising a minimized window does not restore it, so that comes first.
  if (w->isMinimized()) w->showNormal();
  w->raise();
  w->activateWindow();
}

void TApplication::Minimize() {
  if (main_form_) main_form_->Widget()->showMinimized();
}

void TApplication::Restore() {
  if (main_form_) main_form_->Widget()->showNormal();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TScreen) {}

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}
TScreen::~TScreen() = default;

TCustomForm* TScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount()) TList::Error(rtl::kListIndexError, index);
  return forms_[static_cast<std::size_t>(index)];
}

void TScreen::AddForm(TCustomForm* form) { forms_.push_back(form); }

// Clears pointers that would otherwise dangle. A control on this form is dropped without
// OnActiveControlChange; losing the active form does raise its event, guarded so that a failing
// handler cannot interrupt the removal.
void TScreen::RemoveForm(TCustomForm* form) {
  auto it = std::find(forms_.begin(), forms_.end(), form);
  if (it != forms_.end()) forms_.erase(it);
  if (active_control_ && GetParentForm(active_control_) == form) active_control_ = nullptr;
  if (active_form_ == form) {
    active_form_ = nullptr;
    if (OnActiveFormChange) vcl::Guarded(this, [&] { OnActiveFormChange(this); });
  }
}

// Keeps forms_ ordered by last activation: with A, B, C, activating C gives C, A, B. The move
// happens even when the form is already active; null changes only active_form_.
void TScreen::SetActiveForm(TCustomForm* form) {
  if (form) {
    auto it = std::find(forms_.begin(), forms_.end(), form);
    if (it != forms_.end()) {
      forms_.erase(it);
      forms_.insert(forms_.begin(), form);
    }
  }
  if (form == active_form_) return;
  active_form_ = form;
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* control) {
  if (control == active_control_) return;
  active_control_ = control;
  if (OnActiveControlChange) OnActiveControlChange(this);
}

int TScreen::Width() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

TRect TScreen::WorkAreaRect() const {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return {};
  QRect r = s->availableGeometry();
  // Built from width and height because QRect's right() and bottom() lie one pixel inside the true
  // edge.
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

// Qt stacks override cursors, so the whole stack is popped before the new one is pushed; crDefault
// leaves it empty and widgets show their own cursors again.
void TScreen::SetCursor(TCursor value) {
  if (value == cursor_) return;
  cursor_ = value;
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  if (value != crDefault) QGuiApplication::setOverrideCursor(QCursor(vcl::ToQtCursor(value)));
}

// Filled on the first call and kept, so fonts installed later do not appear. The screen owns the
// list; sorting is switched on after filling to avoid a sorted insert for each name.
TStrings* TScreen::Fonts() {
  if (!fonts_) {
    fonts_ = std::make_unique<TStringList>();
    for (const QString& f : QFontDatabase::families()) fonts_->Add(AnsiFromQString(f));
    fonts_->SetSorted(true);
  }
  return fonts_.get();
}
