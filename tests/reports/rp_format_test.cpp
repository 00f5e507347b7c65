// The report window's text effect, paragraph, list, object, file insert and
// table property commands, through their actions, on the document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/rtl/sysutils.h"
#include "platform/rv/qtbridge_richview.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvactions.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvprint.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"
#include "reports/dr_utils.h"
#include "reports/rp_edacts.h"
#include "reports/rp_edit.h"
#include "reports/rp_prev.h"
#include "reports/rp_propdlg.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Drives the report window's editing commands by action name: Run finds the action on the editor
// and executes it, and the test then reads the document through Font, Para and Table, or the
// laid-out Qt text through Widget. Commands that ask something are answered by global hooks such
// as ItemPropsAnswer and InsertFileAnswer, where a test fills in the values and returns true for
// OK or false for Cancel. Messages from the commands collect in told_. The fixture builds a new
// editor and temporary directory for each test.
AnsiString U(const char* s) { return AnsiFromUtf8(s); }

// Owns the editor and the temporary directory for one test. The answer hooks, the directory source
// and ZOT_REGISTRY are shared by the whole process, so whatever is installed here or in a test
// body has to be removed in TearDown, or the next test would see it.
class ReportFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-rpfmt");
    root_ = tmp_->path();
    setenv("ZOT_REGISTRY", (root_ / "registry").c_str(), 1);
    // Every directory kind maps to the same temporary root. This and the registry path are set
    // before the editor is created, so its constructor already sees them.
    SetDirectorySource([this](int) -> AnsiString { return root_.string() + "/"; });
    editor_ = new TfmReportEditor(nullptr);
    editor_->Inform = [](const AnsiString&) {};
    editor_->OpenEditor("");
    EditorActionMessage = [this](const AnsiString& t) { told_.push_back(t); };
  }
  void TearDown() override {
    // The hooks go first: the lambdas in them may hold references to locals of the test body,
    // which no longer exist by now. The directory is removed last, after the editor that may use
    // it.
    ItemPropsAnswer = nullptr;
    InsertFileAnswer = nullptr;
    BackgroundFileAnswer = nullptr;
    EditorActionMessage = nullptr;
    delete editor_;
    SetDirectorySource(nullptr);
    unsetenv("ZOT_REGISTRY");
    tmp_.reset();
  }
  TRichViewEdit* Edit() { return editor_->RichViewEdit1; }
  QTextBrowser* Widget() { return Edit()->Impl().widget; }
  // A name that is missing or is not an action fails the test, but the assertion returns from Run
  // alone, so the calling test carries on.
  void Run(const char* action) {
    auto* a = dynamic_cast<TBasicAction*>(editor_->FindComponent(action));
    ASSERT_NE(a, nullptr) << action;
    a->Execute();
  }
  // Types a line and leaves the caret in it.
  void Type(const char* text) {
    Edit()->InsertText(text);
    // textCursor() gives a copy, so the moved cursor has to be set back. One step back from the
    // end puts the caret inside the text: after "Word" it goes from 4 to 3.
    QTextCursor c = Widget()->textCursor();
    c.movePosition(QTextCursor::PreviousCharacter);
    Widget()->setTextCursor(c);
  }
  // Goes from the item's style number to the entry in the style sheet. It is looked up on every
  // call, so it follows the item when a command gives it another style.
  const TFontInfo& Font(int itemNo = 0) {
    TCustomRVData* d = Edit()->RVData();
    return *Edit()->Style()->TextStyles()->Items(d->GetItemStyle(itemNo));
  }
  const TParaInfo& Para(int itemNo = 0) {
    TCustomRVData* d = Edit()->RVData();
    return *Edit()->Style()->ParaStyles()->Items(d->GetItem(itemNo)->ParaNo);
  }
  // Finds the first table among the document's own items, or null if there is none; it does not
  // look inside cells.
  TRVTableItemInfo* Table() {
    TCustomRVData* d = Edit()->RVData();
    for (int i = 0; i < d->ItemCount(); ++i)
      if (auto* t = dynamic_cast<TRVTableItemInfo*>(d->GetItem(i))) return t;
    return nullptr;
  }

  // Optional so that the directory can be created in SetUp and removed at a chosen point in
  // TearDown.
  std::optional<zottest::TempDir> tmp_;
  fs::path root_;
  TfmReportEditor* editor_ = nullptr;
  std::vector<AnsiString> told_;
};

