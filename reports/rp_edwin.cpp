// The report window's designed parts: its actions, main menu, toolbars,
// tabs and status bar, and the commands behind its own actions (markers,
// code blocks, the calculator's table, links, page setup, saved reports).
#include <algorithm>
#include <memory>

#include "comps/controls/rvbrw.h"
#include "macro/runtime/hostservice.h"
#include "macro/runtime/runner.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvactions.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/menus.h"
#include "reports/rp_caret.h"
#include "reports/rp_cded.h"
#include "reports/rp_edacts.h"
#include "reports/rp_edit.h"
#include "reports/rp_prev.h"
#include "reports/rp_list.h"
#include "reports/rp_pgset.h"
#include "reports/tbl_calc.h"

namespace {

AnsiString Cp(const char* utf8) { return AnsiFromUtf8(utf8); }

const char* const kEditorTab = "Редактор отчета";
const char* const kPreviewTab = "Предварительный просмотр";

// Falls back to 10 points when there is no sheet or the current style number lies outside it, so
// the size commands have a number to start from.
int CurFontSize(TRichViewEdit* e) {
  TRVStyle* sheet = e->Style();
  const int n = e->CurTextStyleNo();
  if (!sheet || n < 0 || n >= sheet->TextStyles()->Count()) return 10;
  return sheet->TextStyles()->Items(n)->Size;
}

// The font sizes the grow and shrink commands step through.
int NextSize(int size, bool grow) {
  // Must stay in ascending order: growing takes the first larger entry and shrinking, searched
  // from the end, the first smaller one. A size between entries moves to its neighbour, so 13
  // grows to 14 and shrinks to 12.
  static const int sizes[] = {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
  if (grow) {
    for (int s : sizes)
      if (s > size) return s;
    // Past the end of the table the step is fixed: 72 grows to 84, then to 96.
    return size + 12;
  }
  // The count is cast to int because an unsigned index could never fall below zero and end the
  // loop.
  for (int i = static_cast<int>(std::size(sizes)) - 1; i >= 0; --i)
    if (sizes[i] < size) return sizes[i];
  // Below the smallest entry the size drops by one point and stops at 1: 6 gives 5, and 1 stays 1.
  return std::max(1, size - 1);
}

}  // namespace

void MakeCalcTable(const TTableCalcInfo& info, TRVTableItemInfo& table) {
  // RichView reads a negative best width as a percentage of the available width. Columns of 30 and
  // 50 make a table of -80 with cells of -30 and -50.
  table.BestWidth = -info.TotalWidth();
  table.BorderWidth = 1;
  table.CellBorderWidth = 1;
  table.BorderStyle = rvtbColor;
  table.CellBorderStyle = rvtbColor;
  // Both counts bound the loop, so a table with fewer columns than the calculator's list is not
  // overrun. Positions without a cell are skipped.
  for (int i = 0; i < info.Count() && i < table.ColCount(); ++i)
    for (int j = 0; j < table.RowCount(); ++j)
      if (j == 0 || info.RepeatWidths)
        if (TRVTableCellData* cell = table.Cells(j, i)) cell->BestWidth = -info.GetWidth(i);
}

// The comparison ignores case, so "STD" gives 3 as "std" does. An unknown or empty word is not an
// error: it gives 2, a module function.
int LinkKind(const AnsiString& parm1) {
  if (AnsiCompareText(parm1, "std") == 0) return 3;
  if (AnsiCompareText(parm1, "run") == 0) return 1;
  if (AnsiCompareText(parm1, "evnt") == 0) return 4;
  return 2;
}

// The numbers must agree with LinkKind. The default branch takes 2 and also 0, the value
// LinkKindValue has before the first link.
int LinkHostService(int kind) {
  switch (kind) {
    case 1: return hsLinkModuleFile;
    case 3: return hsLinkStdCommand;
    case 4: return hsLinkNotifyHandler;
    default: return hsLinkModuleFunction;
  }
}

// ---------------------------------------------------------------------------

void TfmReportEditor::BuildWindow() {
  // The parts below depend on their order. Actions are created first, because captions, menu
  // entries and buttons find them by component name through FindComponent, which searches what
  // this window owns. The tabs come later, so handlers that mention them read the members only
  // when they run.
  SetCaption(AnsiString());
  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");

  // Creates one of the window's own actions. A null shortcut leaves the action without a key, and
  // an empty hint repeats the caption. With an empty `run`, OnExecute stays unset, which keeps the
  // action disabled until another part supplies a handler.
  auto act = [this](const char* name, const AnsiString& caption, const char* shortcut, std::function<void()> run,
                    const AnsiString& hint = AnsiString()) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetHint(hint.empty() ? caption : hint);
    if (shortcut) a->SetShortCut(TextToShortCut(shortcut));
    a->SetActionList(ActionList1);
    if (run) a->OnExecute = [run = std::move(run)](TObject*) { run(); };
    return a;
  };

