// The main window: its controls and actions, the Start command with the task
// and user choice, task loading through the task shell, the first showing,
// the close, window navigation, the window's side of the task shell and the
// application's exception handler.

#include "shell/main.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "comps/controls/frmalgnr.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/packs/rx/mrulist.h"
#include "platform/packs/rx/rxwinhook.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/richview.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"
#include "reports/rp_cded.h"
#include "reports/rp_edit.h"
#include "reports/rp_list.h"
#include "reports/rp_pgset.h"
#include "reports/tbl_calc.h"
#include "shell/about.h"
#include "shell/calcul.h"
#include "shell/cmp_info.h"
#include "shell/companyform.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/netmn.h"
#include "shell/core/regionalformats.h"
#include "shell/core/zk_res.h"
#include "shell/dyn_tips.h"
#include "shell/formats.h"
#include "shell/m_error.h"
#include "shell/recent.h"
#include "shell/run_mac.h"
#include "shell/run_mac2.h"
#include "shell/skin.h"
#include "shell/spwin.h"
#include "shell/startup.h"
#include "shell/taskshell.h"
#include "shell/usersform.h"
#include "shell/userwindows.h"
#include "shell/winlist.h"
#include "shell/xm_brws.h"

namespace GS = GlobalStrings;

// Builds the main window in code and ties its menus, toolbar and actions to the task shell, which
// loads, runs and closes a task. The Start command picks a task and a user, then has the shell
// load the task; success enables the actions that the first showing disabled. The shell calls back
// into the window for splash steps, messages, captions and launchers. The browser, tips,
// calculator and launcher forms are reached through global pointers that may be null, hence the
// many checks around them.
TMainForm* MainForm = nullptr;

namespace {

// The function-local static is constructed on first use, so the factory can be set at any moment
// of start-up. It is empty until SetNetworkManagerFactory fills it.
TNetworkManagerFactory& ManagerFactory() {
  static TNetworkManagerFactory factory;
  return factory;
}

AnsiString A(std::string_view s) { return AnsiString(s); }

// The built-in toolbar pictures: the style's standard icons on the button
// face colour, which the image list then makes transparent. The hot set is
// the same pictures lightened.
QImage ToolImage(QStyle::StandardPixmap which, bool hot, QColor face) {
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(face);
  QPixmap pix = QApplication::style()->standardIcon(which).pixmap(28, 28);
  // ARGB keeps the icon's transparency through the pixel loop, so its edges blend with the face
  // colour when it is drawn below.
  QImage icon = pix.toImage().convertToFormat(QImage::Format_ARGB32);
  if (hot) {
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) {
        QColor c = QColor::fromRgba(icon.pixel(x, y));
        // Each colour channel moves a third of the way to white: 120 becomes 120 + 135 / 3 = 165.
        // Alpha is kept, so the outline does not change.
        icon.setPixel(x, y,
                      qRgba(c.red() + (255 - c.red()) / 3, c.green() + (255 - c.green()) / 3,
                            c.blue() + (255 - c.blue()) / 3, c.alpha()));
      }
  }
  QPainter p(&img);
  // Centred, because the style may answer with a smaller pixmap than asked: a 28-pixel icon starts
  // at 2, a 16-pixel one at 8.
  p.drawImage((32 - icon.width()) / 2, (32 - icon.height()) / 2, icon);
  return img;
}

// The busy animation "ZOT": 45 frames of a turning arc, drawn once.
void RegisterBusyAnimation() {
  // The flag outlives the window, so a second main form does not draw and register the strip
  // again.
  static bool registered = false;
  if (registered) return;
  registered = true;
  constexpr int kFrames = 45, kW = 35, kH = 36;
  TBitmap strip;
  // The frames lie side by side in one bitmap: frame i takes the columns from i * 35 to i * 35 +
  // 34. RegisterAnimation gets the frame width to cut the strip by.
  strip.Image().image = QImage(kW * kFrames, kH, QImage::Format_ARGB32);
  QImage& img = strip.Image().image;
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < kFrames; ++i) {
    const QRectF box(i * kW + 6, 7, kW - 12, kH - 12);
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.drawEllipse(box);
    p.setPen(QPen(QColor(255, 200, 40), 3));
    // Qt counts angles in sixteenths of a degree, anticlockwise. With 45 frames each step is -128
    // units, 8 degrees clockwise, so the last frame leads smoothly back to the first; the arc
    // spans 100 degrees.
    p.drawArc(box, -i * 16 * 360 / kFrames, 16 * 100);
  }
  p.end();
  RegisterAnimation("ZOT", &strip, kW);
}

// Watches the tips window: once the window manager has placed it (or it
// moved), maximised windows it covers go below it.
class TipsWatch : public QObject {
 public:
  TipsWatch(QObject* parent, TMainForm* main) : QObject(parent), main_(main) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
      vcl::Guarded(main_, [this] { main_->PlaceMaximisedBelowTips(); });
    // The filter only observes: false lets the event go on to the tips widget.
    return false;
  }

 private:
  TMainForm* main_;
};

}  // namespace

ZOT_CLASS_INFO(TMainForm) {}

