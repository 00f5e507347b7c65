// Focus: the program's small windows: the splash progress line and its
// timed hiding, the bad-formats window and its verdicts, the window list over
// user windows, and the toolbar skin read from image files.
#include <QImage>
#include <QListWidget>
#include <fstream>

#include "platform/db/session.h"
#include "platform/rtl/formatsettings.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/imglist.h"
#include "shell/about.h"
#include "shell/companyform.h"
#include "shell/core/regionalformats.h"
#include "shell/descview.h"
#include "shell/dmodule.h"
#include "shell/formats.h"
#include "shell/skin.h"
#include "shell/spwin.h"
#include "shell/userwindows.h"
#include "shell/winlist.h"
#include "uitest.h"

namespace {

using uitest::Click;
using uitest::WithDialog;

TEST(Splash, ProgressLineStepsAndHides) {
  TSpWinForm splash(nullptr);
  EXPECT_EQ(splash.Bevel1->Width(), TSpWinForm::kLineWidth);
  splash.SetSteps(7);
  EXPECT_EQ(splash.Bevel1->Width(), 0);
  std::vector<int> widths;
  for (int i = 0; i < 8; ++i) {  // one call more than there are steps
    splash.Step();
    widths.push_back(splash.Bevel1->Width());
  }
  // Seven steps over 360 pixels give 360 / 7 = 51 whole pixels each, so the widths are multiples
  // of 51 and end at 357. The eighth call must leave 357 alone, and Finish then adds the 3 pixels
  // lost to rounding.
  EXPECT_EQ(widths, (std::vector<int>{51, 102, 153, 204, 255, 306, 357, 357}));
  splash.Finish();
  EXPECT_EQ(splash.Bevel1->Width(), 360);

  splash.ShowSplash();
  EXPECT_TRUE(splash.Visible());
  EXPECT_EQ(splash.Version->Caption(), "7.0.0.1");
  EXPECT_FALSE(splash.Image1->Picture()->Graphic()->Empty());
  splash.SetMessage("Loading");
  EXPECT_EQ(splash.MsgLabel->Caption(), "Loading");
  splash.HideAfter(30);
  // HideAfter returns at once, so the window is still up here. The hiding needs a running event
  // loop, which qWaitFor supplies; 3000 ms is an upper limit, not the expected time.
  EXPECT_TRUE(splash.Visible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.Visible(); }, 3000));
}

TEST(BadFormatsWindow, ShownOnlyWhenAFormatDiffersAndStopsOnlyForRequiredOnes) {
  SetRegionalFormats();
  // SetRegionalFormats has just filled the global settings, so this copy holds the values the
  // check accepts. Each row changes one field of a fresh copy, which keeps the rows independent.
  const TFormatSettings good = FormatSettings;
  struct Row {
    const char* what;
    std::function<void(TFormatSettings&)> change;
    // The two results are separate: a wrong thousand separator opens the window but the check
    // still passes, while a wrong decimal separator opens it and fails the check. A row with shown
    // false must also pass.
    bool shown;
    bool passes;
  };
  // The two short-date rows belong together: "dd/mm/yyyy" differs from the set format in letter
  // case and is accepted, "d/M/yyyy" has other day and month parts and is refused.
  const Row rows[] = {
      {"as set", [](TFormatSettings&) {}, false, true},
      {"lower-case short date", [](TFormatSettings& f) { f.ShortDateFormat = "dd/mm/yyyy"; }, false, true},
      {"comma grouping", [](TFormatSettings& f) { f.ThousandSeparator = ','; }, true, true},
      {"three currency decimals", [](TFormatSettings& f) { f.CurrencyDecimals = 3; }, true, true},
      {"comma decimal", [](TFormatSettings& f) { f.DecimalSeparator = ','; }, true, false},
      {"short date d/M/yyyy", [](TFormatSettings& f) { f.ShortDateFormat = "d/M/yyyy"; }, true, false},
  };
  TBadFormats window(nullptr);
  for (const Row& r : rows) {
    TFormatSettings fs = good;
    r.change(fs);
    bool shown = false;
    AnsiString header, grouping;
    if (r.shown) {
      // The handler has to be registered before CheckFormats runs, because that call does not
      // return until the window is closed. It reads the cells while the window is open and then
      // closes it with Button1.
      WithDialog([&](TCustomForm* f) {
        shown = f == &window;
        header = window.StringGrid1->Cells(2, 0);
        grouping = window.StringGrid1->Cells(1, 2);
        Click(f, "Button1");
      });
    }
    // A row that expects no window holds a guard for the length of the call instead of a handler.
    // For the other rows the pointer is null, and delete on a null pointer does nothing.
    uitest::NoDialogGuard* guard = r.shown ? nullptr : new uitest::NoDialogGuard;
    EXPECT_EQ(CheckFormats(fs, &window), r.passes) << r.what;
    delete guard;
    EXPECT_EQ(shown, r.shown) << r.what;
    if (r.shown) {
      EXPECT_EQ(Utf8FromAnsi(header), "Необходимое") << r.what;
      // Cells takes the column first, so this is column 1 of row 2, the current grouping
      // character. Just one row changes it to a comma; the others still show the space, spelled
      // out so that it can be seen.
      EXPECT_EQ(grouping,
                r.what == std::string("comma grouping") ? AnsiString(",") : AnsiString(CP1251("  (пробел)")))
          << r.what;
    }
  }
}