  acOpenReportList = act("acOpenReportList", Cp("Открыть сохраненные отчеты..."), nullptr, [this] { OpenReportList(); });
  acOpenRecent = act("acOpenRecent", Cp("Открыть сохраненные отчеты снова"), nullptr, nullptr);
  acOpenRecent->DisableIfNoHandler = false;  // it only carries the recent submenu
  acOpenTemplate = act("acOpenTemplate", Cp("Открыть шаблон отчета"), nullptr, [this] { OpenTemplate(); });
  acPageSetup = act("acPageSetup", Cp("Параметры страницы..."), nullptr, [this] { PageSetup(); },
                    Cp("Параметры страницы"));
  // TabSheet2 does not exist yet at this point; the handler captures the window and reads the
  // member when it runs. It calls TabChanged itself so that the preview is shown and the editor
  // becomes read-only together with the tab switch.
  acPreview = act("acPreview", Cp(kPreviewTab), nullptr, [this] { PageControl1->SetActivePage(TabSheet2); TabChanged(); });
  // Printing, navigation and zoom belong to the preview: their handlers
  // come with it.
  acPrint = act("acPrint", Cp("Печать..."), "F4", nullptr, Cp("Печать"));
  acPrinterSetup = act("acPrinterSetup", Cp("Настройка принтера"), "Ctrl+F4", nullptr);
  acFirstPage = act("acFirstPage", Cp("Первая страница"), "Ctrl+PgUp", nullptr);
  acPrevPage = act("acPrevPage", Cp("Предыдущая страница"), "PgUp", nullptr);
  acNextPage = act("acNextPage", Cp("Следующая страница"), "PgDn", nullptr);
  acLastPage = act("acLastPage", Cp("Последняя страница"), "Ctrl+PgDn", nullptr);
  acWholePage = act("acWholePage", Cp("Страница целиком"), "Ctrl+W", nullptr);
  acPageWidth = act("acPageWidth", Cp("По ширине"), "Ctrl+I", nullptr);
  // Holds the addresses of the members, since the actions are still to be created. The order must
  // match the percentages below and the zoom array that AttachPreview fills.
  TAction** zooms[] = {&acZoom20, &acZoom35, &acZoom50, &acZoom75, &acZoom100, &acZoom150, &acZoom200};
  const int percents[] = {20, 35, 50, 75, 100, 150, 200};
  // The position gives the key and the percentage gives the name: the first entry becomes
  // "acZoom20" with "20 %" and Ctrl+1, the last "acZoom200" with Ctrl+7. The two strings are
  // locals so that their c_str pointers stay valid during the call.
  for (int i = 0; i < 7; ++i) {
    const std::string name = "acZoom" + std::to_string(percents[i]);
    const std::string key = "Ctrl+" + std::to_string(i + 1);
    *zooms[i] = act(name.c_str(), IntToStr(percents[i]) + " %", key.c_str(), nullptr);
  }
  acClose = act("acClose", Cp("Закрыть"), "Alt+F3", [this] { Close(); });

  // Ties each code command to the member that receives its action and to the block kind it passes
  // on. The empty kind stands for a local block, as it does in CodeBlockParagraphs and
  // FindCodeBlock.
  struct CodeAction {
    TAction** slot;
    const char* name;
    const char* caption;
    const char* kind;
  };
  const CodeAction codes[] = {{&acUsesDef, "acUsesDef", "Определений внешних модулей", "uses"},
                              {&acVarDef, "acVarDef", "Определение глобальных переменных", "var"},
                              {&acFuncDef, "acFuncDef", "Определеные функции", "func"},
                              {&acLocalCode, "acLocalCode", "Локальный блок кода", ""}};
  for (const CodeAction& c : codes) {
    // The handler keeps its own copies of both strings, as it runs long after this loop. The
    // caption also serves as the title of the code dialog.
    const AnsiString caption = Cp(c.caption), kind = c.kind;
    *c.slot = act(c.name, caption, nullptr, [this, kind, caption] { CodeCommand(kind, caption); });
  }
  // Bands are numbered from 1 in names, captions and markers but from 0 in the arrays. For n = 3,
  // acBandBegin[2] is named "acBand3b" and inserts "[BAND3>]". The number is captured by value, so
  // each handler keeps its own band.
  for (int n = 1; n <= 9; ++n) {
    const std::string b = "acBand" + std::to_string(n) + "b", e = "acBand" + std::to_string(n) + "e",
                      r = "acRowBand" + std::to_string(n);
    acBandBegin[n - 1] = act(b.c_str(), Cp("Начало ") + IntToStr(n) + Cp(" полосы"), nullptr,
                             [this, n] { InsertMarker(BandBeginMarker(n)); });
    acBandEnd[n - 1] = act(e.c_str(), Cp("Конец ") + IntToStr(n) + Cp(" полосы"), nullptr,
                           [this, n] { InsertMarker(BandEndMarker(n)); });
    acRowBand[n - 1] = act(r.c_str(), Cp("Полоса ") + IntToStr(n) + Cp(" в таблице"), nullptr,
                           [this, n] { InsertMarker(RowBandMarker(n)); });
  }
  acInsertTableExt = act("acInsertTableExt", Cp("Добавить таблицу (калькулятор)..."), nullptr,
                         [this] { InsertTableExt(); });

