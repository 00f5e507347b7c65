// The calculator's key logic on four-decimal fixed-point numbers. Products
// and scaled dividends are taken in 128 bits; a result that does not fit in
// 64 bits is an overflow, never a wrapped value.
#include "platform/packs/rx/calcengine.h"

#include <cmath>

#include "platform/rtl/sysutils.h"

namespace {

// Runs a pocket calculator as a state machine over 64-bit counts of 1/10000. Press sends each key
// to its handler. Digit, Point, Back and Sign edit the operand by writing it as text, changing the
// text and parsing it again, with decimals_ holding what the number alone cannot: a typed point
// and trailing zeros. Operator applies the pending operator to accumulator and operand, then
// stores the new key as pending. The memory is a separate double, rounded to four decimals only
// when it is brought back into the operand.
constexpr std::int64_t kScale = 10000;

bool InRange(std::int64_t v) { return v > -TCalcEngine::kLimit && v < TCalcEngine::kLimit; }

bool Fits(__int128 v) {
  return v >= static_cast<__int128>(INT64_MIN) && v <= static_cast<__int128>(INT64_MAX);
}

// (a × b) / 10000, truncated; false on 64-bit overflow.
bool Mul(std::int64_t a, std::int64_t b, std::int64_t& out) {
  // The raw product carries the scale twice, so one factor is divided out: 1.5 × 2 is 15000 ×
  // 20000 / 10000 = 30000, that is 3.
  __int128 r = static_cast<__int128>(a) * b / kScale;
  if (!Fits(r)) return false;
  out = static_cast<std::int64_t>(r);
  return true;
}

// (a × 10000) / b, truncated; b is not 0.
bool Div(std::int64_t a, std::int64_t b, std::int64_t& out) {
  // Scaling the dividend first keeps four decimals: 1 / 3 is 10000 × 10000 / 30000 = 3333, that is
  // 0.3333.
  __int128 r = static_cast<__int128>(a) * kScale / b;
  if (!Fits(r)) return false;
  out = static_cast<std::int64_t>(r);
  return true;
}

// Rounds a float to the nearest 0.0001; false when it does not fit.
bool FromDouble(double v, std::int64_t& out) {
  double scaled = std::round(v * kScale);
  // The bound lies just inside the 64-bit range, so the cast below is defined. Written as a
  // negation, the test also turns away NaN.
  if (!(scaled > -9.2e18 && scaled < 9.2e18)) return false;
  out = static_cast<std::int64_t>(scaled);
  return true;
}

// A copy of the global settings with a fixed point and no thousands separator, so the text the key
// handlers edit parses the same in every locale.
TFormatSettings PointSettings() {
  TFormatSettings fs = FormatSettings;
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = '\0';
  return fs;
}

}  // namespace

AnsiString TCalcEngine::OperandText() const {
  return FloatToStr(static_cast<double>(operand_) / kScale, PointSettings());
}

bool TCalcEngine::Parse(const AnsiString& text, std::int64_t& value) const {
  Currency c;
  if (!TryStrToCurr(text, c, PointSettings())) return false;
  value = c.Raw();
  return true;
}

// Restores what FloatToStr leaves out. With decimals_ at 2, "12.5" becomes "12.50"; at 0, "12"
// becomes "12."; at -1 no point was typed and the text stays as it is.
AnsiString TCalcEngine::FillOut(AnsiString text) const {
  if (decimals_ < 0) return text;
  std::size_t dot = text.find('.');
  if (dot == AnsiString::npos) {
    text += '.';
    text.append(static_cast<std::size_t>(decimals_), '0');
  } else {
    std::size_t after = text.size() - dot - 1;
    if (after < static_cast<std::size_t>(decimals_)) text.append(decimals_ - after, '0');
  }
  return text;
}

void TCalcEngine::BeginEntry() {
  // Only the first key of a new number clears the operand. decimals_ is not reset here, so code
  // that sets csNewNumber must also set it to -1.
  if (state_ != csNewNumber) return;
  state_ = csEntering;
  operand_ = 0;
  negative_ = false;
}

void TCalcEngine::ShowOperand() {
  if (second_)
    display3_ = operand_;
  else
    display1_ = operand_;
}

// Appends the digit to the text form. After "1.0" the operand is just 1, but decimals_ is 1, so
// FillOut gives "1.0" and a 5 makes "1.05". A fifth decimal is refused before anything but the
// start of entry has changed.
bool TCalcEngine::Digit(int digit) {
  BeginEntry();
  if (!InRange(operand_)) return false;
  AnsiString text = FillOut(OperandText());
  text += static_cast<char>('0' + digit);
  std::size_t dot = text.find('.');
  if (dot != AnsiString::npos && text.size() - dot - 1 > 4) return false;
  if (decimals_ >= 0) ++decimals_;
  std::int64_t v;
  bool ok = Parse(text, v);
  if (ok) operand_ = v;
  ShowOperand();
  return ok;
}

