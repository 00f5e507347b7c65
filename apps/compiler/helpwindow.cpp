// The compiler program's help window.
#include "apps/compiler/helpwindow.h"

#include "comps/controls/rvbrw.h"
#include "platform/rtl/classinfo.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"

// Shows reference pages in a form built entirely in code. The browser loads a page through the XML
// reader into the rich view and drives its history through three actions, which the toolbar
// buttons share. The constructor must finish wiring these parts before ShowPage can be called.
ZOT_CLASS_INFO(TfmHelp) {}

TfmHelp::TfmHelp(TComponent* owner) : TForm(owner) {
  SetName("fmHelp");
  SetCaption(AnsiString(CP1251("Справка - Компилятор.ЗОТ")));
  SetPosition(poDesktopCenter);
  SetBounds(0, 0, 720, 520);

  ActionList1 = new TActionList(this);
  // Each action joins ActionList1 and is owned by the form. A shortcut of 0 means none, as for
  // acFirst.
  auto action = [this](const char* name, std::string_view caption, TShortCut shortCut) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetActionList(ActionList1);
    a->SetCaption(AnsiString(caption));
    a->SetShortCut(shortCut);
    return a;
  };
  acFirst = action("acFirst", CP1251("Начало"), 0);
  acBack = action("acBack", CP1251("Назад"), ShortCut(VK_LEFT, TShiftState() << ssAlt));
  acForward = action("acForward", CP1251("Вперед"), ShortCut(VK_RIGHT, TShiftState() << ssAlt));
  ToolBar1 = new TToolBar(this);
  ToolBar1->SetParent(this);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonWidth(96);
  for (TAction* a : {acFirst, acBack, acForward}) {
    auto* b = new TToolButton(this);
    b->SetParent(ToolBar1);
    // The button takes its caption and click from the action, so the browser needs to know only
    // the actions.
    b->SetAction(a);
  }

  // The page styles the reference's pages name.
  RVStyle1 = new TRVStyle(this);
  // The styles are filled in before the view is attached to them and before a page is loaded.
  SetBrowserPageTextStyles(RVStyle1);
  rv = new TRichView(this);
  rv->SetParent(this);
  rv->SetAlign(alClient);
  rv->SetStyle(RVStyle1);
  rv->Options << rvoTagsArePChars;
  xml = new TRichViewXML(this);
  xml->SetRichView(rv);
  xml->RootElement = "zotbook";
  xml->Encoding = "windows-1251";
  xml->LoadTags = true;
  Browser = new TRichViewBrowser(this);
  Browser->SetRichView(rv);
  Browser->SetRichViewXml(xml);
  Browser->HistoryEnabled = true;
  Browser->SetActionFirst(acFirst);
  Browser->SetActionBack(acBack);
  Browser->SetActionForward(acForward);
}

// Components are freed here, while the object is still a TfmHelp and its fields are alive; in the
// base destructor that would no longer hold.
TfmHelp::~TfmHelp() {
  Destroying();
  DestroyComponents();
}

// Shown first: a page read into the hidden view was laid out anew when the
// window appeared and stood scrolled to its end.
void TfmHelp::ShowPage(const AnsiString& fileName) {
  Show();
  Browser->LoadFromFile(fileName);
  rv->SetVScrollPos(0);
}
