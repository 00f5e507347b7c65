// The recent lists: adding (top, no duplicates, capacity 20, lists by list
// code), recent.xml written and read back through the module list, entries
// whose modules left the list dropped, a click running its entry.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "platform/packs/rx/mrulist.h"
#include "platform/vcl/menus.h"
#include "shell/recent.h"
#include "shelltest.h"

namespace {

// Drives the recent lists over eight menu items and a small module list held in the fixture. An
// entry carries the position of its module, and two callbacks translate between positions and file
// names: saving needs the name of a position, loading needs the current position of a name. A
// click on an entry is recorded as a pair of position and list number. Captions() flattens one
// list into "caption=position" strings, so a test compares order and data at once.
class Recent : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    owner_ = std::make_unique<TComponent>(nullptr);
    for (auto& m : menus_) m = new TMenuItem(owner_.get());
    Make();
  }
  // Kept apart from SetUp so that a test can build the lists a second time, over new menu items
  // and a changed module list.
  void Make() {
    lists_ = std::make_unique<TRecentLists>(owner_.get(), menus_, [this](int position, int list) {
      clicks_.push_back({position, list});
    });
    // Both callbacks read modules_ when they are called, so changing the vector is enough to
    // change what a position means.
    lists_->ModuleList.FileNameOf = [this](int position, AnsiString& file) {
      // Answering false for a position outside the list is what keeps an entry without a module
      // out of the saved file.
      if (position < 0 || position >= static_cast<int>(modules_.size())) return false;
      file = modules_[static_cast<std::size_t>(position)];
      return true;
    };
    lists_->ModuleList.IndexOf = [this](const AnsiString& file) {
      for (std::size_t i = 0; i < modules_.size(); ++i)
        if (SameTextAscii(modules_[i], file)) return static_cast<int>(i);
      return -1;
    };
  }
  // Compares byte by byte and folds ASCII letters. The casts matter because tolower is undefined
  // for negative values, which cp1251 Cyrillic bytes become where char is signed.
  static bool SameTextAscii(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }
  std::vector<std::string> Captions(int list) const {
    std::vector<std::string> out;
    const TMRUManager* m = lists_->List(list);
    for (int i = 0; i < m->Count(); ++i) out.push_back(Utf8FromAnsi(m->Caption(i)) + "=" + std::to_string(m->UserData(i)));
    return out;
  }
  // Declared before lists_: members are destroyed in reverse order, so the lists go while the
  // owner and its menu items still exist.
  std::unique_ptr<TComponent> owner_;
  std::array<TMenuItem*, 8> menus_{};
  std::unique_ptr<TRecentLists> lists_;
  std::vector<AnsiString> modules_{"Sales.WZN", "Stock.WZN", "Cash.WZN"};
  std::vector<std::pair<int, int>> clicks_;
};

using V = std::vector<std::string>;

TEST_F(Recent, AddingPutsNewEntriesOnTopOnceAndKeepsTwenty) {
  lists_->AddRecentModule("A", 2, 0);
  lists_->AddRecentModule("B", 2, 1);
  lists_->AddRecentModule("a", 2, 2);  // same caption: place and data kept
  EXPECT_EQ(Captions(2), (V{"B=1", "A=0"}));
  lists_->AddRecentModule("X", 8, 0);  // outside 0..7: nothing
  lists_->AddRecentModule("X", -1, 0);
  for (int i = 0; i < 8; ++i) {
    if (i != 2) {
      EXPECT_TRUE(Captions(i).empty()) << i;
    }
  }

  // 25 entries go into 20 places, so M0 to M4 fall off the bottom.
  for (int i = 0; i < 25; ++i) lists_->AddRecentModule(AnsiString("M") + std::to_string(i), 0, i);
  ASSERT_EQ(lists_->List(0)->Count(), TRecentLists::kCapacity);
  EXPECT_EQ(Captions(0).front(), "M24=24");
  EXPECT_EQ(Captions(0).back(), "M5=5");  // the oldest gave way
  EXPECT_EQ(lists_->List(0)->RecentMenu(), menus_[0]);
}