// Each case goes off, on and off again on a cleared document. The predicates read the styles
// behind item 0, so a change seen only in the widget would not pass.
TEST_F(ReportFormat, ToggleCommandsChangeTheStyleAtTheCaret) {
  struct Case {
    const char* action;
    std::function<bool(const TFontInfo&, const TParaInfo&)> on;
  };
  // The word wrap case runs the other way round: its first run sets NoWrap, so "on" means that
  // wrapping has stopped.
  const Case cases[] = {
      {"rvActionFontOverline1", [](const TFontInfo& f, const TParaInfo&) { return f.Overline; }},
      {"rvActionFontAllCaps1", [](const TFontInfo& f, const TParaInfo&) { return f.AllCaps; }},
      {"rvActionWordWrap1", [](const TFontInfo&, const TParaInfo& p) { return p.NoWrap; }},
      {"rvActionParaBullets1", [](const TFontInfo&, const TParaInfo& p) { return p.ListKind == rvlBullet; }},
      {"rvActionParaNumbering1", [](const TFontInfo&, const TParaInfo& p) { return p.ListKind == rvlNumber; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Edit()->Clear();
    Edit()->Format();
    Type("Word");
    Widget()->selectAll();
    EXPECT_FALSE(c.on(Font(), Para()));
    Run(c.action);
    EXPECT_TRUE(c.on(Font(), Para()));
    EXPECT_EQ(Edit()->RVData()->GetItemText(0), "Word");  // the text keeps its case
    Run(c.action);
    EXPECT_FALSE(c.on(Font(), Para()));
  }
  // Shown: overline and capitals in the laid-out text, bullets as a list.
  Edit()->Clear();
  Edit()->Format();
  Type("abc");
  Widget()->selectAll();
  Run("rvActionFontOverline1");
  Run("rvActionFontAllCaps1");
  Run("rvActionParaBullets1");
  QTextCursor c(Widget()->document());
  // charFormat() describes the character before the cursor, so the cursor steps over the "a"
  // first.
  c.movePosition(QTextCursor::NextCharacter);
  EXPECT_TRUE(c.charFormat().fontOverline());
  EXPECT_EQ(c.charFormat().fontCapitalization(), QFont::AllUppercase);
  ASSERT_NE(c.block().textList(), nullptr);
  EXPECT_EQ(c.block().textList()->format().style(), QTextListFormat::ListDisc);
  // Bullets switched to numbering: the list changes kind; off: no list.
  Run("rvActionParaNumbering1");
  // ListKind holds one value, so numbering replaces the bullets instead of adding to them. The
  // block is fetched again in case the command laid the text out anew.
  EXPECT_EQ(QTextCursor(Widget()->document()).block().textList()->format().style(), QTextListFormat::ListDecimal);
  Run("rvActionParaNumbering1");
  EXPECT_EQ(QTextCursor(Widget()->document()).block().textList(), nullptr);
}

TEST_F(ReportFormat, NumberedParagraphsShareOneListAndSurviveSaving) {
  for (const char* line : {"one", "two", "three"}) {
    Edit()->MoveCaretToEnd();
    // The empty document already has one paragraph, which takes "one". A block inserted before it
    // as well would leave an empty paragraph and a count of 4.
    if (std::string_view(line) != "one") Widget()->textCursor().insertBlock();
    Edit()->InsertText(line);
  }
  Widget()->selectAll();
  Run("rvActionParaNumbering1");
  Run("rvActionFontOverline1");
  QTextBlock b = Widget()->document()->begin();
  QTextList* list = b.textList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3);
  // "3." on the third paragraph shows that the numbering runs on; three separate lists would each
  // start at 1.
  EXPECT_EQ(list->itemText(b.next().next()), "3.");
  const fs::path file = root_ / "list.rvf";
  ASSERT_TRUE(Edit()->SaveRVF(file.string()));
  // Read again into a fresh view: the styles and the list come back.
  TfmReportEditor other(nullptr);
  other.OpenEditor("");
  ASSERT_TRUE(other.RichViewEdit1->LoadRVF(file.string()));
  // LoadRVF is followed by Format, which lays the items out; the list checked below is read from
  // the widget's Qt document.
  other.RichViewEdit1->Format();
  TCustomRVData* d = other.RichViewEdit1->RVData();
  ASSERT_EQ(d->ItemCount(), 3);
  TRVStyle* sheet = other.RichViewEdit1->Style();
  // Style numbers are resolved through the other view's own sheet, not the fixture editor's, since
  // it is the loaded styles that are being checked.
  EXPECT_EQ(sheet->ParaStyles()->Items(d->GetItem(2)->ParaNo)->ListKind, rvlNumber);
  EXPECT_TRUE(sheet->TextStyles()->Items(d->GetItemStyle(2))->Overline);
  QTextList* again = other.RichViewEdit1->Impl().widget->document()->begin().textList();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->count(), 3);
}

