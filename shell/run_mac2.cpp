// The module list and the module list launcher.
#include "shell/run_mac2.h"

#include <QWidget>
#include <memory>

#include "comps/controls/rvbrw.h"
#include "macro/runtime/runner.h"
#include "platform/os/files.h"
#include "platform/packs/ralib/rahtctrls.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/companylist.h"
#include "shell/core/global.h"
#include "shell/core/lors.h"
#include "shell/core/zk_res.h"
#include "shell/macrolink.h"
#include "shell/userwindows.h"

// Offers the modules of the task's list in a modal window and turns the user's choice into a run
// request. Execute prepares the module list, the page filter and the hypertext page, in that order
// before the list box is filled, then shows the window. A choice comes either from the sorted list
// box or from a link, whose parameters wait in FParm1 to FParm3 and FRunKind until GetRunRequest
// reads them. FMacroList keeps the entries in the order read and also answers the queries by
// index, file name and page mask, which load it on demand.
TfmRunMacro* fmRunMacro = nullptr;

namespace {

// The object behind a list box item: a copy of its entry.
class TMacroItemObject : public TObject {
 public:
  // Holding a copy rather than a pointer into FMacroList keeps a list box item usable when that
  // vector is read again and its elements move.
  explicit TMacroItemObject(const _TMacroListItem& item) : Item(item) {}
  _TMacroListItem Item;
};

// The page styles of the launcher's hypertext page (all Arial): the page
// browser's, but its second link style is plain green underlined text.
void SetLauncherPageStyles(TRVStyle* s) {
  // The text styles must be set up first: the next line fetches the style at index 5, the sixth
  // one, and only changes it.
  SetBrowserPageTextStyles(s);
  TFontInfo* jump2 = s->TextStyles()->Items(5);
  jump2->StyleName = "Jump 2";
  jump2->Style = TFontStyles() << fsUnderline;
  jump2->Color = clGreen;
  jump2->HoverColor = clNone;
  SetBrowserPageParaStyles(s);
}

}  // namespace

// The path is put together anew at each call, so it follows the current LocalConfig. Nothing is
// inserted between the two parts, so MacroDir() has to end with its separator.
AnsiString MacroListPath() { return LocalConfig.Directories.MacroDir() + "Macros.xml"; }

// Cuts the text to the length of the prefix and compares the two pieces without regard to case:
// "Report" with "rep" compares "Rep" with "rep" and matches. A prefix longer than the text fails
// at once, and an empty prefix matches any text, so callers that want no match for it must test
// for that themselves.
bool StartsWithText(const AnsiString& text, const AnsiString& prefix) {
  if (prefix.size() > text.size()) return false;
  return AnsiCompareText(text.substr(0, prefix.size()), prefix) == 0;
}

// --- the window ------------------------------------------------------------------

ZOT_CLASS_INFO(TfmRunMacro) {}

