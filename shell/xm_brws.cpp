// The XML page browser window.
#include "shell/xm_brws.h"

#include <QWidget>
#include <memory>

#include "comps/controls/rvbrw.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "shell/core/global.h"
#include "shell/core/lors.h"
#include "shell/macrolink.h"
#include "shell/userwindows.h"

// Shows the XML pages of the Media directory and turns clicks and macro tags in them into calls of
// the macro run time. RichViewBrowser1 loads pages through `xml` into `rv` and keeps the history;
// the toolbar actions and the public navigation methods forward to it. Its two events store their
// parameters and kind in FParm1 to FParm3 and FRunKind, then call FireMacroEvent, which reads
// these fields and passes them to FRunner. Until SetRunner has supplied a run time, pages can be
// shown but their links and tags have no effect.
TfmXMBrowser* fmXMBrowser = nullptr;

ZOT_CLASS_INFO(TfmXMBrowser) {}

TfmXMBrowser::TfmXMBrowser(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("fmXMBrowser");
  SetCaption(AnsiString(CP1251("Интерактивная помощь")));
  // A framed window the user can move and close; the main window places it
  // maximised under itself when it shows the desktop.
  SetPosition(poDesktopCenter);
  SetBounds(0, 0, 640, 400);
  Widget()->setMinimumSize(640, 400);

  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  // Builds one action and binds its handler through a member pointer. The caption doubles as the
  // hint, and a shortcut of 0 means none.
  auto action = [this](const char* name, std::string_view caption, TShortCut shortCut,
                       void (TfmXMBrowser::*handler)(TObject*)) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetActionList(ActionList1);
    a->SetCaption(AnsiString(caption));
    a->SetHint(AnsiString(caption));
    a->SetShortCut(shortCut);
    a->OnExecute = [this, handler](TObject* sender) { (this->*handler)(sender); };
    return a;
  };
  acFirst = action("First", CP1251("Начало"), 0, &TfmXMBrowser::FirstExecute);
  acBack = action("Back", CP1251("Назад"), ShortCut(VK_LEFT, TShiftState() << ssAlt), &TfmXMBrowser::BackExecute);
  acForward =
      action("Forward", CP1251("Вперед"), ShortCut(VK_RIGHT, TShiftState() << ssAlt), &TfmXMBrowser::ForwardExecute);
  acRefresh = action("Refresh", CP1251("Обновить"), ShortCut(VK_F5, TShiftState()), &TfmXMBrowser::RefreshExecute);
  acHome = action("Home", CP1251("Рабочий стол"), 0, &TfmXMBrowser::HomeExecute);

  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonWidth(96);
  // The buttons take caption, hint and state from their actions, so what the browser does to an
  // action shows on the toolbar as well.
  for (TAction* a : {acFirst, acBack, acForward, acRefresh, acHome}) {
    auto* b = new TToolButton(this);
    b->SetParent(ToolBar1);
    b->SetAction(a);
  }

  RVStyle1 = new TRVStyle(this);
  RVStyle1->SetName("RVStyle1");
  SetBrowserPageTextStyles(RVStyle1);
  SetBrowserPageParaStyles(RVStyle1);
  rv = new TRichView(this);
  rv->SetName("rv");
  rv->SetParent(this);
  rv->SetAlign(alClient);
  rv->SetStyle(RVStyle1);
  rv->Options << rvoTagsArePChars;
  xml = new TRichViewXML(this);
  xml->SetName("xml");
  xml->SetRichView(rv);
  // The root element and encoding have to be set before the first page is loaded, as OpenPage goes
  // straight to the loader.
  xml->RootElement = "zotbook";
  xml->Encoding = "windows-1251";
  xml->LoadTags = true;
  // Gives the program the chance to fetch a file the page refers to while the page is being
  // loaded.
  xml->OnLoadResource = [this](TObject* sender, const AnsiString& file) { xmlLoadResource(sender, file); };

  RichViewBrowser1 = new TRichViewBrowser(this);
  RichViewBrowser1->SetName("RichViewBrowser1");
  RichViewBrowser1->SetRichView(rv);
  RichViewBrowser1->SetRichViewXml(xml);
  RichViewBrowser1->HistoryEnabled = true;
  // Hands the five actions to the browser component; the UpdateActions call below then sets their
  // state for the still empty history.
  RichViewBrowser1->SetActionFirst(acFirst);
  RichViewBrowser1->SetActionHome(acHome);
  RichViewBrowser1->SetActionBack(acBack);
  RichViewBrowser1->SetActionForward(acForward);
  RichViewBrowser1->SetActionRefresh(acRefresh);
  RichViewBrowser1->RVBrowserFuncEvent = [this](const AnsiString& tag, const AnsiString& p1, const AnsiString& p2,
                                                const AnsiString& p3) {
    RichViewBrowser1RVBrowserFuncEvent(tag, p1, p2, p3);
  };
  RichViewBrowser1->RVBrowserTagEvent = [this](const AnsiString& name, const AnsiString& tag, const AnsiString& p1,
                                               const AnsiString& p2, const AnsiString& p3, TCustomRVData* data) {
    RichViewBrowser1RVBrowserTagEvent(name, tag, p1, p2, p3, data);
  };
  RichViewBrowser1->UpdateActions();
  OnActivate = [this](TObject* sender) { FormActivate(sender); };
}

