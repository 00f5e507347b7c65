// The desk calculator's arithmetic and key logic, without widgets: money
// amounts as fixed-point numbers with four decimals (a 64-bit count of
// 1/10000), operators applied strictly left to right as on a pocket
// calculator, a memory register with a count of added operands. The
// calculator window shows what this object reports and beeps when a key
// returns false.
#pragma once

#include <cstdint>

#include "platform/rtl/ansistring.h"

class TCalcEngine {
 public:
  enum TCalcState : unsigned char { csNewNumber = 1, csEntering = 2, csError = 3 };
  // The keys of the keypad; KeyOfChar maps the keyboard onto them.
  enum TCalcKey : unsigned char {
    ckNone, ck0, ck1, ck2, ck3, ck4, ck5, ck6, ck7, ck8, ck9, ckPoint, ckSign, ckDiv, ckMul, ckMinus,
    ckPlus, ckPercent, ckEqual, ckBack, ckClear, ckMemClear, ckMemStore, ckMemAdd, ckMemMove,
    ckMemRecall, ckMemCount, ckHelp
  };
  // Fixed-point values are at most this far from zero (limits excluded):
  // 10 000 000 000 000 times 10 000.
  static constexpr std::int64_t kLimit = 100000000000000000LL;

  TCalcEngine() { Clear(); }

  // Key handlers; false means refused (the window beeps).
  bool Digit(int digit);
  bool Point();
  bool Back();
  bool Sign();
  // key: '/', '*', '-', '+', '%'; any other character is "=".
  bool Operator(char key);
  void Clear();
  void MemClear();
  void MemStore();
  void MemAdd();
  void MemMove();
  void MemRecall();
  void MemCount();
  // Adds a value to the memory and counts it, the operand untouched.
  void AddToMemory(double value);
  // Puts back a memory register and its count kept from an earlier run.
  void SetMemory(double value, double count) { memory_ = value; memory_count_ = count; }
  // Runs a key of the keypad; false when refused.
  bool Press(TCalcKey key);
  // The key a typed character stands for (cp1251: the Cyrillic memory
  // letters and the Latin letters on the same keys); ckNone for others.
  // '\r' is "=", '\b' Backspace.
  static TCalcKey KeyOfChar(char ch);

  // The operand as a float, and set directly (the value a dialog starts with).
  double Value() const { return static_cast<double>(operand_) / 10000.0; }
  void SetValue(double value);
  std::int64_t Operand() const noexcept { return operand_; }
  std::int64_t Accumulator() const noexcept { return accumulator_; }
  double Memory() const noexcept { return memory_; }
  double MemoryCount() const noexcept { return memory_count_; }
  TCalcState State() const noexcept { return state_; }
  char PendingOperator() const noexcept { return operator_; }
  bool SecondOperand() const noexcept { return second_; }
  int Decimals() const noexcept { return decimals_; }
  // What the two displays hold (fixed-point), the operator shown and the
  // error text ("Переполнение", "Ошибка" in cp1251, or " ").
  std::int64_t Display1() const noexcept { return display1_; }
  std::int64_t Display3() const noexcept { return display3_; }
  const AnsiString& OperatorText() const noexcept { return operator_text_; }
  const AnsiString& ErrorText() const noexcept { return error_text_; }

  // The operand written as FloatToStr writes it, with "." as the separator.
  AnsiString OperandText() const;

 private:
  void BeginEntry();
  void ShowOperand();
  // Fills out the text form to the typed decimals.
  AnsiString FillOut(AnsiString text) const;
  bool Parse(const AnsiString& text, std::int64_t& value) const;
  void Fail(bool overflow);

  std::int64_t accumulator_ = 0;
  std::int64_t operand_ = 0;
  TCalcState state_ = csNewNumber;
  char operator_ = '=';
  bool second_ = false;
  bool negative_ = false;
  int decimals_ = -1;
  double memory_count_ = 0;
  double memory_ = 0;
  std::int64_t display1_ = 0;
  std::int64_t display3_ = 0;
  AnsiString operator_text_ = " ";
  AnsiString error_text_ = " ";
};
