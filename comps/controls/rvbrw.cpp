// The page browser: history steps, link grammar, error page.
#include "comps/controls/rvbrw.h"

#include <utility>

#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/actnlist.h"
#include "platform/xml/xmltree.h"

// Turns a rich text view into a page browser with a history. A clicked link reaches OnJumpEvent,
// where the place of the first '|' in its tag decides between opening a page, going to the first
// page and raising a function event. Pages load through LoadFromFile or GotoFile, which first
// record the name in history_ and then read XML when an XML component is set, else RVF. position_
// is the index of the current page in history_, and the enabled state of the attached actions
// follows from it.
bool SplitBrowserLink(const AnsiString& tag, AnsiString& parm1, AnsiString& parm2, AnsiString& parm3) {
  parm1.clear();
  parm2.clear();
  parm3.clear();
  std::size_t bar = tag.find('|');
  if (bar == AnsiString::npos || bar == 0) return false;
  parm1 = tag.substr(0, bar);
  AnsiString rest = tag.substr(bar + 1);
  std::size_t second = rest.find('|');
  // Only the first two bars split: "f|a|b|c" gives "f", "a" and "b|c". A bar right at the start of
  // the rest does not split, so "f||x" gives "f", "|x" and an empty third part.
  if (second != AnsiString::npos && second > 0) {
    parm2 = rest.substr(0, second);
    parm3 = rest.substr(second + 1);
  } else {
    parm2 = rest;
  }
  return true;
}

void SetBrowserPageTextStyles(TRVStyle* style) {
  TFontInfos* t = style->TextStyles();
  // Cleared first so that the styles below are numbered from 0; text refers to a style by its
  // number.
  t->Clear();
  auto add = [t](const char* name, int size, TFontStyles fontStyle, TColor color, TColor hover = clNone,
                 bool jump = false) {
    TFontInfo* f = t->Add();
    f->StyleName = name;
    f->FontName = "Arial";
    f->Size = size;
    f->Style = fontStyle;
    f->Color = color;
    f->HoverColor = hover;
    f->Jump = jump;
  };
  // The order is part of the contract: ShowError writes its title in style 1, Heading, and its
  // message in style 0, Normal text.
  add("Normal text", 10, {}, clWindowText);
  add("Heading", 16, TFontStyles() << fsBold, clBlue);
  add("Subheading", 10, TFontStyles() << fsBold, clNavy);
  add("Keywords", 10, TFontStyles() << fsItalic, clMaroon);
  add("Jump", 10, TFontStyles() << fsUnderline, clGreen, clLime, true);
  add("Jump2", 10, TFontStyles() << fsItalic << fsUnderline, clOlive, clLime, true);
}

void SetBrowserPageParaStyles(TRVStyle* style) {
  TParaInfos* p = style->ParaStyles();
  p->Clear();
  // The first entry becomes paragraph style 0, which ShowError uses for both of its lines.
  for (auto [name, align] : {std::pair{"Paragraph Style", rvaLeft}, std::pair{"Centered", rvaCenter},
                             std::pair{"Left", rvaLeft}, std::pair{"Right", rvaRight},
                             std::pair{"Justify", rvaJustify}}) {
    TParaInfo* pi = p->Add();
    pi->StyleName = name;
    pi->Alignment = align;
  }
}

ZOT_CLASS_INFO(TRichViewBrowser) {
  c.Property("RichView", &TRichViewBrowser::RichView, &TRichViewBrowser::SetRichView);
  c.Property("RichViewXml", &TRichViewBrowser::RichViewXml, &TRichViewBrowser::SetRichViewXml);
  c.Property("ActionFirst", &TRichViewBrowser::ActionFirst, &TRichViewBrowser::SetActionFirst);
  c.Property("ActionHome", &TRichViewBrowser::ActionHome, &TRichViewBrowser::SetActionHome);
  c.Property("ActionBack", &TRichViewBrowser::ActionBack, &TRichViewBrowser::SetActionBack);
  c.Property("ActionForward", &TRichViewBrowser::ActionForward, &TRichViewBrowser::SetActionForward);
  c.Property("ActionRefresh", &TRichViewBrowser::ActionRefresh, &TRichViewBrowser::SetActionRefresh);
  c.Property("HistoryEnabled", &TRichViewBrowser::HistoryEnabled);
  c.Property("HomePage", &TRichViewBrowser::HomePage);
  c.Event("RVBrowserLinkEvent", &TRichViewBrowser::RVBrowserLinkEvent);
  c.Event("RVBrowserFuncEvent", &TRichViewBrowser::RVBrowserFuncEvent);
  c.Event("RVBrowserTagEvent", &TRichViewBrowser::RVBrowserTagEvent);
}

TRichViewBrowser::TRichViewBrowser(TComponent* owner) : TComponent(owner) {}

TRichViewBrowser::~TRichViewBrowser() {
  // Neither component may call into a destroyed browser.
  if (rich_view_) rich_view_->OnJump = nullptr;
  if (xml_) xml_->OnUnknownTag = nullptr;
}