TfmXMBrowser::~TfmXMBrowser() {
  // The global is cleared first, so that code run during the teardown does not find a
  // half-destroyed window through it.
  if (fmXMBrowser == this) fmXMBrowser = nullptr;
  Destroying();
  // The child components hold callbacks that use this object and its strings. Destroying them
  // here, in the body, means they go while those members still exist; the base class would do it
  // only after the members are gone.
  DestroyComponents();
}

void TfmXMBrowser::SetActiveDesktop(bool value) {
  FActiveDesktop = value;
  // Without the active desktop the home page is empty, and UpdateActions has to follow so that the
  // Home action matches the new value.
  RichViewBrowser1->HomePage = value ? LocalConfig.Directories.MediaDir() + "active.xml" : AnsiString();
  RichViewBrowser1->UpdateActions();
}

void TfmXMBrowser::OpenPage(const AnsiString& pageName) {
  AnsiString name = pageName;
  // A start page is filled in only while the view is empty. A name that is still empty after this
  // line therefore means that a page is already shown and is to be reloaded.
  if (name.empty() && rv->ItemCount() == 0) name = FActiveDesktop ? "active.xml" : "index.xml";
  if (name.empty()) RichViewBrowser1->Refresh();
  else RichViewBrowser1->LoadFromFile(LocalConfig.Directories.MediaDir() + name);
}

void TfmXMBrowser::ShowPage(const AnsiString& pageName) {
  OpenPage(pageName);
  Show();
}

void TfmXMBrowser::Refresh() { RichViewBrowser1->Refresh(); }
void TfmXMBrowser::Back() { RichViewBrowser1->Back(); }
void TfmXMBrowser::Forward() { RichViewBrowser1->Forward(); }

void TfmXMBrowser::HomeExecute(TObject*) { RichViewBrowser1->Home(); }
void TfmXMBrowser::BackExecute(TObject*) { RichViewBrowser1->Back(); }
void TfmXMBrowser::ForwardExecute(TObject*) { RichViewBrowser1->Forward(); }
void TfmXMBrowser::RefreshExecute(TObject*) { RichViewBrowser1->Refresh(); }
void TfmXMBrowser::FirstExecute(TObject*) { RichViewBrowser1->First(); }

void TfmXMBrowser::FormActivate(TObject*) {
  // The active desktop is brought up to date each time the window is activated; an ordinary help
  // page stays as it is.
  if (FActiveDesktop) RichViewBrowser1->Refresh();
}

void TfmXMBrowser::RichViewBrowser1RVBrowserFuncEvent(const AnsiString&, const AnsiString& Parm1,
                                                      const AnsiString& Parm2, const AnsiString& Parm3) {
  FParm1 = Parm1;
  FParm2 = Parm2;
  FParm3 = Parm3;
  // The kind of a link is worked out from its first parameter alone; the tag itself is not used.
  FRunKind = MacroLinkKind(Parm1);
  FireMacroEvent(nullptr);
}

void TfmXMBrowser::RichViewBrowser1RVBrowserTagEvent(const AnsiString& Name, const AnsiString&,
                                                     const AnsiString& Parm1, const AnsiString& Parm2,
                                                     const AnsiString& Parm3, TCustomRVData* RVData) {
  // Tags that are not macro tags leave the parameters and kind of the last event untouched.
  if (!IsMacroTag(Name, RVData)) return;
  FParm1 = Parm1;
  FParm2 = Parm2;
  FParm3 = Parm3;
  // This kind has no host code in FireMacroEvent, which is how the event gets to FireMacroTag
  // there.
  FRunKind = rkMacroTag;
  FireMacroEvent(RVData);
}

void TfmXMBrowser::xmlLoadResource(TObject*, const AnsiString& FileName) { LorsFetchIfNecessary(FileName); }

void TfmXMBrowser::FireMacroEvent(TCustomRVData* pageData) {
  // A link of no known kind, or one clicked before the run time exists, is dropped without a
  // message.
  if (FRunKind == rkNone || !FRunner) return;
  int code = 0;
  switch (FRunKind) {
    case rkModuleFile: code = hsLinkModuleFile; break;
    case rkModuleFunction: code = hsLinkModuleFunction; break;
    case rkStdCommand: code = hsLinkStdCommand; break;
    case rkNotifyHandler: code = hsLinkNotifyHandler; break;
    // Leaves `code` at 0, so that rkMacroTag passes the block below and reaches FireMacroTag. A
    // new link kind needs its own case here, or it would be treated as a macro tag.
    default: break;
  }
  if (code) {
    // The list lives for the call: the host services read it synchronously.
    auto list = std::make_unique<TStringList>();
    // All three are added even when empty, so that the positions 0 to 2 exist for the receiver.
    list->Add(FParm1);
    list->Add(FParm2);
    list->Add(FParm3);
    // The variant carries the bare object pointer; ownership stays with `list`, which frees the
    // strings when the block ends.
    Variant v = ObjectToVariant(list.get());
    FRunner->CallHost(code, &v);
    return;
  }
  // Only this path needs `pageData`, the part of the document that holds the tag; FuncEvent passes
  // null for it.
  FireMacroTag(FRunner, FParm1, FParm2, FParm3, pageData);
}