// The shell is built before the four flags, because they are references to its own fields: a
// change made on either side is seen by both. They must not be read after the destructor has reset
// the shell.
TMainForm::TMainForm(TComponent* owner)
    : TForm(owner),
      FTaskShell(std::make_unique<TTaskShell>(*this)),
      FForceClose(FTaskShell->FForceClose),
      FTaskLoaded(FTaskShell->FTaskLoaded),
      FRestart(FTaskShell->FRestart),
      FLastError(FTaskShell->FLastError) {
  RegisterProgramWindowClass(StaticClass());
  // The report window's dialogs are the program's own windows.
  for (TClass dialog : {TfmEnterZCode::StaticClass(), TfmPageSetup::StaticClass(), TfmReportList::StaticClass(),
                        TfmTableCalc::StaticClass()})
    RegisterProgramWindowClass(dialog);
  // Only the first instance takes the global. The maximise hook and the destructor's clean-up test
  // for that instance.
  if (!MainForm) MainForm = this;
  SetName("MainForm");
  SetCaption(A(GS::AppTitle));
  SetBorderStyle(bsSizeToolWin);
  Scaled = false;
  SetBounds(0, 0, 640, 105);

  ImageList1 = new TImageList(this);
  ImageList1->SetName("ImageList1");
  ImageList2 = new TImageList(this);
  ImageList2->SetName("ImageList2");
  ImageList3 = new TImageList(this);
  ImageList3->SetName("ImageList3");
  ImageList4 = new TImageList(this);
  ImageList4->SetName("ImageList4");
  for (TImageList* l : {ImageList1, ImageList2, ImageList3, ImageList4}) l->SetSize(32, 32);

  // The order matters. Menus take the actions, the toolbar takes the actions and the popup menus,
  // and the caption buttons go onto Panel1 beside Animate1, which the toolbar step creates.
  CreateActions();
  CreateMenus();
  CreateStatusBar();
  CreateToolBar();
  CreateCaptionButtons();
  FormsAligner1 = new TFormsAligner(this);
  FormsAligner1->SetName("FormsAligner1");
  FormsAligner1->AlignUnderMain = true;
  FillBuiltInImages();
  // Needs the eight list menus that CreateMenus made. A click on an entry comes back with its
  // module position and list number.
  FRecentLists = std::make_unique<TRecentLists>(this,
                                                std::array<TMenuItem*, 8>{mnMac[0], mnMac[1], mnMac[2], mnMac[3],
                                                                          mnMac[4], mnMac[5], mnMac[6], mnMac[7]},
                                                [this](int position, int list) { MRUManager1Click(position, list); });
  // This function and the next read fmRunMacro when they are called, so the launcher form may be
  // created after this window. Without it no file name is found and the index is -1.
  FRecentLists->ModuleList.FileNameOf = [](int position, AnsiString& fileName) {
    return fmRunMacro && fmRunMacro->GetMacroFileName(position, fileName);
  };
  FRecentLists->ModuleList.IndexOf = [](const AnsiString& fileName) {
    return fmRunMacro ? fmRunMacro->IndexOfMacroFile(fileName) : -1;
  };
  // A low window: the menu bar, one row of buttons and the status bar.
  SetClientHeight(ToolBar2->ButtonHeight() + 6 + StatusBar1->Height());
  // Minimum and maximum height are both the height just reached, so the user can change only the
  // width, and not below 640. The client height must therefore be set before these lines.
  Constraints()->MinWidth = 640;
  Constraints()->MinHeight = Height();
  Constraints()->MaxHeight = Height();

  // Two-digit years fall into the hundred years that start 50 years back.
  FormatSettings.TwoDigitYearCenturyWindow = 50;
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  SkinLoaded = LoadSkin(SkinFolder(), ImageList3, ImageList4);
  // When no skin loads, the toolbar keeps the built-in pictures of ImageList1 and ImageList2.
  if (SkinLoaded) {
    ToolBar2->SetImages(ImageList3);
    ToolBar2->SetHotImages(ImageList4);
  }

  OnShow = [this](TObject* s) { FormShow(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
  // The application and the screen can outlive this window, and these handlers capture it; the
  // destructor of the main instance clears them.
  if (Application) Application->OnException = [this](TObject* s, Exception* e) { AppEvents1Exception(s, e); };
  if (Screen) Screen->OnActiveFormChange = [this](TObject* s) { AppEvents1ActiveFormChange(s); };
  if (MainForm == this)
    SetMaximizedBoundsHook([this](const TCustomForm* form, TRect& frame) { KeepTipsUncovered(form, frame); });
}

TMainForm::~TMainForm() {
  // The run time and its modules go before the window's controls.
  FTaskShell.reset();
  if (MainForm == this) {
    MainForm = nullptr;
    if (Application) Application->OnException = nullptr;
    if (Screen) Screen->OnActiveFormChange = nullptr;
    SetMaximizedBoundsHook(nullptr);
  }
}

// Call this before a network or file-server task is chosen: SetUpNetworkTask throws while the
// factory is empty. The factory is read at each choice, so a later call affects the next one.
void TMainForm::SetNetworkManagerFactory(TNetworkManagerFactory factory) { ManagerFactory() = std::move(factory); }

// --- construction ------------------------------------------------------------

void TMainForm::CreateActions() {
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  ActionList1->SetImages(ImageList1);
  // Creates one action and stores it in the member passed by reference. An empty hint repeats the
  // caption, image -1 means no picture and shortcut 0 means no key.
  auto make = [this](TAction*& a, const char* name, std::string_view caption, std::string_view hint, int image,
                     TShortCut shortCut) {
    a = new TAction(this);
    a->SetName(name);
    a->SetActionList(ActionList1);
    a->SetCaption(A(caption));
    a->SetHint(A(hint.empty() ? caption : hint));
    a->SetImageIndex(image);
    a->SetShortCut(shortCut);
  };
  make(acTwoWin, "acTwoWin", CP1251("Предыдущее активное окно"), "", 0, ShortCut(VK_F6, {ssShift}));
  make(acNextWin, "acNextWin", CP1251("Следующее окно"), "", 1, ShortCut(VK_F6, {}));
  make(acWinList, "acWinList", CP1251("Список окон"), CP1251("Список открытых окон"), -1, 0);
  // The two run actions share a caption but not a path: acRunMacro opens the list launcher through
  // RunFromListLauncher, while acRunMacro2, with Ctrl+F9, sends a run request without a kind,
  // which runs the XMB module and then opens the module launcher.
  make(acRunMacro, "acRunMacro", CP1251("Запуск Модуля.ЗОТ"), "", 2, 0);
  make(acRunMacro2, "acRunMacro2", CP1251("Запуск Модуля.ЗОТ"), "", 2, ShortCut(VK_F9, {ssCtrl}));
  make(acEditor, "acEditor", CP1251("Редактор.ЗОТ"), "", 3, 0);
  make(acMultimediaMacro, "acMultimediaMacro", CP1251("Моя.ЗОТ"), "", 4, 0);
  make(acHelp, "acHelp", CP1251("Помощь"), CP1251("Помощь по программе"), 5, 0);
  make(acExit, "acExit", CP1251("Выход"), CP1251("Выход из программы"), 6, 0);
  make(acCompanyInfo, "acCompanyInfo", CP1251("Информация о текущей Компании..."),
       CP1251("Информация о текущей Компании"), -1, 0);
  make(acShowDynamicTips, "acShowDynamicTips", CP1251("Показывать динамические подсказки"), "", -1, 0);
  make(acFastDynamicTips, "acFastDynamicTips", CP1251("Быстро"), "", -1, 0);
  make(acNormalDynamicTips, "acNormalDynamicTips", CP1251("Нормально"), "", -1, 0);
  make(acSlowDynamicTips, "acSlowDynamicTips", CP1251("Медленно"), "", -1, 0);
  make(acShowDynTipsAgain, "acShowDynTipsAgain", CP1251("Повторить подсказки"), "", -1, 0);
  make(acActivePanel, "acActivePanel", CP1251("Активный рабочий стол"), "", -1, 0);
  for (TAction* a :
       {acShowDynamicTips, acFastDynamicTips, acNormalDynamicTips, acSlowDynamicTips, acShowDynTipsAgain})
    a->SetCategory("Tips");

  // The "previous" button walks forward and the "next" button backward, as
  // the program has always done.
  acTwoWin->OnExecute = [this](TObject* s) { NextButtonClick(s); };
  acNextWin->OnExecute = [this](TObject* s) { PrevButtonClick(s); };
  acWinList->OnExecute = [this](TObject* s) { acWinListExecute(s); };
  acRunMacro->OnExecute = [this](TObject* s) { RunButtonClick(s); };
  acRunMacro2->OnExecute = [this](TObject* s) { acRunMacro2Execute(s); };
  acEditor->OnExecute = [this](TObject* s) { acEditorExecute(s); };
  acCompanyInfo->OnExecute = [this](TObject* s) { acCompanyInfoExecute(s); };
  acShowDynamicTips->OnExecute = [this](TObject* s) { acShowDynamicTipsExecute(s); };
  acFastDynamicTips->OnExecute = [this](TObject* s) { acFastDynamicTipsExecute(s); };
  acNormalDynamicTips->OnExecute = [this](TObject* s) { acNormalDynamicTipsExecute(s); };
  acSlowDynamicTips->OnExecute = [this](TObject* s) { acSlowDynamicTipsExecute(s); };
  acShowDynTipsAgain->OnExecute = [this](TObject* s) { acShowDynTipsAgainExecute(s); };
  acMultimediaMacro->OnExecute = [this](TObject* s) { acMultimediaMacroExecute(s); };
  acHelp->OnExecute = [this](TObject* s) { acHelpExecute(s); };
  acActivePanel->OnExecute = [this](TObject* s) { acActivePanelExecute(s); };
  acExit->OnExecute = [this](TObject* s) { acExitExecute(s); };
}

void TMainForm::CreateMenus() {
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  Actions1 = new TMenuItem(this);
  Actions1->SetName("Actions1");
  Actions1->SetCaption(A(CP1251("Запуск")));
  // This item is the Start command. FormShow also clicks it from code for a quick login.
  Actions1->OnClick = [this](TObject* s) { Start1Click(s); };
  MainMenu1->Items()->Add(Actions1);
  // The window's own menu serves until ShowMacroMenu puts a task's menu in its place, and again
  // when that method gets null.
  SetMenu(MainMenu1);

  auto actionItem = [this](TAction* action) {
    auto* item = new TMenuItem(this);
    item->SetAction(action);
    return item;
  };
  auto plainItem = [this](std::string_view caption, TNotifyEvent onClick) {
    auto* item = new TMenuItem(this);
    item->SetCaption(A(caption));
    item->OnClick = std::move(onClick);
    return item;
  };

  MacListMenu = new TPopupMenu(this);
  MacListMenu->SetName("MacListMenu");
  MacListMenu->Items()->Add(actionItem(acRunMacro2));
  MacListMenu->Items()->Add(NewLine());
  // These captions are placeholders that SetMacroListCaptions replaces with the task's page names.
  // The items stay disabled until EnableActions finds entries in the matching recent list.
  for (int i = 0; i < 8; ++i) {
    mnMac[i] = new TMenuItem(this);
    mnMac[i]->SetName(AnsiString("mnMac") + std::to_string(i + 1));
    mnMac[i]->SetCaption(A(CP1251("Список ")) + std::to_string(i + 1));
    mnMac[i]->SetEnabled(false);
    MacListMenu->Items()->Add(mnMac[i]);
  }

  EditorMenu = new TPopupMenu(this);
  EditorMenu->SetName("EditorMenu");
  EditorMenu->Items()->Add(actionItem(acEditor));
  EditorMenu->Items()->Add(NewLine());
  // The report editor's saved reports and its second recent list (bound
  // to mnOpenAgain when the task's recent file is read).
  EditorMenu->Items()->Add(actionItem(ReportEditor()->acOpenReportList));
  mnOpenAgain = actionItem(ReportEditor()->acOpenRecent);
  mnOpenAgain->SetName("mnOpenAgain");
  mnOpenAgain->SetEnabled(false);
  EditorMenu->Items()->Add(mnOpenAgain);

  HelpMenu = new TPopupMenu(this);
  HelpMenu->SetName("HelpMenu");
  TMenuItem* help = HelpMenu->Items();
  TMenuItem* contents = plainItem(CP1251("&Содержание"), [this](TObject* s) { acHelpExecute(s); });
  TMenuItem* index = plainItem(CP1251("&Указатель"), [this](TObject* s) { IndexHelpExecute(s); });
  help->Add(contents);
  help->Add(index);
  help->Add(NewLine());
  help->Add(plainItem(CP1251("&Обучение"), [this](TObject* s) { TutorialExecute(s); }));
  help->Add(NewLine());
  TMenuItem* info = actionItem(acCompanyInfo);
  // Set after the action, so that the item shows its own words instead of the action's caption.
  info->SetCaption(A(CP1251("Информация о текущей задаче...")));
  help->Add(info);
  auto* tips = new TMenuItem(this);
  tips->SetCaption(A(CP1251("Динамические подсказки")));
  tips->Add(actionItem(acShowDynamicTips));
  tips->Add(actionItem(acShowDynTipsAgain));
  tips->Add(NewLine());
  for (TAction* a : {acFastDynamicTips, acNormalDynamicTips, acSlowDynamicTips}) {
    TMenuItem* item = actionItem(a);
    item->SetRadioItem(true);
    // Radio items with one group index exclude each other. BindDynTips uses the same number for
    // the same three speeds in the tips window's popup menu.
    item->SetGroupIndex(55);
    tips->Add(item);
  }
  help->Add(tips);
  help->Add(actionItem(acActivePanel));
  help->Add(NewLine());
  help->Add(plainItem(CP1251("О &программе..."), [this](TObject* s) { AboutExecute(s); }));

  WinListMenu = new TPopupMenu(this);
  WinListMenu->SetName("WinListMenu");
  // Fills the menu until its first opening; WinListMenuPopup clears it and lists the windows anew
  // each time.
  TMenuItem* empty = plainItem(CP1251("Пусто"), nullptr);
  empty->SetEnabled(false);
  WinListMenu->Items()->Add(empty);
  WinListMenu->OnPopup = [this](TObject* s) { WinListMenuPopup(s); };
}

void TMainForm::CreateStatusBar() {
  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetAlign(alBottom);
  StatusBar1->SetSizeGrip(false);
  // The panels are used by index: panel 0 lies under the progress bar and panel 1 holds the text
  // of SetStatusText. Swapping them would put the text behind the bar.
  StatusBar1->Panels()->Add()->SetWidth(200);
  StatusBar1->Panels()->Add()->SetWidth(100);

  FProgressBar = new TProgressBar(StatusBar1);
  FProgressBar->SetName("FProgressBar");
  FProgressBar->SetParent(StatusBar1);
  FProgressBar->SetBounds(0, 2, StatusBar1->Panels()->Items(0)->Width(), StatusBar1->Height() - 2);
}

void TMainForm::CreateToolBar() {
  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alRight);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetCaption("");
  Panel1->SetWidth(37);

  // Registered first, because SetResName below refers to the clip by its name.
  RegisterBusyAnimation();
  Animate1 = new TAnimate(this);
  Animate1->SetName("Animate1");
  Animate1->SetParent(Panel1);
  Animate1->SetAutoSize(false);
  Animate1->SetBounds(1, 1, 35, 36);
  Animate1->SetColor(clBlack);
  Animate1->SetResName("ZOT");
  // The last frame equals the frame count in RegisterBusyAnimation, and PlayAnimation plays from 1
  // to 45; the three numbers must change together.
  Animate1->SetStopFrame(45);

  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetParent(this);
  Panel2->SetAlign(alClient);
  Panel2->SetBevelOuter(bvNone);
  Panel2->SetCaption("");

  ToolBar2 = new TToolBar(this);
  ToolBar2->SetName("ToolBar2");
  ToolBar2->SetParent(Panel2);
  ToolBar2->SetAlign(alClient);
  ToolBar2->SetFlat(true);
  ToolBar2->SetButtonWidth(39);
  ToolBar2->SetButtonHeight(38);
  ToolBar2->SetWrapable(false);
  ToolBar2->SetImages(ImageList1);
  ToolBar2->SetHotImages(ImageList2);
  ToolBar2->EdgeBorders = {};

  int separators = 0;
  auto button = [this](const char* name, TAction* action, TPopupMenu* dropdown) {
    auto* b = new TToolButton(this);
    b->SetName(name);
    b->SetParent(ToolBar2);
    if (dropdown) {
      b->SetStyle(tbsDropDown);
      b->SetDropdownMenu(dropdown);
    }
    if (action) b->SetAction(action);
    b->SetShowHint(true);
    return b;
  };
  auto separator = [this, &separators] {
    auto* b = new TToolButton(this);
    // Names have to be unique within their owner, hence the running number.
    b->SetName(AnsiString("ToolSeparator") + std::to_string(++separators));
    b->SetStyle(tbsSeparator);
    b->SetParent(ToolBar2);
    b->SetWidth(8);
  };
  PrevButton = button("PrevButton", acTwoWin, nullptr);
  NextButton = button("NextButton", acNextWin, WinListMenu);
  separator();
  RunButton = button("RunButton", acRunMacro2, MacListMenu);
  EditButton = button("EditButton", acEditor, EditorMenu);
  MyZOTButton = button("MyZOTButton", acMultimediaMacro, nullptr);
  separator();
  HelpButton = button("HelpButton", acHelp, HelpMenu);
  separator();
  ToolButton5 = button("ToolButton5", nullptr, nullptr);
  ToolButton5->SetEnabled(false);
  ToolButton7 = button("ToolButton7", nullptr, nullptr);
  ToolButton7->SetEnabled(false);
  separator();
  ToolButton4 = button("ToolButton4", acExit, nullptr);
  separator();
}

void TMainForm::FillBuiltInImages() {
  // The order is the contract with CreateActions: the position here is the image index given
  // there, such as 2 for running a module and 6 for the exit. A picture put in between would shift
  // all that follow.
  const QStyle::StandardPixmap pictures[7] = {
      QStyle::SP_ArrowBack,         QStyle::SP_ArrowForward,
      QStyle::SP_MediaPlay,         QStyle::SP_FileDialogDetailedView,
      QStyle::SP_DesktopIcon,       QStyle::SP_DialogHelpButton,
      QStyle::SP_DialogCloseButton,
  };
  QColor face = vcl::ToQColor(clBtnFace);
  for (const QStyle::StandardPixmap p : pictures) {
    // Each picture goes into both lists at the same position, so one image index serves the normal
    // and the hot state.
    for (bool hot : {false, true}) {
      TBitmap bmp;
      bmp.Image().image = ToolImage(p, hot, face);
      (hot ? ImageList2 : ImageList1)->AddMasked(&bmp, clBtnFace);
    }
  }
}

// --- first showing and start -------------------------------------------------

void TMainForm::FormShow(TObject*) {
  // The window can be hidden and shown again; the start-up work below belongs to the first showing
  // only.
  if (first_shown_) return;
  first_shown_ = true;
  DisableActions();
  // Spans the screen's width at the top and keeps the height that the constructor fixed.
  SetBounds(0, 0, Screen ? Screen->Width() : Width(), Height());
  SetRegionalFormats();
  if (!CheckFormats(FormatSettings, BadFormats)) Close();
  if (SpWinForm) SpWinForm->HideAfter(1000);
  if (RegReadInteger(GS::RegCompanies, GS::RegQuickLogin, 0) != 0) {
    // The flag is good for one start: it is cleared before the login begins, so an aborted login
    // does not repeat itself next time.
    RegWriteInteger(GS::RegCompanies, GS::RegQuickLogin, 0);
    if (SpWinForm) SpWinForm->Hide();
    // After the window is up: the task dialog runs its own loop.
    QTimer::singleShot(0, Widget(), [this] { vcl::Guarded(Actions1, [this] { Actions1->Click(); }); });
  }
}

void TMainForm::Start1Click(TObject*) {
  if (!SelectTaskAndUser()) return;
  StartTask();
}

// Each step needs the one before: the task gives the path for its directories, its type decides on
// a network manager, the user dialog works with that manager, and the user's directories are set
// last. A refusal after the task's directories were accepted also releases the manager.
bool TMainForm::SelectTaskAndUser() {
  if (!CompanyForm || !UsersForm) return false;
  bool ok = CompanyForm->Execute(FTask);
  if (ok && !SetTaskDirectories(FTask.Path)) {
    ShowMessage(A(Zk_res::SBadDirs) + "\n" +
                MissingPageText(Zk_res::SMissingFolder, ExcludeTrailingBackslash(MissingTaskDirectory())));
    ok = false;
  }
  if (ok) {
    if (FTask.Type == ctNetwork) SetUpNetworkTask();
    else if (FTask.Type == ctFileServer) SetUpFileServerTask();
    ok = UsersForm->Execute(FTask, FNetworkManager.get());
    if (ok && !SetUserDirectories(FTask.Path)) {
      ShowMessage(A(Zk_res::SBadUserDirs) + "\n" +
                  MissingPageText(Zk_res::SMissingFolder, ExcludeTrailingBackslash(MissingUserDirectory())));
      ok = false;
    }
    if (!ok) FreeSharedObjects();
  }
  // A refusal at any step leaves an empty task, so nothing later takes the half-made choice for a
  // loaded one.
  if (!ok) FTask = TCompanyItem{};
  return ok;
}

void TMainForm::StartTask() {
  if (SpWinForm) {
    SpWinForm->SetSteps(6);
    SpWinForm->ShowSplash();
  }
  struct Finally {
    TMainForm* form;
    // Runs on each way out of StartTask, an exception from LoadTask included, so the splash window
    // does not stay up. The focus is moved only if the form can take it.
    ~Finally() {
      if (SpWinForm) {
        SpWinForm->Finish();
        SpWinForm->Hide();
      }
      if (form->Visible() && form->CanFocus()) form->SetFocus();
    }
  } finally{this};
  if (FTaskShell->LoadTask()) {
    EnableActions();
    return;
  }
  // Nothing of the failed start stays: Start begins again from scratch.
  FreeSharedObjects();
  FTask = TCompanyItem{};
}

void TMainForm::SetUpNetworkTask() {
  // The factory is a function object that may be empty; testing it first gives the user a readable
  // message.
  if (!ManagerFactory()) throw Exception(A(Zk_res::SNoSharedMode));
  FNetworkManager = ManagerFactory()(FTask);
}

void TMainForm::SetUpFileServerTask() { SetUpNetworkTask(); }

void TMainForm::FreeSharedObjects() { FNetworkManager.reset(); }

AnsiString TMainForm::MakeCaption() const { return FTaskShell->MakeCaption(); }

void TMainForm::SetMacroListCaptions() {
  // Page names are read from index 1 on: the first menu shows Names[1], the eighth Names[8].
  for (int i = 0; i < 8; ++i) mnMac[i]->SetCaption(LocalConfig.MacroPageNames.Names[static_cast<std::size_t>(i + 1)]);
}

// --- close ---------------------------------------------------------------------

void TMainForm::FormCloseQuery(TObject*, bool& CanClose) { CanClose = FTaskShell->CloseQuery(this); }

void TMainForm::FormClose(TObject*, TCloseAction&) { FTaskShell->FormClose(); }

// --- the window's side of the task shell ------------------------------------------

void TMainForm::SplashStep(const AnsiString& message) {
  if (!SpWinForm) return;
  SpWinForm->Step();
  SpWinForm->SetMessage(message);
}

void TMainForm::SplashMessage(const AnsiString& message) {
  if (SpWinForm) SpWinForm->SetMessage(message);
}

void TMainForm::HideSplash() {
  if (SpWinForm) SpWinForm->Hide();
}

void TMainForm::ShowMessageText(const AnsiString& text) { ShowMessage(text); }

void TMainForm::ShowExceptionBox(const std::exception& e) {
  // An Exception is passed on as the object it is, which keeps its type for the box; the cast only
  // drops const for ShowException. Any other standard exception is wrapped in a local object that
  // lives just for the call, so its address must not be kept.
  if (auto* known = dynamic_cast<const Exception*>(&e)) {
    Application->ShowException(const_cast<Exception*>(known));
    return;
  }
  Exception wrapped{AnsiString(e.what())};
  Application->ShowException(&wrapped);
}

int TMainForm::ShowMacroError(const AnsiString& message, bool abortAllowed) {
  // A handler set in OnShowMacroError answers instead of the dialog. The leading :: is needed:
  // without it the name means this method, which would call itself without end.
  return OnShowMacroError ? OnShowMacroError(message, abortAllowed) : ::ShowMacroError(message, abortAllowed);
}

void TMainForm::CloseMainWindow() { Close(); }

void TMainForm::SetMainCaption(const AnsiString& caption) { SetCaption(caption); }

void TMainForm::ShowMacroMenu(TMainMenu* menu) {
  // Null brings back the built-in menu. Only with a task's menu are the list captions taken from
  // the configuration.
  SetMenu(menu ? menu : MainMenu1);
  if (menu) SetMacroListCaptions();
}

void TMainForm::SetStatusText(const AnsiString& text) {
  StatusBar1->Panels()->Items(1)->SetText(text);
  // Draws at once, so the text appears even while a running macro keeps the message loop waiting.
  StatusBar1->Repaint();
}

void TMainForm::ShowAbout() { AboutExecute(nullptr); }

void TMainForm::PlayAnimation(int repetitions) { Animate1->Play(1, 45, repetitions); }

void TMainForm::StopAnimationClip() { Animate1->Stop(); }

bool TMainForm::AnimationActive() const { return Animate1->Active(); }

// --- actions -------------------------------------------------------------------

void TMainForm::DisableActions() {
  for (int i = 0; i < ActionList1->ActionCount(); ++i) {
    auto* a = ObjectAs<TCustomAction>(ActionList1->Actions(i));
    // The exceptions are recognised by the names given in CreateActions, so renaming acHelp or
    // acExit there would disable it here.
    if (a && a->Name() != "acHelp" && a->Name() != "acExit") a->SetEnabled(false);
  }
}

void TMainForm::EnableActions() {
  for (int i = 0; i < ActionList1->ActionCount(); ++i)
    if (auto* a = ObjectAs<TCustomAction>(ActionList1->Actions(i))) a->SetEnabled(true);
  // A list menu without entries would open empty, so it is enabled only when its recent list holds
  // something.
  for (int i = 0; i < 8; ++i) mnMac[i]->SetEnabled(FRecentLists->List(i)->Count() > 0);
  btRAAlignUnderMain->SetVisible(true);
  btRAAlignFullScreen->SetVisible(true);
  // Calling the handlers brings the check marks, the configuration and the tips window into step.
  // A stored speed other than 1 or 3, say 0, takes the default branch and is written back as 2.
  switch (LocalConfig.DynamicTipsSpeed) {
    case 1: acFastDynamicTipsExecute(acFastDynamicTips); break;
    case 3: acSlowDynamicTipsExecute(acSlowDynamicTips); break;
    default: acNormalDynamicTipsExecute(acNormalDynamicTips); break;
  }
  // Must follow the loop that enables everything: with tips switched off it disables the "again"
  // action once more.
  SetShowDynamicTips(LocalConfig.ShowDynamicTips);
  // A stored "on" does more than set a check mark: it also runs the desktop module and opens the
  // page browser.
  SetActivePanel(LocalConfig.ShowActivePanel);
}

void TMainForm::WalkUserWindows(bool forward) {
  // The search for the starting position below has no end test, so it relies on FormExists having
  // confirmed that the remembered form is still there. With fewer than two forms there is nowhere
  // to go.
  if (!Screen || Screen->FormCount() < 2 || !FormExists(FLastActiveForm)) return;
  int n = Screen->FormCount();
  int start = 0;
  while (Screen->Forms(start) != FLastActiveForm) ++start;
  for (int k = 1; k < n; ++k) {
    // Walks in a ring and leaves out the start. With four forms and start 1, forward visits 2, 3,
    // 0 and backward 0, 3, 2; adding n keeps the left side of % from going negative.
    int i = forward ? (start + k) % n : (start - k + n) % n;
    TCustomForm* f = Screen->Forms(i);
    if (f->Visible() && f->CanFocus() && IsUserWindow(f)) {
      ActivateUserWindow(f);
      return;
    }
  }
  // No other user window can be shown, so the last active one comes forward again if it is usable.
  if (FLastActiveForm->Visible() && FLastActiveForm->CanFocus()) FLastActiveForm->Show();
}

void TMainForm::NextButtonClick(TObject*) { WalkUserWindows(true); }

void TMainForm::PrevButtonClick(TObject*) { WalkUserWindows(false); }

void TMainForm::acWinListExecute(TObject*) {
  if (WinListForm) WinListForm->Execute();
}

void TMainForm::WinListMenuPopup(TObject*) {
  WinListMenu->Items()->Clear();
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (!IsUserWindow(f) || !f->Visible()) continue;
    AnsiString caption = f->Caption();
    AnsiString shown;
    for (char c : caption) {
      shown += c;
      if (c == '&') shown += '&';  // the caption as it is, no accelerator
    }
    auto* item = new TMenuItem(this);
    item->SetCaption(shown);
    // The item keeps the caption, not the form's pointer, because the form may be closed before
    // the click. If it can no longer be activated, the main window gets the focus.
    item->OnClick = [this, caption](TObject*) {
      if (!ActivateUserWindow(FindUserWindow(caption))) FocusMainWindow();
    };
    WinListMenu->Items()->Add(item);
  }
}