bool TCalcEngine::Point() {
  BeginEntry();
  AnsiString text = OperandText();
  if (text.find('.') != AnsiString::npos || decimals_ >= 0) return false;
  text += '.';
  std::int64_t v;
  bool ok = Parse(text, v);
  if (ok) {
    operand_ = v;
    decimals_ = 0;
  } else {
    decimals_ = -1;
  }
  ShowOperand();
  return ok;
}

bool TCalcEngine::Back() {
  BeginEntry();
  bool ok = true;
  // At decimals_ 0 the last thing typed was the point, so the number stays and only the count
  // drops to -1. At 2, "12.50" becomes "12.5" and the count 1.
  if (decimals_ != 0) {
    AnsiString text = OperandText();
    if (decimals_ > 0) text = FillOut(text);
    if (text.size() < 2)
      text = "0";
    else
      text.pop_back();
    std::int64_t v;
    ok = Parse(text, v);
    if (ok) operand_ = v;
    ShowOperand();
  }
  if (decimals_ >= 0) --decimals_;
  return ok;
}

bool TCalcEngine::Sign() {
  // Zero carries no sign, so the key is accepted without effect.
  if (operand_ == 0) return true;
  negative_ = !negative_;
  AnsiString text = OperandText();
  bool minus = !text.empty() && text[0] == '-';
  if (negative_ && !minus) text.insert(text.begin(), '-');
  if (!negative_ && minus) text.erase(text.begin());
  std::int64_t v;
  bool ok = Parse(text, v);
  if (ok) operand_ = v;
  ShowOperand();
  return ok;
}

// Leaves the operand, the accumulator and the memory alone. Only Clear puts back the blank error
// text.
void TCalcEngine::Fail(bool overflow) {
  error_text_ = AnsiString(overflow ? CP1251("Переполнение") : CP1251("Ошибка"));
  state_ = csError;
  negative_ = false;
  display1_ = 0;
  display3_ = 0;
  decimals_ = -1;
}

bool TCalcEngine::Operator(char key) {
  if (key != '/' && key != '*' && key != '-' && key != '+' && key != '%') key = '=';
  decimals_ = -1;
  state_ = csNewNumber;
  bool result = key == '=' || key == '%';
  // The first operand has nothing to combine with, so it just moves to the accumulator. After "="
  // or "%" it also returns as the operand, ready for further use.
  if (!second_) {
    accumulator_ = operand_;
    operator_ = key;
    operator_text_ = AnsiString(1, key);
    operand_ = 0;
    negative_ = false;
    display3_ = 0;
    if (result) {
      display1_ = accumulator_;
      operand_ = accumulator_;
      negative_ = accumulator_ < 0;
    } else {
      second_ = true;
    }
    return true;
  }
  std::int64_t q = operand_;
  bool ok = true;
  // After + or - the operand is a percentage of the accumulator: 200 + 10 % takes 200 × 10 / 100 =
  // 20 and gives 220. After * or / it is simply divided by 100, so 200 * 10 % gives 20.
  if (key == '%') {
    if (operator_ == '+' || operator_ == '-') ok = Mul(accumulator_, q, q);
    if (ok) ok = Div(q, 100 * kScale, q);
  }
  if (ok) {
    // Switches on the pending operator, not on the key just pressed, which gives the left-to-right
    // order: 2 + 3 * 4 = works out 5 first, then 20.
    switch (operator_) {
      case '*': ok = Mul(accumulator_, q, q); break;
      case '+': ok = !__builtin_add_overflow(accumulator_, q, &q); break;
      case '-': ok = !__builtin_sub_overflow(accumulator_, q, &q); break;
      case '/':
        if (q == 0) {
          Fail(false);
          return false;
        }
        ok = Div(accumulator_, q, q);
        break;
      default: break;
    }
  }
  operator_ = key;
  operator_text_ = AnsiString(1, key);
  // A result that fits in 64 bits but reaches kLimit also counts as an overflow.
  if (!ok || !InRange(q)) {
    Fail(true);
    return false;
  }
  accumulator_ = q;
  display1_ = q;
  operand_ = 0;
  negative_ = false;
  display3_ = 0;
  // After "=" or "%" the result becomes the first operand of whatever follows. After another
  // operator second_ stays true and the result waits in the accumulator.
  if (result) {
    second_ = false;
    operand_ = q;
    negative_ = q < 0;
  }
  return true;
}

