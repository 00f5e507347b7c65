// The report window's commands through its actions (markers, code blocks,
// the calculator's table, tabs, opening and the file changes, recent
// reports, links) and its dialogs driven offscreen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTextBrowser>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/packs/ralib/rahtctrls.h"
#include "platform/packs/rx/rxspin.h"
#include "platform/rtl/sysutils.h"
#include "platform/rv/qtbridge_richview.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvactions.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "reports/dr_utils.h"
#include "reports/rp_caret.h"
#include "reports/rp_cded.h"
#include "reports/rp_edacts.h"
#include "reports/rp_edit.h"
#include "reports/rp_list.h"
#include "reports/rp_pgset.h"
#include "reports/tbl_calc.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

AnsiString WinU(const char* s) { return AnsiFromUtf8(s); }

// A scratch task: Report, Report/Work and Macro, and the registry.
class ReportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-rpwin");
    root_ = tmp_->path();
    fs::create_directories(root_ / "Report" / "Work");
    fs::create_directories(root_ / "Macro");
    setenv("ZOT_REGISTRY", (root_ / "registry").c_str(), 1);
    SetDirectorySource([this](int kind) -> AnsiString {
      if (kind == dcReportDir) return (root_ / "Report").string() + "/";
      if (kind == dcReportWorkDir) return (root_ / "Report" / "Work").string() + "/";
      if (kind == dcMacroDir) return (root_ / "Macro").string() + "/";
      return "";
    });
    editor_ = new TfmReportEditor(nullptr);
    editor_->Inform = [this](const AnsiString& t) { told_.push_back(t); };
  }
  void TearDown() override {
    delete editor_;
    SetDirectorySource(nullptr);
    unsetenv("ZOT_REGISTRY");
    tmp_.reset();
  }
  // A document file with one line of text.
  void WriteDoc(const fs::path& file, const char* text) {
    TRichViewEdit scratch(nullptr);
    TRVStyle style(nullptr);
    scratch.SetStyle(&style);
    scratch.RVFOptions << rvfoSaveTextStyles << rvfoSaveParaStyles;
    scratch.RVData()->AddNL(text, 0, 0);
    scratch.SaveRVF(file.string());
  }
  void WriteRecord(const char* name, const char* title, bool withTemplate) {
    std::ofstream(root_ / "Report" / "Work" / name)
        << "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<Config>"
        << (withTemplate ? "<template size=\"1\" age=\"1\" dir=\"2\">t.rvf</template>" : "")
        << "<binary/><result size=\"1\" age=\"1\" dir=\"4\">r.rvf</result><reportname>" << title
        << "</reportname></Config>";
  }
  TRichViewEdit* Edit() { return editor_->RichViewEdit1; }
  void Run(const char* action) {
    auto* a = dynamic_cast<TBasicAction*>(editor_->FindComponent(action));
    ASSERT_NE(a, nullptr) << action;
    a->Execute();
  }
  std::vector<AnsiString> Texts(int style) {
    std::vector<AnsiString> out;
    TCustomRVData* d = Edit()->RVData();
    for (int i = 0; i < d->ItemCount(); ++i)
      if (d->GetItemStyle(i) == style) out.push_back(d->GetItemText(i));
    return out;
  }

  std::optional<zottest::TempDir> tmp_;
  fs::path root_;
  TfmReportEditor* editor_ = nullptr;
  std::vector<AnsiString> told_;
};