// The help file's contents through the help viewer when one is installed;
// without one the task's help pages (Media\index.xml) in the page browser,
// or a message that no help is installed.
void TMainForm::acHelpExecute(TObject*) {
  if (Application->OnHelp) {
    Application->HelpCommand(HELP_CONTENTS, 0);
    return;
  }
  ShowHelpPages("zref.xml");
}

void TMainForm::IndexHelpExecute(TObject*) {
  if (Application->OnHelp) {
    Application->HelpCommand(HELP_FINDER, 0);
    return;
  }
  ShowHelpPages("zrefidx.xml");
}

void TMainForm::ShowHelpPages(const AnsiString& referencePage) {
  // The macro library reference when the task carries it, else the task's
  // own help pages.
  const AnsiString media = LocalConfig.Directories.MediaDir();
  const AnsiString page =
      !media.empty() && FileExists(media + referencePage) ? referencePage : AnsiString("index.xml");
  // The order of the tests matters: without a browser nothing is said, whereas PageAvailable
  // itself tells the user about a missing page.
  if (!fmXMBrowser || !PageAvailable(page, Zk_res::SNoHelpInstalled)) return;
  try {
    fmXMBrowser->ShowPage(page);
  } catch (const std::exception& e) {
    ShowExceptionBox(e);
    LogException(e);
  }
}