  // The rich-text editing actions, with the captions of the window.
  CreateRichViewActions(this, RichViewEdit1);
  // Wraps a function on the editor as an action. It is kept in no member and is reached later by
  // name. The caption, the hint and the place in ActionList1 come from the caption table below, so
  // a new action made here needs an entry there too.
  auto extra = [this](const char* name, const char* shortcut, std::function<void(TRichViewEdit*)> f) {
    auto* a = new TrvSimpleAction(this, std::move(f));
    a->SetName(name);
    a->SetControl(RichViewEdit1);
    if (shortcut) a->SetShortCut(TextToShortCut(shortcut));
  };
  CreateReportEditorDialogActions(this, RichViewEdit1);
  CreateReportEditorTableActions(this, RichViewEdit1);
  CreateReportEditorFormatActions(this, RichViewEdit1);
  // The two lookups rely on the creating calls above and must stay behind them.
  static_cast<TAction*>(FindComponent("rvActionReplace1"))->SetShortCut(TextToShortCut("Ctrl+H"));
  static_cast<TAction*>(FindComponent("rvActionTableSelectTable1"))->SetShortCut(::ShortCut(12, {ssAlt}));  // Alt+Clear
  // Repeats the search with the text and case setting last used by the Find action, and stores the
  // outcome there, so both commands share one state. Before a first search the text is empty and
  // nothing happens.
  extra("rvActionFindNext1", "F3", [this](TRichViewEdit* e) {
    auto* find = static_cast<TrvActionFind*>(FindComponent("rvActionFind1"));
    if (find && !find->FindText.empty()) find->Found = e->SearchText(find->FindText, find->MatchCase, true);
  });
  extra("rvActionFontGrow1", nullptr, [](TRichViewEdit* e) { e->ApplyFontSize(NextSize(CurFontSize(e), true)); });
  extra("rvActionFontShrink1", nullptr, [](TRichViewEdit* e) { e->ApplyFontSize(NextSize(CurFontSize(e), false)); });
  // Moves by a single point without the size table: 12 becomes 13 here, while rvActionFontGrow1
  // goes on to 14.
  extra("rvActionFontGrowOnePoint1", nullptr, [](TRichViewEdit* e) { e->ApplyFontSize(CurFontSize(e) + 1); });
  extra("rvActionFontShrinkOnePoint1", nullptr, [](TRichViewEdit* e) { e->ApplyFontSize(CurFontSize(e) - 1); });
  extra("rvActionIndentDec1", nullptr, [](TRichViewEdit* e) {
    // Indents move in steps of 24 and are held between 0 and 200. Decreasing 10 gives 0, not a
    // negative indent; increasing 190 gives 200, and decreasing that gives 176.
    e->ApplyParaChange([](TParaInfo& p) { p.LeftIndent = std::max(0, p.LeftIndent - 24); });
  });
  extra("rvActionIndentInc1", nullptr, [](TRichViewEdit* e) {
    e->ApplyParaChange([](TParaInfo& p) { p.LeftIndent = std::min(200, p.LeftIndent + 24); });
  });
  for (int spacing : {100, 150, 200}) {
    // The last digit is the numbering that component names carry, not part of the spacing: 150
    // gives "rvActionLineSpacing1501". The caption table and the paragraph menu use these composed
    // names, so they must change together.
    const std::string name = "rvActionLineSpacing" + std::to_string(spacing) + "1";
    extra(name.c_str(), nullptr, [spacing](TRichViewEdit* e) {
      e->ApplyParaChange([spacing](TParaInfo& p) { p.LineSpacing = spacing; });
    });
  }
  struct Caption {
    const char* name;
    const char* caption;
  };
  // Keyed by component name. The loop below passes over a name with no matching action, so a
  // misspelt entry raises no error and simply leaves its action without a caption from here.
  const Caption captions[] = {
      {"rvActionNew1", "Новый"}, {"rvActionOpen1", "Открыть..."}, {"rvActionSave1", "Сохранить"},
      {"rvActionSaveAs1", "Сохранить как..."}, {"rvActionExport1", "Экспорт..."}, {"rvActionUndo1", "Отменить"},
      {"rvActionRedo1", "Повторить"}, {"rvActionCut1", "Вырезать"}, {"rvActionCopy1", "Копировать"},
      {"rvActionPaste1", "Вставить"}, {"rvActionFind1", "Найти..."}, {"rvActionFindNext1", "Найти далее"},
      {"rvActionSelectAll1", "Выделить все"}, {"rvActionInsertPageBreak1", "Вставить разрыв страницы"},
      {"rvActionRemovePageBreak1", "Удалить разрыв страницы"}, {"rvActionFontBold1", "Полужирный"},
      {"rvActionFontItalic1", "Курсив"}, {"rvActionFontUnderline1", "Подчеркнутый"},
      {"rvActionFontStrikeout1", "Зачеркнутый"},
      {"rvActionFontEx1", "Шрифт..."}, {"rvActionFontColor1", "Цвет текста..."},
      {"rvActionFontBackColor1", "Цвет фона текста..."}, {"rvActionColor1", "Цвет фона..."},
      {"rvActionParaColor1", "Цвет фона абзаца..."}, {"rvActionReplace1", "Заменить..."},
      {"rvActionPasteSpecial1", "Вставить как текст"}, {"rvActionFillColor1", "Цвет заливки..."},
      {"rvActionInsertHyperlink1", "Гиперссылка..."}, {"rvActionTableDeleteTable1", "Удалить таблицу"},
      {"rvActionTableSelectTable1", "Таблицу"}, {"rvActionTableSelectCols1", "Столбцы"},
      {"rvActionTableSelectRows1", "Строки"}, {"rvActionTableSelectCell1", "Ячейку"},
      {"rvActionTableCellVAlignTop1", "По верхнему краю"}, {"rvActionTableCellVAlignMiddle1", "По центру"},
      {"rvActionTableCellVAlignBottom1", "По нижнему краю"}, {"rvActionTableCellVAlignDefault1", "По умолчанию"},
      {"rvActionTableCellLeftBorder1", "Левая граница"}, {"rvActionTableCellRightBorder1", "Правая граница"},
      {"rvActionTableCellTopBorder1", "Верхняя граница"}, {"rvActionTableCellBottomBorder1", "Нижняя граница"},
      {"rvActionTableCellAllBorders1", "Все границы"}, {"rvActionTableCellNoBorders1", "Без границ"}, {"rvActionFontShrink1", "Уменьшить шрифт"},
      {"rvActionFontGrow1", "Увеличить шрифт"}, {"rvActionFontShrinkOnePoint1", "Уменьшить на 1 пункт"},
      {"rvActionFontGrowOnePoint1", "Увеличить на 1 пункт"}, {"rvActionAlignLeft1", "По левому краю"},
      {"rvActionAlignCenter1", "По центру"}, {"rvActionAlignRight1", "По правому краю"},
      {"rvActionAlignJustify1", "По ширине"}, {"rvActionIndentDec1", "Уменьшить отступ"},
      {"rvActionIndentInc1", "Увеличить отступ"}, {"rvActionLineSpacing1001", "Одинарный интервал"},
      {"rvActionLineSpacing1501", "Полуторный интервал"}, {"rvActionLineSpacing2001", "Двойной интервал"},
      {"rvActionInsertPicture1", "Рисунок..."}, {"rvActionInsertHLine1", "Горизонтальная линия"},
      {"rvActionInsertTable1", "Вставить таблицу"}, {"rvActionTableInsertColLeft1", "Вставить столбец слева"},
      {"rvActionTableInsertColRight1", "Вставить столбец справа"},
      {"rvActionTableInsertRowsAbove1", "Вставить строку выше"},
      {"rvActionTableInsertRowsBelow1", "Вставить строку ниже"}, {"rvActionTableDeleteRows1", "Удалить строки"},
      {"rvActionTableDeleteCols1", "Удалить столбцы"}, {"rvActionTableSplitCells1", "Разбить ячейки"},
      {"rvActionTableMergeCells1", "Объединить ячейки"}, {"rvActionFontOverline1", "Надчеркнутый"},
      {"rvActionFontAllCaps1", "Все прописные"}, {"rvActionParagraph1", "Абзац..."},
      {"rvActionParaBorder1", "Границы..."}, {"rvActionParaList1", "Маркеры и нумерация..."},
      {"rvActionParaBullets1", "Маркеры"}, {"rvActionParaNumbering1", "Нумерация"},
      {"rvActionWordWrap1", "Перенос по словам"}, {"rvActionBackground1", "Фоновый рисунок..."},
      {"rvActionItemProperties1", "Свойства объекта..."}, {"rvActionInsertFile1", "Файл..."},
      {"rvActionTableGrid1", "Показать сетку"}, {"rvActionTableProperties1", "Свойства таблицы..."},
  };
  for (const Caption& c : captions)
    if (auto* a = dynamic_cast<TAction*>(FindComponent(c.name))) {
      // Menu entries created later take their text from the action, so the captions must be in
      // place before the menus are built. Joining ActionList1 here puts these actions behind the
      // window's own ones.
      a->SetCaption(Cp(c.caption));
      a->SetHint(Cp(c.caption));
      a->SetActionList(ActionList1);
    }
  // Ctrl+I: the page width command stands before italics in the list.
  acPageWidth->SetIndex(0);
  // Kept in members because other methods use them: NewDocument runs the New action, LoadFile the
  // Open action and CanCloseDoc the Save action.
  rvActionNew1 = static_cast<TrvActionNew*>(FindComponent("rvActionNew1"));
  rvActionOpen1 = static_cast<TrvActionOpen*>(FindComponent("rvActionOpen1"));
  rvActionSave1 = static_cast<TrvActionSave*>(FindComponent("rvActionSave1"));
  // DocumentFileChanged also shows this name in the caption when a document has no file yet.
  rvActionSave1->DefaultFileName = "Untitled.rvf";
  // Runs for the user's New command and for NewDocument. The reserved styles are ensured first, so
  // an emptied document can take markers and code at once. ResetState then clears the paths and
  // the report name, so a caller must set its own values after the action.
  rvActionNew1->OnNew = [this](TObject*) {
    EnsureMarkStyle(RVStyle1);
    EnsureCodeStyle(RVStyle1);
    ResetState();
  };
  rvActionSave1->OnDocumentFileChange = [this](TObject*, TCustomRichView*, const AnsiString& file, int, bool isNew) {
    // While the window loads a file itself, its methods call DocumentFileChanged once the load has
    // succeeded. Without this test the handler could apply the rule a second time, in the middle
    // of the load.
    if (!opening_) DocumentFileChanged(file, isNew);
  };
  // XML pages through RichViewXML1 beside the RVF documents.
  RichViewXML1 = new TRichViewXML(this);
  RichViewXML1->SetName("RichViewXML1");
  RichViewXML1->RootElement = "zotbook";
  RichViewXML1->Encoding = "windows-1251";
  RichViewXML1->LoadTags = true;
  RichViewXML1->SaveImagesToFiles = true;
  RichViewXML1->SaveBackground = true;
  RichViewXML1->LoadBackground = true;
  // Saving and opening share one converter, so a file is read with the same root element, encoding
  // and tag settings it was written with.
  rvActionSave1->RichViewXML = RichViewXML1;
  rvActionOpen1->RichViewXML = RichViewXML1;
  rvActionSave1->Filter = "RichView Files (*.rvf)|*.rvf|XML Files (*.xml)|*.xml";
  // Copied from the save action so that both dialogs offer the same types in the same order.
  rvActionOpen1->Filter = rvActionSave1->Filter;
  auto* picture = static_cast<TrvActionInsertPicture*>(FindComponent("rvActionInsertPicture1"));
  if (picture) picture->DefaultExt = "bmp";

