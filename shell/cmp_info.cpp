// The task information window.
#include "shell/cmp_info.h"

#include "comps/controls/rvbrw.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/global.h"
#include "shell/descview.h"
#include "shell/userwindows.h"

// Shows a modal summary of a task and the logged-in user, and lets the user ask to end the
// session. The log-off button carries mrLogoff as its modal result, and the link in the text
// clicks that button, so both ways reach the caller of Execute as the same number. Ending the
// session is left to that caller. The text is rebuilt at each Execute, so one form can serve
// different tasks.
TfmCompanyInfo* fmCompanyInfo = nullptr;

ZOT_CLASS_INFO(TfmCompanyInfo) {}

TfmCompanyInfo::TfmCompanyInfo(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("fmCompanyInfo");
  SetCaption(AnsiString(CP1251("Информация о текущей задаче")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  Scaled = false;
  SetClientWidth(540);
  SetClientHeight(197);

  rv = new TDescView(this);
  rv->SetName("rv");
  rv->SetParent(this);
  rv->SetBounds(8, 8, 524, 144);
  rv->SetTabStop(false);
  RichViewBrowser1 = new TRichViewBrowser(this);
  RichViewBrowser1->SetName("RichViewBrowser1");
  RichViewBrowser1->SetRichView(rv);
  RichViewBrowser1->RVBrowserLinkEvent = [this](const AnsiString& tag, const AnsiString& file, bool& allow) {
    RichViewBrowser1RVBrowserLinkEvent(tag, file, allow);
  };

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(this);
  Button1->SetBounds(320, 162, 90, 25);
  Button1->SetCaption("OK");
  Button1->SetDefault(true);
  Button1->SetCancel(true);
  Button1->SetModalResult(mrOk);
  btLogoff = new TButton(this);
  btLogoff->SetName("btLogoff");
  btLogoff->SetParent(this);
  btLogoff->SetBounds(418, 162, 114, 25);
  btLogoff->SetCaption(AnsiString(CP1251("Завершить сеанс")));
  btLogoff->SetModalResult(mrLogoff);
}

TfmCompanyInfo::~TfmCompanyInfo() {
  if (fmCompanyInfo == this) fmCompanyInfo = nullptr;
}

void TfmCompanyInfo::FillInformation(const TCompanyItem& task) {
  rv->Clear();
  auto pair = [this](std::string_view label, const AnsiString& value) {
    rv->AddNL(AnsiString(label), 2, 2);
    rv->Add(value, 0);
  };
  AnsiString kind;
  // A type that is neither network nor file server is shown as local, the same fallback as in
  // CompanyTypeText.
  if (task.Type == ctNetwork) kind = AnsiString(CP1251("Сетевая, сервер"));
  else if (task.Type == ctFileServer)
    kind = AnsiString(CP1251("Сетевая, ")) + ShortenPath(ShownPath(task.RemotePath), 50);
  else kind = AnsiString(CP1251("Локальная"));
  pair(CP1251("Название задачи: "), task.Name);
  pair(CP1251("Тип функциональности: "), kind);
  pair(CP1251("Путь к данным задачи: "), ShownPath(task.Path));  // the task list keeps the stored form
  // The user comes from the global configuration, not from the task, so it must be filled in
  // before the window opens.
  pair(CP1251("Пользователь: "), LocalConfig.User.Name);
  rv->AddNL(AnsiString(CP1251("Для завершения сеанса работы с данной задачей или пользователем нажмите ")), 0, 4);
  // The last argument is the link's tag; it must stay equal to the word the link handler compares
  // with.
  rv->Add(AnsiString(CP1251("Завершить сеанс")), 4, "logoff");
  rv->Format();
}

int TfmCompanyInfo::Execute(const TCompanyItem& task) {
  FillInformation(task);
  return ShowModal();
}

void TfmCompanyInfo::RichViewBrowser1RVBrowserLinkEvent(const AnsiString& Tag, const AnsiString&, bool& Allow) {
  // Refused before the tag is looked at, so an unknown link is not opened either.
  Allow = false;
  if (AnsiCompareText(Tag, "logoff") == 0) btLogoff->Click();
}
