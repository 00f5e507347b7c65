// Focus: the recent list: insert and append modes, capacity, duplicates,
// user data, the menu it fills, clicks and the ini section round trip.
#include <gtest/gtest.h>


#include "platform/os/inifile.h"
#include "platform/packs/rx/mrulist.h"
#include "platform/vcl/menus.h"
#include "tests/common/tempdir.h"

namespace {

std::vector<AnsiString> Captions(const TMRUManager& m) {
  std::vector<AnsiString> out;
  for (int i = 0; i < m.Count(); ++i) out.push_back(m.Caption(i));
  return out;
}

TEST(MRUManager, OrderLimitAndDuplicates) {
  TMRUManager m(nullptr);
  m.SetCapacity(3);
  for (const char* s : {"a", "b", "c", "d"}) m.Add(s, 0);
  EXPECT_EQ(Captions(m), (std::vector<AnsiString>{"d", "c", "b"}));
  m.Add("B", 7);  // moves to the top with the new data
  EXPECT_EQ(Captions(m), (std::vector<AnsiString>{"B", "d", "c"}));
  EXPECT_EQ(m.UserData(0), 7);
  m.Add("c", 9, true);  // kept where it is, old data
  EXPECT_EQ(Captions(m), (std::vector<AnsiString>{"B", "d", "c"}));
  EXPECT_EQ(m.UserData(2), 0);
  m.Mode = rmAppend;
  m.Add("e", 1);
  EXPECT_EQ(Captions(m), (std::vector<AnsiString>{"d", "c", "e"}));
  m.SetCapacity(2);
  EXPECT_EQ(Captions(m), (std::vector<AnsiString>{"c", "e"}));
}

TEST(MRUManager, FillsItsMenuAndReportsClicks) {
  TMenuItem root(nullptr);
  TMRUManager m(nullptr);
  m.SetRecentMenu(&root);
  EXPECT_FALSE(root.Enabled());  // empty list
  m.SetSeparateSize(2);
  for (int i = 0; i < 3; ++i) m.Add("mod" + std::to_string(i), 100 + i);
  ASSERT_EQ(root.Count(), 4);  // two entries, a line, one entry
  EXPECT_TRUE(root.Enabled());
  EXPECT_EQ(root.Items(0)->Caption(), "&1 mod2");
  EXPECT_TRUE(root.Items(2)->IsLine());
  AnsiString clicked;
  int data = -1;
  m.OnClick = [&](TObject*, const AnsiString& name, const AnsiString&, int userData) {
    clicked = name;
    data = userData;
  };
  root.Items(3)->Click();
  EXPECT_EQ(clicked, "mod0");
  EXPECT_EQ(data, 100);
  m.Clear();
  EXPECT_EQ(root.Count(), 0);
  EXPECT_FALSE(root.Enabled());
}

TEST(MRUManager, MenuFreedFirst) {
  TMRUManager m(nullptr);
  {
    TMenuItem root(nullptr);
    m.SetRecentMenu(&root);
    m.Add("x", 0);
  }
  EXPECT_EQ(m.RecentMenu(), nullptr);
  m.Add("y", 0);  // no menu any more: nothing to touch
  EXPECT_EQ(m.Count(), 2);
}

TEST(MRUManager, IniRoundTrip) {
  zottest::TempDir dir("mrulist");
  TIniFile ini(dir.File("zotcomp.INI"));
  TMRUManager m(nullptr);
  m.SetCapacity(15);
  m.Add("c:\\one.z", 0);
  m.Add("c:\\two.z", 4);
  m.SaveToIni(ini, "RecentlyOpened");
  EXPECT_EQ(ini.ReadString("RecentlyOpened", "Item_0", ""), "c:\\two.z");
  EXPECT_EQ(ini.ReadString("RecentlyOpened", "User_0", ""), "4");
  EXPECT_FALSE(ini.ValueExists("RecentlyOpened", "User_1"));
  TMRUManager back(nullptr);
  back.SetCapacity(15);
  back.LoadFromIni(ini, "RecentlyOpened");
  EXPECT_EQ(Captions(back), Captions(m));
  EXPECT_EQ(back.UserData(0), 4);
}

}  // namespace