// Builds the whole window in code. The components are owned by the form and freed with it; the
// item objects of ListBox1 are not components and need the destructor's loop. Handlers capture
// `this` and look up the controls when they run, so an action may refer to RichViewBrowser1 before
// it is created.
TfmRunMacro::TfmRunMacro(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  // -1 means that no selection is remembered yet for that filter value.
  FLastIndex.fill(-1);
  SetName("fmRunMacro");
  SetCaption(AnsiString(CP1251("Запуск Модуля.ЗОТ")));
  SetPosition(poDesktopCenter);
  Scaled = false;
  SetBounds(0, 0, 640, 450);
  // The controls of the bottom panel have fixed places: the filter box ends at 336 + 280 = 616 and
  // the Cancel button at 536 + 80 = 616, so a narrower window would cut them off.
  Constraints()->MinWidth = 640;
  Constraints()->MinHeight = 400;

  ActionList1 = new TActionList(this);
  ActionList1->SetName("ActionList1");
  // One action carries caption, hint and shortcut for every control attached to it: acCancel
  // serves both the toolbar and btCancel. A shortcut of 0 means none.
  auto action = [this](const char* name, std::string_view caption, std::string_view hint, TShortCut shortCut) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetActionList(ActionList1);
    a->SetCaption(AnsiString(caption));
    a->SetHint(AnsiString(hint));
    a->SetShortCut(shortCut);
    return a;
  };
  acHome = action("Home", CP1251("Начало"), CP1251("Начало"), 0);
  acBack = action("Back", CP1251("Назад"), CP1251("Назад"), ShortCut(VK_LEFT, TShiftState() << ssAlt));
  acForward = action("Forward", CP1251("Вперед"), CP1251("Вперед"), ShortCut(VK_RIGHT, TShiftState() << ssAlt));
  acRefresh = action("Refresh", CP1251("Обновить"), CP1251("Обновить"), ShortCut(VK_F5, TShiftState()));
  acCancel = action("Cancel", CP1251("Отмена"), CP1251("Закрыть"), ShortCut(VK_ESCAPE, TShiftState()));
  acHome->OnExecute = [this](TObject*) { RichViewBrowser1->Home(); };
  acBack->OnExecute = [this](TObject*) { RichViewBrowser1->Back(); };
  acForward->OnExecute = [this](TObject*) { RichViewBrowser1->Forward(); };
  acRefresh->OnExecute = [this](TObject*) { RichViewBrowser1->Refresh(); };
  acCancel->OnExecute = [this](TObject*) { SetModalResult(mrCancel); };

  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  PageControl1->MultiLine = true;
  PageControl1->HotTrack = true;
  TabSheet1 = new TTabSheet(this);
  TabSheet1->SetName("TabSheet1");
  TabSheet1->SetPageControl(PageControl1);
  TabSheet1->SetCaption(AnsiString(CP1251("Список Модулей")));
  TabSheet2 = new TTabSheet(this);
  TabSheet2->SetName("TabSheet2");
  TabSheet2->SetPageControl(PageControl1);
  TabSheet2->SetCaption(AnsiString(CP1251("Иерархия Модулей")));
  PageControl1->SetActivePage(TabSheet1);
  // Connected after the first page is chosen, since the handler uses edSearch and btOk, which are
  // created further down.
  PageControl1->OnChange = [this](TObject* s) { PageControl1Change(s); };

  // The list page: the list over the page, search, filter and buttons below.
  auto* bottom = new TPanel(this);
  bottom->SetName("Panel1");
  bottom->SetParent(TabSheet1);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(96);
  bottom->SetBevelOuter(bvNone);
  bottom->SetCaption("");
  ListBox1 = new TListBox(this);
  ListBox1->SetName("ListBox1");
  ListBox1->SetParent(TabSheet1);
  ListBox1->SetAlign(alClient);
  // Sorting makes a position in the box differ from the position in FMacroList. An item is
  // therefore traced back through its attached object, never by using its index in the vector.
  ListBox1->SetSorted(true);
  ListBox1->OnDblClick = [this](TObject* s) { ListBox1DblClick(s); };

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(bottom);
  Label1->SetBounds(8, 12, 40, 13);
  Label1->SetCaption(AnsiString(CP1251("Поиск")));
  edSearch = new TEdit(this);
  edSearch->SetName("edSearch");
  edSearch->SetParent(bottom);
  edSearch->SetBounds(56, 8, 200, 21);
  edSearch->SetMaxLength(20);
  edSearch->OnChange = [this](TObject* s) { edSearchChange(s); };
  Label2 = new TLabel(this);
  Label2->SetName("Label2");
  Label2->SetParent(bottom);
  Label2->SetBounds(272, 12, 56, 13);
  Label2->SetCaption(AnsiString(CP1251("Выборка")));
  cbPageFilter = new TComboBox(this);
  cbPageFilter->SetName("cbPageFilter");
  cbPageFilter->SetParent(bottom);
  cbPageFilter->SetBounds(336, 8, 280, 21);
  cbPageFilter->SetStyle(csDropDownList);
  cbPageFilter->SetDropDownCount(12);
  cbPageFilter->OnChange = [this](TObject*) { FillListBox(); };
  RAhtLabel1 = new TRAhtLabel(this);
  RAhtLabel1->SetName("RAhtLabel1");
  RAhtLabel1->SetParent(bottom);
  RAhtLabel1->SetAutoSize(false);
  RAhtLabel1->SetWordWrap(true);
  RAhtLabel1->SetBounds(8, 40, 430, 48);
  RAhtLabel1->SetCaption(AnsiString(
      CP1251("Для запуска <u>Модуля.ЗОТ</u> выберите его из списка и нажмите <u>ОК</u>. Для быстрого поиска \r\n"
             "<u>Модуля.ЗОТ</u> по названию введите несколько первых букв имени.")));
  btOk = new TButton(this);
  btOk->SetName("btOk");
  btOk->SetParent(bottom);
  btOk->SetBounds(448, 56, 80, 25);
  btOk->SetCaption(AnsiString(CP1251("ОК")));
  btOk->SetDefault(true);
  // The modal result ends ShowModal with mrOk; Execute then reads the selection from the controls,
  // so the button needs no handler.
  btOk->SetModalResult(mrOk);
  btCancel = new TButton(this);
  btCancel->SetName("btCancel");
  btCancel->SetParent(bottom);
  btCancel->SetBounds(536, 56, 80, 25);
  btCancel->SetAction(acCancel);
  btCancel->SetCancel(true);

  // The hierarchy page: the browser's toolbar over the page.
  ToolBar1 = new TToolBar(this);
  ToolBar1->SetName("ToolBar1");
  ToolBar1->SetParent(TabSheet2);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonWidth(80);
  for (TAction* a : {acHome, acBack, acForward, acRefresh, acCancel}) {
    auto* b = new TToolButton(this);
    b->SetParent(ToolBar1);
    b->SetAction(a);
  }
  RVStyle1 = new TRVStyle(this);
  RVStyle1->SetName("RVStyle1");
  SetLauncherPageStyles(RVStyle1);
  rv = new TRichView(this);
  rv->SetName("rv");
  rv->SetParent(TabSheet2);
  rv->SetAlign(alClient);
  rv->SetStyle(RVStyle1);
  rv->Options << rvoTagsArePChars;
  xml = new TRichViewXML(this);
  xml->SetName("xml");
  xml->SetRichView(rv);
  xml->RootElement = "zotbook";
  xml->Encoding = "windows-1250";
  xml->LoadTags = true;
  // Connected before the browser receives this loader, so the handler is in place for the first
  // page loaded.
  xml->OnLoadResource = [this](TObject* sender, const AnsiString& file) { xmlLoadResource(sender, file); };
  RichViewBrowser1 = new TRichViewBrowser(this);
  RichViewBrowser1->SetName("RichViewBrowser1");
  RichViewBrowser1->SetRichView(rv);
  RichViewBrowser1->SetRichViewXml(xml);
  RichViewBrowser1->HistoryEnabled = true;
  RichViewBrowser1->SetActionHome(acHome);
  RichViewBrowser1->SetActionBack(acBack);
  RichViewBrowser1->SetActionForward(acForward);
  RichViewBrowser1->SetActionRefresh(acRefresh);
  RichViewBrowser1->RVBrowserFuncEvent = [this](const AnsiString& tag, const AnsiString& p1, const AnsiString& p2,
                                                const AnsiString& p3) {
    RichViewBrowser1RVBrowserFuncEvent(tag, p1, p2, p3);
  };
  RichViewBrowser1->RVBrowserTagEvent = [this](const AnsiString& name, const AnsiString& tag, const AnsiString& p1,
                                               const AnsiString& p2, const AnsiString& p3, TCustomRVData* data) {
    RichViewBrowser1RVBrowserTagEvent(name, tag, p1, p2, p3, data);
  };
  RichViewBrowser1->UpdateActions();
  OnShow = [this](TObject* s) { FormShow(s); };
}

