// The calculator dialog and its component. The window is built in code; the
// keys run TCalcEngine and the displays follow it after every key.
#include "platform/packs/rx/rxcalc.h"

#include <QApplication>

#include "platform/packs/ralib/rahtctrls.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

// Builds the calculator window in code and passes button clicks and mapped characters through
// PressKey to one engine, whose state UpdateDisplays then copies to the displays. The displays
// hold no state of their own, so code that changes the engine directly must call UpdateDisplays
// afterwards. Insert and close bypass the engine and just set the modal result.
// TRxCalculator::Execute makes a new window for each run, loads its value and memory into that
// window's engine and reads them back once the window has closed.
AnsiString CalcDisplayFormat(int precision) {
  // The clamp keeps both append counts in 0..4. A precision of 15 becomes 4 and appends no '#';
  // unclamped, 4 - 15 would turn into a huge size_t.
  int fixed = std::min(std::max(precision, 0), 4);
  AnsiString f = ",0.";
  f.append(static_cast<std::size_t>(fixed), '0');
  f.append(static_cast<std::size_t>(4 - fixed), '#');
  return f;
}

ZOT_CLASS_INFO(TCalculatorForm) {}

namespace {

constexpr int kKeyW = 52, kKeyH = 28, kGap = 5;

// The panels stack from the top in the order the constructor makes them: displays, keypad, help.
TPanel* MakePanel(TCalculatorForm* form, int height) {
  auto* p = new TPanel(form);
  p->SetParent(form);
  p->SetBevelOuter(bvNone);
  p->SetHeight(height);
  p->SetAlign(alTop);
  return p;
}

// The field is read-only, disabled and no tab stop, so it can't take the focus or be edited; its
// text comes from UpdateDisplays.
TEdit* MakeDisplay(TCalculatorForm* form, TPanel* panel, int top, int width) {
  auto* e = new TEdit(form);
  e->SetParent(panel);
  e->SetBounds(8, top, width, 24);
  e->SetReadOnly(true);
  e->SetEnabled(false);
  e->SetTabStop(false);
  e->Font()->SetSize(11);
  return e;
}

// The help panel: key names and what they do (the texts carry <u> markup).
struct HelpLine {
  const char* key;
  const char* text;
};
constexpr HelpLine kHelp[] = {
    {"Вст", "вставить значение операнда, <u>клавиша <Ctrl>+<Ins></u>"},
    {"Вх", "выход из калькулятора, <u>клавиша <Esc></u>"},
    {"С", "сбросить заначения, <u>клавиша <С></u>"},
    {"<-", "удалить последнюю цифру, <u>клавиша <BackSpace></u>"},
    {"ОП", "очистить содержимое память, <u>клавиша <О></u>"},
    {"ЗП", "записать в содержимое памяти, <u>клавиша <З></u>"},
    {"ДП", "добавить операнд к содержимому памяти, <u>клавиша <Д></u>"},
    {"МП", "поменять операнд с содержимым памяти, <u>клавиша <М></u>"},
    {"ИП", "извлечь содержимое памяти в операнд, <u>клавиша <И></u>"},
    {"Кл", "количество добавленых операндов к содержимому\r\nпамяти, <u>клавиша <К></u>"},
};

}  // namespace

// Places a button on the keypad grid with a pitch of 57 by 33 pixels: column 3, row 1 lands at 8 +
// 171 = 179, 6 + 33 = 39. A ckNone button gets no click handler here, so the caller must give it a
// modal result or its own OnClick.
TButton* TCalculatorForm::Key(const char* caption, TCalcEngine::TCalcKey key, int col, int row) {
  auto* b = new TButton(this);
  b->SetParent(pnKeypad);
  b->SetBounds(8 + col * (kKeyW + kGap), 6 + row * (kKeyH + kGap), kKeyW, kKeyH);
  b->SetCaption(AnsiFromUtf8(caption));
  b->SetTabStop(false);
  b->SetTag(key);
  // The key is captured by value because the handler outlives this call.
  if (key != TCalcEngine::ckNone) b->OnClick = [this, key](TObject*) { PressKey(key); };
  return b;
}

