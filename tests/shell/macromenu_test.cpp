// The user's menu file: the tree of items it builds and the files it refuses.
#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/menus.h"
#include "shell/macromenu.h"
#include "shelltest.h"

namespace {

// Feeds ini texts to LoadMacroMenu and checks the resulting menu tree and the return value. Load
// writes the text to Menu.ini and builds into a new TMainMenu, so one table row never sees the
// items of the row before. Tests then walk the tree with Item. The click handler handed to the
// loader only stores its sender in clicked_, which lets a test tell which item was clicked.
class MacroMenu : public ShellTest {
 protected:
  bool Load(std::string_view utf8) {
    WriteText("Menu.ini", utf8);
    menu_ = std::make_unique<TMainMenu>(nullptr);
    return LoadMacroMenu(menu_.get(), Sys("Menu.ini"), [this](TObject* s) { clicked_ = s; });
  }
  // The path holds zero-based indexes while the section names count from one, so {0, 1, 0} reaches
  // SubMenu1_2_1. The cast is unchecked.
  TMacroMenuItem* Item(std::initializer_list<int> path) {
    TMenuItem* item = menu_->Items();
    for (int i : path) item = item->Items(i);
    return static_cast<TMacroMenuItem*>(item);
  }
  std::unique_ptr<TMainMenu> menu_;
  TObject* clicked_ = nullptr;
};

TEST_F(MacroMenu, BuildsTheTreeByPosition) {
  // The last section and its keys are in lower case on purpose: names must match in any letter
  // case.
  ASSERT_TRUE(Load(
      "[MainMenu]\nItemsCount=2\n"
      "[SubMenu1]\nCaption=&Документы\nItemsCount=2\nModuleName=Ignored\nFuncName=Ignored\n"
      "[SubMenu1_1]\nCaption=Накладные\nModuleName=Docs\nFuncName=Invoices\nGroupIndex=3\n"
      "[SubMenu1_2]\nCaption=Отчёты\nItemsCount=1\n"
      "[SubMenu1_2_1]\nCaption=-\n"
      "[submenu2]\ncaption=Выход\nfuncname=stdExit\n"));
  ASSERT_EQ(menu_->Items()->Count(), 2);
  EXPECT_EQ(Utf8FromAnsi(Item({0})->Caption()), "&Документы");
  ASSERT_EQ(Item({0})->Count(), 2);
  EXPECT_EQ(Utf8FromAnsi(Item({0, 0})->Caption()), "Накладные");
  EXPECT_EQ(Item({0, 0})->ModuleName, "Docs");
  EXPECT_EQ(Item({0, 0})->FuncName, "Invoices");
  EXPECT_EQ(Item({0, 0})->GroupIndex(), 3);
  EXPECT_TRUE(Item({0, 1, 0})->IsLine());
  EXPECT_EQ(Item({1})->FuncName, "stdExit");
  EXPECT_EQ(Item({1})->ModuleName, "");
  // Only leaves can be clicked; an item with sub-items keeps its names unused.
  EXPECT_FALSE(Item({0})->OnClick);
  EXPECT_EQ(Item({0})->ModuleName, "Ignored");
  EXPECT_FALSE(Item({0, 1})->OnClick);
  ASSERT_TRUE(Item({0, 0})->OnClick);
  Item({0, 0})->Click();
  EXPECT_EQ(clicked_, Item({0, 0}));
}

TEST_F(MacroMenu, RefusedFiles) {
  const struct {
    const char* name;
    const char* file;
    bool loads;
    // A failed load does not empty the menu. When SubMenu2 fails, the finished SubMenu1 stays and
    // the count is 1; when a sub-item of SubMenu1 fails, its parent is not kept either and the
    // count is 0.
    int topItems;  // items left in the menu
  } rows[] = {
      {"no MainMenu section", "[SubMenu1]\nCaption=A\n", false, 0},
      {"no items", "[MainMenu]\nItemsCount=0\n[SubMenu1]\nCaption=A\n", false, 0},
      {"negative count", "[MainMenu]\nItemsCount=-1\n", false, 0},
      {"empty caption", "[MainMenu]\nItemsCount=1\n[SubMenu1]\nFuncName=stdExit\n", false, 0},
      {"missing sub-item section",
       "[MainMenu]\nItemsCount=1\n[SubMenu1]\nCaption=A\nItemsCount=2\n[SubMenu1_1]\nCaption=B\nFuncName=stdExit\n",
       false, 0},
      {"second item fails, first stays",
       "[MainMenu]\nItemsCount=2\n[SubMenu1]\nCaption=A\nFuncName=stdExit\n[SubMenu2]\nItemsCount=0\n", false, 1},
      {"negative sub-item count: an item without children or click",
       "[MainMenu]\nItemsCount=1\n[SubMenu1]\nCaption=A\nItemsCount=-3\n", true, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Load(row.file), row.loads);
    EXPECT_EQ(menu_->Items()->Count(), row.topItems);
  }
  // These checks use the menu left by the last row, the one with ItemsCount=-3, so that row has to
  // stay last.
  ASSERT_EQ(menu_->Items()->Count(), 1);
  EXPECT_EQ(Item({0})->Count(), 0);
  EXPECT_FALSE(Item({0})->OnClick);
}

TEST_F(MacroMenu, MissingFileReadsAsEmpty) {
  menu_ = std::make_unique<TMainMenu>(nullptr);
  EXPECT_FALSE(LoadMacroMenu(menu_.get(), Sys("nowhere/Menu.ini"), nullptr));
  EXPECT_EQ(menu_->Items()->Count(), 0);
}

}  // namespace
