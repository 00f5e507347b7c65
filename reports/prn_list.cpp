// The report list dialog of composite-report export.
#include "reports/prn_list.h"

#include "platform/qr/quickrpt.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/stdctrls.h"

ZOT_CLASS_INFO(TPrnList) {}

TPrnList::TPrnList(TComponent* owner) : TForm(owner) {
  SetName("PrnList");
  SetCaption(AnsiString(CP1251("Список отчетов")));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(330);
  SetClientHeight(230);
  lbRepNames = new TListBox(this);
  lbRepNames->SetName("lbRepNames");
  lbRepNames->SetParent(this);
  lbRepNames->SetBounds(8, 8, 200, 214);
  // A double click ends the modal loop with the same result as the OK button.
  lbRepNames->OnDblClick = [this](TObject*) { SetModalResult(mrOk); };
  auto label = [this](const char* name, int top, const AnsiString& text) {
    auto* l = new TLabel(this);
    l->SetName(name);
    l->SetParent(this);
    l->SetBounds(216, top, 110, 16);
    l->SetCaption(text);
    return l;
  };
  Label1 = label("Label1", 8, AnsiString(CP1251("Данный отчет состоит из")));
  lbRepCount = label("lbRepCount", 28, "0");
  Label2 = label("Label2", 48,
                 AnsiString(CP1251("отчетов. Выберите из ")) + "\n" + AnsiString(CP1251("списка отчет который ")) + "\n" +
                     AnsiString(CP1251("Вы хотите экспортировать.")));
  // The helper makes labels 16 high, too low for these three lines of text.
  Label2->SetHeight(60);
  Label2->SetWordWrap(true);
  btOk = new TButton(this);
  btOk->SetName("btOk");
  btOk->SetParent(this);
  btOk->SetBounds(216, 160, 105, 25);
  btOk->SetCaption(AnsiString(CP1251("ОК")));
  btOk->SetDefault(true);
  btOk->SetModalResult(mrOk);
  btCancel = new TButton(this);
  btCancel->SetName("btCancel");
  btCancel->SetParent(this);
  btCancel->SetBounds(216, 195, 105, 25);
  btCancel->SetCaption(AnsiString(CP1251("Отмена")));
  btCancel->SetCancel(true);
  btCancel->SetModalResult(mrCancel);
}

int TPrnList::Execute(TList* reports, int& index) {
  lbRepNames->Items()->Clear();
  // A null list counts as empty; the dialog still opens, with an empty list and "0" as its count.
  int count = reports ? reports->Count() : 0;
  for (int i = 0; i < count; ++i) {
    // The list holds untyped pointers and the cast checks nothing, so each entry must be a
    // TCustomQuickRep or null. A null entry still gets a line, which keeps list positions equal to
    // report indexes.
    auto* r = static_cast<TCustomQuickRep*>(reports->Items(i));
    AnsiString title = r ? r->ReportTitle() : AnsiString();
    // The first report, titled "Sales", appears as "1 - Sales".
    lbRepNames->Items()->Add(IntToStr(i + 1) + (title.empty() ? AnsiString(CP1251(" - Без имени")) : " - " + title));
  }
  lbRepCount->SetCaption(IntToStr(count));
  int result = ShowModal();
  // Read before the list is cleared below, which would lose the selection. After a cancel the
  // caller's index keeps its old value.
  if (result == mrOk) index = lbRepNames->ItemIndex();
  lbRepNames->Items()->Clear();
  return result;
}

TPrnList* PrnList() {
  static TPrnList* instance = nullptr;
  if (!instance) {
    instance = new TPrnList(Application);
    // When the dialog is destroyed the pointer is reset, so a later call builds a new one instead
    // of returning a dangling pointer. The lambda needs no capture because the variable is static.
    instance->OnDestroy = [](TObject*) { instance = nullptr; };
  }
  return instance;
}