// One paragraph passes through several dialogs in turn, and later steps count on what earlier ones
// left, such as the indent of 40 that must survive the border dialog.
TEST_F(ReportFormat, ParagraphAndBorderDialogsApplyOnOkOnly) {
  Type("Para");
  // Cancel: nothing changes.
  ItemPropsAnswer = [](TfmItemProps& f) {
    // A field is changed before cancelling, so the indent of 0 afterwards shows that the edited
    // value was dropped.
    f.SetSpinValue("seLeftIndent", 40);
    return false;
  };
  Run("rvActionParagraph1");
  EXPECT_EQ(Para().LeftIndent, 0);
  ItemPropsAnswer = [](TfmItemProps& f) {
    // Checks inside an answer run only if the command opens the dialog; the paragraph values read
    // after it show that it did.
    EXPECT_EQ(f.Caption(), U("Абзац"));
    EXPECT_EQ(f.SpinValue("seLineSpacing"), 100);
    f.SetChoiceValue("cbAlignment", 2);
    f.SetSpinValue("seLeftIndent", 40);
    f.SetSpinValue("seFirstIndent", -10);
    f.SetSpinValue("seSpaceAfter", 6);
    f.SetSpinValue("seLineSpacing", 150);
    f.SetCheckValue("ckNoWrap", true);
    return true;
  };
  Run("rvActionParagraph1");
  EXPECT_EQ(Para().Alignment, rvaCenter);
  EXPECT_EQ(Para().LeftIndent, 40);
  EXPECT_EQ(Para().FirstIndent, -10);
  EXPECT_EQ(Para().SpaceAfter, 6);
  EXPECT_EQ(Para().LineSpacing, 150);
  EXPECT_TRUE(Para().NoWrap);
  // NoWrap has to reach the Qt block format too, not just the paragraph style.
  EXPECT_TRUE(Widget()->textCursor().blockFormat().nonBreakableLines());
  // Opened again, the dialog shows what the paragraph has.
  ItemPropsAnswer = [](TfmItemProps& f) {
    EXPECT_EQ(f.ChoiceValue("cbAlignment"), 2);
    EXPECT_EQ(f.SpinValue("seLeftIndent"), 40);
    EXPECT_TRUE(f.CheckValue("ckNoWrap"));
    return false;
  };
  Run("rvActionParagraph1");

  ItemPropsAnswer = [](TfmItemProps& f) {
    EXPECT_EQ(f.Caption(), U("Границы"));
    f.SetSpinValue("seWidth", 2);
    f.SetChoiceValue("cbColor", 2);  // red
    f.SetCheckValue("ckLeft", false);
    f.SetCheckValue("ckRight", false);
    return true;
  };
  Run("rvActionParaBorder1");
  EXPECT_EQ(Para().BorderWidth, 2);
  EXPECT_EQ(Para().BorderColor, clRed);
  // Left and right were unticked, so the mask keeps just the other two of the four sides.
  EXPECT_EQ(Para().BorderSides, rvbTop | rvbBottom);
  EXPECT_EQ(Para().LeftIndent, 40);  // the rest of the paragraph kept
  // The frame is drawn: red pixels in the view.
  auto redPixels = [this] {
    Widget()->resize(400, 200);
    const QImage shot = Widget()->viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // The limits accept pure red (255, 0, 0) and slightly blended edges such as (230, 50, 50).
        // White paper fails on green and blue, black text on red.
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      }
    return red;
  };
  EXPECT_GT(redPixels(), 20);
  // The preview's pages carry the frame too.
  auto previewRedPixels = [this] {
    editor_->PageControl1->SetActivePageIndex(1);
    // The lambda is called once with the frame and once without. Clearing the flag makes the
    // preview build its pages again, so the second call does not count the first one's.
    editor_->Preview->SetFormatted(false);
    editor_->Preview->TabChanged(1);
    TRVPrintPreview* preview = editor_->Preview->RVPrintPreview1;
    preview->SetBounds(0, 0, 600, 800);
    const QImage shot = preview->Widget()->grab().toImage();
    // Back to the editing page before counting, so that the commands that follow find the window
    // as it was.
    editor_->PageControl1->SetActivePageIndex(0);
    editor_->Preview->TabChanged(0);
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      }
    return red;
  };
  EXPECT_GT(previewRedPixels(), 10);
  // No side left: no frame.
  ItemPropsAnswer = [](TfmItemProps& f) {
    for (const char* side : {"ckLeft", "ckTop", "ckRight", "ckBottom"}) f.SetCheckValue(side, false);
    return true;
  };
  Run("rvActionParaBorder1");
  // The width field was not touched in this dialog: with all four sides unticked the stored width
  // itself drops from 2 to 0.
  EXPECT_EQ(Para().BorderWidth, 0);
  EXPECT_EQ(redPixels(), 0);
  EXPECT_EQ(previewRedPixels(), 0);
  // The list dialog.
  ItemPropsAnswer = [](TfmItemProps& f) {
    f.SetChoiceValue("cbList", 2);
    return true;
  };
  Run("rvActionParaList1");
  EXPECT_EQ(Para().ListKind, rvlNumber);
}