TCalculatorForm::TCalculatorForm(TComponent* owner) : TForm(owner) {
  using K = TCalcEngine;
  SetName("fmCalculator");
  SetCaption(AnsiString(CP1251("Калькулятор")));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  // Lets the form see keys before the focused control does; the OnKeyPress and OnKeyDown handlers
  // set below depend on it.
  SetKeyPreview(true);
  pnDisplay = MakePanel(this, 100);
  // Five rows of 33 pixels below a 6 pixel margin end at 171, where the 40 pixel precision group
  // starts; the 44 leaves 4 pixels under it, 215 in all.
  pnKeypad = MakePanel(this, 6 + 5 * (kKeyH + kGap) + 44);
  pnHelp = MakePanel(this, 176);
  SetClientWidth(348);
  SetClientHeight(pnDisplay->Height() + pnKeypad->Height() + pnHelp->Height());

  edDisplay1 = MakeDisplay(this, pnDisplay, 8, 290);
  edDisplay3 = MakeDisplay(this, pnDisplay, 38, 290);
  edMemDisplay = MakeDisplay(this, pnDisplay, 68, 230);
  lbOperDisplay = new TLabel(this);
  lbOperDisplay->SetParent(pnDisplay);
  lbOperDisplay->SetBounds(306, 42, 20, 18);
  lbOperDisplay->Font()->SetStyle(TFontStyles{fsBold});
  lbError = new TLabel(this);
  lbError->SetParent(pnDisplay);
  // This caption lasts only until the UpdateDisplays call at the end of the constructor, which
  // replaces it with the engine's error text.
  lbError->SetCaption("Error");
  lbError->Font()->SetColor(clRed);
  lbError->Font()->SetStyle(TFontStyles{fsBold});
  lbError->SetBounds(246, 72, 100, 18);
  btHideCalc = new TButton(this);
  btHideCalc->SetParent(pnDisplay);
  btHideCalc->SetBounds(306, 8, 34, 24);
  btHideCalc->SetCaption("<<");
  btHideCalc->SetTabStop(false);
  btHideCalc->OnClick = [this](TObject*) { ToggleKeypad(); };

  // Keypad: six columns, five rows.
  bt[7] = Key("7", K::ck7, 0, 0);
  bt[8] = Key("8", K::ck8, 1, 0);
  bt[9] = Key("9", K::ck9, 2, 0);
  btDiv = Key("/", K::ckDiv, 3, 0);
  btMemClear = Key("ОП", K::ckMemClear, 4, 0);
  btOk = Key("Вст", K::ckNone, 5, 0);
  bt[4] = Key("4", K::ck4, 0, 1);
  bt[5] = Key("5", K::ck5, 1, 1);
  bt[6] = Key("6", K::ck6, 2, 1);
  btMul = Key("x", K::ckMul, 3, 1);
  btMemStore = Key("ЗП", K::ckMemStore, 4, 1);
  btCancel = Key("Вх", K::ckNone, 5, 1);
  bt[1] = Key("1", K::ck1, 0, 2);
  bt[2] = Key("2", K::ck2, 1, 2);
  bt[3] = Key("3", K::ck3, 2, 2);
  btMinus = Key("-", K::ckMinus, 3, 2);
  btMemAdd = Key("ДП", K::ckMemAdd, 4, 2);
  btHelp = Key("?", K::ckNone, 5, 2);
  bt[0] = Key("0", K::ck0, 0, 3);
  btPoint = Key(".", K::ckPoint, 1, 3);
  btSign = Key("+", K::ckSign, 2, 3);
  btPlus = Key("+", K::ckPlus, 3, 3);
  btMemMove = Key("МП", K::ckMemMove, 4, 3);
  btBack = Key("<-", K::ckBack, 5, 3);
  btClear = Key("C", K::ckClear, 0, 4);
  btPerc = Key("%", K::ckPercent, 1, 4);
  btEqual = Key("=", K::ckEqual, 2, 4);
  btMemRecall = Key("ИП", K::ckMemRecall, 4, 4);
  btMemCount = Key("Кл", K::ckMemCount, 5, 4);
  for (int d = 0; d < 10; ++d) bt[d]->SetName("bt" + IntToStr(d));
  btOk->SetModalResult(mrOk);
  btOk->SetHint(AnsiString(CP1251("Вставить")));
  btCancel->SetModalResult(mrCancel);
  btCancel->SetHint(AnsiString(CP1251("Выход")));
  btCancel->SetCancel(true);
  btHelp->OnClick = [this](TObject*) { ToggleHelp(); };
  rgPrec = new TRadioGroup(this);
  rgPrec->SetParent(pnKeypad);
  rgPrec->SetBounds(8, 6 + 5 * (kKeyH + kGap), 332, 40);
  rgPrec->SetCaption(AnsiString(CP1251("Точность")));
  rgPrec->SetColumns(2);
  rgPrec->Items()->Add(AnsiString(CP1251("2 знака")));
  rgPrec->Items()->Add(AnsiString(CP1251("3 знака")));
  // Item 0 matches the initial precision_ of 2. The click handler is assigned afterwards, so this
  // selection can't trigger it.
  rgPrec->SetItemIndex(0);
  rgPrec->OnClick = [this](TObject*) {
    // SetPrecision sets the index to -1 for values without an item. The test keeps such an empty
    // group from being read as precision -1 + 2 = 1.
    if (rgPrec->ItemIndex() >= 0) SetPrecision(rgPrec->ItemIndex() + 2);
  };

  // Help: the key names and their texts, one line each.
  for (std::size_t i = 0; i < std::size(kHelp); ++i) {
    int top = 4 + static_cast<int>(i) * 15;
    auto* k = new TLabel(this);
    k->SetParent(pnHelp);
    k->SetBounds(6, top, 28, 15);
    k->Font()->SetSize(7);
    k->SetCaption(AnsiFromUtf8(kHelp[i].key));
    k->Font()->SetStyle(TFontStyles{fsBold});
    auto* t = new TRAhtLabel(this);
    t->SetParent(pnHelp);
    // The last text contains a line break and gets double height: it starts at 4 + 9 * 15 = 139
    // and ends at 169, inside the 176 pixel panel.
    t->SetBounds(36, top, 310, i + 1 == std::size(kHelp) ? 30 : 15);
    t->Font()->SetSize(7);
    t->SetCaption(AnsiFromUtf8(kHelp[i].text));
  }
  // The help panel starts hidden and the window is that much shorter.
  pnHelp->SetVisible(false);
  // ToggleHelp later adds exactly this height back, so visibility and window height have to change
  // together here too.
  SetClientHeight(ClientHeight() - pnHelp->Height());

  OnKeyPress = [this](TObject*, char& key) { KeyPress(key); };
  OnKeyDown = [this](TObject*, unsigned short& key, TShiftState shift) {
    // The shift state must match exactly, so Ctrl+Shift+Ins does not insert. Setting the key to 0
    // marks it as handled.
    if (key == VK_INSERT && shift == TShiftState{ssCtrl}) {
      SetModalResult(mrOk);
      key = 0;
    } else if (key == VK_F3 && shift == TShiftState{ssAlt}) {
      SetModalResult(mrCancel);
      key = 0;
    }
  };
  engine_.Clear();
  UpdateDisplays();
}

