// TfmCompanyInfo: the window with the current task and user and the offer
// to log off ("Завершить сеанс", modal result 4).
#pragma once

#include "platform/vcl/forms.h"
#include "shell/core/companylist.h"

class TButton;
class TDescView;
class TRichViewBrowser;

class TfmCompanyInfo : public TForm {
  ZOT_CLASS(TfmCompanyInfo, TForm)
 public:
  // The modal result of the log-off button and link.
  static constexpr int mrLogoff = 4;

  explicit TfmCompanyInfo(TComponent* owner);
  ~TfmCompanyInfo() override;

  // Rebuilds the text for the task and the logged-in user, then shows the
  // window modally: 1 for OK (Enter, Esc), 4 for log-off, 2 for the close box.
  int Execute(const TCompanyItem& task);
  void FillInformation(const TCompanyItem& task);
  // A link of the text: never opens a page; "logoff" (any case) clicks
  // the log-off button.
  void RichViewBrowser1RVBrowserLinkEvent(const AnsiString& Tag, const AnsiString& File, bool& Allow);

  TDescView* rv;
  TRichViewBrowser* RichViewBrowser1;
  TButton* Button1;
  TButton* btLogoff;
};

extern TfmCompanyInfo* fmCompanyInfo;