// The global pointer is cleared only if it still names this window, so destroying another instance
// leaves it alone. The list box does not own its item objects, so they are deleted here, while the
// box still exists; the base destructor frees the controls later.
TfmRunMacro::~TfmRunMacro() {
  if (fmRunMacro == this) fmRunMacro = nullptr;
  if (ListBox1)
    for (int i = 0; i < ListBox1->Items()->Count(); ++i) delete ListBox1->Items()->Objects(i);
}

// --- the module list ----------------------------------------------------------------

void TfmRunMacro::LoadMacroList() { ReadMacroListFile(MacroListPath(), FMacroList); }

// Reads the file at the first request. A list that stays empty is read again at each call. The
// reference is to the member itself, so a later LoadMacroList changes what the caller sees and
// invalidates iterators into it.
const std::vector<_TMacroListItem>& TfmRunMacro::MacroList() {
  if (FMacroList.empty()) LoadMacroList();
  return FMacroList;
}

// The index counts entries of FMacroList, not rows of the list box. Going through MacroList()
// loads the list before the range is tested; an index outside it clears fileName and answers
// false.
bool TfmRunMacro::GetMacroFileName(int index, AnsiString& fileName) {
  const auto& list = MacroList();
  if (index < 0 || index >= static_cast<int>(list.size())) {
    fileName.clear();
    return false;
  }
  fileName = list[static_cast<std::size_t>(index)].FileName;
  return true;
}