TEST_F(Recent, PageFilterOrListCodeChoosesTheLists) {
  lists_->AddRecentModuleToLists("Sales", 4, 5, 0);  // a page filter: that list only
  EXPECT_EQ(Captions(4), V{"Sales=0"});
  lists_->AddRecentModuleToLists("Stock", -1, 5, 1);  // all modules: bits 0 and 2
  EXPECT_EQ(Captions(0), V{"Stock=1"});
  EXPECT_EQ(Captions(2), V{"Stock=1"});
  lists_->AddRecentModuleToLists("Link", -1, 0, 2);  // a link: nothing
  int total = 0;
  for (int i = 0; i < 8; ++i) total += lists_->List(i)->Count();
  // The filter call gives one entry, the bits of 5 give two and the list code 0 gives none. With
  // the filter 4, the list code 5 had no say.
  EXPECT_EQ(total, 3);
}

TEST_F(Recent, SavedFileReloadsThroughTheModuleList) {
  lists_->AddRecentModule(AnsiFromUtf8("Продажи"), 0, 0);
  lists_->AddRecentModule(AnsiFromUtf8("Склад"), 0, 1);
  lists_->AddRecentModule("Cash", 1, 2);
  lists_->AddRecentModule("Gone", 3, 7);  // its position names no module
  lists_->Reports = {{AnsiFromUtf8("Баланс"), "Balance.rtf"}};
  const AnsiString path = Sys("recent.xml");
  lists_->Save(path);
  const std::string text = ReadText("recent.xml");
  EXPECT_NE(text.find("<Macro FileName=\"Stock.WZN\">Склад</Macro>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Menu4"), std::string::npos) << text;  // written, without children
  EXPECT_EQ(text.find("Gone"), std::string::npos);
  // Menu numbers in the file start at 1: Menu4 is list 3, whose only entry named no module, and
  // Menu3 is list 2, which never had an entry.
  EXPECT_EQ(text.find("<Menu3"), std::string::npos);

  // The module list changed order and lost Cash.WZN meanwhile.
  modules_ = {"Stock.WZN", "Sales.WZN"};
  // The lists are released first, before the owner they were built on is replaced.
  lists_.reset();
  owner_ = std::make_unique<TComponent>(nullptr);
  for (auto& m : menus_) m = new TMenuItem(owner_.get());
  Make();
  lists_->Load(path);
  // The file name finds the module, not the old position: "Склад" goes from 1 to 0 and "Продажи"
  // from 0 to 1. Cash.WZN is found nowhere, so list 1 stays empty.
  EXPECT_EQ(Captions(0), (V{"Склад=0", "Продажи=1"}));  // file order, new positions
  EXPECT_TRUE(Captions(1).empty());
  ASSERT_EQ(lists_->Reports.size(), 1u);
  EXPECT_EQ(lists_->Reports[0].second, "Balance.rtf");
  // New entries still go on top after loading.
  lists_->AddRecentModule("New", 0, 1);
  EXPECT_EQ(Captions(0).front(), "New=1");
}

TEST_F(Recent, LoadingIgnoresStrangeContentAndMissingFiles) {
  WriteText("recent.xml",
            "<config><menu2><Macro FileName=\"sales.wzn\">Продажи</Macro><Other FileName=\"Cash.WZN\">Касса</Other>"
            "<Macro>Без файла</Macro><Macro FileName=\"Old.WZN\">Старый</Macro></menu2>"
            "<Menu9><Macro FileName=\"Stock.WZN\">Склад</Macro></Menu9></config>");
  lists_->Load(Sys("recent.xml"));
  // Tag case and the name of the child tag do not matter. An entry without a FileName or with an
  // unknown file is dropped, and Menu9 lies outside the eight lists.
  EXPECT_EQ(Captions(1), (V{"Продажи=0", "Касса=2"}));
  for (int i = 0; i < 8; ++i) {
    if (i != 1) {
      EXPECT_TRUE(Captions(i).empty()) << i;
    }
  }
  WriteText("broken.xml", "<Config><Menu1>");
  lists_->Load(Sys("broken.xml"));
  lists_->Load(Sys("missing.xml"));
  // Neither the cut-off file nor the missing one raises, and both leave the two loaded entries in
  // place.
  EXPECT_EQ(Captions(1).size(), 2u);
}

TEST_F(Recent, ChoosingAnEntryRunsItsModuleWithItsList) {
  lists_->AddRecentModule("Cash", 5, 2);
  lists_->List(5)->Click(0);
  EXPECT_EQ(clicks_, (std::vector<std::pair<int, int>>{{2, 5}}));
}

}  // namespace