// Whether the task has the page file `page` of its Media directory; when not,
// the plain message `text` naming the file (so every page command answers a
// missing page the same way, instead of the browser's error page).
bool TMainForm::PageAvailable(const AnsiString& page, std::string_view text) {
  const AnsiString media = LocalConfig.Directories.MediaDir();
  if (!media.empty() && FileExists(media + page)) return true;
  ShowMessage(MissingPageText(text, media.empty() ? "Media\\" + page : media + page));
  return false;
}

void TMainForm::TutorialExecute(TObject*) {
  if (os::StartProcess(os::ProgramDir() + "Tutorial\\demo32.exe", {"zot.dbd"}) == 0)
    ShowMessage(A(Zk_res::STutorErr));
}

void TMainForm::acExitExecute(TObject*) { Close(); }

void TMainForm::AboutExecute(TObject*) {
  if (AboutBox) AboutBox->Execute();
}

// --- the page browser ------------------------------------------------------------

void TMainForm::SetActiveDesktop(bool value) {
  if (fmXMBrowser) fmXMBrowser->SetActiveDesktop(value);
}

void TMainForm::RunTimeChanged(Runner* runner) {
  // The three places that start macros are switched together; one left out would go on calling the
  // former run time.
  if (fmXMBrowser) fmXMBrowser->SetRunner(runner);
  if (fmRunMacro) fmRunMacro->SetRunner(runner);
  ReportEditor()->MacroRunner = runner;
}