// Resets the calculation but keeps the memory and its count.
void TCalcEngine::Clear() {
  state_ = csNewNumber;
  operand_ = 0;
  negative_ = false;
  operator_ = '=';
  second_ = false;
  display1_ = 0;
  operator_text_ = " ";
  error_text_ = " ";
  display3_ = 0;
  decimals_ = -1;
}

void TCalcEngine::MemClear() {
  memory_ = 0;
  memory_count_ = 0;
}

void TCalcEngine::MemStore() {
  memory_ = Value();
  memory_count_ = 0;
}

void TCalcEngine::MemAdd() {
  memory_ += Value();
  memory_count_ += 1;
  state_ = csNewNumber;
  decimals_ = -1;
}

void TCalcEngine::MemMove() {
  // Read before the operand is overwritten, since the two values change places.
  double old = Value();
  std::int64_t v;
  if (FromDouble(memory_, v)) operand_ = v;
  memory_ = old;
  ShowOperand();
  state_ = csNewNumber;
  decimals_ = -1;
}

void TCalcEngine::MemRecall() {
  std::int64_t v;
  if (FromDouble(memory_, v)) operand_ = v;
  ShowOperand();
  state_ = csNewNumber;
  decimals_ = -1;
}

void TCalcEngine::MemCount() {
  std::int64_t v;
  if (FromDouble(memory_count_, v)) operand_ = v;
  ShowOperand();
  state_ = csNewNumber;
  decimals_ = -1;
}

void TCalcEngine::AddToMemory(double value) {
  memory_ += value;
  memory_count_ += 1;
}

void TCalcEngine::SetValue(double value) {
  std::int64_t v;
  // A value out of range is dropped silently and the previous operand stays.
  if (FromDouble(value, v) && InRange(v)) operand_ = v;
  negative_ = operand_ < 0;
  ShowOperand();
}

bool TCalcEngine::Press(TCalcKey key) {
  switch (key) {
    case ck0: case ck1: case ck2: case ck3: case ck4:
    // Relies on ck0 to ck9 being consecutive in the enum: ck7 - ck0 is 7.
    case ck5: case ck6: case ck7: case ck8: case ck9: return Digit(key - ck0);
    case ckPoint: return Point();
    case ckSign: return Sign();
    case ckDiv: return Operator('/');
    case ckMul: return Operator('*');
    case ckMinus: return Operator('-');
    case ckPlus: return Operator('+');
    case ckPercent: return Operator('%');
    case ckEqual: return Operator('=');
    case ckBack: return Back();
    case ckClear: Clear(); return true;
    case ckMemClear: MemClear(); return true;
    case ckMemStore: MemStore(); return true;
    case ckMemAdd: MemAdd(); return true;
    case ckMemMove: MemMove(); return true;
    case ckMemRecall: MemRecall(); return true;
    case ckMemCount: MemCount(); return true;
    // Keys without a handler, such as ckHelp, count as accepted, so the window does not beep.
    default: return true;
  }
}

TCalcEngine::TCalcKey TCalcEngine::KeyOfChar(char ch) {
  if (ch >= '0' && ch <= '9') return static_cast<TCalcKey>(ck0 + (ch - '0'));
  // Cyrillic letters of cp1251 by their position in the upper-case block.
  auto cyr = [ch](std::string_view upperLower) {
    return ch == upperLower[0] || ch == upperLower[1];
  };
  switch (ch) {
    case '.': return ckPoint;
    // The underscore changes the sign because "-" is already subtraction.
    case '_': return ckSign;
    case '+': return ckPlus;
    case '-': return ckMinus;
    case '*': return ckMul;
    case '/': return ckDiv;
    case '%': return ckPercent;
    case '=': case '\r': return ckEqual;
    case '\b': return ckBack;
    case 'C': case 'c': return ckClear;
    case 'J': case 'j': return ckMemClear;
    case 'P': case 'p': return ckMemStore;
    case 'L': case 'l': return ckMemAdd;
    case 'V': case 'v': return ckMemMove;
    case 'B': case 'b': return ckMemRecall;
    case 'R': case 'r': return ckMemCount;
    case '?': return ckHelp;
    default: break;
  }
  // The Cyrillic letter looks like the Latin "C" but is a different byte in cp1251, so the switch
  // above does not catch it.
  if (cyr(CP1251("Сс"))) return ckClear;
  if (cyr(CP1251("Оо"))) return ckMemClear;
  if (cyr(CP1251("Зз"))) return ckMemStore;
  if (cyr(CP1251("Дд"))) return ckMemAdd;
  if (cyr(CP1251("Мм"))) return ckMemMove;
  if (cyr(CP1251("Ии"))) return ckMemRecall;
  if (cyr(CP1251("Кк"))) return ckMemCount;
  return ckNone;
}