  // Main menu.
  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  // Adds a submenu and returns it, so that the caller can fill it.
  auto sub = [this](TMenuItem* parent, const AnsiString& caption) {
    auto* m = new TMenuItem(this);
    m->SetCaption(caption);
    parent->Add(m);
    return m;
  };
  // Adds an entry driven by an action, which supplies its text, key and enabled state. An own
  // caption is set after SetAction, because linking the action would replace it with the action's
  // caption.
  auto item = [this](TMenuItem* parent, TBasicAction* a, const AnsiString& caption = AnsiString()) {
    auto* m = new TMenuItem(this);
    m->SetAction(a);
    if (!caption.empty()) m->SetCaption(caption);
    parent->Add(m);
    return m;
  };
  // Adds an entry for an action known only by name. When no such action exists nothing is added,
  // so the menu has no dead entry.
  auto rv = [this, item](TMenuItem* parent, const char* name) {
    if (TBasicAction* a = dynamic_cast<TBasicAction*>(FindComponent(name))) item(parent, a);
  };
  auto line = [](TMenuItem* parent) { parent->Add(NewLine()); };
  TMenuItem* root = MainMenu1->Items();
  TMenuItem* file = sub(root, Cp("Файл"));
  rv(file, "rvActionNew1");
  item(file, acOpenReportList);
  // Kept because UpdateRecentMenus fills it with the recent reports and turns it on or off with
  // the list.
  mnOpenAgain = item(file, acOpenRecent);
  mnOpenAgain->SetName("mnOpenAgain");
  item(file, acOpenTemplate);
  line(file);
  rv(file, "rvActionOpen1");
  rv(file, "rvActionSave1");
  rv(file, "rvActionSaveAs1");
  rv(file, "rvActionExport1");
  line(file);
  item(file, acPageSetup);
  item(file, acPreview);
  item(file, acPrint);
  line(file);
  item(file, acClose);
  TMenuItem* edit = sub(root, Cp("Правка"));
  // A "-" in these lists stands for a separator. Testing the first character is enough, as the
  // action names begin with letters.
  for (const char* n : {"rvActionUndo1", "rvActionRedo1", "-", "rvActionCut1", "rvActionCopy1", "rvActionPaste1",
                        "rvActionPasteSpecial1", "-", "rvActionFind1", "rvActionFindNext1", "rvActionReplace1", "-",
                        "rvActionInsertPageBreak1", "rvActionRemovePageBreak1", "-", "rvActionSelectAll1"})
    if (n[0] == '-') line(edit);
    else rv(edit, n);
  TMenuItem* font = sub(root, Cp("Шрифт"));
  rv(font, "rvActionFontEx1");
  TMenuItem* fontStyle = sub(font, Cp("&Стиль"));
  for (const char* n : {"rvActionFontBold1", "rvActionFontItalic1", "rvActionFontUnderline1", "rvActionFontStrikeout1",
                        "rvActionFontAllCaps1", "rvActionFontOverline1"})
    rv(fontStyle, n);
  TMenuItem* fontSize = sub(font, Cp("&Размер"));
  for (const char* n : {"rvActionFontShrink1", "rvActionFontGrow1", "rvActionFontShrinkOnePoint1",
                        "rvActionFontGrowOnePoint1"})
    rv(fontSize, n);
  rv(font, "rvActionFontColor1");
  rv(font, "rvActionFontBackColor1");
  TMenuItem* para = sub(root, Cp("Абзац"));
  for (const char* n : {"rvActionParagraph1", "rvActionParaBorder1", "-", "rvActionAlignLeft1", "rvActionAlignCenter1",
                        "rvActionAlignRight1", "rvActionAlignJustify1", "-", "rvActionParaList1",
                        "rvActionParaBullets1", "rvActionParaNumbering1", "-", "rvActionWordWrap1", "-",
                        "rvActionIndentDec1", "rvActionIndentInc1", "-", "rvActionLineSpacing1001",
                        "rvActionLineSpacing1501", "rvActionLineSpacing2001", "-", "rvActionParaColor1"})
    if (n[0] == '-') line(para);
    else rv(para, n);
  TMenuItem* format = sub(root, Cp("Формат"));
  rv(format, "rvActionBackground1");
  rv(format, "rvActionColor1");
  rv(format, "rvActionFillColor1");
  line(format);
  rv(format, "rvActionItemProperties1");
  TMenuItem* insert = sub(root, Cp("Вставка"));
  rv(insert, "rvActionInsertFile1");
  rv(insert, "rvActionInsertPicture1");
  rv(insert, "rvActionInsertHLine1");
  rv(insert, "rvActionInsertHyperlink1");
  line(insert);
  TMenuItem* begins = sub(insert, Cp("Начало полос"));
  TMenuItem* ends = sub(insert, Cp("Конец полос"));
  TMenuItem* rows = sub(insert, Cp("Полосы в таблице"));
  // One pass fills the three submenus, so entry i in each of them belongs to band i + 1.
  for (int i = 0; i < 9; ++i) {
    item(begins, acBandBegin[i]);
    item(ends, acBandEnd[i]);
    item(rows, acRowBand[i]);
  }
  line(insert);
  // The menu shows its own texts with dots, since a dialog follows. The action's caption stays
  // without them because it is also the dialog title.
  item(insert, acUsesDef, Cp("Определений внешних модулей..."));
  item(insert, acVarDef, Cp("Определение глобальных переменных..."));
  item(insert, acFuncDef, Cp("Определеные функции..."));
  item(insert, acLocalCode, Cp("Локальный блок кода..."));
  TMenuItem* table = sub(root, Cp("Таблица"));
  rv(table, "rvActionInsertTable1");
  item(table, acInsertTableExt);
  line(table);
  for (const char* n : {"rvActionTableInsertColLeft1", "rvActionTableInsertColRight1", "rvActionTableInsertRowsAbove1",
                        "rvActionTableInsertRowsBelow1", "-", "rvActionTableDeleteRows1", "rvActionTableDeleteCols1",
                        "rvActionTableDeleteTable1", "-"})
    if (n[0] == '-') line(table);
    else rv(table, n);
  TMenuItem* select = sub(table, Cp("&Выделить"));
  for (const char* n : {"rvActionTableSelectTable1", "rvActionTableSelectCols1", "rvActionTableSelectRows1",
                        "rvActionTableSelectCell1"})
    rv(select, n);
  TMenuItem* valign = sub(table, Cp("Выравнить ячейки"));
  for (const char* n : {"rvActionTableCellVAlignTop1", "rvActionTableCellVAlignMiddle1",
                        "rvActionTableCellVAlignBottom1", "rvActionTableCellVAlignDefault1"})
    rv(valign, n);
  TMenuItem* borders = sub(table, Cp("Границы ячеек"));
  for (const char* n : {"rvActionTableCellLeftBorder1", "rvActionTableCellRightBorder1", "rvActionTableCellTopBorder1",
                        "rvActionTableCellBottomBorder1", "rvActionTableCellAllBorders1", "rvActionTableCellNoBorders1"})
    rv(borders, n);
  line(table);
  rv(table, "rvActionTableSplitCells1");
  rv(table, "rvActionTableMergeCells1");
  line(table);
  rv(table, "rvActionTableGrid1");
  rv(table, "rvActionTableProperties1");
  SetMenu(MainMenu1);

