// Focus: the bars: control bar bands in rows, tool bar layout (button cells, separators, drop-down
// arrows, wrapping), check groups, images and drop-down menus of tool
// buttons; status bar panels, simple text and owner-drawn panels; progress
// bars, 16-bit up-down controls with their associated edits, track bars.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QFontMetrics>
#include <QToolButton>
#include <vector>

#include "platform/rtl/formatsettings.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/controlbar.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/formfile.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

namespace {

struct BarFixture : ::testing::Test {
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetClientWidth(640);
    form->SetClientHeight(105);
  }
  void TearDown() override { delete form; }
  TToolButton* Button(TToolBar* bar, TToolButtonStyle style = tbsButton) {
    auto* b = new TToolButton(form);
    b->SetParent(bar);
    b->SetStyle(style);
    return b;
  }
  TForm* form = nullptr;
};

using ToolBars = BarFixture;
using StatusBars = BarFixture;
using RangeControls = BarFixture;

}  // namespace

TEST_F(ToolBars, ButtonsSitInCellsLeftToRight) {
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  bar->SetButtonWidth(39);
  bar->SetButtonHeight(38);
  bar->EdgeBorders = TEdgeBorders{};
  TToolButton* prev = Button(bar);
  TToolButton* next = Button(bar, tbsDropDown);
  TToolButton* sep = Button(bar, tbsSeparator);
  TToolButton* run = Button(bar);
  TToolButton* wide = Button(bar, tbsDivider);
  wide->SetWidth(20);
  bar->SetAutoSize(false);
  struct Row {
    TToolButton* b;
    int left, width;
  } rows[] = {{prev, 0, 39}, {next, 39, 53}, {sep, 92, 8}, {run, 100, 39}, {wide, 139, 20}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.b->Left(), r.left) << r.b->Index();
    EXPECT_EQ(r.b->Width(), r.width) << r.b->Index();
    EXPECT_EQ(r.b->Height(), 38);
  }
  EXPECT_EQ(bar->ButtonCount(), 5);
  EXPECT_EQ(bar->Buttons(3), run);
  EXPECT_EQ(bar->ButtonsWidth(), 39 + 53 + 8 + 39 + 20);
  EXPECT_EQ(bar->Align(), alTop);
  EXPECT_EQ(bar->Width(), 640);
  // Hidden buttons take no room; moving a button reorders the cells.
  next->SetVisible(false);
  EXPECT_EQ(sep->Left(), 39);
  run->SetIndex(0);
  EXPECT_EQ(run->Left(), 0);
  EXPECT_EQ(prev->Left(), 39);
  // A wrapping button starts a new row; an auto-sized bar grows to it.
  prev->SetWrap(true);
  bar->SetAutoSize(true);
  EXPECT_EQ(sep->Top(), 38);
  EXPECT_EQ(sep->Left(), 0);
  EXPECT_EQ(bar->Height(), 76);
  EXPECT_THROW(bar->Buttons(9), EListError);
  delete run;
  EXPECT_EQ(bar->ButtonCount(), 4);
}