TCalculatorForm::~TCalculatorForm() = default;

int TCalculatorForm::Execute() {
  engine_.Clear();
  UpdateDisplays();
  return ShowModal() == mrOk ? 1 : 2;
}

void TCalculatorForm::ClearMemory() {
  engine_.MemClear();
  UpdateDisplays();
}

void TCalculatorForm::AddToMemory(double value) {
  engine_.AddToMemory(value);
  UpdateDisplays();
}

// The displays are refreshed even when the engine refuses the key.
void TCalculatorForm::PressKey(TCalcEngine::TCalcKey key) {
  if (!engine_.Press(key)) QApplication::beep();
  UpdateDisplays();
}

void TCalculatorForm::KeyPress(char& key) {
  TCalcEngine::TCalcKey k = TCalcEngine::KeyOfChar(key);
  // This test comes before the ckNone one so that in the error state unmapped characters are
  // swallowed as well.
  if (engine_.State() == TCalcEngine::csError && k != TCalcEngine::ckClear) {
    key = 0;
    return;
  }
  // The character is left unchanged here, so it goes on to its normal handling.
  if (k == TCalcEngine::ckNone) return;
  if (k == TCalcEngine::ckHelp)
    ToggleHelp();
  else
    PressKey(k);
  key = 0;
}