TEST_F(ReportFormat, TablePropertiesAndGridLines) {
  Run("rvActionTableProperties1");  // outside a table: nothing to ask
  ASSERT_EQ(Table(), nullptr);
  ASSERT_TRUE(Edit()->InsertTable(2, 3));
  ItemPropsAnswer = [](TfmItemProps& f) {
    EXPECT_EQ(f.Caption(), U("Свойства таблицы"));
    f.SetSpinValue("seWidth", 250);  // beyond 100 per cent: the whole width
    f.SetCheckValue("ckPercent", true);
    f.SetSpinValue("seBorderWidth", 2);
    f.SetSpinValue("seCellPadding", 4);
    f.SetSpinValue("seHeadingRows", 1);
    f.SetChoiceValue("cbColor", 7);  // yellow
    return true;
  };
  Run("rvActionTableProperties1");
  ASSERT_NE(Table(), nullptr);
  // A negative BestWidth is a percentage. The 250 typed with the percent box ticked is cut to 100
  // and stored as -100.
  EXPECT_EQ(Table()->BestWidth, -100);
  EXPECT_EQ(Table()->BorderWidth, 2);
  EXPECT_EQ(Table()->BorderStyle, rvtbColor);
  EXPECT_EQ(Table()->CellPadding, 4);
  EXPECT_EQ(Table()->HeadingRowCount, 1);
  EXPECT_EQ(Table()->Color, clYellow);
  EXPECT_EQ(Table()->RowCount(), 2);  // the cells are untouched
  EXPECT_EQ(Table()->ColCount(), 3);
  // Object properties inside a table are the table's.
  ItemPropsAnswer = [](TfmItemProps& f) {
    EXPECT_EQ(f.SpinValue("seBorderWidth"), 2);
    // Removing the border also prepares the next step, because the grid lines are checked on a
    // table without one.
    f.SetSpinValue("seBorderWidth", 0);
    return true;
  };
  Run("rvActionItemProperties1");
  EXPECT_EQ(Table()->BorderWidth, 0);

  // Grid lines: dotted on a borderless table, the document unchanged.
  auto frame = [this] {
    QTextCursor c(Widget()->document());
    // Steps from block to block until the cursor stands in a table. At the end of the document
    // movePosition returns false, which ends the loop, and a default format is returned.
    while (!c.currentTable() && c.movePosition(QTextCursor::NextBlock)) {
    }
    return c.currentTable() ? c.currentTable()->format() : QTextTableFormat();
  };
  EXPECT_EQ(frame().borderStyle(), QTextFrameFormat::BorderStyle_None);
  Run("rvActionTableGrid1");
  EXPECT_TRUE(Edit()->ShowGridLines());
  EXPECT_EQ(frame().borderStyle(), QTextFrameFormat::BorderStyle_Dotted);
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Table()->BorderWidth, 0);
  EXPECT_EQ(Table()->CellBorderWidth, 0);
  Run("rvActionTableGrid1");
  EXPECT_EQ(frame().borderStyle(), QTextFrameFormat::BorderStyle_None);
}

