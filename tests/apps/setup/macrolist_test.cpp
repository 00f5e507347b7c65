// The module list file and the scan of module headers.
#include <gtest/gtest.h>

#include "apps/setup/macrolist.h"
#include "apps/setup/setupcore.h"
#include "platform/xml/xmltree.h"
#include "shell/run_mac2.h"
#include "setuptest.h"

namespace {

// Runs one TMacroList over a fresh task tree, feeding it either compiled modules to scan or a
// hand-written Macros.xml to load. Lists that are saved get read back by a second TMacroList, by
// the main program's ReadMacroListFile and as a bare XML tree, so the written format is held to
// from several sides. SetUp has to create the tree and set TaskPath before a test body starts,
// since that path is all the list is told about where its files are.
class MacroList : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    CreateTaskTree(Sys("task"));
    list.TaskPath = Sys("task");
  }
  TMacroList list;
};

TEST_F(MacroList, ScanReadsTitlesAndGroupsAndSkipsLibrariesAndBrokenFiles) {
  CompileModule("task/Macro/SALES.WZN", Program("Продажи", 5));
  CompileModule("task/Macro/STOCK.WZN", Program("Склад", 255));
  // Starts with "module" instead of a program header, so it has no title or group number to list.
  CompileModule("task/Macro/LIB.WZN", "module\n{\nextfunc integer F()\n{\nreturn 1;\n}\n}\n");
  WriteText("task/Macro/BROKEN.WZN", "not a module");
  std::vector<AnsiString> files;
  std::vector<int> percents;
  list.OnFile = [&](const AnsiString& f) { files.push_back(f); };
  list.OnProgress = [&](int p) { percents.push_back(p); };
  list.ScanModules();
  // FileCount and both callbacks cover every file met, while Count() covers only the programs
  // found: four files here, two entries.
  EXPECT_EQ(list.FileCount, 4);
  EXPECT_EQ(files.size(), 4u);
  // Progress is reported once per file as the share already done, so one of four gives 25 and the
  // last gives 100.
  EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, 100}));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(Utf8FromAnsi(list.GetItem(0)->Description), "Продажи");
  EXPECT_EQ(list.GetItem(0)->FileName, "SALES.WZN");
  EXPECT_EQ(list.GetItem(0)->ListCode, 5);
  EXPECT_EQ(Utf8FromAnsi(list.GetItem(1)->Description), "Склад");
  EXPECT_EQ(list.GetItem(1)->ListCode, 255);
}

TEST_F(MacroList, FileRoundTripKeepsOtherElements) {
  WriteText("task/Macro/Macros.xml",
            "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<Config><Other a=\"1\">keep</Other>"
            "<Macros stale=\"x\"><Old FileName=\"OLD.WZN\" ListCode=\"1\">Старый</Old></Macros></Config>\n");
  list.LoadFromXml();
  ASSERT_EQ(list.Count(), 1);  // a child of another tag name reads like Macro
  list.AddItem(AnsiFromUtf8("Касса & банк"), "CASH.WZN", 3);
  list.AddItem("", "EMPTY.WZN", 1);  // no description: not written
  list.SaveToXml();

  TMacroList read;
  read.TaskPath = list.TaskPath;
  read.LoadFromXml();
  // Three entries were in memory (OLD, CASH, EMPTY); the one without a description is left out,
  // which leaves two.
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(Utf8FromAnsi(read.GetItem(1)->Description), "Касса & банк");
  EXPECT_EQ(read.GetItem(1)->ListCode, 3);
  // The main program reads the written file alike.
  std::vector<_TMacroListItem> shellRead;
  ReadMacroListFile(list.FileName(), shellRead);
  ASSERT_EQ(shellRead.size(), 2u);
  EXPECT_EQ(Utf8FromAnsi(shellRead[0].Description), "Старый");
  EXPECT_EQ(shellRead[0].FileName, "OLD.WZN");
  EXPECT_EQ(shellRead[0].ListCode, 1);
  EXPECT_EQ(Utf8FromAnsi(shellRead[1].Description), "Касса & банк");
  EXPECT_EQ(shellRead[1].FileName, "CASH.WZN");
  EXPECT_EQ(shellRead[1].ListCode, 3);
  TXMLTree tree;
  tree.LoadFromFile(list.FileName());
  TXMLTag* config = tree.Items()->Find("Config");
  ASSERT_TRUE(config);
  ASSERT_TRUE(config->Items()->Find("Other"));
  EXPECT_EQ(config->Items()->Find("Other")->Value, "keep");
  TXMLTag* macros = config->Items()->Find("Macros");
  // The Macros element is rebuilt on saving, so its old attribute goes, while its sibling Other is
  // kept.
  EXPECT_EQ(macros->Attr()->Count(), 0);
  EXPECT_EQ(macros->Items()->Items(0)->Name, "Macro");
  EXPECT_NE(ReadText("task/Macro/Macros.xml").find("encoding=\"Windows-1251\""), std::string::npos);
}

TEST_F(MacroList, ReadingSkipsIncompleteEntries) {
  WriteText("task/Macro/Macros.xml",
            "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<Config><Macros>"
            "<Macro FileName=\"A.WZN\" ListCode=\"2\"></Macro>"
            "<Macro ListCode=\"2\">Без файла</Macro>"
            "<Macro FileName=\"C.WZN\">Без групп</Macro>"
            "<Macro FileName=\"D.WZN\" ListCode=\"x\">Все группы</Macro>"
            "</Macros></Config>\n");
  list.LoadFromXml();
  // The first entry lacks a description, the second a FileName, the third a ListCode. A ListCode
  // that is present but not a number does not drop the entry: "x" reads as 255.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->FileName, "D.WZN");
  EXPECT_EQ(list.GetItem(0)->ListCode, 255);
  // A broken or missing file reads as an empty list; writing starts afresh.
  WriteText("task/Macro/Macros.xml", "<Config><Macros>");
  list.LoadFromXml();
  EXPECT_EQ(list.Count(), 0);
  list.AddItem("X", "X.WZN", 1);
  list.SaveToXml();
  list.LoadFromXml();
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(MacroList, DeletingModuleFilesStaysInTheMacroFolder) {
  WriteText("task/Macro/SALES.WZN", "m");
  WriteText("task/Macro/SALES.DFM", "f");
  WriteText("task/outside.WZN", "keep");
  list.AddItem("Sales", "SALES.WZN", 1);
  list.AddItem("Evil", "..\\outside.WZN", 1);
  list.AddItem("Evil", "/etc/passwd", 1);
  // The argument is the entry's index, and an empty result means success. The .DFM beside the .WZN
  // goes too, although the entry names only the .WZN.
  EXPECT_TRUE(list.DeleteModuleFiles(0).empty());
  EXPECT_FALSE(Exists("task/Macro/SALES.WZN"));
  EXPECT_FALSE(Exists("task/Macro/SALES.DFM"));
  // Names that lead out of the Macro folder, by ".." or as an absolute path, give a non-empty
  // result and delete nothing.
  EXPECT_FALSE(list.DeleteModuleFiles(1).empty());
  EXPECT_FALSE(list.DeleteModuleFiles(2).empty());
  EXPECT_TRUE(Exists("task/outside.WZN"));
}

}  // namespace