TEST_F(ReportWindow, BandActionsInsertTheirMarkersAsItemsOfTheirOwn) {
  struct Case {
    const char* action;
    const char* caption;
    const char* marker;
  };
  const Case cases[] = {
      {"acBand1b", "Начало 1 полосы", "[BAND1>]"},        {"acBand5b", "Начало 5 полосы", "[BAND5>]"},
      {"acBand9b", "Начало 9 полосы", "[BAND9>]"},        {"acBand1e", "Конец 1 полосы", "[<BAND1]"},
      {"acBand9e", "Конец 9 полосы", "[<BAND9]"},         {"acRowBand1", "Полоса 1 в таблице", "[ROWBAND1]"},
      {"acRowBand7", "Полоса 7 в таблице", "[ROWBAND7]"},
  };
  editor_->OpenEditor("");
  Edit()->RVData()->AddNL("head ", 0, 0);
  Edit()->Format();
  Edit()->MoveCaretToEnd();
  for (const Case& c : cases) {
    auto* a = static_cast<TAction*>(editor_->FindComponent(c.action));
    ASSERT_NE(a, nullptr) << c.action;
    EXPECT_EQ(a->Caption(), WinU(c.caption));
    EXPECT_EQ(a->Hint(), WinU(c.caption));
    Run(c.action);
  }
  // Each marker one "_Mark" item, in order, the caret after the last.
  const int mark = EnsureMarkStyle(editor_->RVStyle1);
  std::vector<AnsiString> want;
  for (const Case& c : cases) want.push_back(c.marker);
  EXPECT_EQ(Texts(mark), want);
  // Typing goes on in the text's own style, not into the marker.
  Edit()->InsertText("tail");
  EXPECT_EQ(Texts(mark), want);
  EXPECT_EQ(Edit()->GetItemText(Edit()->ItemCount() - 1), "tail");
  EXPECT_EQ(Edit()->GetItemStyle(Edit()->ItemCount() - 1), 0);
  // All 27 band commands exist, in the three submenus of "Вставка" in order.
  TMenuItem* insert = nullptr;
  for (int i = 0; i < editor_->MainMenu1->Items()->Count(); ++i)
    if (StripHotkey(editor_->MainMenu1->Items()->Items(i)->Caption()) == WinU("Вставка"))
      insert = editor_->MainMenu1->Items()->Items(i);
  ASSERT_NE(insert, nullptr);
  int submenus = 0;
  for (int i = 0; i < insert->Count(); ++i) {
    TMenuItem* m = insert->Items(i);
    if (m->Count() != 9) continue;
    ++submenus;
    EXPECT_EQ(m->Items(0)->Caption().substr(0, 6), m->Items(8)->Caption().substr(0, 6));
  }
  EXPECT_EQ(submenus, 3);
}

// At the keyboard a marker is one protected item: text typed after a marker
// put in from the menu reaches the document; the arrows step over the marker
// and never stop inside it; Return beside it starts a new paragraph and
// leaves it whole; Backspace after it and Delete before it take it whole.
TEST_F(ReportWindow, MarkersAreProtectedItemsAtTheKeyboard) {
  editor_->OpenEditor("");
  Edit()->RVData()->AddNL("head", 0, 0);
  Edit()->Format();
  Edit()->MoveCaretToEnd();
  QTextBrowser* w = Edit()->Impl().widget;
  // "Вставка" -> "Начало полос" -> "Начало 1 полосы", as the menu does it.
  TMenuItem* item = nullptr;
  std::function<void(TMenuItem*)> find = [&](TMenuItem* m) {
    for (int i = 0; i < m->Count(); ++i) {
      if (m->Items(i)->Action() == editor_->acBandBegin[0]) item = m->Items(i);
      find(m->Items(i));
    }
  };
  find(editor_->MainMenu1->Items());
  ASSERT_NE(item, nullptr);
  editor_->Show();
  QApplication::setActiveWindow(editor_->Widget()->window());
  editor_->PageControl1->SetFocus();
  item->Click();
  EXPECT_EQ(QApplication::focusWidget(), w);  // the keyboard is back with the document
  QTest::keyClicks(w, "x");
  const int mark = EnsureMarkStyle(editor_->RVStyle1);
  TCustomRVData* d = Edit()->RVData();
  ASSERT_EQ(d->ItemCount(), 3);
  EXPECT_EQ(d->GetItemText(1), "[BAND1>]");
  EXPECT_EQ(d->GetItemStyle(1), mark);
  EXPECT_EQ(d->GetItemText(2), "x");
  EXPECT_EQ(d->GetItemStyle(2), 0);

  // "head" 0..4, the marker 4..12, "x" 12..13.
  const struct {
    Qt::Key key;
    int caret;
  } steps[] = {{Qt::Key_Left, 12},  {Qt::Key_Left, 4},   {Qt::Key_Left, 3}, {Qt::Key_Right, 4},
               {Qt::Key_Right, 12}, {Qt::Key_Right, 13}, {Qt::Key_Home, 0}, {Qt::Key_End, 13}};
  for (const auto& step : steps) {
    QTest::keyClick(w, step.key);
    EXPECT_EQ(CaretPosition(Edit()), step.caret) << "after key " << step.key;
  }
  // Return after the marker, then before it: three paragraphs.
  SetCaretPosition(Edit(), 12);
  QTest::keyClick(w, Qt::Key_Return);
  QTest::keyClick(w, Qt::Key_Left);
  QTest::keyClick(w, Qt::Key_Left);
  EXPECT_EQ(CaretPosition(Edit()), 4);
  QTest::keyClick(w, Qt::Key_Return);
  d = Edit()->RVData();
  ASSERT_EQ(d->ItemCount(), 3);
  const char* const paras[] = {"head", "[BAND1>]", "x"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d->GetItemText(i), paras[i]);
    EXPECT_TRUE(d->IsParaStart(i)) << i;
  }
  // Typing at the marker's paragraph start goes before it, as plain text.
  QTest::keyClicks(w, "y");
  d = Edit()->RVData();
  EXPECT_EQ(Texts(mark), std::vector<AnsiString>{"[BAND1>]"});
  EXPECT_EQ(d->GetItemText(1), "y");
  EXPECT_EQ(d->GetItemStyle(1), 0);
  // Delete before the marker and Backspace after another take them whole.
  QTest::keyClick(w, Qt::Key_Delete);
  EXPECT_EQ(Texts(mark), std::vector<AnsiString>{});
  QTest::keyClick(w, Qt::Key_End);
  Run("acBand2e");
  QTest::keyClick(w, Qt::Key_Backspace);
  EXPECT_EQ(Texts(mark), std::vector<AnsiString>{});
  EXPECT_EQ(Edit()->RVData()->GetItemText(1), "y");
}