TEST_F(ToolBars, GroupedCheckButtonsAreExclusive) {
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  TToolButton* a = Button(bar, tbsCheck);
  TToolButton* b = Button(bar, tbsCheck);
  TToolButton* c = Button(bar, tbsCheck);
  TToolButton* apart = Button(bar, tbsCheck);
  for (TToolButton* t : {a, b, c}) t->SetGrouped(true);
  b->SetDown(true);
  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  EXPECT_FALSE(b->Down());
  // The group keeps one button down; a separate check button toggles freely.
  QTest::mouseClick(a->Widget(), Qt::LeftButton);
  EXPECT_TRUE(a->Down());
  QTest::mouseClick(c->Widget(), Qt::LeftButton);
  EXPECT_TRUE(c->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(static_cast<QToolButton*>(c->Widget())->isChecked());
  int clicks = 0;
  apart->OnClick = [&](TObject*) { ++clicks; };
  QTest::mouseClick(apart->Widget(), Qt::LeftButton);
  QTest::mouseClick(apart->Widget(), Qt::LeftButton);
  EXPECT_FALSE(apart->Down());
  EXPECT_EQ(clicks, 2);
  // AllowAllUp lets the last one of a group come up.
  for (TToolButton* t : {a, b, c}) t->SetAllowAllUp(true);
  c->SetDown(false);
  EXPECT_FALSE(c->Down());
}

TEST_F(ToolBars, ImagesAndHotImagesMakeTheIcons) {
  auto* images = new TImageList(form);
  images->SetSize(32, 32);
  TBitmap strip;
  strip.SetSize(64, 32);
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(Rect(0, 0, 32, 32));
  strip.Canvas()->Brush()->SetColor(clBlue);
  strip.Canvas()->FillRect(Rect(32, 0, 64, 32));
  images->Add(&strip, nullptr);
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  TToolButton* b = Button(bar);
  b->SetImageIndex(1);
  EXPECT_TRUE(static_cast<QToolButton*>(b->Widget())->icon().isNull());
  bar->SetImages(images);
  QIcon icon = static_cast<QToolButton*>(b->Widget())->icon();
  ASSERT_FALSE(icon.isNull());
  QImage shown = icon.pixmap(32, 32).toImage();
  EXPECT_EQ(shown.pixelColor(10, 10), QColor(0, 0, 255));
  // Images added later reach the buttons; a freed list leaves none.
  b->SetImageIndex(2);
  EXPECT_TRUE(static_cast<QToolButton*>(b->Widget())->icon().isNull());
  images->Add(&strip, nullptr);
  EXPECT_FALSE(static_cast<QToolButton*>(b->Widget())->icon().isNull());
  delete images;
  EXPECT_EQ(bar->Images(), nullptr);
  EXPECT_TRUE(static_cast<QToolButton*>(b->Widget())->icon().isNull());
}

TEST_F(ToolBars, DropDownButtonsOpenTheirMenu) {
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  auto* menu = new TPopupMenu(form);
  int popups = 0;
  menu->OnPopup = [&](TObject*) { ++popups; };
  auto* entry = new TMenuItem(form);
  entry->SetCaption("Window 1");
  menu->Items()->Add(entry);
  TToolButton* b = Button(bar, tbsDropDown);
  b->SetDropdownMenu(menu);
  auto* qb = static_cast<QToolButton*>(b->Widget());
  EXPECT_EQ(qb->menu(), menu->Handle());
  EXPECT_EQ(qb->popupMode(), QToolButton::MenuButtonPopup);
  EXPECT_TRUE(b->CheckMenuDropdown());
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu->PopupComponent(), b);
  menu->ClosePopup();
  delete menu;
  EXPECT_EQ(b->DropdownMenu(), nullptr);
  EXPECT_EQ(qb->menu(), nullptr);
  EXPECT_FALSE(b->CheckMenuDropdown());
}

TEST_F(StatusBars, PanelsShareTheBarAndTheLastTakesTheRest) {
  auto* sb = new TStatusBar(form);
  sb->SetParent(form);
  TStatusPanel* p0 = sb->Panels()->Add();
  p0->SetWidth(200);
  TStatusPanel* p1 = sb->Panels()->Add();
  p1->SetWidth(100);
  EXPECT_EQ(sb->Align(), alBottom);
  EXPECT_EQ(sb->Height(), 19);
  EXPECT_EQ(sb->Top(), 105 - 19);
  EXPECT_EQ(sb->PanelRect(0).Left, 0);
  EXPECT_EQ(sb->PanelRect(0).Right, 200);
  EXPECT_EQ(sb->PanelRect(1).Left, 200);
  EXPECT_EQ(sb->PanelRect(1).Right, 640);
  p1->SetText(AnsiString(CP1251("Выполняется: ZK_XM")));
  EXPECT_EQ(sb->Panels()->Items(1)->Text(), CP1251("Выполняется: ZK_XM"));
  // A progress bar over panel 0, as the main window has.
  auto* progress = new TProgressBar(form);
  progress->SetParent(sb);
  progress->SetBounds(0, 2, sb->Panels()->Items(0)->Width(), sb->Height() - 2);
  EXPECT_EQ(progress->Parent(), sb);
  EXPECT_EQ(progress->Width(), 200);
  sb->SetSimplePanel(true);
  EXPECT_EQ(sb->PanelRect(0), TRect());
}

TEST_F(StatusBars, TextAndOwnerDrawnPanelsArePainted) {
  auto* sb = new TStatusBar(form);
  sb->SetParent(form);
  sb->SetSizeGrip(false);
  TStatusPanel* text = sb->Panels()->Add();
  text->SetWidth(100);
  text->SetText("MMMMMMMM");
  TStatusPanel* drawn = sb->Panels()->Add();
  drawn->SetStyle(psOwnerDraw);
  std::vector<TRect> rects;
  sb->OnDrawPanel = [&](TStatusBar* bar, TStatusPanel* panel, const TRect& r) {
    EXPECT_EQ(panel, drawn);
    rects.push_back(r);
    bar->Canvas()->Brush()->SetColor(clRed);
    bar->Canvas()->FillRect(r);
  };
  form->Show();
  QImage img = sb->Widget()->grab().toImage();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].Left, 101);
  EXPECT_EQ(img.pixelColor(300, 10), QColor(255, 0, 0));
  // Some dark text pixels in the first panel, none before the text was set.
  auto darkPixels = [](const QImage& im) {
    int n = 0;
    for (int y = 3; y < im.height() - 2; ++y)
      for (int x = 3; x < 95; ++x) n += qGray(im.pixel(x, y)) < 80;
    return n;
  };
  EXPECT_GT(darkPixels(img), 10);
  text->SetText("");
  sb->Repaint();
  EXPECT_EQ(darkPixels(sb->Widget()->grab().toImage()), 0);
  sb->SetSimplePanel(true);
  sb->SetSimpleText("MMMM");
  EXPECT_GT(darkPixels(sb->Widget()->grab().toImage()), 10);
  form->Hide();
}

