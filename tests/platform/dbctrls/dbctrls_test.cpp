// Focus: the single-field data controls following the current record and
// writing back on post (values the field refuses keep the record in edit
// state), and the navigator's buttons following the dataset's state.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>

#include "platform/dbctrls/dbctrls.h"
#include "platform/rtl/datetime.h"
#include "tests/platform/dbctrls/dbfixture.h"

namespace {

struct DBControls : DbCtrlTest {
  template <class T>
  T* Make(const char* field) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetDataSource(source);
    c->SetDataField(field);
    return c;
  }
};

}  // namespace

TEST_F(DBControls, TextAndEditFollowTheRecordAndPost) {
  CountingTable* t = People(3);
  auto* text = Make<TDBText>("NAME");
  auto* edit = Make<TDBEdit>("NAME");
  form->Show();
  EXPECT_EQ(text->Caption(), "Name 1");
  EXPECT_EQ(edit->Text(), "Name 1");
  EXPECT_EQ(edit->MaxLength(), 20);
  t->Next();
  EXPECT_EQ(text->Caption(), "Name 2");
  EXPECT_EQ(edit->Text(), "Name 2");

  edit->SetFocus();
  edit->SelectAll();
  QTest::keyClicks(edit->Widget(), "Olga");
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Name 2");  // written at post
  t->Post();
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Olga");
  EXPECT_EQ(text->Caption(), "Olga");

  // A read-only edit refuses typing and leaves the dataset alone.
  edit->SetReadOnly(true);
  QTest::keyClicks(edit->Widget(), "Z");
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(edit->Text(), "Olga");
  // Without an active dataset the controls are empty.
  t->Close();
  EXPECT_EQ(text->Caption(), "");
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(edit->Field(), nullptr);
}

TEST_F(DBControls, EditRefusesValuesTheFieldCannotTake) {
  CountingTable* t = People(2);
  t->FieldByName("D")->EditMask = "!99/99/0000;1;_";
  auto* id = Make<TDBEdit>("ID");
  auto* date = Make<TDBEdit>("D");
  date->SetTop(40);
  form->Show();
  EXPECT_EQ(date->EditMask(), "!99/99/0000;1;_");

  // Text in a number field: the post fails with the field's error.
  id->SetFocus();
  id->SelectAll();
  QTest::keyClicks(id->Widget(), "abc");
  EXPECT_EQ(t->State(), dsEdit);
  try {
    t->Post();
    ADD_FAILURE() << "posted";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message.find("'abc'"), std::string::npos) << e.Message;
  }
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(id->Text(), "abc");  // the text stays for correcting
  // Escape gives the field's value back.
  QTest::keyClick(id->Widget(), Qt::Key_Escape);
  EXPECT_EQ(id->Text(), "1");
  t->Cancel();

  // An invalid date through the mask: refused on leaving the edit.
  date->SetFocus();
  date->SelectAll();
  QTest::keyClicks(date->Widget(), "31022020");
  EXPECT_EQ(date->Text(), "31.02.2020");
  try {
    id->SetFocus();
    ADD_FAILURE() << "left the edit";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message.find("31.02.2020"), std::string::npos) << e.Message;
  }
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_TRUE(t->FieldByName("D")->IsNull());
  // Corrected, it posts.
  date->SetFocus();
  date->SelectAll();
  QTest::keyClicks(date->Widget(), "29022020");
  t->Post();
  EXPECT_EQ(t->FieldByName("D")->AsDateTime(), EncodeDate(2020, 2, 29));
  EXPECT_EQ(t->State(), dsBrowse);
}