// A code block of several paragraphs is one protected item too: the caret
// goes from its start to its end and back, never between its lines.
TEST_F(ReportWindow, CodeBlocksAreSteppedOverWhole) {
  editor_->OpenEditor("");
  const int code = EnsureCodeStyle(editor_->RVStyle1);
  editor_->EditCode = [](const AnsiString&, AnsiString& text) {
    text = "integer F()\r\n{ return 1; }\r\n";
    return true;
  };
  Edit()->RVData()->AddNL("before", 0, 0);
  Edit()->Format();
  Edit()->MoveCaretToEnd();
  Run("acFuncDef");
  QTextBrowser* w = Edit()->Impl().widget;
  // "before" 0..6, "[!func integer F()" 6..24, "{ return 1; }" 25..38, "]" 39..40.
  EXPECT_EQ(CaretPosition(Edit()), 6);
  const struct {
    Qt::Key key;
    int caret;
  } steps[] = {{Qt::Key_Right, 40}, {Qt::Key_Left, 6}, {Qt::Key_End, 40}, {Qt::Key_Home, 6}, {Qt::Key_Left, 5}};
  for (const auto& step : steps) {
    QTest::keyClick(w, step.key);
    EXPECT_EQ(CaretPosition(Edit()), step.caret) << "after key " << step.key;
  }
  SetCaretPosition(Edit(), 40);
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_EQ(Texts(code), (std::vector<AnsiString>{"[!func integer F()", "{ return 1; }", "]"}));
}

TEST_F(ReportWindow, CodeCommandsWriteEditAndRefuseBlocks) {
  editor_->OpenEditor("");
  const int code = EnsureCodeStyle(editor_->RVStyle1);
  AnsiString shown, title;
  AnsiString answer = "integer F()\r\n{ return 1; }\r\n";
  bool ok = true;
  editor_->EditCode = [&](const AnsiString& t, AnsiString& text) {
    title = t;
    shown = text;
    text = answer;
    return ok;
  };
  Edit()->RVData()->AddNL("before", 0, 0);
  Edit()->Format();
  Edit()->MoveCaretToEnd();
  Run("acFuncDef");
  EXPECT_EQ(title, WinU("Определеные функции"));
  EXPECT_EQ(shown, "");
  EXPECT_EQ(Texts(code), (std::vector<AnsiString>{"[!func integer F()", "{ return 1; }", "]"}));
  // The caret stays before the block: the command now edits it, showing the
  // same lines, and replaces it whole.
  answer = "integer G();";
  Run("acFuncDef");
  EXPECT_EQ(shown, "integer F()\r\n{ return 1; }\r\n");
  EXPECT_EQ(Texts(code), (std::vector<AnsiString>{"[!func integer G();]"}));
  // Another kind inside it: the message, no change.
  Run("acVarDef");
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0], WinU("Неизвестный код или код var не может быть вставлен между другим кодом"));
  EXPECT_EQ(Texts(code), (std::vector<AnsiString>{"[!func integer G();]"}));
  // Cancel leaves the document as it was.
  ok = false;
  Run("acFuncDef");
  EXPECT_EQ(Texts(code), (std::vector<AnsiString>{"[!func integer G();]"}));
  // An empty local block is "[!" and "]" and reads back empty.
  ok = true;
  answer = "";
  editor_->OpenEditor("");
  Edit()->RVData()->AddNL("x", 0, 0);
  Edit()->Format();
  Edit()->MoveCaretToEnd();
  Run("acLocalCode");
  EXPECT_EQ(Texts(code), (std::vector<AnsiString>{"[!", "]"}));
  answer = "n = 1;\r\n";
  Run("acLocalCode");
  EXPECT_EQ(shown, "");
  EXPECT_EQ(Texts(code), (std::vector<AnsiString>{"[!", "n = 1;", "]"}));
  EXPECT_EQ(Edit()->GetItemText(0), "x");
  // The generator sees a complete block around the item.
  TCustomRVData* data = nullptr;
  int item = -1, first = -1, last = -1;
  bool error = false;
  AnsiString text;
  ASSERT_TRUE(CaretItem(Edit(), data, item, code));
  ASSERT_TRUE(FindCodeBlock(*data, item, code, "", first, last, text, error));
  EXPECT_EQ(text, "n = 1;\r\n");
  // Typing right after the block does not run into it.
  Edit()->MoveCaretToEnd();
  Edit()->InsertText("y");
  EXPECT_EQ(Texts(code), (std::vector<AnsiString>{"[!", "n = 1;", "]"}));
  EXPECT_EQ(Edit()->GetItemText(Edit()->ItemCount() - 1), "y");
}