TEST_F(ReportFormat, InsertFileTakesDocumentsAndTextAndRefusesDamage) {
  // A document with a style of its own.
  {
    TRichViewEdit scratch(nullptr);
    TRVStyle style(nullptr);
    scratch.SetStyle(&style);
    // Saves the style definitions with the text. Without them the file could not bring its "Red"
    // style into another document.
    scratch.RVFOptions << rvfoSaveTextStyles << rvfoSaveParaStyles;
    TFontInfo* red = style.TextStyles()->Add();
    red->StyleName = "Red";
    red->Color = clRed;
    red->AllCaps = true;
    scratch.RVData()->AddNL("from file", style.TextStyles()->Count() - 1, 0);
    ASSERT_TRUE(scratch.SaveRVF((root_ / "part.rvf").string()));
  }
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before any command reads it.
  std::ofstream(root_ / "part.txt") << "plain text";
  std::ofstream(root_ / "bad.rvf") << "ZRVF\x01";
  Type("Start");
  // Type leaves the caret before the last letter; inserting there would split "Start".
  Edit()->MoveCaretToEnd();
  AnsiString next;
  // The answer reads next by reference, so each step just assigns another name. An empty name
  // stands for Cancel.
  InsertFileAnswer = [&next](AnsiString& file) {
    file = next;
    return !next.empty();
  };
  next = (root_ / "part.rvf").string();
  Run("rvActionInsertFile1");
  TCustomRVData* d = Edit()->RVData();
  ASSERT_EQ(d->ItemCount(), 2);
  EXPECT_EQ(d->GetItemText(0), "Start");
  EXPECT_EQ(d->GetItemText(1), "from file");
  EXPECT_FALSE(d->GetItem(1)->SameAsPrev);  // a paragraph of its own
  // The style was defined in the file's own sheet, so the inserted item must now point to a style
  // with the same properties in the editor's sheet.
  const TFontInfo& red = Font(1);
  EXPECT_EQ(red.StyleName, "Red");
  EXPECT_EQ(red.Color, clRed);
  EXPECT_TRUE(red.AllCaps);
  next = (root_ / "part.txt").string();
  Run("rvActionInsertFile1");
  // A search instead of an equality, since the text may share its item with something else.
  EXPECT_NE(Edit()->RVData()->GetItemText(Edit()->RVData()->ItemCount() - 1).find("plain text"), std::string::npos);
  const int before = Edit()->RVData()->ItemCount();
  for (const char* bad : {"bad.rvf", "missing.rvf"}) {
    next = (root_ / bad).string();
    Run("rvActionInsertFile1");
  }
  EXPECT_EQ(Edit()->RVData()->ItemCount(), before);
  ASSERT_EQ(told_.size(), 2u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // file name after it open.
  EXPECT_EQ(told_[0].rfind(U("Не удалось вставить файл "), 0), 0u);
  next.clear();  // cancelled: no message
  Run("rvActionInsertFile1");
  EXPECT_EQ(told_.size(), 2u);
}

TEST_F(ReportFormat, PicturePropertiesAndBackgroundPicture) {
  auto* bmp = new TBitmap;
  bmp->SetSize(6, 4);
  // The caret stands behind the picture, so the properties command has to find the object before
  // the caret.
  Edit()->InsertPicture("pic", bmp, rvvaBaseline);  // the caret after it
  ItemPropsAnswer = [](TfmItemProps& f) {
    EXPECT_EQ(f.Caption(), U("Свойства объекта"));
    // Choice 0 is the baseline alignment the picture was inserted with; choice 1 gives rvvaMiddle
    // below.
    EXPECT_EQ(f.ChoiceValue("cbVAlign"), 0);
    f.SetChoiceValue("cbVAlign", 1);
    return true;
  };
  Run("rvActionItemProperties1");
  auto* pic = dynamic_cast<TRVGraphicItemInfo*>(Edit()->RVData()->GetItem(0));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->VAlign, rvvaMiddle);
  ASSERT_TRUE(pic->Image);
  EXPECT_EQ(pic->Image->Width(), 6);  // the picture itself kept

  QImage tile(4, 4, QImage::Format_RGB32);
  tile.fill(Qt::yellow);
  ASSERT_TRUE(tile.save(QString::fromStdString((root_ / "tile.png").string())));
  // The extension says picture but the content is text, so loading has to fail with a message and
  // leave the background empty.
  std::ofstream(root_ / "tile.bmp") << "not a picture";
  AnsiString next;
  BackgroundFileAnswer = [&next](AnsiString& file) {
    file = next;
    return true;
  };
  next = (root_ / "tile.bmp").string();
  Run("rvActionBackground1");
  EXPECT_TRUE(Edit()->DocInfo.BackImage.empty());
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].rfind(U("Не удалось открыть рисунок "), 0), 0u);
  next = (root_ / "tile.png").string();
  Run("rvActionBackground1");
  ASSERT_FALSE(Edit()->DocInfo.BackImage.empty());
  // The view shows the background as a texture on the palette's base brush, so it can be checked
  // without grabbing pixels.
  EXPECT_FALSE(Widget()->palette().brush(QPalette::Base).texture().isNull());
  EXPECT_EQ(Edit()->RVData()->ItemCount(), 1);  // the document itself unchanged
  // Saved and read again with the document.
  const fs::path file = root_ / "back.rvf";
  ASSERT_TRUE(Edit()->SaveRVF(file.string()));
  TfmReportEditor other(nullptr);
  other.OpenEditor("");
  // Asks the loader to take the background from the file as well as the text.
  other.RichViewEdit1->RVFOptions << rvfoLoadBack;
  ASSERT_TRUE(other.RichViewEdit1->LoadRVF(file.string()));
  EXPECT_EQ(other.RichViewEdit1->DocInfo.BackImage, Edit()->DocInfo.BackImage);
  // The call below passes the file name itself, so no answer is needed any more.
  BackgroundFileAnswer = nullptr;
  // An empty name removes the picture.
  ASSERT_TRUE(SetBackgroundPicture(Edit(), ""));
  EXPECT_TRUE(Edit()->DocInfo.BackImage.empty());
  EXPECT_TRUE(Widget()->palette().brush(QPalette::Base).texture().isNull());
}