void TRichViewBrowser::SetRichView(TCustomRichView* value) {
  if (value == rich_view_) return;
  // The old view is unhooked before the switch, as its handler captures this browser and would go
  // on steering it.
  if (rich_view_) {
    rich_view_->OnJump = nullptr;
    rich_view_->RemoveFreeNotification(this);
  }
  rich_view_ = value;
  if (rich_view_) {
    rich_view_->FreeNotification(this);
    rich_view_->OnJump = [this](TObject* sender, int id) { OnJumpEvent(sender, id); };
  }
}

void TRichViewBrowser::SetRichViewXml(TRichViewXML* value) {
  if (value == xml_) return;
  if (xml_) {
    xml_->OnUnknownTag = nullptr;
    xml_->RemoveFreeNotification(this);
  }
  xml_ = value;
  if (xml_) {
    xml_->FreeNotification(this);
    xml_->OnUnknownTag = [this](TObject* sender, TXMLTag* tag, TCustomRVData* data) { OnUnknownTag(sender, tag, data); };
  }
}

void TRichViewBrowser::SetAction(int index, TAction* action) {
  actions_[index] = action;
  // Makes the action report its destruction, so Notification can empty the slot before
  // UpdateActions touches it.
  if (action) action->FreeNotification(this);
}

void TRichViewBrowser::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == rich_view_) {
    rich_view_->OnJump = nullptr;
    rich_view_ = nullptr;
  }
  if (component == xml_) xml_ = nullptr;
  // Runs through every slot without stopping at a match, since one action may have been put in
  // several.
  for (TAction*& a : actions_)
    if (component == a) a = nullptr;
}

bool TRichViewBrowser::isHomeEnabled() const { return !HomePage.empty(); }
bool TRichViewBrowser::isFirstEnabled() const { return HistoryEnabled && position_ > 0; }
bool TRichViewBrowser::isBackEnabled() const { return HistoryEnabled && position_ > 0; }
// With three pages this holds at positions 0 and 1 and fails at 2, the last one.
bool TRichViewBrowser::isForwardEnabled() const { return HistoryEnabled && position_ < history_.Count() - 1; }
bool TRichViewBrowser::isRefreshEnabled() const { return HistoryEnabled && history_.Count() > 0; }

void TRichViewBrowser::UpdateActions() {
  // The states are matched to actions_ by index, so the slots must stay in this order: first,
  // home, back, forward, refresh.
  bool states[5] = {isFirstEnabled(), isHomeEnabled(), isBackEnabled(), isForwardEnabled(), isRefreshEnabled()};
  for (int i = 0; i < 5; ++i)
    if (actions_[i]) actions_[i]->SetEnabled(states[i]);
}

AnsiString TRichViewBrowser::GetCurrentFileName() const {
  // An empty history or a position outside it gives an empty name instead of a bad index.
  if (position_ < 0 || position_ >= history_.Count()) return AnsiString();
  return history_.Strings(position_);
}

void TRichViewBrowser::AddFileToHistory(const AnsiString& name) {
  if (HistoryEnabled) {
    int last = history_.Count() - 1;
    if (history_.Count() > 0 && position_ < last) {
      // Back and Forward arrive here with position_ already on the target, so the names match and
      // the later pages survive. With a, b, c and position 1, opening b changes nothing, while
      // opening d deletes c and leaves a, b, d at position 2. Case is ignored.
      if (AnsiCompareText(history_.Strings(position_), name) != 0) {
        while (history_.Count() > position_ + 1) history_.Delete(history_.Count() - 1);
        history_.Add(name);
        position_ = history_.Count() - 1;
      }
    } else {
      // At the end of the list, opening the last page again, as Refresh does, adds no second
      // entry.
      if (history_.Count() == 0 || AnsiCompareText(history_.Strings(last), name) != 0) history_.Add(name);
      position_ = history_.Count() - 1;
    }
  }
  // Runs with the history switched off too: the other actions must then go dark, while Home
  // depends on HomePage alone.
  UpdateActions();
}

void TRichViewBrowser::ShowError(const AnsiString& message) {
  rich_view_->Clear();
  rich_view_->AddNL(AnsiString(CP1251("Ошибка чтения файла")), 1, 0);
  rich_view_->AddNL(message, 0, 0);
  rich_view_->Format();
}

void TRichViewBrowser::LoadFromFile(const AnsiString& fileName) {
  // The view is required even when XML does the loading, because ShowError writes into it.
  if (fileName.empty() || !rich_view_) return;
  try {
    if (xml_) {
      // Stored without its folder, because GotoFile puts the XML component's base path in front of
      // the name.
      AddFileToHistory(ExtractFileName(fileName));
      xml_->LoadFromFile(fileName);
    } else {
      AddFileToHistory(fileName);
      // Remembered so that links with a bare name resolve beside this page.
      page_dir_ = ExtractFilePath(fileName);
      rich_view_->LoadRVF(fileName);
      rich_view_->Format();
    }
  } catch (const Exception& e) {
    ShowError(e.Message);
  }
}

