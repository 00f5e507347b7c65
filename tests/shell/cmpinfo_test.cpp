// The task information window: the text for each task type and the three
// ways out (OK, log-off by the button or the link, the close box).
#include <gtest/gtest.h>

#include "comps/controls/rvbrw.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cmp_info.h"
#include "shell/core/companylist.h"
#include "shell/core/global.h"
#include "shell/descview.h"
#include "uitest.h"

namespace {

class CompanyInfo : public UiTest {};

TEST_F(CompanyInfo, TextNamesTaskTypeAndUser) {
  // The name comes from the global configuration, not from the task, so it must be set before
  // FillInformation builds the text.
  LocalConfig.User.Name = AnsiFromUtf8("Иванов");
  TfmCompanyInfo w(nullptr);
  // At 55 characters this exceeds the limit of 50 used in the file server row, so the path really
  // has to be shortened.
  const std::string longPath = "\\\\server\\share\\accounting\\companies\\2026\\warehouse\\data";
  struct Row {
    int type;
    std::string expected;
  } rows[] = {
      {ctNetwork, "Тип функциональности: Сетевая, сервер"},
      {ctFileServer, "Тип функциональности: Сетевая, " + Utf8FromAnsi(ShortenPath(ShownPath(longPath), 50))},
      {0, "Тип функциональности: Локальная"},
      {7, "Тип функциональности: Локальная"},
  };
  // Type 7 stands for an unlisted value: it gets the same local text as 0 instead of failing.
  for (const Row& row : rows) {
    TCompanyItem task;
    task.Name = AnsiFromUtf8("Склад");
    task.Path = "\\data\\sklad";  // stored in the system form, shown natively
    task.RemotePath = longPath;
    task.Type = row.type;
    w.FillInformation(task);
    const std::string text = Utf8FromAnsi(w.rv->PlainText());
    EXPECT_NE(text.find(row.expected), std::string::npos) << text;
    EXPECT_NE(text.find("Название задачи: Склад"), std::string::npos);
    EXPECT_NE(text.find("Путь к данным задачи: /data/sklad"), std::string::npos);
    // Both the task path and the remote path contain this piece in their stored form, so one
    // search catches either of them shown unconverted.
    EXPECT_EQ(text.find("\\data"), std::string::npos) << text;
    EXPECT_NE(text.find("Пользователь: Иванов"), std::string::npos);
    EXPECT_NE(text.find("нажмите Завершить сеанс"), std::string::npos);
  }
}

TEST_F(CompanyInfo, ResultsOfButtonsAndLink) {
  // One window serves all the rows, so a result left over from one showing must not carry into the
  // next Execute.
  TfmCompanyInfo w(nullptr);
  TCompanyItem task;
  task.Name = "T";
  struct Row {
    const char* how;
    std::function<void()> act;
    int result;
  } rows[] = {
      {"ok", [&] { w.Button1->Click(); }, 1},
      {"button", [&] { w.btLogoff->Click(); }, TfmCompanyInfo::mrLogoff},
      {"link",
       [&] {
         // The handler answers through this flag, and false keeps the browser from following the
         // link. This row goes through the browser's event, while the next one calls the window's
         // handler directly.
         bool allow = true;
         w.RichViewBrowser1->RVBrowserLinkEvent("LOGOFF", "LOGOFF.XML", allow);
         EXPECT_FALSE(allow);
       },
       TfmCompanyInfo::mrLogoff},
      {"other link",
       [&] {
         bool allow = true;
         w.RichViewBrowser1RVBrowserLinkEvent("page", "page.XML", allow);
         EXPECT_FALSE(allow);  // never opens a page
         // An ordinary link leaves the window open, so the row has to close it; the 2 comes from
         // Close, not from the link.
         w.Close();
       },
       2},
  };
  for (const Row& row : rows) {
    // The action is handed over before Execute, because Execute returns only once the window is
    // dismissed and the action is what dismisses it.
    uitest::WithDialog([&](TCustomForm*) { row.act(); });
    EXPECT_EQ(w.Execute(task), row.result) << row.how;
  }
}

}  // namespace