TEST_F(DBControls, ChoiceControlsMapFieldValues) {
  CountingTable* t = People(3);
  auto* check = Make<TDBCheckBox>("NAME");
  check->ValueChecked = "yes;Y";
  check->ValueUnchecked = "no";
  auto* radio = Make<TDBRadioGroup>("AMOUNT");
  radio->Items()->Add("one and a half");
  radio->Items()->Add("three");
  radio->Values()->Add("1.5");
  radio->Values()->Add("3");
  auto* combo = Make<TDBComboBox>("NAME");
  combo->Items()->Add("Name 1");
  combo->Items()->Add("yes");
  auto* list = Make<TDBListBox>("NAME");
  list->Items()->Add("no");
  list->Items()->Add("Name 2");
  form->Show();
  t->Refresh();

  // Values neither checked nor unchecked show grayed.
  EXPECT_EQ(check->State(), cbGrayed);
  EXPECT_EQ(radio->ItemIndex(), 0);
  EXPECT_EQ(combo->Text(), "Name 1");
  EXPECT_EQ(list->ItemIndex(), -1);
  t->Next();
  EXPECT_EQ(radio->ItemIndex(), 1);
  EXPECT_EQ(list->ItemIndex(), 1);

  // Checking writes the first checked value.
  check->SetChecked(true);
  EXPECT_EQ(t->State(), dsEdit);
  t->Post();
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "yes");
  EXPECT_EQ(combo->Text(), "yes");
  t->Edit();
  t->FieldByName("NAME")->SetAsString("Y");
  EXPECT_EQ(check->State(), cbChecked);
  t->FieldByName("NAME")->SetAsString("NO");
  EXPECT_EQ(check->State(), cbUnchecked);
  EXPECT_EQ(list->ItemIndex(), 0);
  t->Cancel();

  // A radio button writes its value at once.
  radio->ButtonWidget(0)->click();
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->FieldByName("AMOUNT")->AsFloat(), 1.5);
  t->Post();
  // A list choice is written at post.
  static_cast<QListWidget*>(list->Widget())->setCurrentRow(1);  // as a click does
  EXPECT_EQ(t->State(), dsEdit);
  t->Post();
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Name 2");
  t->Next();
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(radio->ItemIndex(), -1);  // 4.5 has no button
  EXPECT_TRUE(errors.empty());
}

TEST_F(DBControls, NavigatorButtonsFollowTheDatasetState) {
  CountingTable* t = People(3);
  auto* nav = new TDBNavigator(form);
  nav->SetParent(form);
  nav->SetDataSource(source);
  nav->ConfirmDelete = false;
  form->Show();
  auto enabled = [&] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += nav->Buttons(static_cast<TNavigateBtn>(i))->Enabled() ? '1' : '0';
    return s;
  };
  // first prior next last insert delete edit post cancel refresh
  EXPECT_EQ(enabled(), "0011111001");
  nav->BtnClick(nbNext);
  EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(enabled(), "1111111001");
  nav->BtnClick(nbLast);
  EXPECT_EQ(enabled(), "1100111001");
  nav->BtnClick(nbEdit);
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(enabled(), "1100110111");
  nav->BtnClick(nbCancel);
  EXPECT_EQ(t->State(), dsBrowse);
  TNavigateBtn clicked = nbRefresh;
  nav->OnClick = [&](TObject*, TNavigateBtn b) { clicked = b; };
  // The delete confirmation asks in the system's language; Cancel keeps the record.
  nav->ConfirmDelete = true;
  std::string asked;
  QTimer::singleShot(50, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    for (QLabel* l : box->findChildren<QLabel*>()) asked += l->text().toStdString();
    for (QPushButton* b : box->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("Отмена")) b->click();
  });
  nav->BtnClick(nbDelete);
  EXPECT_NE(asked.find("Удалить запись?"), std::string::npos) << asked;
  EXPECT_EQ(t->RecordCount(), 3);
  nav->ConfirmDelete = false;
  nav->BtnClick(nbDelete);
  EXPECT_EQ(clicked, nbDelete);
  EXPECT_EQ(t->RecordCount(), 2);
  nav->BtnClick(nbInsert);
  EXPECT_EQ(t->State(), dsInsert);
  EXPECT_FALSE(nav->Buttons(nbEdit)->Enabled());
  EXPECT_TRUE(nav->Buttons(nbPost)->Enabled());
  nav->BtnClick(nbCancel);
  // A read-only dataset leaves only moving and refreshing.
  t->Close();
  EXPECT_EQ(enabled(), "0000000000");
  t->SetReadOnly(true);
  t->Open();
  EXPECT_EQ(enabled(), "0011000001");
  // Hints: defaults (in the system's language), then the lines given.
  EXPECT_EQ(Utf8FromAnsi(nav->Buttons(nbFirst)->Hint()), "Первая запись");
  nav->Hints()->Add("To the start");
  EXPECT_EQ(nav->Buttons(nbFirst)->Hint(), "To the start");
  EXPECT_EQ(Utf8FromAnsi(nav->Buttons(nbPrior)->Hint()), "Предыдущая запись");
  TButtonSet few{nbFirst, nbLast};
  nav->SetVisibleButtons(few);
  EXPECT_FALSE(nav->Buttons(nbNext)->Visible());
  EXPECT_EQ(nav->Buttons(nbLast)->Left(), nav->Width() / 2);
}