TEST_F(ReportFormat, MenusCarryTheCommandsInOrder) {
  auto captions = [this](TMenuItem* menu) {
    std::vector<AnsiString> out;
    for (int i = 0; i < menu->Count(); ++i)
      if (menu->Items(i)->Caption() != "-") out.push_back(menu->Items(i)->Caption());
    return out;
  };
  TMenuItem* root = editor_->MainMenu1->Items();
  auto top = [&](const char* caption) -> TMenuItem* {
    for (int i = 0; i < root->Count(); ++i)
      if (root->Items(i)->Caption() == U(caption)) return root->Items(i);
    return nullptr;
  };
  auto us = [](std::initializer_list<const char*> list) {
    std::vector<AnsiString> out;
    for (const char* s : list) out.push_back(U(s));
    return out;
  };
  ASSERT_NE(top("Абзац"), nullptr);
  EXPECT_EQ(captions(top("Абзац")),
            us({"Абзац...", "Границы...", "По левому краю", "По центру", "По правому краю", "По ширине",
                "Маркеры и нумерация...", "Маркеры", "Нумерация", "Перенос по словам", "Уменьшить отступ",
                "Увеличить отступ", "Одинарный интервал", "Полуторный интервал", "Двойной интервал",
                "Цвет фона абзаца..."}));
  // The index counts raw entries, separators included: the style submenu must stay second in the
  // font menu.
  TMenuItem* style = top("Шрифт")->Items(1);
  EXPECT_EQ(captions(style),
            us({"Полужирный", "Курсив", "Подчеркнутый", "Зачеркнутый", "Все прописные", "Надчеркнутый"}));
  EXPECT_EQ(captions(top("Формат")),
            us({"Фоновый рисунок...", "Цвет фона...", "Цвет заливки...", "Свойства объекта..."}));
  EXPECT_EQ(captions(top("Вставка")).front(), U("Файл..."));
  const std::vector<AnsiString> table = captions(top("Таблица"));
  ASSERT_GE(table.size(), 2u);
  EXPECT_EQ(table[table.size() - 2], U("Показать сетку"));
  EXPECT_EQ(table.back(), U("Свойства таблицы..."));
  // The editing toolbar: overline right after strike-out.
  TToolBar* bar = editor_->ToolBar2;
  // -1 stands for a button that was not found.
  int strike = -1, over = -1;
  for (int i = 0; i < bar->ButtonCount(); ++i) {
    TBasicAction* a = bar->Buttons(i)->Action();
    // A button may have no action, so the pointer is tested before its name is read.
    if (a && a->Name() == "rvActionFontStrikeout1") strike = i;
    if (a && a->Name() == "rvActionFontOverline1") over = i;
  }
  // Checked first because a missing strike-out button, at -1, with overline at 0 would satisfy the
  // next line.
  ASSERT_GE(strike, 0);
  EXPECT_EQ(over, strike + 1);
}

}  // namespace