void TRichViewBrowser::GotoFile(const AnsiString& name) {
  if (name.empty() || !rich_view_) return;
  try {
    // Recorded before the load, so a page that fails to load is still the current entry and
    // Refresh can try it again.
    AddFileToHistory(name);
    if (xml_) {
      xml_->LoadFromFile(xml_->BaseFilePath() + name);
    } else {
      // After opening "C:\docs\a.rvf", the name "b.RVF" becomes "C:\docs\b.RVF"; a name with a
      // path of its own is used as it stands.
      AnsiString file = page_dir_.empty() || !ExtractFilePath(name).empty() ? name : IncludeTrailingBackslash(page_dir_) + name;
      rich_view_->LoadRVF(file);
      rich_view_->Format();
    }
  } catch (const Exception& e) {
    ShowError(e.Message);
  }
}

void TRichViewBrowser::First() {
  if (isFirstEnabled()) LoadXML();
}

void TRichViewBrowser::Home() {
  // Uses LoadFromFile rather than GotoFile, as HomePage may carry a full path, which must not get
  // the base path in front.
  if (isHomeEnabled()) LoadFromFile(HomePage);
}

void TRichViewBrowser::Back() {
  if (!isBackEnabled()) return;
  // Must move before GotoFile: otherwise the name would differ from the current entry and be
  // recorded as a new page, cutting off the way forward.
  --position_;
  GotoFile(history_.Strings(position_));
}

void TRichViewBrowser::Forward() {
  if (!isForwardEnabled()) return;
  ++position_;
  GotoFile(history_.Strings(position_));
}

void TRichViewBrowser::Refresh() {
  if (isRefreshEnabled()) GotoFile(history_.Strings(position_));
}

void TRichViewBrowser::LoadXML() {
  // Needed here because a link starting with '|' calls this without the check in First.
  if (history_.Count() == 0) return;
  // Only the position moves; the later entries stay, so Forward can walk through them again.
  position_ = 0;
  GotoFile(history_.Strings(0));
}

void TRichViewBrowser::LoadXML(const AnsiString& name) {
  AnsiString file = name;
  // A link "intro" opens "intro.XML" with an XML component and "intro.RVF" without; a name that
  // has an extension keeps it.
  if (ExtractFileExt(file).empty()) file += xml_ ? ".XML" : ".RVF";
  bool allow = true;
  if (RVBrowserLinkEvent) RVBrowserLinkEvent(name, file, allow);
  // A refused link never reaches GotoFile, so it leaves the history and the shown page alone.
  if (allow) GotoFile(file);
}

void TRichViewBrowser::ExecuteXML(const AnsiString& tag, const AnsiString& parm1, const AnsiString& parm2,
                                  const AnsiString& parm3) {
  if (RVBrowserFuncEvent) RVBrowserFuncEvent(tag, parm1, parm2, parm3);
}

void TRichViewBrowser::ExecuteTag(const AnsiString& name, const AnsiString& tag, const AnsiString& parm1,
                                  const AnsiString& parm2, const AnsiString& parm3, TCustomRVData* rvData) {
  if (RVBrowserTagEvent) RVBrowserTagEvent(name, tag, parm1, parm2, parm3, rvData);
}

void TRichViewBrowser::OnJumpEvent(TObject* /*sender*/, int id) {
  if (!rich_view_) return;
  TCustomRVData* data = nullptr;
  int itemNo = 0;
  if (!rich_view_->GetJumpPointLocation(id, data, itemNo)) return;
  // The option tells whether tags hold text or plain numbers. A number has no bar, so tag 12 is
  // opened as a page named "12" plus the default extension.
  AnsiString tag = rich_view_->Options.Contains(rvoTagsArePChars) ? data->GetItemTagStr(itemNo)
                                                                   : IntToStr(data->GetItemTag(itemNo));
  std::size_t bar = tag.find('|');
  // "page2" opens a page, "|" or "|x" returns to the first one, and "calc|a|b" raises the function
  // event with "calc", "a", "b" and the whole tag.
  if (bar == AnsiString::npos) {
    LoadXML(tag);
  } else if (bar == 0) {
    LoadXML();
  } else {
    AnsiString p1, p2, p3;
    SplitBrowserLink(tag, p1, p2, p3);
    ExecuteXML(tag, p1, p2, p3);
  }
}

void TRichViewBrowser::OnUnknownTag(TObject* /*sender*/, TXMLTag* tag, TCustomRVData* rvData) {
  AnsiString value = tag->Attr()->Value("tag");
  AnsiString p1, p2, p3, whole;
  // Without a first part before a '|', the event still fires for the unknown tag, but with the
  // whole text and all three parts empty.
  if (SplitBrowserLink(value, p1, p2, p3)) whole = value;
  ExecuteTag(tag->Name, whole, p1, p2, p3, rvData);
}

void RegisterRichViewBrowserClasses() { RegisterClass(TRichViewBrowser::StaticClass()); }