void TMainForm::acMultimediaMacroExecute(TObject*) {
  FTaskShell->RunXMModule();
  if (!fmXMBrowser) return;
  // The browser goes below the main window whatever the caption button says.
  const bool alignUnderMain = FormsAligner1->AlignUnderMain;
  FormsAligner1->AlignUnderMain = true;
  // Puts the caption button's choice back on each way out, an exception or early return included.
  // The flag is held by reference, so AlignUnderMain has to remain a plain variable.
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{FormsAligner1->AlignUnderMain, alignUnderMain};
  if (fmXMBrowser->Visible()) {
    // A browser whose top edge meets the main window's bottom edge counts as being in its place
    // and only gets the focus. Anywhere else it is first made normal and then placed anew.
    if (fmXMBrowser->Top() == Top() + Height()) {
      fmXMBrowser->SetFocus();
    } else {
      fmXMBrowser->SetWindowState(wsNormal);
      MaximizeAligned(fmXMBrowser);
    }
  } else {
    ShowDesktopPage();
  }
}

void TMainForm::ShowDesktopPage() {
  // A fresh window opens the desktop page or the help's start page; a window
  // that shows a page reloads it.
  if (fmXMBrowser->rv->ItemCount() == 0) {
    const bool desktop = fmXMBrowser->ActiveDesktop();
    if (!PageAvailable(desktop ? "active.xml" : "index.xml",
                       desktop ? Zk_res::SNoDesktopPage : Zk_res::SNoHelpInstalled))
      return;
  }
  try {
    fmXMBrowser->ShowPage("");
    // In its place at once: maximised under the main window.
    MaximizeAligned(fmXMBrowser);
  } catch (const std::exception& e) {
    ShowExceptionBox(e);
    LogException(e);
  }
}