TEST_F(ReportWindow, CodeBlockInATableCell) {
  editor_->OpenEditor("");
  const int code = EnsureCodeStyle(editor_->RVStyle1);
  AnsiString shown;
  editor_->EditCode = [&](const AnsiString&, AnsiString& text) {
    shown = text;
    text = "a = 1;";
    return true;
  };
  Edit()->RVData()->AddNL("before", 0, 0);
  Edit()->Format();
  Edit()->MoveCaretToEnd();
  ASSERT_TRUE(Edit()->InsertTable(1, 2));  // the caret in cell (0, 0)
  Run("acVarDef");
  Run("acVarDef");  // the caret before the block: edits it
  EXPECT_EQ(shown, "a = 1;");
  TCustomRVData* d = Edit()->RVData();
  TRVTableItemInfo* table = nullptr;
  for (int i = 0; i < d->ItemCount() && !table; ++i) table = dynamic_cast<TRVTableItemInfo*>(d->GetItem(i));
  ASSERT_NE(table, nullptr);
  TCustomRVData* cell = table->Cells(0, 0);
  int blocks = 0;
  for (int i = 0; i < cell->ItemCount(); ++i)
    if (cell->GetItemStyle(i) == code) {
      ++blocks;
      EXPECT_EQ(cell->GetItemText(i), "[!var a = 1;]");
    }
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(Texts(code).size(), 0u);  // nothing outside the table
}

TEST_F(ReportWindow, CalculatorTableGetsPercentWidths) {
  editor_->OpenEditor("");
  editor_->RunTableCalc = [](TTableCalcInfo& info) {
    info.SetCount(3);
    info.SetWidth(0, 30);
    info.SetWidth(1, 30);
    info.SetWidth(2, 40);
    info.RowCount = 4;
    info.RepeatWidths = false;
    return true;
  };
  Run("acInsertTableExt");
  TCustomRVData* d = Edit()->RVData();
  TRVTableItemInfo* table = nullptr;
  for (int i = 0; i < d->ItemCount() && !table; ++i) table = dynamic_cast<TRVTableItemInfo*>(d->GetItem(i));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->BestWidth, -100);
  EXPECT_EQ(table->RowCount(), 4);
  EXPECT_EQ(table->BorderStyle, rvtbColor);
  EXPECT_EQ(table->Cells(0, 2)->BestWidth, -40);
  EXPECT_EQ(table->Cells(1, 2)->BestWidth, 0);
  // With the widths repeated every row gets them.
  TTableCalcInfo info;
  info.SetCount(2);
  info.SetWidth(0, 50);
  info.SetWidth(1, 50);
  info.RowCount = 2;
  TRVTableItemInfo repeated(2, 2, nullptr);
  MakeCalcTable(info, repeated);
  EXPECT_EQ(repeated.Cells(1, 1)->BestWidth, -50);
}

