// The calculator dialog and its component. The window is built in code; the
// keys run TCalcEngine and the displays follow it after every key.
#include "platform/packs/rx/rxcalc.h"

#include <QApplication>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

AnsiString CalcDisplayFormat(int precision) {
  int fixed = std::min(std::max(precision, 0), 4);
  AnsiString f = ",0.";
  f.append(static_cast<std::size_t>(fixed), '0');
  f.append(static_cast<std::size_t>(4 - fixed), '#');
  return f;
}

ZOT_CLASS_INFO(TCalculatorForm) {}

namespace {

struct KeyDef {
  const char* caption;  // UTF-8
  TCalcEngine::TCalcKey key;
};

// The keypad, five keys a row.
constexpr KeyDef kKeys[] = {
    {"7", TCalcEngine::ck7}, {"8", TCalcEngine::ck8}, {"9", TCalcEngine::ck9}, {"/", TCalcEngine::ckDiv},
    {"ОП", TCalcEngine::ckMemClear}, {"4", TCalcEngine::ck4}, {"5", TCalcEngine::ck5},
    {"6", TCalcEngine::ck6}, {"x", TCalcEngine::ckMul}, {"ЗП", TCalcEngine::ckMemStore},
    {"1", TCalcEngine::ck1}, {"2", TCalcEngine::ck2}, {"3", TCalcEngine::ck3},
    {"-", TCalcEngine::ckMinus}, {"ДП", TCalcEngine::ckMemAdd}, {"0", TCalcEngine::ck0},
    {".", TCalcEngine::ckPoint}, {"+/-", TCalcEngine::ckSign}, {"+", TCalcEngine::ckPlus},
    {"МП", TCalcEngine::ckMemMove}, {"<-", TCalcEngine::ckBack}, {"C", TCalcEngine::ckClear},
    {"%", TCalcEngine::ckPercent}, {"=", TCalcEngine::ckEqual}, {"ИП", TCalcEngine::ckMemRecall},
    {"Кл", TCalcEngine::ckMemCount},
};

TEdit* MakeDisplay(TCalculatorForm* form, int top) {
  auto* e = new TEdit(form);
  e->SetParent(form);
  e->SetBounds(8, top, 250, 22);
  e->SetReadOnly(true);
  e->SetTabStop(false);
  e->Font()->SetSize(11);
  return e;
}

}  // namespace

TCalculatorForm::TCalculatorForm(TComponent* owner) : TForm(owner) {
  SetCaption(AnsiString(CP1251("Калькулятор")));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(348);
  SetClientHeight(330);
  SetKeyPreview(true);
  edDisplay1 = MakeDisplay(this, 8);
  edDisplay3 = MakeDisplay(this, 34);
  edMemDisplay = MakeDisplay(this, 60);
  lbOperDisplay = new TLabel(this);
  lbOperDisplay->SetParent(this);
  lbOperDisplay->SetBounds(266, 10, 20, 18);
  lbOperDisplay->Font()->SetStyle(TFontStyles{fsBold});
  lbError = new TLabel(this);
  lbError->SetParent(this);
  lbError->SetBounds(266, 36, 80, 18);
  lbError->Font()->SetColor(clRed);
  lbError->Font()->SetStyle(TFontStyles{fsBold});
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    auto* b = new TButton(this);
    b->SetParent(this);
    int row = static_cast<int>(i) / 5, col = static_cast<int>(i) % 5;
    b->SetBounds(8 + col * 67, 92 + row * 34, 62, 28);
    b->SetCaption(AnsiFromUtf8(kKeys[i].caption));
    b->SetTabStop(false);
    b->SetTag(kKeys[i].key);
    TCalcEngine::TCalcKey key = kKeys[i].key;
    b->OnClick = [this, key](TObject*) { PressKey(key); };
  }
  rgPrec = new TRadioGroup(this);
  rgPrec->SetParent(this);
  rgPrec->SetBounds(75, 262, 130, 60);
  rgPrec->SetCaption(AnsiString(CP1251("Точность")));
  rgPrec->Items()->Add(AnsiString(CP1251("2 знака")));
  rgPrec->Items()->Add(AnsiString(CP1251("3 знака")));
  rgPrec->SetItemIndex(0);
  rgPrec->OnClick = [this](TObject*) {
    if (rgPrec->ItemIndex() >= 0) SetPrecision(rgPrec->ItemIndex() + 2);
  };
  btOk = new TButton(this);
  btOk->SetParent(this);
  btOk->SetBounds(215, 262, 125, 28);
  btOk->SetCaption(AnsiString(CP1251("Вставить")));
  btOk->SetModalResult(mrOk);
  btCancel = new TButton(this);
  btCancel->SetParent(this);
  btCancel->SetBounds(215, 294, 125, 28);
  btCancel->SetCaption(AnsiString(CP1251("Выход")));
  btCancel->SetModalResult(mrCancel);
  btCancel->SetCancel(true);
  OnKeyPress = [this](TObject*, char& key) { KeyPress(key); };
  UpdateDisplays();
}

TCalculatorForm::~TCalculatorForm() = default;

void TCalculatorForm::PressKey(TCalcEngine::TCalcKey key) {
  if (!engine_.Press(key)) QApplication::beep();
  UpdateDisplays();
}

void TCalculatorForm::KeyPress(char& key) {
  TCalcEngine::TCalcKey k = TCalcEngine::KeyOfChar(key);
  if (engine_.State() == TCalcEngine::csError) {
    if (k != TCalcEngine::ckClear) {
      key = 0;
      return;
    }
  }
  if (k == TCalcEngine::ckNone || k == TCalcEngine::ckHelp) return;
  PressKey(k);
  key = 0;
}

void TCalculatorForm::SetPrecision(int value) {
  if (value == precision_) return;
  precision_ = value;
  rgPrec->SetItemIndex(value == 2 || value == 3 ? value - 2 : -1);
  UpdateDisplays();
}

void TCalculatorForm::UpdateDisplays() {
  AnsiString f = CalcDisplayFormat(precision_);
  AnsiString f3 = precision_ == 3 ? f : AnsiString(",0.####");
  edDisplay1->SetText(FormatFloat(f, static_cast<double>(engine_.Display1()) / 10000.0));
  edDisplay3->SetText(FormatFloat(f3, static_cast<double>(engine_.Display3()) / 10000.0));
  edMemDisplay->SetText(FormatFloat(f, engine_.Memory()));
  lbOperDisplay->SetCaption(engine_.OperatorText());
  lbError->SetCaption(engine_.ErrorText());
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

bool TRxCalculator::Execute() {
  std::unique_ptr<TCalculatorForm> form(new TCalculatorForm(nullptr));
  form->SetCaption(Title);
  form->SetPrecision(Precision);
  TCalcEngine& e = form->Engine();
  e.SetMemory(memory_, memory_count_);
  e.SetValue(Value);
  form->UpdateDisplays();
  form_ = form.get();
  TModalResult r = mrCancel;
  try {
    r = form->ShowModal();
  } catch (...) {
    form_ = nullptr;
    throw;
  }
  form_ = nullptr;
  memory_ = e.Memory();
  memory_count_ = e.MemoryCount();
  if (r != mrOk) return false;
  // A pending operation completes as "=" would, as a pocket calculator's result.
  if (e.SecondOperand()) e.Operator('=');
  double v = e.Value();
  if (v != Value) {
    Value = v;
    if (OnChange) OnChange(this);
  }
  return true;
}