void TMainForm::acActivePanelExecute(TObject*) { SetActivePanel(!LocalConfig.ShowActivePanel); }

void TMainForm::SetActivePanel(bool value) {
  // The browser's mode is set before it is opened below, because ShowDesktopPage asks
  // ActiveDesktop to choose between active.xml and index.xml.
  SetActiveDesktop(value);
  acActivePanel->SetChecked(value);
  LocalConfig.ShowActivePanel = value;
  if (value) acMultimediaMacroExecute(acMultimediaMacro);
  else if (fmXMBrowser) fmXMBrowser->Close();
}

void TMainForm::AppEvents1ActiveFormChange(TObject*) {
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  if (!IsUserWindow(active)) {
    // A dialog or the main window does not replace the remembered user window, so the window walk
    // and the tips go on referring to it. The tips stop only when that window is gone or hidden.
    if ((FormExists(FLastActiveForm) && FLastActiveForm->Visible()) || !fmDynTips) return;
    fmDynTips->StopTips();
    return;
  }
  // The comparison needs the previous value, so FLastActiveForm is updated only afterwards. The
  // same window is filled again only when its tips are not running.
  if (fmDynTips && (active != FLastActiveForm || !fmDynTips->IsRunning())) FillDynamicTips(active);
  FLastActiveForm = active;
}

// --- exceptions ------------------------------------------------------------------

void TMainForm::AppEvents1Exception(TObject*, Exception* E) {
  TAppExceptionHooks hooks;
  // The hook's own argument is ignored: E is the original object, which ShowException needs as an
  // Exception.
  hooks.ShowException = [E](const std::exception&) { Application->ShowException(E); };
  hooks.ShowMacroError = OnShowMacroError;
  hooks.EndMacroRunOnException = [this] { EndMacroRunOnException(); };
  hooks.CloseMainForm = [this] { Close(); };
  HandleApplicationException(*E, hooks, FForceClose);
}

void TMainForm::EndMacroRunOnException() { FTaskShell->EndMacroRun(); }

// --- caption buttons and the forms aligner ---------------------------------------

void TMainForm::CreateCaptionButtons() {
  // A column of three small buttons left of the busy animation.
  auto button = [this](const char* name, std::string_view caption, std::string_view hint, int top) {
    auto* b = new TSpeedButton(this);
    b->SetName(name);
    b->SetParent(Panel1);
    b->SetBounds(1, top, 20, 13);
    b->SetParentFont(false);
    b->Font()->SetSize(6);
    b->SetCaption(A(caption));
    b->SetHint(A(hint));
    b->SetShowHint(true);
    b->SetFlat(true);
    return b;
  };
  // Widens the panel made in CreateToolBar. The buttons take the pixels from 1 to 21, and the 35
  // wide animation moves to 23 and ends at 58, which leaves one pixel of the 59.
  Panel1->SetWidth(59);
  Animate1->SetLeft(23);
  btRATopScreen = button("btRATopScreen", "^", CP1251("Главное окно вверх экрана"), 1);
  btRAAlignUnderMain = button("btRAAlignUnderMain", "_", CP1251("Развернутые окна под главным окном"), 14);
  btRAAlignFullScreen = button("btRAAlignFullScreen", "[]", CP1251("Развернутые окна на весь экран"), 27);
  // The shared group makes the two buttons exclude each other. They stay hidden until
  // EnableActions shows them for a loaded task.
  btRAAlignUnderMain->SetGroupIndex(1);
  btRAAlignFullScreen->SetGroupIndex(1);
  // Has to agree with the AlignUnderMain value the constructor gives the aligner; the aligner does
  // not exist yet at this point.
  btRAAlignUnderMain->SetDown(true);
  btRAAlignUnderMain->SetVisible(false);
  btRAAlignFullScreen->SetVisible(false);
  btRATopScreen->OnClick = [this](TObject* s) { btRATopScreenClick(s); };
  btRAAlignUnderMain->OnClick = [this](TObject* s) { btRAAlignUnderMainClick(s); };
  btRAAlignFullScreen->OnClick = [this](TObject* s) { btRAAlignFullScreenClick(s); };
}

bool TMainForm::AlignUnderMainDown() const { return btRAAlignUnderMain->Down(); }

void TMainForm::btRATopScreenClick(TObject*) {
  const TRect wa = Screen ? Screen->WorkAreaRect() : TRect{0, 0, Width(), Height()};
  // Uses the work area's width, which leaves out the desktop's own bars, and keeps the height.
  SetBounds(0, 0, wa.Width(), Height());
}