TEST_F(ReportWindow, TableCommandsChangeTheCellsAtTheCaret) {
  editor_->OpenEditor("");
  ASSERT_TRUE(Edit()->InsertTable(2, 2));  // the caret in the first cell
  auto table = [&]() -> TRVTableItemInfo* {
    TCustomRVData* d = Edit()->RVData();
    for (int i = 0; i < d->ItemCount(); ++i)
      if (auto* t = dynamic_cast<TRVTableItemInfo*>(d->GetItem(i))) return t;
    return nullptr;
  };
  Run("rvActionTableCellVAlignMiddle1");
  Run("rvActionTableCellLeftBorder1");  // switches the left border off
  ASSERT_NE(table(), nullptr);
  EXPECT_EQ(table()->Cells(0, 0)->VAlign, rvcMiddle);
  EXPECT_FALSE(table()->Cells(0, 0)->VisibleBorders()->Left);
  EXPECT_TRUE(table()->Cells(0, 0)->VisibleBorders()->Top);
  EXPECT_EQ(table()->Cells(1, 1)->VAlign, rvcVDefault);
  // The whole table selected: every cell loses its borders.
  Run("rvActionTableSelectTable1");
  Run("rvActionTableCellNoBorders1");
  EXPECT_FALSE(table()->Cells(1, 1)->VisibleBorders()->Bottom);
  EXPECT_FALSE(table()->Cells(0, 1)->VisibleBorders()->Top);
  Run("rvActionTableDeleteTable1");
  EXPECT_EQ(table(), nullptr);
  EXPECT_EQ(HyperlinkTarget("My Page.rvf"), "My%20Page.rvf");
}

TEST_F(ReportWindow, OpeningStatesCaptionsAndTabs) {
  WriteDoc(root_ / "Report" / "r.rvf", "Total 42");
  WriteDoc(root_ / "Macro" / "t.rvf", "[#Total]");
  WriteRecord("r.xml", "Sales", true);
  WriteRecord("n.xml", "Nameless", false);
  auto* openTemplate = editor_->acOpenTemplate;

  // A produced document: code commands off, its template on offer.
  editor_->OpenByFileName("r.xml");
  EXPECT_EQ(editor_->Caption(), WinU("Отчет: Sales"));
  EXPECT_FALSE(editor_->acFuncDef->Enabled());
  EXPECT_FALSE(editor_->acBandBegin[0]->Enabled());
  EXPECT_TRUE(openTemplate->Enabled());
  Run("acOpenTemplate");
  EXPECT_TRUE(told_.empty());
  EXPECT_EQ(editor_->Caption(), WinU("Шаблон: Sales"));
  EXPECT_EQ(Edit()->GetPlainText(), "[#Total]");
  EXPECT_TRUE(editor_->acFuncDef->Enabled());
  EXPECT_TRUE(editor_->TemplateShown);

  // A record without a template: the name stays, the template is missing.
  editor_->OpenByFileName("n.xml");
  EXPECT_EQ(editor_->ReportName, "Nameless");
  editor_->OpenTemplate();
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0], WinU("Шаблон не доступен"));

  // A plain document: its path is the name; detached from any template.
  const AnsiString doc = (root_ / "Report" / "r.rvf").string();
  editor_->OpenByFileName("r.rvf");
  EXPECT_EQ(editor_->Caption(), WinU("Отчет: ") + doc);
  EXPECT_TRUE(editor_->Detached);
  EXPECT_TRUE(editor_->acFuncDef->Enabled());

  // The new command: a new document's caption.
  Run("rvActionNew1");
  EXPECT_EQ(editor_->Caption(), "Untitled.rvf (*)");
  EXPECT_TRUE(editor_->Detached);
  EXPECT_FALSE(openTemplate->Enabled());

  // The preview tab: read only, page commands on; back again.
  int shown = 0;
  editor_->OnPreviewShow = [&] { ++shown; };
  Run("acPreview");
  EXPECT_EQ(editor_->PageControl1->ActivePage(), editor_->TabSheet2);
  EXPECT_TRUE(Edit()->ReadOnly());
  EXPECT_TRUE(editor_->acNextPage->Enabled());
  EXPECT_EQ(shown, 1);
  editor_->OpenEditor("");
  EXPECT_EQ(editor_->PageControl1->ActivePage(), editor_->TabSheet1);
  EXPECT_FALSE(Edit()->ReadOnly());
  EXPECT_FALSE(editor_->acPrevPage->Enabled());
  EXPECT_EQ(editor_->Caption(), "");
  editor_->Hide();
}

