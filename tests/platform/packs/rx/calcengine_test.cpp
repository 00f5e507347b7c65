// Focus: the calculator's fixed-point arithmetic and key logic, driven by key
// sequences as a user types them, and through the calculator component.
#include <gtest/gtest.h>

#include <QTimer>
#include <string>

#include "platform/packs/rx/calcengine.h"
#include "platform/packs/rx/rxcalc.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Types a sequence: digits, ".", "_" (sign), operators, "b" Backspace, "c"
// Clear; returns how many keys were refused.
int Type(TCalcEngine& e, std::string_view keys) {
  int refused = 0;
  for (char ch : keys) {
    TCalcEngine::TCalcKey k = ch == 'b' ? TCalcEngine::ckBack : ch == 'c' ? TCalcEngine::ckClear : TCalcEngine::KeyOfChar(ch);
    if (!e.Press(k)) ++refused;
  }
  return refused;
}

struct Row {
  const char* keys;
  double value;  // the operand afterwards
};

TEST(CalcEngine, LeftToRightArithmetic) {
  const Row rows[] = {
      {"2+3*4=", 20},      {"200+10%", 220},     {"200-10%", 180},    {"200*10%", 20},
      {"200/10%", 2000},   {"10/3=", 3.3333},    {"2/3=", 0.6666},    {"2_/3=", -0.6666},
      {"2+3==", 5},        {"1.503", 1.503},     {"1.50b", 1.5},      {"12b", 1},
      {"1.b5", 15},        {"7*0.5=", 3.5},      {"9-12=", -3},       {"0.0001*0.0001=", 0},
  };
  for (const Row& r : rows) {
    TCalcEngine e;
    Type(e, r.keys);
    EXPECT_DOUBLE_EQ(e.Value(), r.value) << r.keys;
  }
}

TEST(CalcEngine, TypingLimits) {
  TCalcEngine e;
  EXPECT_EQ(Type(e, "1.23456"), 1);  // a fifth decimal is refused
  EXPECT_DOUBLE_EQ(e.Value(), 1.2345);
  EXPECT_EQ(Type(e, "c1.5.3"), 1);  // a second point too
  EXPECT_DOUBLE_EQ(e.Value(), 1.53);
  // Fourteen integer digits fit; the fifteenth is refused (checked before it is added).
  EXPECT_EQ(Type(e, "c12345678901234"), 0);
  EXPECT_EQ(Type(e, "5"), 1);
  EXPECT_DOUBLE_EQ(e.Value(), 12345678901234.0);
  // A one-digit negative number cannot be erased by Backspace.
  EXPECT_EQ(Type(e, "c5_b"), 1);
  EXPECT_DOUBLE_EQ(e.Value(), -5);
}

TEST(CalcEngine, ErrorsKeepTheOperandsAndOnlyClearPassesTheKeyboard) {
  TCalcEngine e;
  EXPECT_EQ(Type(e, "5/0="), 1);
  EXPECT_EQ(e.State(), TCalcEngine::csError);
  EXPECT_EQ(e.ErrorText(), AnsiString(CP1251("Ошибка")));
  EXPECT_EQ(e.Display1(), 0);
  EXPECT_EQ(e.Accumulator(), 5 * 10000);

  TCalcEngine big;
  Type(big, "9999999999999*9=");
  EXPECT_EQ(big.ErrorText(), AnsiString(CP1251("Переполнение")));
  // A product beyond 64 bits is an overflow too, not a wrapped number.
  TCalcEngine huge;
  huge.SetValue(9999999999999.0);
  Type(huge, "*");
  huge.SetValue(9999999999999.0);
  Type(huge, "=");
  EXPECT_EQ(huge.State(), TCalcEngine::csError);

  TCalculatorForm form(nullptr);
  Type(form.Engine(), "5/0=");
  char key = '7';
  form.KeyPress(key);
  EXPECT_EQ(key, 0);  // swallowed
  EXPECT_EQ(form.Engine().Operand(), 0);
  key = CP1251("с")[0];  // Cyrillic es clears
  form.KeyPress(key);
  EXPECT_EQ(form.Engine().State(), TCalcEngine::csNewNumber);
  EXPECT_EQ(form.lbError->Caption(), " ");
}

