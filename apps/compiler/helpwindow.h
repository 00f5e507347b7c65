// The compiler program's help window: the macro library reference's pages
// (XML pages of a task's Media folder) in a page browser with a history.
#pragma once

#include "platform/vcl/forms.h"

class TAction;
class TActionList;
class TRichView;
class TRichViewBrowser;
class TRichViewXML;
class TRVStyle;
class TToolBar;

class TfmHelp : public TForm {
  ZOT_CLASS(TfmHelp, TForm)
 public:
  explicit TfmHelp(TComponent* owner);
  ~TfmHelp() override;

  // Loads the page file (a system path) and shows the window.
  void ShowPage(const AnsiString& fileName);

  TToolBar* ToolBar1 = nullptr;
  TActionList* ActionList1 = nullptr;
  TAction* acBack = nullptr;
  TAction* acForward = nullptr;
  TAction* acFirst = nullptr;
  TRVStyle* RVStyle1 = nullptr;
  TRichView* rv = nullptr;
  TRichViewXML* xml = nullptr;
  TRichViewBrowser* Browser = nullptr;
};