// A linear search, so of several entries with the same file name the first wins. The result suits
// GetMacroFileName and FMacroList, but not ListBox1, which is sorted and filtered.
int TfmRunMacro::IndexOfMacroFile(const AnsiString& fileName) {
  const auto& list = MacroList();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (AnsiCompareText(list[i].FileName, fileName) == 0) return static_cast<int>(i);
  return -1;
}

void TfmRunMacro::GetMacroDescriptions(TStrings* list) {
  for (const auto& item : MacroList()) list->Add(item.Description);
}

void TfmRunMacro::GetMacroFileNames(TStrings* list) {
  for (const auto& item : MacroList()) list->Add(item.FileName);
}

// The mask holds page bits, not a page number: the page with filter value 2 is mask 4. An entry
// with list code 6 (bits 1 and 2) matches mask 4, and a mask of 0 matches nothing. Descriptions
// are appended; the caller's list is not cleared.
void TfmRunMacro::GetPageMacroDescriptions(std::int32_t mask, TStrings* list) {
  for (const auto& item : MacroList())
    if (item.ListCode & mask) list->Add(item.Description);
}

// Uses the same test and order as GetPageMacroDescriptions, so equal masks give two lists whose
// rows correspond as long as the module list is unchanged.
void TfmRunMacro::GetPageMacroFileNames(std::int32_t mask, TStrings* list) {
  for (const auto& item : MacroList())
    if (item.ListCode & mask) list->Add(item.FileName);
}

// --- the window's lists ---------------------------------------------------------------

int TfmRunMacro::PageFilter() const {
  // The first row of the box stands for all modules, so row 0 gives -1 and row 3 gives 2. Without
  // a selection ItemIndex is -1, which would give -2 and is raised to -1.
  return cbPageFilter->ItemIndex() - 1 < -1 ? -1 : cbPageFilter->ItemIndex() - 1;
}

// The row order is the meaning of the filter: PageFilter derives the page from the row number, so
// the names must be added in their configured order, with the one for all modules first.
void TfmRunMacro::FillPageFilter() {
  cbPageFilter->Items()->Clear();
  for (const AnsiString& name : LocalConfig.MacroPageNames.Names) cbPageFilter->Items()->Add(name);
  cbPageFilter->SetItemIndex(0);
}

// The pointer leads into the object attached to the row and is valid only until FillListBox
// rebuilds the list. A row outside the list, such as -1 for no selection, gives null.
const _TMacroListItem* TfmRunMacro::ItemOf(int listIndex) const {
  if (listIndex < 0 || listIndex >= ListBox1->Items()->Count()) return nullptr;
  auto* object = dynamic_cast<TMacroItemObject*>(ListBox1->Items()->Objects(listIndex));
  return object ? &object->Item : nullptr;
}

