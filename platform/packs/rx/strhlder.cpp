// The string holder. Its lines stream as "StrData" (key and hex lines, as
// the class library's form files have them) and are also published as
// "Strings".
#include "platform/packs/rx/strhlder.h"

#include "platform/db/query.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/variant.h"

namespace {

// Keeps a list of strings and converts it to and from the array stored in form files. Entry 0 of
// that array is the key and the lines follow from entry 1, an order both EncodeStrData and
// DecodeStrData rely on. The StrData property wraps the pair in a Variant array, and changes to
// the list are passed on as the holder's own events.
int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Decides how DecodeStrData reads a line: an even count of hex digits means hex, and other lines
// are taken as raw bytes. An empty string passes and decodes to an empty line.
bool IsHex(const AnsiString& s) {
  if (s.size() % 2 != 0) return false;
  for (char ch : s)
    if (HexDigit(ch) < 0) return false;
  return true;
}

// The key repeats over the line: with three key bytes, byte 4 uses key byte 1. The empty test also
// avoids a division by zero.
char KeyByte(const AnsiString& key, std::size_t i) { return key.empty() ? 0 : key[i % key.size()]; }

}  // namespace

std::vector<AnsiString> TStrHolder::EncodeStrData(const TStrings& lines) {
  static const char kHex[] = "0123456789abcdef";
  std::vector<AnsiString> out{AnsiString()};
  for (int i = 0; i < lines.Count(); ++i) {
    AnsiString line = lines.Strings(i), hex;
    // The bytes must be unsigned, or one above 127 would give a negative index into kHex. Byte
    // 0xE9 becomes "e9".
    for (unsigned char b : line) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    out.push_back(hex);
  }
  return out;
}

void TStrHolder::DecodeStrData(const std::vector<AnsiString>& data, TStrings& lines) {
  lines.BeginUpdate();
  // The old lines go first, so data with no entry after the key leaves the list empty.
  lines.Clear();
  AnsiString key = data.empty() ? AnsiString() : data[0];
  for (std::size_t n = 1; n < data.size(); ++n) {
    const AnsiString& s = data[n];
    AnsiString line;
    if (IsHex(s)) {
      // Two digits make one byte, hence key index i / 2. With the key "K" (0x4B), "0a" gives 0x0A
      // ^ 0x4B = 0x41, the letter A.
      for (std::size_t i = 0; i < s.size(); i += 2)
        line += static_cast<char>(((HexDigit(s[i]) << 4) | HexDigit(s[i + 1])) ^ KeyByte(key, i / 2));
    } else {
      for (std::size_t i = 0; i < s.size(); ++i) line += static_cast<char>(s[i] ^ KeyByte(key, i));
    }
    lines.Add(line);
  }
  lines.EndUpdate();
}

ZOT_CLASS_INFO(TStrHolder) {
  c.Property("Capacity", &TStrHolder::Capacity);
  c.Property("MacroChar", &TStrHolder::MacroChar);
  c.Property("Macros", &TStrHolder::Macros, &TStrHolder::SetMacros);
  c.Property("Strings", &TStrHolder::Strings, &TStrHolder::SetStrings);
  c.Property(
       "StrData",
       [](TStrHolder& h) {
         std::vector<AnsiString> data = EncodeStrData(*h.Strings());
         Variant a = VarArrayCreate({0, static_cast<int>(data.size()) - 1}, varVariant);
         for (std::size_t i = 0; i < data.size(); ++i) VarArrayPut(a, Variant(data[i]), {static_cast<int>(i)});
         return a;
       },
       [](TStrHolder& h, const Variant& v) {
         std::vector<AnsiString> data;
         if (v.IsArray()) {
           // The bounds come from the array itself, so it need not start at 0. A value that is no
           // array clears the list.
           int lo = VarArrayLowBound(v, 1), hi = VarArrayHighBound(v, 1);
           for (int i = lo; i <= hi; ++i) data.push_back(VarArrayGet(v, {i}).AsString());
         }
         DecodeStrData(data, *h.Strings());
       })
      .FilerOnly();
  c.Event("OnChange", &TStrHolder::OnChange);
  c.Event("OnChanging", &TStrHolder::OnChanging);
}

TStrHolder::TStrHolder(TComponent* owner) : TComponent(owner), macros_(std::make_unique<TParams>()) {
  auto list = std::make_unique<TStringList>();
  // The list's events are raised again with the holder as sender.
  list->OnChange = [this](TObject*) {
    if (OnChange) OnChange(this);
  };
  list->OnChanging = [this](TObject*) {
    if (OnChanging) OnChanging(this);
  };
  strings_ = std::move(list);
}

TStrHolder::~TStrHolder() = default;

// Assigns into the existing list instead of replacing it, which keeps the event links made in the
// constructor.
void TStrHolder::SetStrings(TStrings* value) { strings_->Assign(value); }
void TStrHolder::SetMacros(TParams* value) { macros_->Assign(value); }
