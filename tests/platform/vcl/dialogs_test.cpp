// Focus: the message and input dialogs: button sets, Russian captions, modal
// results, default and cancel buttons, MessageBox flags, InputQuery.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/qtstring.h"
#include "platform/vcl/stdctrls.h"
#include <memory>

namespace {

// The modal form on the screen (the dialog being shown).
TCustomForm* ModalForm() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i)->FormState().Contains(fsModal)) return Screen->Forms(i);
  return nullptr;
}

// Once the dialog runs, hands it to `act`.
void WithDialog(std::function<void(TCustomForm*)> act) {
  QTimer::singleShot(0, [act] {
    TCustomForm* f = ModalForm();
    ASSERT_TRUE(f);
    act(f);
  });
}

void Click(TCustomForm* f, const char* button) {
  auto* b = ObjectAs<TButton>(f->FindComponent(button));
  ASSERT_TRUE(b) << button;
  QTest::mouseClick(b->Widget(), Qt::LeftButton);
}

}  // namespace

TEST(Dialogs, MessageDlgButtonsCaptionsAndResults) {
  struct Row {
    TMsgDlgButtons buttons;
    const char* press;
    int expected;
  };
  const Row rows[] = {
      {mbYesNoCancel, "No", mrNo},   {mbYesNoCancel, "Cancel", mrCancel}, {mbOKCancel, "OK", mrOk},
      {mbAbortRetryIgnore, "Retry", mrRetry}, {{mbYes, mbNo, mbYesToAll}, "YesToAll", mrYesToAll},
  };
  for (const Row& r : rows) {
    WithDialog([&](TCustomForm* f) { Click(f, r.press); });
    EXPECT_EQ(MessageDlg("Continue?", mtConfirmation, r.buttons, 0), r.expected) << r.press;
  }
  std::vector<AnsiString> captions;
  std::string title;
  WithDialog([&](TCustomForm* f) {
    title = f->Caption();
    for (const char* n : {"Yes", "No", "Cancel"}) captions.push_back(ObjectAs<TButton>(f->FindComponent(n))->Caption());
    captions.push_back(ObjectAs<TLabel>(f->FindComponent("Message"))->Caption());
    f->Close();
  });
  EXPECT_EQ(MessageDlg(AnsiString(CP1251("Сохранить?")), mtConfirmation, mbYesNoCancel, 0), mrCancel);
  EXPECT_EQ(title, CP1251("Подтверждение"));
  EXPECT_EQ(captions, (std::vector<AnsiString>{AnsiString(CP1251("&Да")), AnsiString(CP1251("&Нет")),
                                                AnsiString(CP1251("Отмена")), AnsiString(CP1251("Сохранить?"))}));
}

TEST(Dialogs, EnterAndEscape) {
  // Yes is the default of a Yes/No box and No answers Escape.
  WithDialog([](TCustomForm* f) { QTest::keyClick(f->Widget(), Qt::Key_Escape); });
  EXPECT_EQ(MessageDlg("?", mtWarning, mbYesNo, 0), mrNo);
  WithDialog([](TCustomForm* f) { QTest::keyClick(f->Widget(), Qt::Key_Return); });
  EXPECT_EQ(MessageDlg("?", mtWarning, mbYesNo, 0), mrYes);
}