void TMainForm::btRAAlignUnderMainClick(TObject*) {
  // Both states are set here, so the result is the same when the handler is called from code and
  // not by a click.
  btRAAlignUnderMain->SetDown(true);
  btRAAlignFullScreen->SetDown(false);
  FormsAligner1->AlignUnderMain = true;
}

void TMainForm::btRAAlignFullScreenClick(TObject*) {
  btRAAlignFullScreen->SetDown(true);
  btRAAlignUnderMain->SetDown(false);
  FormsAligner1->AlignUnderMain = false;
}

void TMainForm::MaximizeAligned(TCustomForm* form) {
  if (!form) return;
  TUnderMainSituation s;
  s.WorkArea = Screen ? Screen->WorkAreaRect() : TRect{0, 0, 1024, 768};
  s.IsMainForm = form == this;
  s.BorderNone = form->BorderStyle() == bsNone;
  s.MainTop = Top();
  s.MainHeight = Height();
  s.AlignUnderMain = FormsAligner1->AlignUnderMain;
  TMinMaxInfo info{};
  // UnderMainMaxInfo decides from the collected situation. False means that no special place
  // applies, and the form is maximised in the ordinary way.
  if (!UnderMainMaxInfo(s, info)) {
    form->SetWindowState(wsMaximized);
    return;
  }
  // ptMaxSize holds a width and a height, not a corner, so the rectangle is built from position
  // and size.
  form->PlaceMaximized(Bounds(info.ptMaxPosition.X, info.ptMaxPosition.Y, info.ptMaxSize.X, info.ptMaxSize.Y));
}

void TMainForm::KeepTipsUncovered(const TCustomForm* form, TRect& frame) const {
  if (!fmDynTips || form == fmDynTips || form == this || !fmDynTips->Visible()) return;
  const TRect tips = fmDynTips->BoundsRect();
  // Only in its place over the main window's toolbar (not where the user
  // may have dragged it).
  if (tips.Top > Top() + Height()) return;
  // Strict comparisons: rectangles that merely touch do not count as covering each other.
  const bool covers = tips.Left < frame.Right && tips.Right > frame.Left && tips.Top < frame.Bottom &&
                      tips.Bottom > frame.Top;
  // Moves only the top edge. With a frame from 30 to 768 and tips from 60 to 130 over it, the top
  // becomes 130. The second test keeps the frame from losing all its height.
  if (covers && tips.Bottom < frame.Bottom) frame.Top = tips.Bottom;
}

void TMainForm::PlaceMaximisedBelowTips() {
  if (!Screen || !fmDynTips || !fmDynTips->Visible()) return;
  std::vector<TCustomForm*> forms;
  // The forms are copied first, so a change in the screen's order while one is being placed cannot
  // skip or repeat another.
  for (int i = 0; i < Screen->FormCount(); ++i) forms.push_back(Screen->Forms(i));
  for (TCustomForm* form : forms) {
    if (form == this || form == fmDynTips || !form->Visible() || form->WindowState() != wsMaximized) continue;
    const TRect frame = form->BoundsRect();
    TRect below = frame;
    KeepTipsUncovered(form, below);
    // `below` only tells whether the tips cover this form. The full frame is what gets passed on;
    // the trimming rule is installed as the hook for maximised bounds in the constructor.
    if (below != frame) form->PlaceMaximized(frame);
  }
}

// --- launchers and recent lists -------------------------------------------------------

void TMainForm::acRunMacro2Execute(TObject*) { FTaskShell->ExecuteRunRequest(rkNone, "", "", ""); }

void TMainForm::RunButtonClick(TObject*) { FTaskShell->RunFromListLauncher(); }

// Without the launcher form the answer is false, which the shell treats like a cancelled choice.
bool TMainForm::ChooseFromModuleList(TRunRequest& request) { return fmRunMacro && fmRunMacro->Execute("", request); }

bool TMainForm::ChooseFromListLauncher(AnsiString& description, AnsiString& fileName, int& list, int& position) {
  // Execute is given the position before the list, the reverse of this method's parameters. Both
  // are int, so the compiler would not notice a swap.
  return RunMacroForm && RunMacroForm->Execute(description, fileName, position, list);
}

bool TMainForm::GetMacroFileName(int position, AnsiString& fileName) {
  return fmRunMacro && fmRunMacro->GetMacroFileName(position, fileName);
}

void TMainForm::AddRecentModule(const AnsiString& caption, int list, int position) {
  FRecentLists->AddRecentModule(caption, list, position);
}

void TMainForm::AddRecentModuleToLists(const AnsiString& caption, int pageFilter, int listCode, int position) {
  FRecentLists->AddRecentModuleToLists(caption, pageFilter, listCode, position);
}

void TMainForm::LoadRecentLists(const AnsiString& path) {
  FRecentLists->Load(path);
  // The editor's recent reports: bound to the drop-down once the task has
  // its recent file.
  if (!FileExists(path)) return;
  // The menu is bound first and the entries are appended after it, in the order in which they are
  // kept in Reports.
  ReportEditor()->SetMainRecentMenu(mnOpenAgain);
  for (const auto& [caption, fileName] : FRecentLists->Reports)
    ReportEditor()->AddReportListItem(caption, fileName, rmAppend);
}

void TMainForm::SaveRecentLists(const AnsiString& path) {
  // The editor's first recent list, each entry with its report's file name.
  FRecentLists->Reports.clear();
  // The list was emptied above, so repeated saves do not pile up duplicates. An entry for which
  // the editor finds no file name is left out.
  const TReportList& reports = ReportEditor()->Reports();
  for (int i = 0; i < reports.Recent1.Count(); ++i) {
    AnsiString fileName;
    if (ReportEditor()->GetReportListItem(fileName, reports.Recent1.Items(i).Data))
      FRecentLists->Reports.emplace_back(reports.Recent1.Items(i).Caption, fileName);
  }
  FRecentLists->Save(path);
}

void TMainForm::MRUManager1Click(int position, int list) { FTaskShell->RunRecentModule(position, list); }

void TMainForm::ListModules(TStrings* list, bool fileNames, bool all, std::int32_t mask) {
  if (!fmRunMacro || !list) return;
  // The page mask counts only when `all` is false; fileNames chooses between file names and
  // descriptions in either case.
  if (all) {
    if (fileNames) fmRunMacro->GetMacroFileNames(list);
    else fmRunMacro->GetMacroDescriptions(list);
  } else {
    if (fileNames) fmRunMacro->GetPageMacroFileNames(mask, list);
    else fmRunMacro->GetPageMacroDescriptions(mask, list);
  }
}

// --- calculator --------------------------------------------------------------------------

double TMainForm::CalculatorValue() { return fmCalculator ? fmCalculator->GetValue() : 0; }

void TMainForm::CalculatorClearMemory() {
  if (fmCalculator) fmCalculator->ClearMemory();
}

void TMainForm::CalculatorAddToMemory(double value) {
  if (fmCalculator) fmCalculator->AddToMemory(value);
}

int TMainForm::ExecuteCalculator() { return fmCalculator ? fmCalculator->Execute() : 0; }

// --- report editor, task information -------------------------------------------------------

void TMainForm::acEditorExecute(TObject*) {
  // The open document is asked first: if it may not be closed, the editor is left as it is.
  if (ReportEditor()->CanCloseDoc()) ReportEditor()->OpenEditor(AnsiString());
}

