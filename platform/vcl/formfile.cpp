// The form-file value tree: constructors, comparisons and conversions shared
// by the binary and text drivers, and detection of which form a file holds.
#include "platform/vcl/formfile.h"

#include <cctype>
#include <cstring>

namespace {

// Holds the rules by which form values get their tags, are converted and are compared, and picks
// the driver for a file. The factory functions set a tag and the member that goes with it;
// conversions and operator== then go by the tag. ReadAny treats whatever LooksLikeText refuses as
// binary, so input in neither form ends in the binary driver's error.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

TFormValue TFormValue::Integer(std::int64_t n) {
  TFormValue v;
  v.Int = n;
  // Ranges are tried from the narrowest up: 127 is vaInt8, 128 vaInt16, 40000 vaInt32.
  if (n >= -128 && n <= 127) v.Type = vaInt8;
  else if (n >= -32768 && n <= 32767) v.Type = vaInt16;
  else if (n >= INT32_MIN && n <= INT32_MAX) v.Type = vaInt32;
  else v.Type = vaInt64;
  return v;
}

TFormValue TFormValue::String(AnsiString s) {
  TFormValue v;
  // 255 is the most that the one-byte length of a vaString can hold.
  v.Type = s.size() <= 255 ? vaString : vaLString;
  v.Str = std::move(s);
  return v;
}

TFormValue TFormValue::Ident(AnsiString s) {
  TFormValue v;
  v.Type = vaIdent;
  v.Str = std::move(s);
  return v;
}

TFormValue TFormValue::Boolean(bool b) {
  TFormValue v;
  v.Type = b ? vaTrue : vaFalse;
  return v;
}

AnsiString TFormValue::AsAnsi() const {
  switch (Type) {
    case vaWString: return AnsiFromUtf16(WStr);
    case vaUTF8String: return AnsiFromUtf8(Str);
    default: return Str;
  }
}

long double TFormValue::AsFloat() const {
  if (IsInteger()) return static_cast<long double>(Int);
  // An Int of 12345 gives 1.2345.
  if (Type == vaCurrency) return static_cast<long double>(Int) / 10000;
  return Float;
}

bool TFormValue::operator==(const TFormValue& o) const {
  // Tags count too: 5 as vaInt8 differs from 5 as vaInt16.
  if (Type != o.Type) return false;
  switch (Type) {
    case vaInt8: case vaInt16: case vaInt32: case vaInt64: case vaCurrency:
      return Int == o.Int;
    case vaExtended: case vaDouble: case vaSingle: case vaDate:
      // The second half is true when both are NaN, so a tree holding one still equals its copy.
      return Float == o.Float || (Float != Float && o.Float != o.Float);
    case vaString: case vaLString: case vaIdent: case vaBinary: case vaUTF8String:
      return Str == o.Str;
    case vaWString: return WStr == o.WStr;
    case vaSet: return Set == o.Set;
    case vaList: return List == o.List;
    case vaCollection: return Items == o.Items;
    default: return true;
  }
}

// The pointer goes into Properties and is valid until that vector changes.
const TFormProperty* TFormObject::FindProperty(std::string_view name) const {
  for (const auto& p : Properties)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

namespace formfile {

bool LooksLikeText(std::string_view b) {
  std::size_t i = 0;
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a stray UTF-8 mark
  while (i < b.size() && std::isspace(static_cast<unsigned char>(b[i]))) ++i;
  std::size_t j = i;
  while (j < b.size() && std::isalpha(static_cast<unsigned char>(b[j]))) ++j;
  // The whole run of letters must match, so "objects" is not taken for text.
  std::string_view word = b.substr(i, j - i);
  return SameText(word, "object") || SameText(word, "inherited") || SameText(word, "inline");
}

TFormObject ReadAny(std::string_view bytes) {
  if (LooksLikeText(bytes)) return ReadText(bytes);
  return ReadBinaryForm(bytes);
}

}  // namespace formfile