TEST_F(RangeControls, ProgressBarKeepsItsPositionInRange) {
  auto* p = new TProgressBar(form);
  p->SetParent(form);
  p->SetPosition(150);
  EXPECT_EQ(p->Position(), 100);
  p->SetPosition(0);
  p->SetMin(0);
  p->SetMax(10);
  p->SetStep(4);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    p->StepIt();
    seen.push_back(p->Position());
  }
  EXPECT_EQ(seen, (std::vector<int>{4, 8, 2, 6}));
  p->SetMax(5);
  EXPECT_EQ(p->Position(), 5);
  p->StepBy(-10);
  EXPECT_EQ(p->Position(), 0);
  auto* bar = static_cast<QProgressBar*>(p->Widget());
  EXPECT_EQ(bar->maximum(), 5);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(RangeControls, UpDownCountsIn16BitsAndFillsItsEdit) {
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 10, 80, 21);
  auto* ud = new TUpDown(form);
  ud->SetParent(form);
  ud->SetMin(-5);
  ud->SetMax(32767);
  ud->SetAssociate(edit);
  EXPECT_EQ(ud->Left(), 90);
  EXPECT_EQ(edit->Text(), "0");
  ud->SetPosition(1234);
  EXPECT_EQ(edit->Text(), "1" + AnsiString(1, FormatSettings.ThousandSeparator) + "234");
  ud->SetThousands(false);
  EXPECT_EQ(edit->Text(), "1234");
  // What the user typed is the position, when it is a number in range.
  edit->SetText("77");
  EXPECT_EQ(ud->Position(), 77);
  edit->SetText("abc");
  EXPECT_EQ(ud->Position(), 77);
  edit->SetText("40000");
  EXPECT_EQ(ud->Position(), 77);
  ud->SetPosition(-100);
  EXPECT_EQ(ud->Position(), -5);
  // Clicks: OnChanging may refuse; Wrap goes round; OnClick names the arrow.
  std::vector<int> clicks;
  ud->OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(b); };
  bool allow = false;
  ud->OnChanging = [&](TObject*, bool& a) { a = allow; };
  ud->ClickButton(btPrev);
  EXPECT_EQ(ud->Position(), -5);
  EXPECT_TRUE(clicks.empty());
  allow = true;
  ud->SetIncrement(10);
  ud->ClickButton(btNext);
  EXPECT_EQ(ud->Position(), 5);
  ud->SetPosition(32767);
  ud->ClickButton(btNext);
  EXPECT_EQ(ud->Position(), 32767);
  ud->Wrap = true;
  ud->ClickButton(btNext);
  EXPECT_EQ(ud->Position(), -5);
  EXPECT_EQ(clicks, (std::vector<int>{btNext, btNext, btNext}));
  // Up and down keys in the edit move it too.
  QTest::keyClick(edit->Widget(), Qt::Key_Up);
  EXPECT_EQ(ud->Position(), 5);
  // Max below Min: the "next" arrow counts down.
  ud->Wrap = false;
  ud->SetMin(10);
  ud->SetMax(0);
  ud->SetPosition(5);
  ud->ClickButton(btNext);
  EXPECT_EQ(ud->Position(), 0);
}

TEST_F(RangeControls, TrackBarRangeAndChanges) {
  auto* t = new TTrackBar(form);
  t->SetParent(form);
  EXPECT_EQ(t->Max(), 10);
  int changes = 0;
  t->OnChange = [&](TObject*) { ++changes; };
  t->SetPosition(4);
  t->SetPosition(40);
  EXPECT_EQ(t->Position(), 10);
  EXPECT_EQ(changes, 2);
  t->SetOrientation(trVertical);
  auto* s = static_cast<QSlider*>(t->Widget());
  EXPECT_EQ(s->orientation(), Qt::Vertical);
  EXPECT_TRUE(s->invertedAppearance());
  t->SetTickStyle(tsNone);
  EXPECT_EQ(s->tickPosition(), QSlider::NoTicks);
}