void TMainForm::acCompanyInfoExecute(TObject*) {
  if (!fmCompanyInfo) return;
  // Logging off from the information dialog takes the same path as the menu command: the shell
  // sets its restart flag and closes the window.
  if (fmCompanyInfo->Execute(FTask) == TfmCompanyInfo::mrLogoff) FTaskShell->ExecuteStdCommand(A(GS::StdLogoff));
}

// --- dynamic tips ---------------------------------------------------------------------------

void TMainForm::SetShowDynamicTips(bool value) {
  LocalConfig.ShowDynamicTips = value;
  acShowDynamicTips->SetChecked(value);
  acShowDynTipsAgain->SetEnabled(value);
  if (!fmDynTips) return;
  // Stopped in either case: switching off must end the running tips, and switching on starts them
  // afresh for the current window.
  fmDynTips->StopTips();
  if (!value) {
    fmDynTips->Hide();
    return;
  }
  // Puts the tips window in its place beside the toolbar buttons before it may be shown.
  FormResize(this);
  // The tips of the window the user works in, also when it became active
  // while the tips were off (a window of the start module at log-in): no
  // other activation may follow to fill them.
  if (TCustomForm* form = CurrentUserWindow()) FillDynamicTips(form);
  else UpdateDynTipsWindow();
}

TCustomForm* TMainForm::CurrentUserWindow() const {
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  if (IsUserWindow(active)) return active;
  // While a dialog or the main window is active, the last user window stands in, provided it still
  // exists and is visible.
  return FormExists(FLastActiveForm) && FLastActiveForm->Visible() ? FLastActiveForm : nullptr;
}

void TMainForm::UpdateDynTipsWindow() {
  if (!fmDynTips) return;
  if (LocalConfig.ShowDynamicTips && fmDynTips->TipCount() > 0) {
    const bool shown = fmDynTips->Visible();
    // Shown without activation, so the user's window keeps the keyboard. Maximised windows are
    // rearranged only when the tips window was hidden before; later moves reach them through
    // TipsWatch.
    fmDynTips->ShowInactive();
    if (!shown) PlaceMaximisedBelowTips();
  } else {
    fmDynTips->Hide();
  }
}

void TMainForm::BindDynTips(TfmDynTips* tips) {
  if (!tips) return;
  // Closing the tips window counts as switching the tips off, so the setting and the check marks
  // follow.
  tips->OnTipsClosed = [this] { SetShowDynamicTips(false); };
  // The filter is a child of the tips widget and is deleted with it. It holds a plain pointer to
  // this window, which must outlive it.
  tips->Widget()->installEventFilter(new TipsWatch(tips->Widget(), this));
  TMenuItem* items = tips->PopupMenu1->Items();
  auto add = [tips, items](TAction* action, bool radio) {
    auto* item = new TMenuItem(tips);
    // The items share their actions with the Help menu, so check marks and enabled states agree in
    // both places.
    item->SetAction(action);
    if (radio) {
      item->SetRadioItem(true);
      item->SetGroupIndex(55);
    }
    items->Add(item);
  };
  add(acShowDynamicTips, false);
  add(acShowDynTipsAgain, false);
  items->Add(NewLine());
  add(acFastDynamicTips, true);
  add(acNormalDynamicTips, true);
  add(acSlowDynamicTips, true);
}

void TMainForm::acShowDynamicTipsExecute(TObject*) { SetShowDynamicTips(!LocalConfig.ShowDynamicTips); }

void TMainForm::SetTipsSpeed(int speed) {
  acFastDynamicTips->SetChecked(speed == 1);
  acNormalDynamicTips->SetChecked(speed == 2);
  acSlowDynamicTips->SetChecked(speed == 3);
  LocalConfig.DynamicTipsSpeed = speed;
  // The stored speed is a choice, not a time: 1 gives 30, 3 gives 130 and any other value 80. The
  // first is the fast setting, so a smaller number means quicker tips.
  if (fmDynTips) fmDynTips->SetSpeed(speed == 1 ? 30 : speed == 3 ? 130 : 80);
}

void TMainForm::acFastDynamicTipsExecute(TObject*) { SetTipsSpeed(1); }
void TMainForm::acNormalDynamicTipsExecute(TObject*) { SetTipsSpeed(2); }
void TMainForm::acSlowDynamicTipsExecute(TObject*) { SetTipsSpeed(3); }

void TMainForm::acShowDynTipsAgainExecute(TObject*) {
  if (!fmDynTips) return;
  fmDynTips->StopTips();
  fmDynTips->StartTips();
}

void TMainForm::FillDynamicTips(TCustomForm* form) {
  if (!fmDynTips) return;
  fmDynTips->StopTips();
  // Emptied even when tips are off, so the update below finds no tips and hides the window.
  fmDynTips->ClearTips();
  if (!form || !LocalConfig.ShowDynamicTips) {
    UpdateDynTipsWindow();
    return;
  }
  bool added = false;
  // Goes through the components the form owns, not its visible children, because actions and menu
  // items are found there.
  for (int i = 0; i < form->ComponentCount(); ++i) {
    TComponent* c = form->Components(i);
    AnsiString text;
    TShortCut shortCut = 0;
    // A menu item linked to an action is passed over in the second branch, so that the key is not
    // listed once for the item and once more for the action.
    if (auto* action = ObjectAs<TCustomAction>(c)) {
      shortCut = action->ShortCut();
      if (shortCut) text = action->Hint().empty() ? action->Caption() : action->Hint();
    } else if (auto* item = ObjectAs<TMenuItem>(c); item && !item->Action()) {
      shortCut = item->ShortCut();
      if (shortCut) text = item->Hint().empty() ? item->Caption() : item->Hint();
    }
    // The text stays empty without a shortcut, so this also drops commands that have no key. A
    // caption "Save" with Ctrl+S and no hint becomes "Save (Ctrl+S)"; a text of three bytes or
    // fewer gives no tip.
    if (text.size() > 3) {
      fmDynTips->AddTip(text + " (" + ShortCutToText(shortCut) + ")");
      added = true;
    }
  }
  if (added) fmDynTips->SortTips();
  UpdateDynTipsWindow();
  // Starts last, when the list is sorted and the window has been updated for the new number of
  // tips.
  if (added) fmDynTips->StartTips();
}

void TMainForm::FormResize(TObject*) {
  if (!fmDynTips) return;
  int used = 0;
  for (int i = 0; i < ToolBar2->ButtonCount(); ++i) used += ToolBar2->Buttons(i)->Width();
  // The tips get what the buttons leave free: a toolbar 900 wide with buttons of 420 leaves 480.
  // When the buttons need more than there is, the width is 0, not negative.
  const int width = std::max(0, ToolBar2->Width() - used);
  // The tips window stands on its own on the screen, so the toolbar's corner is converted to
  // screen coordinates.
  const TPoint top = ToolBar2->ClientToScreen(TPoint{0, 0});
  const int height = ToolBar2->Height() + StatusBar1->Height() + 4;
  // The window keeps to its size limits: its right edge is placed from the
  // width it took, so that it ends where the toolbar does.
  fmDynTips->SetBounds(fmDynTips->Left(), top.Y, width, height);
  // With the main window at 0, a toolbar 900 wide and tips that took 400, the left edge is 900 + 0
  // - 400 + 2 = 502.
  fmDynTips->SetBounds(ToolBar2->Width() + Left() - fmDynTips->Width() + 2, top.Y, fmDynTips->Width(), height);
}