TEST(Dialogs, MessageBoxFlags) {
  struct Row {
    int flags;
    const char* press;
    int expected;
  };
  const Row rows[] = {
      {MB_OK, "OK", IDOK},
      {MB_YESNO | MB_ICONQUESTION, "No", IDNO},
      {MB_RETRYCANCEL | MB_ICONSTOP, "Retry", IDRETRY},
      {MB_ABORTRETRYIGNORE, "Ignore", IDIGNORE},
  };
  for (const Row& r : rows) {
    WithDialog([&](TCustomForm* f) { Click(f, r.press); });
    EXPECT_EQ(Application->MessageBox("Text", "Title", r.flags), r.expected) << r.flags;
  }
  // The second button as the default.
  WithDialog([](TCustomForm* f) { QTest::keyClick(f->Widget(), Qt::Key_Return); });
  EXPECT_EQ(ShowMessageBox("Text", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

TEST(Dialogs, InputQueryReturnsTheEditedValue) {
  AnsiString value = "old";
  WithDialog([](TCustomForm* f) {
    auto* edit = ObjectAs<TEdit>(f->FindComponent("Edit"));
    edit->SetText(AnsiString(CP1251("новое")));
    Click(f, "OK");
  });
  EXPECT_TRUE(InputQuery("Caption", "Prompt", value));
  EXPECT_EQ(value, CP1251("новое"));
  WithDialog([](TCustomForm* f) {
    ObjectAs<TEdit>(f->FindComponent("Edit"))->SetText("lost");
    Click(f, "Cancel");
  });
  EXPECT_FALSE(InputQuery("Caption", "Prompt", value));
  EXPECT_EQ(value, CP1251("новое"));
  WithDialog([](TCustomForm* f) { Click(f, "OK"); });
  EXPECT_EQ(InputBox("C", "P", "default"), "default");
}

TEST(Dialogs, ShowMessageAndShowException) {
  Application->SetTitle("Program");
  std::string caption, text;
  WithDialog([&](TCustomForm* f) {
    caption = f->Caption();
    text = ObjectAs<TLabel>(f->FindComponent("Message"))->Caption();
    Click(f, "OK");
  });
  ShowMessage("Hello");
  EXPECT_EQ(caption, "Program");
  EXPECT_EQ(text, "Hello");
  WithDialog([&](TCustomForm* f) {
    text = ObjectAs<TLabel>(f->FindComponent("Message"))->Caption();
    Click(f, "OK");
  });
  EConvertError e("'x' is not a valid integer value");
  Application->ShowException(&e);
  EXPECT_EQ(text, "'x' is not a valid integer value.");
}

// A message shown while a stay-on-top window (a splash) is up opens above it;
// without one it is an ordinary window.
TEST(Dialogs, MessagesOpenAboveAStayOnTopWindow) {
  TForm splash(nullptr);
  splash.SetFormStyle(fsStayOnTop);
  splash.Show();
  bool onTop = false;
  WithDialog([&](TCustomForm* f) {
    onTop = f->FormStyle() == fsStayOnTop && (f->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    Click(f, "OK");
  });
  ShowMessage("Loading failed");
  EXPECT_TRUE(onTop);
  WithDialog([&](TCustomForm* f) {
    onTop = f->FormStyle() == fsStayOnTop;
    Click(f, "Yes");
  });
  EXPECT_EQ(MessageDlg("Go on?", mtConfirmation, {mbYes, mbNo}, 0), mrYes);
  EXPECT_TRUE(onTop);
  splash.Hide();
  WithDialog([&](TCustomForm* f) {
    onTop = f->FormStyle() == fsStayOnTop;
    Click(f, "OK");
  });
  ShowMessage("Plain");
  EXPECT_FALSE(onTop);
}

// Qt's own dialogs and standard texts follow the system's language once the
// application is up (the distribution's translations of Qt).
TEST(QtTranslations, QtStandardTextsAreRussian) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm"))
    GTEST_SKIP() << "Qt's Russian translations are not installed";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Отмена");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Перейти к:");
}

// A short message under a long title: the box is as wide as its caption
// needs in the title bar, so the title is not cut ("Настр... а.ЗОТ").
TEST(MessageDialogs, WideEnoughForTheirTitle) {
  const AnsiString title = Application->Title();
  Application->SetTitle(AnsiFromUtf8("Настройки и параметры Модуля.ЗОТ"));
  std::unique_ptr<TForm> box(CreateMessageDialog("OK?", mtCustom, TMsgDlgButtons{mbOK}));
  QFont bold = QApplication::font();
  bold.setBold(true);
  EXPECT_GE(box->ClientWidth(), QFontMetrics(bold).horizontalAdvance(QStringFromAnsi(Application->Title())));
  Application->SetTitle(title);
}