TEST(AboutBoxWindow, ShowsTheVersionAndStopsTheCreditsOnReturn) {
  TAboutBox box(nullptr);
  std::vector<std::string> paragraphs;
  bool scrolled = false;
  WithDialog([&](TCustomForm* f) {
    for (int i = 0; i < box.rv2->ParagraphCount(); ++i)
      paragraphs.push_back(box.rv2->IsBreak(i) ? "----" : Utf8FromAnsi(box.rv2->ParagraphText(i)));
    // The double click swaps the text for the scrolling credits: the panel becomes active and rv2
    // is hidden. An offset above 2 then shows that the panel really moves and is not merely marked
    // active.
    QTest::mouseDClick(box.rv2->Widget(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(box.SecretPanel1->Active());
    EXPECT_FALSE(box.rv2->Visible());
    scrolled = QTest::qWaitFor([&] { return box.SecretPanel1->Offset() > 2; }, 3000);
    Click(f, "btOk");
  });
  box.Execute();
  // The checks stand after Execute because a failed ASSERT inside the handler would leave just the
  // handler. Six paragraphs are needed, as the lines below index 0 to 5.
  ASSERT_GE(paragraphs.size(), 6u);
  EXPECT_EQ(paragraphs[0], "Информация о программе");
  EXPECT_EQ(paragraphs[1], "Название: Платформа ЗОТ");
  EXPECT_EQ(paragraphs[2], "Версия: 7.0.0.1");
  EXPECT_EQ(paragraphs[3], "----");
  EXPECT_EQ(paragraphs[4], "Авторские права: ");
  // rfind with position 0 can match at the start of the text and nowhere else, so this is a prefix
  // test; what follows the comma is left open.
  EXPECT_EQ(paragraphs[5].rfind("Ordwin Systems, ", 0), 0u);
  EXPECT_TRUE(scrolled);
  EXPECT_FALSE(box.SecretPanel1->Active());
  EXPECT_TRUE(box.rv2->Visible());
}

TEST(DataModule, HoldsTheThreeDatabasesByName) {
  TDataModule1 module(nullptr);
  struct Row {
    TDatabase* db;
    const char* name;
  };
  const Row rows[] = {{module.PDocDBase, "zkPrimDocs"},
                      {module.TempDBase, "zkTemp"},
                      {module.SharedDBase, "zkShared"}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.db->DatabaseName(), r.name);
    EXPECT_EQ(Session->FindDatabase(r.name), r.db);  // data components find them by name
    // Creating the module registers the databases under their names but opens none of them.
    EXPECT_FALSE(r.db->Connected());
    EXPECT_EQ(r.db->Params()->Text(), "PATH=c:\\\r\nDEFAULT DRIVER=PARADOX\r\nENABLE BCD=FALSE\r\n");
  }
}

class WindowList : public UiTest {
 protected:
  TForm* UserForm(const char* caption, bool visible = true) {
    auto* f = new TForm(nullptr);
    f->SetCaption(caption);
    f->SetBounds(100, 100, 200, 100);
    // The fixture owns the form, so the returned pointer stays valid for the whole test body, and
    // the forms outlive the local list window that refers to them.
    owned_.emplace_back(f);
    if (visible) f->Show();
    return f;
  }
  std::vector<std::unique_ptr<TForm>> owned_;
};

TEST_F(WindowList, ListsVisibleUserWindowsAndActivatesTheChosenOne) {
  TWinListForm list(nullptr);
  TCompanyForm own(nullptr);  // one of the program's own windows
  own.Show();
  TForm* alpha = UserForm("Alpha");
  UserForm("Hidden", false);
  TForm* beta = UserForm("Beta");
  TForm* betaTwin = UserForm("beta");
  EXPECT_FALSE(IsUserWindow(&own));
  EXPECT_FALSE(IsUserWindow(&list));
  EXPECT_TRUE(IsUserWindow(alpha));

  list.FillList();
  std::vector<AnsiString> names;
  for (int i = 0; i < list.ListBox1->Items()->Count(); ++i) names.push_back(list.ListBox1->Items()->Strings(i));
  // The order of the list is not part of the test, so the names are sorted first. The sort goes by
  // bytes, which puts "Beta" before "beta".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<AnsiString>{"Alpha", "Beta", "beta"}));
  // Removes what the direct FillList call put in, so that the dialog below starts from an empty
  // list.
  list.ListBox1->Clear();

  // Two windows of the same caption (case ignored): the first in the screen's
  // list is the one activated.
  alpha->Show();
  // Alpha gets the focus first; otherwise the window expected at the end might already be the
  // active one and the last check would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(alpha->Widget()));
  TCustomForm* first = FindUserWindow("BETA");
  // Which of the two comes first in the screen's list is not fixed here, so either is accepted and
  // remembered as the expected target.
  ASSERT_TRUE(first == beta || first == betaTwin);
  WithDialog([&](TCustomForm* f) {
    EXPECT_EQ(list.ListBox1->ItemIndex(), 0);
    for (int i = 0; i < list.ListBox1->Items()->Count(); ++i)
      if (list.ListBox1->Items()->Strings(i) == "beta") list.ListBox1->SetItemIndex(i);
    Click(f, "btOk");
  });
  list.Execute();
  EXPECT_TRUE(QTest::qWaitForWindowActive(first->Widget()));
  EXPECT_EQ(list.ListBox1->Items()->Count(), 0);  // emptied again

  // Cancel does nothing.
  WithDialog([&](TCustomForm* f) { Click(f, "btCancel"); });
  list.Execute();
}

TEST_F(WindowList, WithoutUserWindowsTheListIsEmptyAndOkDoesNothing) {
  TWinListForm list(nullptr);
  // Starts at -1 so that the 0 checked at the end can come just from the handler having run.
  int count = -1;
  WithDialog([&](TCustomForm* f) {
    count = list.ListBox1->Items()->Count();
    Click(f, "btOk");
  });
  list.Execute();
  EXPECT_EQ(count, 0);
}

class Skin : public ShellTest {
 protected:
  // A 32 x 32 picture of one colour with a magenta bottom-left pixel.
  void Picture(const std::string& file, QColor color, int size = 32) {
    // QImage::save does not create folders, so the folder has to exist before the picture is
    // written.
    MakeDirs("zres");
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(color);
    img.setPixel(0, size - 1, qRgb(255, 0, 255));
    ASSERT_TRUE(img.save(QString::fromStdString(Native("zres/" + file).string())));
  }
};

TEST_F(Skin, PicturesComeFromImageFilesInOrder) {
  const std::pair<const char*, QColor> files[] = {
      {"PREV.bmp", Qt::red},    {"PREV_H.bmp", Qt::darkRed}, {"next.png", Qt::green},  {"NEXT_H.png", Qt::darkGreen},
      {"ZOTMOD.bmp", Qt::blue}, {"ZOTMOD_H.bmp", Qt::blue},  {"EDIT.bmp", Qt::cyan},   {"EDIT_H.bmp", Qt::cyan},
      {"MEDIA.bmp", Qt::gray},  {"MEDIA_H.bmp", Qt::gray},   {"EXIT.bmp", Qt::yellow}, {"EXIT_H.bmp", Qt::darkYellow},
  };
  for (const auto& [name, color] : files) Picture(name, color);
  TImageList images(32, 32), hot(32, 32);
  ASSERT_TRUE(LoadSkin(Sys("zres"), &images, &hot));
  // Without HELP and HELP_H, EXIT takes index 5.
  EXPECT_EQ(images.Count(), 6);
  EXPECT_EQ(hot.Count(), 6);
  EXPECT_EQ(ColorToRGB(images.Pixel(1, 5, 5)), RGB(0, 255, 0));  // lower-case file name found
  EXPECT_EQ(ColorToRGB(images.Pixel(5, 5, 5)), RGB(255, 255, 0));
  // Picture paints the pixel at x 0, y size - 1, which is (0, 31) here. Its colour marks the
  // transparent parts of the image, so (5, 5) in plain yellow stays opaque.
  EXPECT_TRUE(images.IsTransparent(5, 0, 31));  // the bottom-left colour
  EXPECT_FALSE(images.IsTransparent(5, 5, 5));
}

TEST_F(Skin, MissingFolderOrBadPicturesKeepTheBuiltInImages) {
  TImageList images(32, 32), hot(32, 32);
  EXPECT_FALSE(LoadSkin(Sys("zres"), &images, &hot));  // no folder

  Picture("PREV.bmp", Qt::red);
  MakeDirs("zres");
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before LoadSkin reads it. One unreadable picture beside a good one makes the whole load return
  // false.
  std::ofstream(Native("zres/NEXT.bmp")) << "not a picture";
  EXPECT_FALSE(LoadSkin(Sys("zres"), &images, &hot));

  std::filesystem::remove(Native("zres/NEXT.bmp"));
  Picture("NEXT.bmp", Qt::green, 16);  // smaller than the list's images
  // New lists, so that nothing the failed load above did to the first pair can affect this result.
  TImageList images2(32, 32), hot2(32, 32);
  EXPECT_FALSE(LoadSkin(Sys("zres"), &images2, &hot2));
}

}  // namespace
