// The XML page browser window: which page an empty name opens, link kinds,
// macro tags with another element name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comps/controls/rvbrw.h"
#include "platform/rv/richview.h"
#include "platform/vcl/actnlist.h"
#include "shell/core/global.h"
#include "shell/xm_brws.h"
#include "tests/common/tempdir.h"

namespace {

// Each of the three pages has its own name as its first paragraph, so GetItemText(0) tells which
// page was opened.
struct XMBrowser : ::testing::Test {
  zottest::TempDir tmp{"xmbrws"};
  std::string dir;
  AnsiString saved;
  void SetUp() override {
    dir = tmp.str();
    for (const char* name : {"index", "active", "other"})
      std::ofstream(dir + "/" + name + ".xml") << "<zotbook><p>" << name << "</p><macro/><note/></zotbook>";
    // The media folder is a program-wide setting. It is put back in TearDown, since the temporary
    // folder goes away with the fixture and later code would look for pages there.
    saved = LocalConfig.Directories.MediaDir();
    LocalConfig.Directories.MediaDir() = dir + "/";
  }
  void TearDown() override { LocalConfig.Directories.MediaDir() = saved; }
};

}  // namespace

TEST_F(XMBrowser, EmptyNamesOpenTheStartPageThenReload) {
  TfmXMBrowser help(nullptr);
  help.OpenPage("");
  EXPECT_EQ(help.rv->GetItemText(0), "index");
  // The page's two unknown elements: "macro" (no runner: nothing runs) and
  // "note", which gets the syntax message in its place.
  EXPECT_EQ(help.rv->GetItemText(1), CP1251("Ситаксис тега нарушен <macro tag=\"modulename|funcname|arg\" />."));
  // The kind is set by the page's macro tag although no runner is attached.
  EXPECT_EQ(help.FRunKind, rkMacroTag);
  help.OpenPage("other.xml");
  EXPECT_EQ(help.rv->GetItemText(0), "other");
  help.OpenPage("");
  EXPECT_EQ(help.rv->GetItemText(0), "other");  // reloaded

  TfmXMBrowser desk(nullptr);
  desk.SetActiveDesktop(true);
  // Active-desktop mode replaces the home page, so an empty name now opens active.xml instead of
  // index.xml.
  EXPECT_EQ(desk.RichViewBrowser1->HomePage, AnsiString(dir + "/active.xml"));
  desk.OpenPage("");
  EXPECT_EQ(desk.rv->GetItemText(0), "active");
  EXPECT_TRUE(desk.acHome->Enabled());
  desk.SetActiveDesktop(false);
  EXPECT_FALSE(desk.acHome->Enabled());
}

TEST_F(XMBrowser, LinkKindsByFirstField) {
  TfmXMBrowser w(nullptr);
  struct Row {
    const char* first;
    TRunKind kind;
  } rows[] = {{"std", rkStdCommand},
              {"STD", rkStdCommand},
              {"run", rkModuleFile},
              {"Evnt", rkNotifyHandler},
              {"module", rkModuleFunction}};
  for (const Row& r : rows) {
    // The event is called directly with the whole link and its three fields, so no page or click
    // is needed. "STD" shows that letter case does not matter.
    w.RichViewBrowser1RVBrowserFuncEvent(AnsiString(r.first) + "|b|c", r.first, "b", "c");
    EXPECT_EQ(w.FRunKind, r.kind) << r.first;
    EXPECT_EQ(w.FParm2, "b");
    EXPECT_EQ(w.FParm3, "c");
  }
}