// Works on FMacroList directly and does not load it, so Execute does that first.
void TfmRunMacro::FillListBox() {
  TStrings* items = ListBox1->Items();
  // The objects go before Clear, which drops the rows without freeing them; in the other order
  // their pointers would be lost.
  for (int i = 0; i < items->Count(); ++i) delete items->Objects(i);
  items->Clear();
  const int f = PageFilter();
  // Bit f of the list code puts an entry on page f: code 5 (binary 101) shows on pages 0 and 2 but
  // not on 1. The bound of 32 keeps the shift within the width of the code.
  for (const auto& item : FMacroList)
    if (f == -1 || (f >= 0 && f < 32 && (item.ListCode >> f) & 1))
      items->AddObject(item.Description, new TMacroItemObject(item));
  // Only values from 0 up have a slot in FLastIndex, so the view of all modules (-1) restores
  // nothing. The saved row is tested against the new count because the list may have become
  // shorter.
  if (f >= 0 && f <= 8) {
    const int last = FLastIndex[static_cast<std::size_t>(f)];
    if (last >= 0 && last < items->Count()) ListBox1->SetItemIndex(last);
  }
}

// An empty name means the start page while the view holds no items, and a refresh of the current
// page afterwards.
void TfmRunMacro::OpenPage(const AnsiString& pageName) {
  AnsiString name = pageName;
  if (name.empty() && rv->ItemCount() == 0) name = "runmacro.xml";
  if (name.empty()) {
    RichViewBrowser1->Refresh();
    return;
  }
  const AnsiString path = LocalConfig.Directories.MediaDir() + name;
  if (!FileExists(path)) {
    // The path is only noted here: Execute calls this before the window is shown, and
    // TellMissingPage gives the message once the hierarchy page is in view. The page already in
    // the view stays.
    FMissingPage = path;
    return;
  }
  FMissingPage.clear();
  RichViewBrowser1->LoadFromFile(path);
}

void TfmRunMacro::TellMissingPage() {
  if (!FMissingPage.empty()) ShowMessage(MissingPageText(Zk_res::SNoHierarchyPage, FMissingPage));
}

// The filter must be filled before FillListBox, which asks PageFilter for the selected row.
// Modules and filter names are loaded only when empty, while the list box is rebuilt at each
// opening.
bool TfmRunMacro::Execute(const AnsiString& pageName, TRunRequest& request) {
  edSearch->SetText("");
  if (FMacroList.empty()) LoadMacroList();
  if (cbPageFilter->Items()->Count() == 0) FillPageFilter();
  OpenPage(pageName);
  FillListBox();
  if (ShowModal() != mrOk) return false;
  return GetRunRequest(request);
}

// The active page decides the source: the selected row on the list page, the stored link
// parameters on the hierarchy page. On false the request is left as the caller set it.
bool TfmRunMacro::GetRunRequest(TRunRequest& request) {
  if (PageControl1->ActivePage() == TabSheet1) {
    const int selected = ListBox1->ItemIndex();
    const _TMacroListItem* item = ItemOf(selected);
    if (!item) return false;
    request.Text1 = item->Description;
    request.Text2 = item->FileName;
    request.PageFilter = PageFilter();
    request.ListCode = item->ListCode;
    // The position is looked up by file name, since `selected` is only a row of the sorted and
    // filtered box.
    request.ModulePosition = IndexOfMacroFile(item->FileName);
    request.Kind = rkModuleFile;
    // FLastIndex has nine slots, 0 to 8; the test keeps the filter value -1 from indexing before
    // the array.
    if (request.PageFilter >= 0 && request.PageFilter <= 8)
      FLastIndex[static_cast<std::size_t>(request.PageFilter)] = selected;
    return true;
  }
  switch (FRunKind) {
    case rkModuleFile: {
      // For a module link the second parameter is the file name. The lookup also loads the list if
      // it is empty, so indexing FMacroList below is valid once the result is not negative.
      const int index = IndexOfMacroFile(FParm2);
      if (index < 0) return false;
      const _TMacroListItem& item = FMacroList[static_cast<std::size_t>(index)];
      request.ModulePosition = index;
      request.Text1 = item.Description;
      request.Text2 = item.FileName;
      request.ListCode = item.ListCode;
      request.Kind = rkModuleFile;
      FLastIndex[0] = ListBox1->ItemIndex();
      return true;
    }
    // These kinds are not looked up in the module list; the three link parameters pass through
    // unchanged.
    case rkModuleFunction:
    case rkStdCommand:
    case rkNotifyHandler:
      request.Text1 = FParm1;
      request.Text2 = FParm2;
      request.Text3 = FParm3;
      request.Kind = FRunKind;
      return true;
    // Reached with rkNone, when no link was followed, and with rkMacroTag, which was already
    // handed on while the page loaded.
    default: return false;
  }
}