// The value is stored before the group's index changes, so a click handler run by that change
// finds the same precision and returns at once. 3 selects item 1; 15 selects none.
void TCalculatorForm::SetPrecision(int value) {
  if (value == precision_) return;
  precision_ = value;
  rgPrec->SetItemIndex(value == 2 || value == 3 ? value - 2 : -1);
  UpdateDisplays();
}

// The engine gives both operand displays as numbers scaled by 10000, so 12500 is shown as 1.25,
// while the memory is unscaled. The second display has a fixed format and ignores the precision.
void TCalculatorForm::UpdateDisplays() {
  AnsiString f = CalcDisplayFormat(precision_);
  edDisplay1->SetText(FormatFloat(f, static_cast<double>(engine_.Display1()) / 10000.0));
  edDisplay3->SetText(FormatFloat(",0.####", static_cast<double>(engine_.Display3()) / 10000.0));
  edMemDisplay->SetText(FormatFloat(f, engine_.Memory()));
  lbOperDisplay->SetCaption(engine_.OperatorText());
  lbError->SetCaption(engine_.ErrorText());
}

bool TCalculatorForm::HelpShown() const { return pnHelp->Visible(); }
bool TCalculatorForm::KeypadShown() const { return pnKeypad->Visible(); }

void TCalculatorForm::ToggleHelp() {
  bool show = !pnHelp->Visible();
  pnHelp->SetVisible(show);
  SetClientHeight(ClientHeight() + (show ? pnHelp->Height() : -pnHelp->Height()));
}

// The precision group sits on the keypad and disappears with it. The toggle button is on the
// display panel and stays within reach, and typed keys still work through the form's handlers.
void TCalculatorForm::ToggleKeypad() {
  bool show = !pnKeypad->Visible();
  pnKeypad->SetVisible(show);
  SetClientHeight(ClientHeight() + (show ? pnKeypad->Height() : -pnKeypad->Height()));
  btHideCalc->SetCaption(show ? "<<" : ">>");
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TRxCalculator) {
  c.Property("HelpContext", &TRxCalculator::HelpContext);
  c.Property("Precision", &TRxCalculator::Precision);
  c.Property("Title", &TRxCalculator::Title);
  c.Property("Value", &TRxCalculator::Value);
  c.Event("OnChange", &TRxCalculator::OnChange);
}

TRxCalculator::TRxCalculator(TComponent* owner) : TComponent(owner) {
  Title = AnsiString(CP1251("Калькулятор"));
}

TRxCalculator::~TRxCalculator() = default;

// The window has no owner, so the unique_ptr frees it on every way out, exceptions included.
bool TRxCalculator::Execute() {
  std::unique_ptr<TCalculatorForm> form(new TCalculatorForm(nullptr));
  form->SetCaption(Title);
  form->SetPrecision(Precision);
  TCalcEngine& e = form->Engine();
  // Memory and value go straight into the engine, so the displays must be refreshed after both.
  e.SetMemory(memory_, memory_count_);
  e.SetValue(Value);
  form->UpdateDisplays();
  form_ = form.get();
  TModalResult r = mrCancel;
  try {
    r = form->ShowModal();
  } catch (...) {
    // Form() must not return a pointer to the window that is about to be destroyed.
    form_ = nullptr;
    throw;
  }
  form_ = nullptr;
  // Read before the result is tested, so memory changes survive even when the user cancels.
  memory_ = e.Memory();
  memory_count_ = e.MemoryCount();
  if (r != mrOk) return false;
  // A pending operation completes as "=" would, as a pocket calculator's result.
  if (e.SecondOperand()) e.Operator('=');
  double v = e.Value();
  // OnChange fires only when the number differs, and after Value is set, so the handler sees the
  // new one. Confirming an unchanged value still returns true.
  if (v != Value) {
    Value = v;
    if (OnChange) OnChange(this);
  }
  return true;
}