TEST_F(ReportWindow, MenusAndShortcuts) {
  std::vector<AnsiString> tops;
  for (int i = 0; i < editor_->MainMenu1->Items()->Count(); ++i)
    tops.push_back(editor_->MainMenu1->Items()->Items(i)->Caption());
  EXPECT_EQ(tops, (std::vector<AnsiString>{WinU("Файл"), WinU("Правка"), WinU("Шрифт"), WinU("Абзац"), WinU("Формат"), WinU("Вставка"),
                                           WinU("Таблица")}));
  struct Case {
    TAction* action;
    const char* caption;
    const char* shortcut;
  };
  const Case cases[] = {{editor_->acPrint, "Печать...", "F4"},
                        {editor_->acPrinterSetup, "Настройка принтера", "Ctrl+F4"},
                        {editor_->acClose, "Закрыть", "Alt+F3"},
                        {editor_->acFirstPage, "Первая страница", "Ctrl+PgUp"},
                        {editor_->acZoom200, "200 %", "Ctrl+7"},
                        {editor_->acOpenReportList, "Открыть сохраненные отчеты...", nullptr},
                        {editor_->acInsertTableExt, "Добавить таблицу (калькулятор)...", nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.action->Caption(), WinU(c.caption));
    EXPECT_EQ(c.action->ShortCut(), c.shortcut ? TextToShortCut(c.shortcut) : TShortCut(0)) << c.caption;
  }
  EXPECT_EQ(editor_->acPrint->Hint(), WinU("Печать"));
  EXPECT_EQ(editor_->acPageSetup->Hint(), WinU("Параметры страницы"));
  // Ctrl+I reaches the page width command first.
  EXPECT_LT(editor_->acPageWidth->Index(),
            static_cast<TContainedAction*>(editor_->FindComponent("rvActionFontItalic1"))->Index());
  EXPECT_EQ(editor_->StatusBar1->Panels()->Count(), 3);
}

TEST_F(ReportWindow, RecentReportsAndLinks) {
  WriteDoc(root_ / "Report" / "r.rvf", "Total 42");
  WriteRecord("r.xml", "Sales", true);
  editor_->AddReportListItem("", "r.rvf", rmInsert);
  editor_->AddReportListItem("Sales", "r.xml", rmInsert);
  ASSERT_EQ(editor_->mnOpenAgain->Count(), 2);
  EXPECT_EQ(editor_->mnOpenAgain->Items(0)->Caption(), "Sales");
  EXPECT_EQ(editor_->mnOpenAgain->Items(1)->Caption(), "r.rvf");
  editor_->mnOpenAgain->Items(0)->Click();
  EXPECT_EQ(editor_->Caption(), WinU("Отчет: Sales"));
  // An entry that no longer resolves opens nothing.
  editor_->MRUManager1Click(7);
  EXPECT_EQ(editor_->Caption(), WinU("Отчет: Sales"));
  // The main window's list.
  TMenuItem reopen(nullptr);
  editor_->SetMainRecentMenu(&reopen);
  EXPECT_EQ(reopen.Count(), 2);
  editor_->SetMainRecentMenu(nullptr);

  struct LinkCase {
    const char* parm1;
    int kind, service;
  };
  for (const LinkCase& c :
       {LinkCase{"std", 3, 1037}, LinkCase{"RUN", 1, 1038}, LinkCase{"evnt", 4, 1039}, LinkCase{"other", 2, 1040}}) {
    EXPECT_EQ(LinkKind(c.parm1), c.kind);
    EXPECT_EQ(LinkHostService(c.kind), c.service);
  }
  editor_->FunctionLink("run", "Module", "Func");  // no runner: stored only
  EXPECT_EQ(editor_->LinkKindValue, 1);
  EXPECT_EQ(editor_->LinkParm3, "Func");
  bool allow = true;
  editor_->FileLink("page.rvf", allow);
  EXPECT_FALSE(allow);
  EXPECT_EQ(told_.back(), WinU("Данная ссылка не связана!"));
  editor_->Hide();
}

// The dialogs, answered by a click once they run modally.
void Later(std::function<void()> f) {
  QTimer::singleShot(0, [f = std::move(f)] { f(); });
}

TEST_F(ReportWindow, CodeDialogAndClosing) {
  TfmEnterZCode dialog(nullptr);
  AnsiString text = "kept\r\n";
  Later([&] {
    EXPECT_EQ(dialog.Caption(), "Title");
    EXPECT_EQ(dialog.Memo1->Lines()->Count(), 1);
    dialog.Memo1->Lines()->Clear();
    dialog.Memo1->Lines()->Add("a");
    dialog.Memo1->Lines()->Add("b");
    dialog.Button1->Click();
  });
  ASSERT_TRUE(dialog.Execute("Title", text));
  EXPECT_EQ(text, "a\r\nb\r\n");
  Later([&] {
    dialog.Memo1->Lines()->Clear();
    dialog.Button2->Click();
  });
  EXPECT_FALSE(dialog.Execute("Title", text));
  EXPECT_EQ(text, "a\r\nb\r\n");
  Later([&] {
    dialog.Memo1->Lines()->Clear();
    dialog.Button1->Click();
  });
  ASSERT_TRUE(dialog.Execute("Title", text));
  EXPECT_EQ(text, "");

  // Closing asks about a modified document; Cancel keeps the window open.
  editor_->OpenEditor("");
  Edit()->InsertText("changed");
  int asked = 0;
  editor_->AskSave = [&](const AnsiString&) {
    ++asked;
    return mrCancel;
  };
  Run("acClose");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(editor_->Visible());
  editor_->AskSave = [](const AnsiString&) { return mrNo; };
  Run("acClose");
  EXPECT_FALSE(editor_->Visible());
  EXPECT_EQ(Edit()->ItemCount(), 0);
}