TEST(BarFormFile, PanelsToolBarAndImagesSurviveAFormFile) {
  TForm form(nullptr);
  form.SetName("BarForm");
  auto* images = new TImageList(&form);
  images->SetName("ImageList1");
  images->SetSize(32, 32);
  TBitmap strip;
  strip.SetSize(64, 32);
  strip.Canvas()->Brush()->SetColor(clFuchsia);
  strip.Canvas()->FillRect(Rect(0, 0, 64, 32));
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(Rect(4, 4, 10, 10));
  images->AddMasked(&strip, clFuchsia);
  auto* sb = new TStatusBar(&form);
  sb->SetName("StatusBar1");
  sb->SetParent(&form);
  sb->Panels()->Add()->SetWidth(200);
  sb->Panels()->Add()->SetWidth(100);
  sb->SetSizeGrip(false);
  auto* bar = new TToolBar(&form);
  bar->SetName("ToolBar2");
  bar->SetParent(&form);
  bar->SetButtonWidth(39);
  bar->SetImages(images);
  auto* b = new TToolButton(&form);
  b->SetName("PrevButton");
  b->SetParent(bar);
  b->SetImageIndex(1);
  TWriter writer;
  std::string text = formfile::WriteText(writer.WriteRootComponent(&form));
  EXPECT_NE(text.find("Panels = <"), std::string::npos) << text;
  EXPECT_NE(text.find("Bitmap = {"), std::string::npos) << text;

  TForm back(nullptr);
  TReader reader(formfile::ReadText(text));
  reader.ReadRootComponent(&back);
  auto* sb2 = ObjectAs<TStatusBar>(back.FindComponent("StatusBar1"));
  ASSERT_NE(sb2, nullptr);
  ASSERT_EQ(sb2->Panels()->Count(), 2);
  EXPECT_EQ(sb2->Panels()->Items(0)->Width(), 200);
  EXPECT_FALSE(sb2->SizeGrip());
  auto* images2 = ObjectAs<TImageList>(back.FindComponent("ImageList1"));
  ASSERT_EQ(images2->Count(), 2);
  EXPECT_EQ(images2->Width(), 32);
  EXPECT_EQ(images2->Pixel(0, 5, 5), clRed);
  EXPECT_TRUE(images2->IsTransparent(0, 0, 0));
  auto* bar2 = ObjectAs<TToolBar>(back.FindComponent("ToolBar2"));
  EXPECT_EQ(bar2->Images(), images2);
  ASSERT_EQ(bar2->ButtonCount(), 1);
  EXPECT_EQ(bar2->Buttons(0)->ImageIndex(), 1);
  EXPECT_EQ(bar2->Buttons(0)->Width(), 39);
  EXPECT_FALSE(static_cast<QToolButton*>(bar2->Buttons(0)->Widget())->icon().isNull());
}

