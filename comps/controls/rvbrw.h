// TRichViewBrowser: turns a rich-text viewer into a browser of page files
// (XML pages through a TRichViewXML, or RVF documents) with a history,
// page links, function links "a|b|c" and events for unknown page elements.
#pragma once

#include "platform/rtl/component.h"
#include "platform/rtl/stringlist.h"

class TAction;
class TCustomRichView;
class TCustomRVData;
class TRichViewXML;
class TRVStyle;
class TXMLTag;

ZOT_EVENT(TRVBrowserLinkEvent, (const AnsiString& Tag, const AnsiString& File, bool& Allow));
ZOT_EVENT(TRVBrowserFuncEvent, (const AnsiString& Tag, const AnsiString& Parm1, const AnsiString& Parm2,
                                const AnsiString& Parm3));
ZOT_EVENT(TRVBrowserTagEvent, (const AnsiString& Name, const AnsiString& Tag, const AnsiString& Parm1,
                               const AnsiString& Parm2, const AnsiString& Parm3, TCustomRVData* RVData));

// Splits a link text at its first "|" into Parm1 and the rest, and the
// rest at its first "|" (when not its first character) into Parm2 and
// Parm3; false (all empty) when the text has no "|" or begins with one.
bool SplitBrowserLink(const AnsiString& tag, AnsiString& parm1, AnsiString& parm2, AnsiString& parm3);

// The text styles the program's hypertext pages name (all Arial): "Normal
// text", "Heading", "Subheading", "Keywords" and the links "Jump" and
// "Jump2"; they replace the style's own text styles.
void SetBrowserPageTextStyles(TRVStyle* style);
// The paragraph styles those pages name: "Paragraph Style", "Centered",
// "Left", "Right" and "Justify"; they replace the style's own.
void SetBrowserPageParaStyles(TRVStyle* style);

class TRichViewBrowser : public TComponent {
  ZOT_CLASS(TRichViewBrowser, TComponent)
 public:
  explicit TRichViewBrowser(TComponent* owner);
  ~TRichViewBrowser() override;

  TCustomRichView* RichView() const noexcept { return rich_view_; }
  void SetRichView(TCustomRichView* value);
  TRichViewXML* RichViewXml() const noexcept { return xml_; }
  void SetRichViewXml(TRichViewXML* value);
  TAction* ActionFirst() const noexcept { return actions_[0]; }
  TAction* ActionHome() const noexcept { return actions_[1]; }
  TAction* ActionBack() const noexcept { return actions_[2]; }
  TAction* ActionForward() const noexcept { return actions_[3]; }
  TAction* ActionRefresh() const noexcept { return actions_[4]; }
  void SetActionFirst(TAction* a) { SetAction(0, a); }
  void SetActionHome(TAction* a) { SetAction(1, a); }
  void SetActionBack(TAction* a) { SetAction(2, a); }
  void SetActionForward(TAction* a) { SetAction(3, a); }
  void SetActionRefresh(TAction* a) { SetAction(4, a); }
  bool HistoryEnabled = false;
  AnsiString HomePage;
  TRVBrowserLinkEvent RVBrowserLinkEvent;
  TRVBrowserFuncEvent RVBrowserFuncEvent;
  TRVBrowserTagEvent RVBrowserTagEvent;

  void LoadFromFile(const AnsiString& fileName);
  void GotoFile(const AnsiString& name);
  AnsiString GetCurrentFileName() const;
  void First();
  void Home();
  void Back();
  void Forward();
  void Refresh();
  bool isFirstEnabled() const;
  bool isHomeEnabled() const;
  bool isBackEnabled() const;
  bool isForwardEnabled() const;
  bool isRefreshEnabled() const;
  void UpdateActions();
  void AddFileToHistory(const AnsiString& name);
  void LoadXML();
  void LoadXML(const AnsiString& name);
  void ExecuteXML(const AnsiString& tag, const AnsiString& parm1, const AnsiString& parm2, const AnsiString& parm3);
  void ExecuteTag(const AnsiString& name, const AnsiString& tag, const AnsiString& parm1, const AnsiString& parm2,
                  const AnsiString& parm3, TCustomRVData* rvData);
  void OnJumpEvent(TObject* sender, int id);
  void OnUnknownTag(TObject* sender, TXMLTag* tag, TCustomRVData* rvData);

  // The history (tests, the page window).
  const TStringList& History() const noexcept { return history_; }
  int Position() const noexcept { return position_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void SetAction(int index, TAction* action);
  void ShowError(const AnsiString& message);
  TCustomRichView* rich_view_ = nullptr;
  TRichViewXML* xml_ = nullptr;
  TAction* actions_[5] = {};
  TStringList history_;
  int position_ = 0;
  AnsiString page_dir_;
};

// Registers the browser class (form files, palette page "Extra's").
void RegisterRichViewBrowserClasses();