  RVAPopupMenu1 = new TPopupMenu(this);
  RVAPopupMenu1->SetName("RVAPopupMenu1");
  // The same helper works here because a popup menu also keeps its entries under a root item.
  for (const char* n : {"rvActionCut1", "rvActionCopy1", "rvActionPaste1"}) rv(RVAPopupMenu1->Items(), n);
  RichViewEdit1->SetPopupMenu(RVAPopupMenu1);

  // Markers and code blocks are protected items: not typed into (typing next
  // to them starts a new item), never entered by the caret, removed whole.
  ProtectItems(RichViewEdit1, [this](int styleNo) {
    // Styles are judged by name at the time of the question, not by a remembered number, because
    // loading a document can change the sheet and its numbering.
    TFontInfos* styles = RVStyle1->TextStyles();
    // Non-text items such as tables and pictures have negative style numbers in RichView. They,
    // and numbers beyond the sheet, count as not protected.
    if (styleNo < 0 || styleNo >= styles->Count()) return false;
    const AnsiString& name = styles->Items(styleNo)->StyleName;
    return name == "_Mark" || name == "_Code";
  });

  // Links of the document: function links go to the main window, file
  // links are not followed.
  RichViewBrowser1 = new TRichViewBrowser(this);
  RichViewBrowser1->SetName("RichViewBrowser1");
  RichViewBrowser1->SetRichView(RichViewEdit1);
  // The link's file goes to FileLink together with the `allow` reference, so the answer set there
  // reaches the browser.
  RichViewBrowser1->RVBrowserLinkEvent = [this](const AnsiString&, const AnsiString& file, bool& allow) {
    FileLink(file, allow);
  };
  RichViewBrowser1->RVBrowserFuncEvent = [this](const AnsiString&, const AnsiString& p1, const AnsiString& p2,
                                                const AnsiString& p3) { FunctionLink(p1, p2, p3); };