TEST_F(ReportWindow, PageSetupDialogWritesBackOnOkOnly) {
  TfmPageSetup dialog(nullptr);
  TReportPageSettings s;
  Later([&] {
    dialog.seTop->SetValue(12.7);
    dialog.seLeft->SetValue(60);  // above the maximum
    dialog.ckPrintDate->SetChecked(false);
    dialog.Button1->Click();
  });
  ASSERT_TRUE(dialog.Execute(s));
  EXPECT_EQ(s.TopMM, 12);
  EXPECT_EQ(s.LeftMM, 50);
  EXPECT_FALSE(s.Date);
  EXPECT_EQ(s.BottomMM, 18);
  Later([&] {
    dialog.seTop->SetValue(3);
    dialog.Button2->Click();
  });
  EXPECT_FALSE(dialog.Execute(s));
  EXPECT_EQ(s.TopMM, 12);
  // Through the window: margins survive the next document, switches reset.
  editor_->RunPageSetup = [](TReportPageSettings& p) {
    p.LeftMM = 33;
    p.Title = false;
    return true;
  };
  int applied = 0;
  editor_->OnPageSettingsChanged = [&] { ++applied; };
  Run("acPageSetup");
  EXPECT_EQ(applied, 1);
  editor_->OpenEditor("");
  EXPECT_EQ(editor_->Page.LeftMM, 33);
  EXPECT_TRUE(editor_->Page.Title);
  editor_->Hide();
}

TEST_F(ReportWindow, ReportListDialogListsAndChooses) {
  WriteDoc(root_ / "Report" / "b.rvf", "b");
  WriteDoc(root_ / "Report" / "a.rvf", "a");
  WriteDoc(root_ / "Report" / "c.rvf", "c");
  fs::permissions(root_ / "Report" / "c.rvf", fs::perms::owner_write, fs::perm_options::remove);
  std::ofstream(root_ / "Report" / "Work" / "b.xml")
      << "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<Config><reportname>Beta</reportname></Config>";
  TfmReportList dialog(nullptr);
  AnsiString file, caption = "kept";
  Later([&] {
    ASSERT_EQ(dialog.ListView1->Items()->Count(), 2);  // the read-only one is left out
    EXPECT_EQ(dialog.ListView1->Items()->Item(0)->Caption(), "a.rvf");
    EXPECT_EQ(dialog.ListView1->Items()->Item(1)->SubItems()->Strings(0), "Beta");
    EXPECT_EQ(dialog.ListView1->Selected(), dialog.ListView1->Items()->Item(0));
    dialog.Button1->Click();
  });
  ASSERT_TRUE(dialog.Execute(file, caption));
  EXPECT_EQ(file, "a.rvf");
  EXPECT_EQ(caption, "kept");
  Later([&] {
    dialog.ListView1->SetSelected(dialog.ListView1->Items()->Item(1));
    dialog.Button1->Click();
  });
  ASSERT_TRUE(dialog.Execute(file, caption));
  EXPECT_EQ(file, "b.xml");
  EXPECT_EQ(caption, "Beta");
  Later([&] { dialog.Button2->Click(); });
  EXPECT_FALSE(dialog.Execute(file, caption));
  fs::permissions(root_ / "Report" / "c.rvf", fs::perms::owner_write, fs::perm_options::add);

  // The window's command: the chosen report opens and enters the lists.
  editor_->RunReportList = [](AnsiString& f, AnsiString& c) {
    f = "b.xml";
    c = "Beta";
    return true;
  };
  Run("acOpenReportList");
  ASSERT_EQ(editor_->Reports().Count(), 1);
  EXPECT_EQ(editor_->Reports().Recent1.Items(0).Caption, "Beta");
  editor_->Hide();
}

