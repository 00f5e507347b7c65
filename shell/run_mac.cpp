// The launcher with eight list pages.
#include "shell/run_mac.h"

#include "platform/packs/ralib/rahtctrls.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/core/global.h"
#include "shell/userwindows.h"

// Lets the user pick a module from eight sorted list pages and returns its description, file name,
// index and page. Execute fills the lists on first use, refreshes the page captions and runs the
// form modally; GetRunRequest then reads the selection of the active page. Rows are sorted by
// description, so a row number says nothing about the place in FMacroList. Each row therefore
// carries an object with the file name, which is looked up again to get the index.
TRunMacroForm* RunMacroForm = nullptr;

namespace {

// The object behind a list item: the module's file name.
class _MacroListItem : public TObject {
 public:
  explicit _MacroListItem(const AnsiString& fileName) : FileName(fileName) {}
  AnsiString FileName;
};

}  // namespace

ZOT_CLASS_INFO(TRunMacroForm) {}

TRunMacroForm::TRunMacroForm(TComponent* owner) : TForm(owner) {
  RegisterProgramWindowClass(StaticClass());
  SetName("RunMacroForm");
  SetCaption(AnsiString(CP1251("Запуск Модуля.ЗОТ")));
  SetBorderStyle(bsDialog);
  SetPosition(poDesktopCenter);
  Scaled = false;
  SetClientWidth(410);
  SetClientHeight(341);

  auto* bottom = new TPanel(this);
  bottom->SetName("Panel1");
  bottom->SetParent(this);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(100);
  bottom->SetBevelOuter(bvNone);
  bottom->SetCaption("");

  PageControl1 = new TPageControl(this);
  PageControl1->SetName("PageControl1");
  PageControl1->SetParent(this);
  PageControl1->SetAlign(alClient);
  PageControl1->MultiLine = true;
  PageControl1->HotTrack = true;
  // Component names and captions count from 1, the arrays from 0: TabSheet[0] is named
  // "TabSheet1".
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i + 1);
    TabSheet[i] = new TTabSheet(this);
    TabSheet[i]->SetName(AnsiString("TabSheet") + n);
    TabSheet[i]->SetPageControl(PageControl1);
    TabSheet[i]->SetCaption(AnsiString(CP1251("Список ")) + n);
    ListBox[i] = new TListBox(this);
    ListBox[i]->SetName(AnsiString("ListBox") + n);
    ListBox[i]->SetParent(TabSheet[i]);
    ListBox[i]->SetAlign(alClient);
    ListBox[i]->SetSorted(true);
    TListBox* box = ListBox[i];
    box->OnDblClick = [this, box](TObject*) {
      // A double click with no row selected, as in an empty list, leaves the dialog open.
      if (box->ItemIndex() >= 0) SetModalResult(mrOk);
    };
  }
  PageControl1->SetActivePageIndex(0);
  // The handler uses edSearch, which is created further down, so no page change may be triggered
  // before that.
  PageControl1->OnChange = [this](TObject* s) { PageControl1Change(s); };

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
  RAhtLabel1 = new TRAhtLabel(this);
  RAhtLabel1->SetName("RAhtLabel1");
  RAhtLabel1->SetParent(bottom);
  RAhtLabel1->SetAutoSize(false);
  RAhtLabel1->SetWordWrap(true);
  RAhtLabel1->SetBounds(8, 36, 394, 30);
  RAhtLabel1->SetCaption(AnsiString(
      CP1251("Для запуска <u>Модуля.ЗОТ</u> выберите его из списка и нажмите <u>Ок</u>.\r\n"
             "Для быстрого поиска <u>Модуля.ЗОТ</u> по названию введите несколько\r\nпервых букв имени.")));
  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(bottom);
  Button1->SetBounds(234, 70, 80, 25);
  Button1->SetCaption(AnsiString(CP1251("ОК")));
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button2 = new TButton(this);
  Button2->SetName("Button2");
  Button2->SetParent(bottom);
  Button2->SetBounds(322, 70, 80, 25);
  Button2->SetCaption(AnsiString(CP1251("Отмена")));
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  OnShow = [this](TObject* s) { FormShow(s); };
}

