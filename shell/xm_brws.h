// TfmXMBrowser: the program's hypertext window over the XML pages of the
// task's Media directory (the help, start page "index.xml", and the active
// desktop "active.xml"). Link clicks and macro tags go to the main window
// through the run time's host services hsLinkStdCommand to hsMacroTag.
#pragma once

#include "platform/vcl/forms.h"
#include "shell/taskwindow.h"

class TAction;
class TActionList;
class TCustomRVData;
class TRichView;
class TRichViewBrowser;
class TRichViewXML;
class TRVStyle;
class TToolBar;
class Runner;

class TfmXMBrowser : public TForm {
  ZOT_CLASS(TfmXMBrowser, TForm)
 public:
  explicit TfmXMBrowser(TComponent* owner);
  ~TfmXMBrowser() override;

  // The active desktop: the home page becomes Media + "active.xml".
  void SetActiveDesktop(bool value);
  bool ActiveDesktop() const noexcept { return FActiveDesktop; }
  // OpenPage, then shows the window without a modal loop.
  void ShowPage(const AnsiString& pageName);
  // An empty name on an empty view opens "active.xml" (active desktop) or
  // "index.xml"; an empty name otherwise reloads the current page; a name
  // loads that file of the Media directory.
  void OpenPage(const AnsiString& pageName);
  void Refresh();
  void Back();
  void Forward();
  // Set by task loading once the run time exists (null before).
  void SetRunner(Runner* runner) noexcept { FRunner = runner; }
  Runner* GetRunner() const noexcept { return FRunner; }

  // Handlers (bound by the form).
  void HomeExecute(TObject* Sender);
  void BackExecute(TObject* Sender);
  void ForwardExecute(TObject* Sender);
  void RefreshExecute(TObject* Sender);
  void FirstExecute(TObject* Sender);
  void FormActivate(TObject* Sender);
  void RichViewBrowser1RVBrowserFuncEvent(const AnsiString& Tag, const AnsiString& Parm1, const AnsiString& Parm2,
                                          const AnsiString& Parm3);
  void RichViewBrowser1RVBrowserTagEvent(const AnsiString& Name, const AnsiString& Tag, const AnsiString& Parm1,
                                         const AnsiString& Parm2, const AnsiString& Parm3, TCustomRVData* RVData);
  void xmlLoadResource(TObject* Sender, const AnsiString& FileName);
  // Passes the last link or tag to the main window (host services).
  void FireMacroEvent(TCustomRVData* pageData);

  TToolBar* ToolBar1;
  TActionList* ActionList1;
  TAction* acFirst;
  TAction* acBack;
  TAction* acForward;
  TAction* acRefresh;
  TAction* acHome;
  TRVStyle* RVStyle1;
  TRichView* rv;
  TRichViewXML* xml;
  TRichViewBrowser* RichViewBrowser1;

  AnsiString FParm1, FParm2, FParm3;
  TRunKind FRunKind = rkNone;

 private:
  Runner* FRunner = nullptr;
  bool FActiveDesktop = false;
};

// The program's one instance (the main window creates it).
extern TfmXMBrowser* fmXMBrowser;