namespace {

// Control bars: bands in rows by their Top, left to right by their Left,
// each after its grabber; moving a band (as a drag does) and AutoSize.
TEST_F(BarFixture, ControlBarLaysBandsOutInRows) {
  auto* bar = new TControlBar(form);
  bar->SetParent(form);
  bar->SetBounds(0, 0, 600, 80);
  bar->SetAutoSize(true);
  auto band = [&](int left, int top, int width, int height = 22) {
    auto* p = new TPanel(form);
    p->SetParent(bar);
    p->SetBounds(left, top, width, height);
    return p;
  };
  TPanel* a = band(0, 0, 100);
  TPanel* b = band(50, 3, 120);  // would overlap a: goes after it
  TPanel* c = band(300, 60, 80);  // far below: the second row, empty rows close up
  const int g = TCustomControlBar::kGrabberWidth, m = TCustomControlBar::kBandMargin;
  const struct {
    TPanel* band;
    int left, top;
  } rows[] = {{a, g, m}, {b, g + 100 + m + g, m}, {c, 300, 26 + m}};
  for (const auto& r : rows) {
    EXPECT_EQ(r.band->Left(), r.left);
    EXPECT_EQ(r.band->Top(), r.top);
  }
  EXPECT_EQ(bar->RowCount(), 2);
  EXPECT_EQ(bar->ClientHeight(), 52);

  // A tall band makes its row a whole number of rows high (RowSnap).
  c->SetHeight(40);
  EXPECT_EQ(bar->ClientHeight(), 26 + 52);

  // Dragging a's grabber into the second row before c; the event may move it.
  int moves = 0;
  bar->OnBandMove = [&](TObject*, TControl* control, TRect& rect) {
    ++moves;
    EXPECT_EQ(control, a);
    rect.Left += 5;
  };
  EXPECT_EQ(bar->BandAtGrabber(b->Left() - 3, 5), b);
  EXPECT_EQ(bar->BandAtGrabber(b->Left() + 3, 5), nullptr);
  bar->MoveBand(a, 0, 30);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(a->Top(), 26 + m);
  EXPECT_EQ(a->Left(), g + 5);
  EXPECT_EQ(b->Left(), g + 100 + m + g);  // alone in the first row now: it keeps its place
  EXPECT_EQ(c->Left(), 300);
  EXPECT_EQ(bar->RowCount(), 2);

  // The first row's only band leaves: the second row moves up.
  delete b;
  EXPECT_EQ(bar->RowCount(), 1);
  EXPECT_EQ(a->Top(), m);
  EXPECT_EQ(bar->ClientHeight(), 52);
}

TEST(ControlBar, ReadFromAFormFile) {
  const char* text =
      "object F: TForm\n"
      "  object ControlBar1: TControlBar\n"
      "    Left = 0\n    Top = 0\n    Width = 400\n    Height = 90\n"
      "    AutoSize = True\n    RowSize = 30\n    RowSnap = False\n    AutoDrag = False\n"
      "    object Panel1: TPanel\n      Left = 40\n      Top = 40\n      Width = 60\n      Height = 20\n    end\n"
      "    object Panel2: TPanel\n      Left = 0\n      Top = 40\n      Width = 60\n      Height = 20\n    end\n"
      "  end\n"
      "end\n";
  TForm form(nullptr);
  TReader reader(formfile::ReadAny(text));
  reader.ReadRootComponent(&form);
  auto* bar = ObjectAs<TControlBar>(form.FindComponent("ControlBar1"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->RowSize(), 30);
  EXPECT_FALSE(bar->RowSnap());
  EXPECT_FALSE(bar->AutoDrag);
  // Laid out once read: one row, Panel2 first; without RowSnap the row is
  // as high as its band and margins.
  auto* p1 = ObjectAs<TPanel>(form.FindComponent("Panel1"));
  auto* p2 = ObjectAs<TPanel>(form.FindComponent("Panel2"));
  EXPECT_EQ(p2->Left(), TCustomControlBar::kGrabberWidth);
  EXPECT_EQ(p1->Left(), 2 * TCustomControlBar::kGrabberWidth + 60 + TCustomControlBar::kBandMargin);
  EXPECT_EQ(p1->Top(), TCustomControlBar::kBandMargin);
  EXPECT_EQ(bar->RowCount(), 1);
  EXPECT_EQ(bar->ClientHeight(), 20 + 2 * TCustomControlBar::kBandMargin);
}

}  // namespace

// Captions shown: every button is as wide as the widest caption, whatever
// the button width the form gave (a report toolbar's "Отменить" next to
// "Повторить" must not run together).
TEST(ToolBarCaptions, ButtonsAreAsWideAsTheWidestCaption) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 1000, 300);
  auto* bar = new TToolBar(&form);
  bar->SetParent(&form);
  bar->SetAlign(alNone);
  bar->SetBounds(0, 0, 900, 29);
  bar->SetShowCaptions(true);
  bar->SetButtonWidth(40);
  std::vector<TToolButton*> buttons;
  for (const char* caption : {"Ж", "Предварительный просмотр", "&Отменить"}) {
    auto* b = new TToolButton(&form);
    b->SetParent(bar);
    b->SetCaption(AnsiFromUtf8(caption));
    buttons.push_back(b);
  }
  const QFontMetrics fm(buttons[1]->Widget()->font());
  const int widest = fm.horizontalAdvance(QString::fromUtf8("Предварительный просмотр"));
  for (TToolButton* b : buttons) EXPECT_GT(b->Width(), widest);
  EXPECT_GE(buttons[1]->Left(), buttons[0]->Left() + buttons[0]->Width());
  // A bar too narrow for them all puts the next one on a new row.
  bar->SetAutoSize(true);
  bar->SetWidth(2 * buttons[0]->Width() + 10);
  EXPECT_EQ(buttons[1]->Top(), buttons[0]->Top());
  EXPECT_GT(buttons[2]->Top(), buttons[0]->Top());
  EXPECT_LE(buttons[1]->Left() + buttons[1]->Width(), bar->Width());
  EXPECT_GE(bar->Height(), 2 * bar->ButtonHeight());
  bar->SetShowCaptions(false);
  EXPECT_EQ(buttons[0]->Width(), 40);
}