  // Tabs, toolbars, status bar.
  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  for (int i = 0; i < 3; ++i) StatusBar1->Panels()->Add()->SetWidth(90);
  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  TabSheet1 = new TTabSheet(this);
  TabSheet1->SetName("TabSheet1");
  TabSheet1->SetPageControl(PageControl1);
  TabSheet1->SetCaption(Cp(kEditorTab));
  TabSheet2 = new TTabSheet(this);
  TabSheet2->SetName("TabSheet2");
  TabSheet2->SetPageControl(PageControl1);
  TabSheet2->SetCaption(Cp(kPreviewTab));
  // Covers tab changes made by the user. Code that sets the active page calls TabChanged itself.
  PageControl1->OnChange = [this](TObject*) { TabChanged(); };

  auto bar = [this](const char* name, TWinControl* parent) {
    auto* b = new TToolBar(this);
    b->SetName(name);
    b->SetParent(parent);
    b->SetAlign(alTop);
    b->SetFlat(true);
    b->SetShowCaptions(true);
    // Wrapping and automatic size work together: the bar grows in height when its buttons take
    // more than one row.
    b->SetWrapable(true);
    b->SetAutoSize(true);
    b->SetButtonHeight(24);
    return b;
  };
  // Adds a button for an action. The short caption is set after the action, which would otherwise
  // put its long menu text on the button; a null caption keeps the action's text.
  auto button = [this](TToolBar* b, TBasicAction* a, const char* shortCaption) {
    auto* t = new TToolButton(this);
    t->SetParent(b);
    t->SetAction(a);
    if (shortCaption) t->SetCaption(Cp(shortCaption));
    return t;
  };
  ToolBar2 = bar("ToolBar2", TabSheet1);
  ToolBar2->SetButtonWidth(62);
  struct Tool {
    const char* name;
    const char* caption;
  };
  // The order of the entries is the order of the buttons. Names of the window's own actions and of
  // the rich-text actions are mixed, since both are found as components of the window; a name that
  // is not found gets no button.
  const Tool tools[] = {{"rvActionNew1", "Новый"},          {"rvActionOpen1", "Открыть"},
                        {"rvActionSave1", "Сохранить"},     {"acPrint", "Печать"},
                        {"acPreview", "Просмотр"},          {"rvActionFind1", "Найти"},
                        {"rvActionCut1", "Вырезать"},       {"rvActionCopy1", "Копир."},
                        {"rvActionPaste1", "Вставить"},     {"rvActionUndo1", "Отменить"},
                        {"rvActionRedo1", "Повторить"},     {"rvActionAlignLeft1", "Влево"},
                        {"rvActionAlignCenter1", "Центр"},  {"rvActionAlignRight1", "Вправо"},
                        {"rvActionAlignJustify1", "Ширина"}, {"rvActionFontEx1", "Шрифт"},
                        {"rvActionFontBold1", "Ж"},
                        {"rvActionFontItalic1", "К"},       {"rvActionFontUnderline1", "Ч"},
                        {"rvActionFontStrikeout1", "З"},          {"rvActionFontOverline1", "Н"},
                        {"rvActionTableCellLeftBorder1", "Гр.Л"},
                        {"rvActionTableCellRightBorder1", "Гр.П"}, {"rvActionTableCellTopBorder1", "Гр.В"},
                        {"rvActionTableCellBottomBorder1", "Гр.Н"}, {"rvActionTableCellAllBorders1", "Все гр."},
                        {"rvActionTableCellNoBorders1", "Без гр."}};
  for (const Tool& t : tools)
    if (auto* a = dynamic_cast<TBasicAction*>(FindComponent(t.name))) {
      TToolButton* b = button(ToolBar2, a, t.caption);
      // Rows: the file and edit commands, the text formatting, the cell borders.
      const std::string_view name = t.name;
      // The wrap flag belongs to the last button of a row, and the next button starts a new one.
      // Moving or renaming one of these two entries therefore changes the rows.
      if (name == "rvActionRedo1" || name == "rvActionFontOverline1") b->SetWrap(true);
    }
  // The constructor made the editor without a parent because the tab did not exist yet. It fills
  // what the toolbar at the top leaves free.
  RichViewEdit1->SetParent(TabSheet1);
  RichViewEdit1->SetAlign(alClient);