TEST_F(ReportWindow, CalculatorDialogKeepsWidthsConsistent) {
  TfmTableCalc dialog(nullptr);
  std::vector<AnsiString> messages;
  dialog.Inform = [&](const AnsiString& m) { messages.push_back(m); };
  TTableCalcInfo info;
  Later([&] {
    dialog.edCols->SetValue(3);
    EXPECT_EQ(dialog.StringGrid1->ColCount(), 4);
    EXPECT_EQ(dialog.StringGrid1->Cells(1, 0), WinU("Столбец 1"));
    EXPECT_EQ(dialog.StringGrid1->Cells(0, 2), WinU("Ширина в %"));
    EXPECT_EQ(dialog.StringGrid1->Cells(2, 2), "34");
    dialog.edAutoCol->SetValue(7);  // beyond the columns: back to 3
    EXPECT_EQ(dialog.Model().AutoCol(), 3);
    dialog.edRows->SetValue(1);
    EXPECT_FALSE(dialog.cbRepeatWidth->Enabled());
    dialog.Button1->Click();
  });
  ASSERT_TRUE(dialog.Execute(info));
  EXPECT_EQ(info.Count(), 3);
  EXPECT_EQ(info.GetWidth(0), 33);
  EXPECT_EQ(info.GetWidth(2), 34);
  EXPECT_EQ(info.RowCount, 1);
  EXPECT_TRUE(info.RepeatWidths);
  // Four columns of 52.5 units: OK refuses and the dialog stays open.
  Later([&] {
    dialog.edCols->SetValue(4);
    dialog.Button1->Click();
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    dialog.Button2->Click();
  });
  EXPECT_FALSE(dialog.Execute(info));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], WinU("Общая ширина столбцов 0, не соотвествует установленной ширине таблицы 210"));
}

// The calculator as the report window opens it: the visible dialog.
TfmTableCalc* ShownCalculator() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (auto* d = dynamic_cast<TfmTableCalc*>(Screen->Forms(i)); d && d->Visible()) return d;
  return nullptr;
}

// What a label shows: its markup read as the label reads it.
std::string ShownText(const TControl* label) {
  auto* q = qobject_cast<QLabel*>(label->Widget());
  if (!q) return {};
  if (q->textFormat() == Qt::PlainText) return q->text().toStdString();
  QTextDocument doc;
  doc.setHtml(q->text());
  return doc.toPlainText().toStdString();
}

// Runs `steps` on the calculator the window shows, then closes it with
// Cancel when the steps left it open (a failed check must not hang the test).
void OnCalculator(std::function<void(TfmTableCalc*)> steps) {
  Later([steps = std::move(steps)] {
    TfmTableCalc* d = ShownCalculator();
    if (!d) {
      ADD_FAILURE() << "no calculator shown";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    steps(d);
    if (d->Visible() && d->ModalResult() == mrNone) d->Button2->Click();
  });
}

TEST_F(ReportWindow, CalculatorKeepsItsSettingsAndTypedWidthsReplaceTheCell) {
  editor_->OpenEditor("");
  bool checked = false;
  OnCalculator([&](TfmTableCalc* d) {
    d->edCols->SetValue(3);
    d->edRows->SetValue(4);
    TStringGrid* g = d->StringGrid1;
    g->SetFocus();
    g->SetCol(1);
    g->SetRow(1);
    // Typing into the selected cell replaces its 70 units.
    QTest::keyClicks(g->Widget(), "100");
    EXPECT_EQ(g->Cells(1, 1), "100");
    EXPECT_EQ(g->Cells(2, 1), "40");
    EXPECT_EQ(g->Cells(3, 1), "70");
    EXPECT_EQ(g->Cells(1, 2), "48");
    EXPECT_EQ(g->Cells(2, 2), "19");
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Return);
    // Enter opens the editor over the text: what is typed replaces it.
    QTest::keyClick(g->Widget(), Qt::Key_Return);
    ASSERT_TRUE(g->EditorMode());
    QTest::keyClicks(g->InplaceEditor(), "90");
    EXPECT_EQ(g->Cells(1, 1), "90");
    EXPECT_EQ(g->Cells(2, 1), "50");
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Return);
    checked = true;
    d->Button1->Click();
  });
  Run("acInsertTableExt");
  ASSERT_TRUE(checked);

  // The next table: the dialog keeps what was set; a percent typed as 0 is
  // named in the label, whose markup is read, not shown.
  checked = false;
  OnCalculator([&](TfmTableCalc* d) {
    EXPECT_EQ(d->edCols->Value(), 3);
    EXPECT_EQ(d->edRows->Value(), 4);
    EXPECT_EQ(d->StringGrid1->Cells(1, 1), "70");
    TStringGrid* g = d->StringGrid1;
    g->SetFocus();
    g->SetCol(1);
    g->SetRow(2);
    QTest::keyClicks(g->Widget(), "0");
    EXPECT_EQ(ShownText(d->lbError), "Ошибка: ширина Столбца 1 в процентах должна быть больше нуля");
    checked = true;
  });
  Run("acInsertTableExt");
  EXPECT_TRUE(checked);
}

}  // namespace