TRunMacroForm::~TRunMacroForm() {
  // The global pointer is cleared only if it refers to this form, so another instance stays
  // reachable.
  if (RunMacroForm == this) RunMacroForm = nullptr;
  // The list boxes do not own the objects attached to their rows. They are deleted here, while the
  // boxes still exist; the base class destructor frees the boxes afterwards.
  for (TListBox* box : ListBox)
    for (int i = 0; i < box->Items()->Count(); ++i) delete box->Items()->Objects(i);
}

void TRunMacroForm::LoadMacroList() {
  // The file is read once per form, so later changes to it do not show up. If nothing was read,
  // the next Execute tries again.
  if (!FMacroList.empty()) return;
  ReadMacroListFile(MacroListPath(), FMacroList);
  // Bit b of the list code puts the module on page b: a code of 6 (binary 110) gives rows in
  // ListBox[1] and ListBox[2]. Every row gets an object of its own, which lets the destructor
  // delete them box by box without freeing one twice.
  for (const _TMacroListItem& item : FMacroList)
    for (int b = 0; b < 8; ++b)
      if ((item.ListCode >> b) & 1)
        ListBox[static_cast<std::size_t>(b)]->Items()->AddObject(item.Description, new _MacroListItem(item.FileName));
}

void TRunMacroForm::SetPageCaptions() {
  // Names is indexed from 1, so page 0 takes Names[1]. This replaces the numbered captions given
  // in the constructor.
  for (std::size_t i = 0; i < 8; ++i) TabSheet[i]->SetCaption(LocalConfig.MacroPageNames.Names[i + 1]);
}

// Returns the first match, so entries that share a file name all give the index of the earliest
// one.
int TRunMacroForm::IndexOfMacroFile(const AnsiString& fileName) const {
  for (std::size_t i = 0; i < FMacroList.size(); ++i)
    if (FMacroList[i].FileName == fileName) return static_cast<int>(i);
  return -1;
}

TListBox* TRunMacroForm::ActiveList() const {
  const int page = PageControl1->ActivePageIndex();
  return page >= 0 && page < 8 ? ListBox[static_cast<std::size_t>(page)] : nullptr;
}

bool TRunMacroForm::Execute(AnsiString& description, AnsiString& fileName, int& macroIndex, int& page) {
  // The form is still hidden at this point, so edSearchChange returns early and the selection from
  // the last run is kept.
  edSearch->SetText("");
  LoadMacroList();
  SetPageCaptions();
  if (ShowModal() != mrOk) return false;
  return GetRunRequest(description, fileName, macroIndex, page);
}

bool TRunMacroForm::GetRunRequest(AnsiString& description, AnsiString& fileName, int& macroIndex, int& page) {
  TListBox* box = ActiveList();
  if (!box) return false;
  const int selected = box->ItemIndex();
  // Pressing OK without a selected row ends here, and the caller gets false just as after a
  // cancel. The output arguments are still untouched.
  if (selected < 0 || selected >= box->Items()->Count()) return false;
  auto* item = dynamic_cast<_MacroListItem*>(box->Items()->Objects(selected));
  if (!item) return false;
  description = box->Items()->Strings(selected);
  fileName = item->FileName;
  // This is the index in FMacroList, in file order, not the row in the sorted box.
  macroIndex = IndexOfMacroFile(fileName);
  page = PageControl1->ActivePageIndex();
  return true;
}

void TRunMacroForm::edSearchChange(TObject*) {
  const AnsiString text = edSearch->Text();
  TListBox* box = ActiveList();
  // Clearing the text on a page change also fires this handler; the empty text must not move the
  // selection of the newly shown list.
  if (!Visible() || text.empty() || !box) return;
  // The first row that starts with the text is selected: with rows Alpha, Beta, Bravo, typing "Br"
  // selects row 2. Without a match the selection stays where it was.
  for (int i = 0; i < box->Items()->Count(); ++i)
    if (StartsWithText(box->Items()->Strings(i), text)) {
      box->SetItemIndex(i);
      return;
    }
}

void TRunMacroForm::PageControl1Change(TObject*) {
  edSearch->SetText("");
  // Focus goes to the list so that the arrow keys work at once. The checks matter because focusing
  // a control that cannot take focus raises an exception.
  if (TListBox* box = ActiveList(); box && Visible() && box->CanFocus()) box->SetFocus();
}

void TRunMacroForm::FormShow(TObject*) {
  if (TListBox* box = ActiveList(); box && box->CanFocus()) box->SetFocus();
}