  ToolBar1 = bar("ToolBar1", TabSheet2);
  ToolBar1->SetButtonWidth(130);
  // Its buttons come with the preview component (AttachPreview).
  PageControl1->SetActivePage(TabSheet1);
  // The window starts on the editor tab. These two actions carry PgDn and PgUp, keys the editor
  // needs for moving through the text, so they stay off until TabChanged sees the preview.
  acNextPage->SetEnabled(false);
  acPrevPage->SetEnabled(false);
}

// The window's owned components are freed only after this body, in the base class. A handler
// called then would reach into a window that is already partly destroyed.
TfmReportEditor::~TfmReportEditor() {
  // The save action hears of file changes until it is gone.
  if (rvActionSave1) rvActionSave1->OnDocumentFileChange = nullptr;
}

// Brings the window in line with the active tab. It is called from the tab control's event and
// after each page change made by NewDocument, OpenTemplate and the preview command. In the preview
// the text is read-only and the page keys work; on the editor tab it is the reverse.
void TfmReportEditor::TabChanged() {
  const bool preview = PageControl1->ActivePage() == TabSheet2;
  RichViewEdit1->SetReadOnly(preview);
  acNextPage->SetEnabled(preview);
  acPrevPage->SetEnabled(preview);
  // Either test may fail during construction, before AttachPreview has set the callback and the
  // component. The preview hears of both directions: 1 through the callback when it is shown, 0
  // when it is left.
  if (preview && OnPreviewShow) OnPreviewShow();
  if (!preview && Preview) Preview->TabChanged(0);
}

// Switches the band and row band commands too, not just the four code commands, because both kinds
// of text belong in templates. The actions must exist, so it can be called only after BuildWindow.
void TfmReportEditor::SetCodeCommandsEnabled(bool value) {
  CodeCommandsEnabled = value;
  for (TAction* a : {acLocalCode, acVarDef, acFuncDef, acUsesDef}) a->SetEnabled(value);
  for (int i = 0; i < 9; ++i) {
    acBandBegin[i]->SetEnabled(value);
    acBandEnd[i]->SetEnabled(value);
    acRowBand[i]->SetEnabled(value);
  }
}

void TfmReportEditor::DocumentFileChanged(const AnsiString& fileName, bool isNew) {
  // Emptied first so that the test below can tell whether UpdateCaption set something. It sets
  // nothing when there is no report name and the path on record names no existing file.
  SetCaption(AnsiString());
  UpdateCaption();
  if (Caption().empty()) {
    const AnsiString name = fileName.empty() ? rvActionSave1->DefaultFileName : fileName;
    // Falls back to the bare file name: "plan.rvf" for a known file, "plan.rvf (*)" for a new one.
    SetCaption(ExtractFileName(name) + (isNew ? " (*)" : ""));
  }
  // A file opened or saved by the user no longer counts as the document of the build record, so
  // its template is out of reach and the text may be edited freely. OpenEditor and OpenTemplate
  // call this method too and set their own values right after it.
  Detached = true;
  acOpenTemplate->SetEnabled(false);
  SetCodeCommandsEnabled(true);
}

// Finds the block at the caret, lets the dialog edit its text and writes the result back over the
// same items. When the caret is not in code, `found` stays false and `text` empty, so the dialog
// opens blank and a new block goes in at the caret.
void TfmReportEditor::CodeCommand(const AnsiString& kind, const AnsiString& title) {
  const int code = EnsureCodeStyle(RVStyle1);
  TCustomRVData* data = nullptr;
  int itemNo = -1, first = -1, last = -1;
  AnsiString text;
  bool error = false;
  bool found = false;
  if (CaretItem(RichViewEdit1, data, itemNo, code)) {
    found = FindCodeBlock(*data, itemNo, code, kind, first, last, text, error);
    // Checked before the dialog opens, so the user does not type code that could not be placed
    // afterwards.
    if (error) {
      Tell(CodeBlockError(kind));
      return;
    }
  }
  bool ok;
  if (EditCode) {
    ok = EditCode(title, text);
  } else {
    // The dialog has no owner and lives on the stack, so it is gone before the document is
    // changed.
    TfmEnterZCode dialog(nullptr);
    ok = dialog.Execute(title, text);
  }
  if (!ok) return;
  std::vector<AnsiString> lines = CodeBlockParagraphs(kind, text);
  AnsiString block;
  // The paragraphs are joined by single line feeds, with none before the first. Going through
  // CodeBlockParagraphs adds the brackets and removes the carriage returns.
  for (std::size_t i = 0; i < lines.size(); ++i) block += (i ? "\n" : "") + lines[i];
  // Equal start and end mean an insertion at the caret. For a block that was found, ItemRange
  // replaces them by the positions of its first and last item; if it cannot, the document stays as
  // it was.
  int start = CaretPosition(RichViewEdit1), end = start;
  if (found && !ItemRange(RichViewEdit1, data, first, last, start, end)) return;
  ReplaceWithItemText(RichViewEdit1, start, end, block, code, true);
  Formatted = false;
}