TEST(CalcEngine, MemoryKeys) {
  TCalcEngine e;
  e.Press(TCalcEngine::ckMemClear);
  for (const char* v : {"10", "20", "30"}) {
    Type(e, v);
    e.Press(TCalcEngine::ckMemAdd);
  }
  EXPECT_DOUBLE_EQ(e.Memory(), 60);
  e.Press(TCalcEngine::ckMemCount);
  EXPECT_DOUBLE_EQ(e.Value(), 3);
  // After recall a digit starts a new number.
  Type(e, "1.25");
  e.Press(TCalcEngine::ckMemRecall);
  Type(e, "7");
  EXPECT_DOUBLE_EQ(e.Value(), 7);
  // Exchange, and host additions that leave the operand alone.
  e.Press(TCalcEngine::ckMemMove);
  EXPECT_DOUBLE_EQ(e.Value(), 60);
  EXPECT_DOUBLE_EQ(e.Memory(), 7);
  e.AddToMemory(1.5);
  EXPECT_DOUBLE_EQ(e.Memory(), 8.5);
  EXPECT_DOUBLE_EQ(e.Value(), 60);
  EXPECT_DOUBLE_EQ(e.MemoryCount(), 4);
}

TEST(CalcEngine, KeyboardMapsBothLayouts) {
  EXPECT_EQ(TCalcEngine::KeyOfChar('b'), TCalcEngine::ckMemRecall);
  EXPECT_EQ(TCalcEngine::KeyOfChar(CP1251("И")[0]), TCalcEngine::ckMemRecall);
  EXPECT_EQ(TCalcEngine::KeyOfChar('L'), TCalcEngine::ckMemAdd);
  EXPECT_EQ(TCalcEngine::KeyOfChar(CP1251("д")[0]), TCalcEngine::ckMemAdd);
  EXPECT_EQ(TCalcEngine::KeyOfChar('\r'), TCalcEngine::ckEqual);
  EXPECT_EQ(TCalcEngine::KeyOfChar('x'), TCalcEngine::ckNone);
}

TEST(RxCalculator, ExecuteTypesAndConfirms) {
  TRxCalculator calc(nullptr);
  calc.Precision = 2;
  calc.Value = 4;
  bool typed = false;
  QTimer::singleShot(0, [&] {
    TCalculatorForm* f = calc.Form();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->edDisplay1->Text(), FormatFloat(",0.00##", 4));
    for (char ch : std::string("*2.5+1")) {
      char key = ch;
      f->KeyPress(key);
    }
    typed = true;
    f->btOk->Click();
  });
  EXPECT_TRUE(calc.Execute());
  EXPECT_TRUE(typed);
  EXPECT_DOUBLE_EQ(calc.Value, 11);  // the pending "+ 1" completes

  QTimer::singleShot(0, [&] { calc.Form()->btCancel->Click(); });
  EXPECT_FALSE(calc.Execute());
  EXPECT_DOUBLE_EQ(calc.Value, 11);
}

TEST(CalculatorForm, WindowPanelsKeysAndExecute) {
  TCalculatorForm f(nullptr);
  int shortHeight = f.ClientHeight();
  EXPECT_FALSE(f.HelpShown());
  char key = '?';
  f.KeyPress(key);
  EXPECT_TRUE(f.HelpShown());
  EXPECT_EQ(f.ClientHeight(), shortHeight + f.pnHelp->Height());
  f.btHelp->Click();
  EXPECT_EQ(f.ClientHeight(), shortHeight);
  f.btHideCalc->Click();
  EXPECT_FALSE(f.KeypadShown());
  EXPECT_EQ(f.btHideCalc->Caption(), ">>");
  f.btHideCalc->Click();
  EXPECT_EQ(f.btHideCalc->Caption(), "<<");
  // Each opening starts cleared; memory and precision stay.
  f.AddToMemory(1.5);
  f.AddToMemory(2.5);
  f.rgPrec->SetItemIndex(1);
  f.rgPrec->Click();
  EXPECT_EQ(f.Precision(), 3);
  for (char ch : std::string("12+")) {
    char k = ch;
    f.KeyPress(k);
  }
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(f.edDisplay1->Text(), FormatFloat(",0.000#", 0));
    EXPECT_EQ(f.edMemDisplay->Text(), FormatFloat(",0.000#", 4));
    f.bt[7]->Click();
    unsigned short ins = VK_INSERT;
    f.DoKeyDown(ins, TShiftState{ssCtrl});
  });
  EXPECT_EQ(f.Execute(), 1);
  EXPECT_DOUBLE_EQ(f.GetValue(), 7);
  EXPECT_DOUBLE_EQ(f.Engine().MemoryCount(), 2);
  QTimer::singleShot(0, [&] { f.btCancel->Click(); });
  EXPECT_EQ(f.Execute(), 2);
  f.ClearMemory();
  EXPECT_DOUBLE_EQ(f.Engine().Memory(), 0);
}

}  // namespace