// --- handlers ----------------------------------------------------------------------------

void TfmRunMacro::ListBox1DblClick(TObject*) {
  // A double click with no row selected leaves the window open.
  if (ListBox1->ItemIndex() >= 0) SetModalResult(mrOk);
}

void TfmRunMacro::edSearchChange(TObject*) {
  const AnsiString text = edSearch->Text();
  // An empty text would match the first row, so clearing the field must stop here. That also keeps
  // the resets in Execute and the page handlers from moving the selection.
  if (!Visible() || text.empty()) return;
  for (int i = 0; i < ListBox1->Items()->Count(); ++i)
    if (StartsWithText(ListBox1->Items()->Strings(i), text)) {
      // The first match in sorted order is taken. When nothing matches, the previous selection
      // stays.
      ListBox1->SetItemIndex(i);
      return;
    }
}

void TfmRunMacro::PageControl1Change(TObject*) {
  edSearch->SetText("");
  const bool list = PageControl1->ActivePage() == TabSheet1;
  // OK confirms a list row; on the hierarchy page a followed link sets mrOk by itself.
  btOk->SetEnabled(list);
  if (!Visible()) return;
  if (list) {
    // SetFocus raises an exception on a control that cannot take the focus, hence the test.
    if (ListBox1->CanFocus()) ListBox1->SetFocus();
  } else {
    if (rv->CanFocus()) rv->SetFocus();
    TellMissingPage();
  }
}

// Repeats the page handler's work for the opening, because a page change made while the window is
// hidden returns before the focus and the message.
void TfmRunMacro::FormShow(TObject*) {
  edSearch->SetText("");
  if (PageControl1->ActivePage() == TabSheet1) {
    if (ListBox1->CanFocus()) ListBox1->SetFocus();
  } else {
    TellMissingPage();
  }
}

// A followed link stores its parameters, has MacroLinkKind derive the kind from the first one and
// closes the window. Execute then continues in GetRunRequest, which reads these fields.
void TfmRunMacro::RichViewBrowser1RVBrowserFuncEvent(const AnsiString&, const AnsiString& Parm1,
                                                     const AnsiString& Parm2, const AnsiString& Parm3) {
  FParm1 = Parm1;
  FParm2 = Parm2;
  FParm3 = Parm3;
  FRunKind = MacroLinkKind(Parm1);
  SetModalResult(mrOk);
}

// Unlike a link, a macro tag runs at once and leaves the window open. Other tags are turned away
// before the fields are written, so they cannot overwrite stored parameters.
void TfmRunMacro::RichViewBrowser1RVBrowserTagEvent(const AnsiString& Name, const AnsiString&,
                                                    const AnsiString& Parm1, const AnsiString& Parm2,
                                                    const AnsiString& Parm3, TCustomRVData* RVData) {
  if (!IsMacroTag(Name, RVData)) return;
  FParm1 = Parm1;
  FParm2 = Parm2;
  FParm3 = Parm3;
  FRunKind = rkMacroTag;
  FireMacroEvent(RVData);
}

void TfmRunMacro::xmlLoadResource(TObject*, const AnsiString& FileName) { LorsFetchIfNecessary(FileName); }

// Takes the parameters from the fields, so they must be stored before the call, as the tag event
// does.
void TfmRunMacro::FireMacroEvent(TCustomRVData* pageData) { FireMacroTag(FRunner, FParm1, FParm2, FParm3, pageData); }