void TfmReportEditor::InsertTableExt() {
  TTableCalcInfo info;
  bool ok;
  if (RunTableCalc) {
    ok = RunTableCalc(info);
  } else {
    ok = TableCalcDialog()->Execute(info);
  }
  // A cancelled dialog, or a result without rows or columns, inserts nothing.
  if (!ok || info.Count() < 1 || info.RowCount < 1) return;
  TRVTableItemInfo table(info.RowCount, info.Count(), nullptr);
  // The widths and borders must be set before the insertion, because InsertTable is given this
  // table to work from. Both calls take the row count first and the column count second.
  MakeCalcTable(info, table);
  RichViewEdit1->InsertTable(info.RowCount, info.Count(), &table);
  Formatted = false;
}

void TfmReportEditor::FunctionLink(const AnsiString& parm1, const AnsiString& parm2, const AnsiString& parm3) {
  // The parameters and the kind are stored before the runner is checked, so they are available
  // even when no runner is set and no service is called.
  LinkParm1 = parm1;
  LinkParm2 = parm2;
  LinkParm3 = parm3;
  LinkKindValue = LinkKind(parm1);
  if (!MacroRunner) return;
  // The list lives for the call: the host services read it synchronously.
  auto list = std::make_unique<TStringList>();
  // The position in the list carries the meaning: index 0 holds the word that chose the service, 1
  // and 2 the remaining parameters. For "run" the kind is 1 and the service hsLinkModuleFile.
  list->Add(parm1);
  list->Add(parm2);
  list->Add(parm3);
  Variant v = ObjectToVariant(list.get());
  MacroRunner->CallHost(LinkHostService(LinkKindValue), &v);
}

void TfmReportEditor::FileLink(const AnsiString&, bool& allow) {
  // Refused before the message appears, so the link is not followed whatever the message handler
  // does.
  allow = false;
  Tell(Cp("Данная ссылка не связана!"));
}

void TfmReportEditor::PageSetup() {
  bool ok;
  if (RunPageSetup) {
    // The dialog works directly on Page, the object the preview also points to, so nothing has to
    // be copied back after OK.
    ok = RunPageSetup(Page);
  } else {
    TfmPageSetup dialog(nullptr);
    ok = dialog.Execute(Page);
  }
  if (!ok) return;
  // Cleared before the callback, because the preview shares this flag and refreshes inside the
  // callback; it must find the old layout marked as out of date.
  Formatted = false;
  if (OnPageSettingsChanged) OnPageSettingsChanged();
}

// ---------------------------------------------------------------------------
// Saved and recent reports.

void TfmReportEditor::AddReportListItem(const AnsiString& caption, const AnsiString& fileName, TRecentMode mode) {
  // The list is changed first, since UpdateRecentMenus rebuilds the menus from it.
  reports_.AddReportListItem(caption, fileName, mode);
  UpdateRecentMenus();
}

bool TfmReportEditor::GetReportListItem(AnsiString& fileName, int index) const {
  return reports_.GetReportListItem(fileName, index);
}

void TfmReportEditor::MRUManager1Click(int data) {
  // The save question comes before anything is changed, so a cancel leaves the document and the
  // window as they are.
  if (!CanCloseDoc()) return;
  AnsiString file;
  // An index without an entry ends the command with the current document still on screen. The text
  // is cleared only once a file name is known.
  if (!GetReportListItem(file, data)) return;
  RichViewEdit1->Clear();
  OpenByFileName(file);
}

void TfmReportEditor::OpenReportList() {
  // Asked before the list is shown, so the choice made there can be carried out without another
  // question.
  if (!CanCloseDoc()) return;
  AnsiString file, caption;
  bool ok;
  if (RunReportList) {
    ok = RunReportList(file, caption);
  } else {
    TfmReportList dialog(nullptr);
    ok = dialog.Execute(file, caption);
  }
  if (!ok) return;
  // Entered among the recent reports before it is opened, so the report is listed even if its file
  // then fails to load.
  AddReportListItem(caption, file, rmInsert);
  RichViewEdit1->Clear();
  OpenByFileName(file);
}

void TfmReportEditor::SetMainRecentMenu(TMenuItem* item) {
  // The item may belong to another window and be destroyed first. FreeNotification asks for a call
  // to Notification in that case, and the request to the former item is withdrawn before the
  // pointer changes. Passing null disconnects the menu.
  if (main_recent_) main_recent_->RemoveFreeNotification(this);
  main_recent_ = item;
  if (main_recent_) main_recent_->FreeNotification(this);
  UpdateRecentMenus();
}

void TfmReportEditor::Notification(TComponent* component, TOperation operation) {
  TForm::Notification(component, operation);
  // Without this the next UpdateRecentMenus would write into a menu item that no longer exists.
  if (operation == opRemove && component == main_recent_) main_recent_ = nullptr;
}

void TfmReportEditor::UpdateRecentMenus() {
  auto fill = [this](TMenuItem* menu, const TReportRecentList& list, int separatorAfter) {
    // The main window's item may not be set yet, or may be gone; the window's own menu is still
    // filled.
    if (!menu) return;
    menu->Clear();
    for (int i = 0; i < list.Count(); ++i) {
      // The line is added only when an entry follows it. With a value of 5, five reports give no
      // line and six give one between the fifth and the sixth; 0 means no line at all.
      if (separatorAfter > 0 && i == separatorAfter) menu->Add(NewLine());
      auto* m = new TMenuItem(menu);
      m->SetCaption(list.Items(i).Caption);
      // Copied into the handler, because the list can change between filling the menu and the
      // click. It is the index that MRUManager1Click looks up.
      const int data = list.Items(i).Data;
      m->OnClick = [this, data](TObject*) { MRUManager1Click(data); };
      menu->Add(m);
    }
    // An empty list greys the entry out rather than opening an empty submenu.
    menu->SetEnabled(list.Count() > 0);
  };
  fill(mnOpenAgain, reports_.Recent1, 5);
  fill(main_recent_, reports_.Recent2, 0);
}
