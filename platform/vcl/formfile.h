// Form files: the neutral value tree that both form-file drivers produce and
// consume, and the drivers themselves (the binary component stream "TPF0" with
// its optional resource header, and the text form "object Name: TClass ...").
// The drivers only parse and print; giving a tree meaning is TReader's work.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

// The class library's filer errors that only form files raise.
ZOT_DECLARE_EXCEPTION(EInvalidImage, EFilerError);
ZOT_DECLARE_EXCEPTION(EParserError, Exception);

// Value types of the binary component stream; the numbers are the stream's
// tag bytes and never change.
enum TValueType : std::uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5,
  vaString = 6, vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11,
  vaLString = 12, vaNil = 13, vaCollection = 14, vaSingle = 15, vaCurrency = 16,
  vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20, vaDouble = 21,
};

// Flags of an object header in the binary stream (high nibble 0xF0 marks them).
enum TFilerFlag : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TFormProperty;
struct TFormCollectionItem;

// One value of a property. The tag says which member holds it; integer tags
// keep their stored width so that binary -> tree -> binary is byte-exact.
struct TFormValue {
  TValueType Type = vaNull;
  std::int64_t Int = 0;       // vaInt8..vaInt64; vaCurrency as the scaled integer (x10000)
  long double Float = 0;      // vaExtended, vaDouble, vaSingle, vaDate
  AnsiString Str;             // vaString, vaLString, vaIdent, vaBinary bytes, vaUTF8String (UTF-8 bytes)
  std::u16string WStr;        // vaWString
  std::vector<AnsiString> Set;              // vaSet members
  std::vector<TFormValue> List;             // vaList elements
  std::vector<TFormCollectionItem> Items;   // vaCollection items

  static TFormValue Integer(std::int64_t v);     // the narrowest integer tag
  static TFormValue String(AnsiString s);        // vaString or vaLString by length
  static TFormValue Ident(AnsiString s);
  static TFormValue Boolean(bool b);

  bool IsInteger() const { return Type == vaInt8 || Type == vaInt16 || Type == vaInt32 || Type == vaInt64; }
  bool IsFloat() const { return Type == vaExtended || Type == vaDouble || Type == vaSingle || Type == vaDate || Type == vaCurrency; }
  bool IsString() const { return Type == vaString || Type == vaLString || Type == vaWString || Type == vaUTF8String; }
  // The string value as cp1251 text (wide and UTF-8 strings converted).
  AnsiString AsAnsi() const;
  // Numeric value of an integer or floating value (currency unscaled).
  long double AsFloat() const;

  bool operator==(const TFormValue&) const;
};

struct TFormProperty {
  AnsiString Name;  // may be a dotted path, "Font.Style"
  TFormValue Value;
  bool operator==(const TFormProperty&) const = default;
};

// One item of a collection value, with the optional order the stream may carry.
struct TFormCollectionItem {
  bool HasOrder = false;
  std::int64_t Order = 0;
  TValueType OrderType = vaInt8;
  std::vector<TFormProperty> Properties;
  bool operator==(const TFormCollectionItem&) const = default;
};

// One component of the stream with its properties and its children.
struct TFormObject {
  std::uint8_t Flags = 0;        // TFilerFlag bits
  std::int64_t ChildPos = 0;     // meaningful with ffChildPos
  TValueType ChildPosType = vaInt8;
  AnsiString ClassName;
  AnsiString Name;
  std::vector<TFormProperty> Properties;
  std::vector<TFormObject> Children;
  bool operator==(const TFormObject&) const = default;

  // The property with this exact (case-insensitive) name, or nullptr.
  const TFormProperty* FindProperty(std::string_view name) const;
};

namespace formfile {

// Limits that keep hostile input from exhausting the stack: objects and
// values nest at most kMaxNesting levels (counted together); deeper input is
// EReadError "Nesting too deep" (binary) or EParserError "Nesting too deep on
// line <n>" (text), whatever its depth.
inline constexpr int kMaxNesting = 200;

// True when the bytes start with the class library's resource header.
bool HasResourceHeader(std::string_view bytes);
// Skips the resource header at `pos`, raising EInvalidImage when there is none.
void SkipResourceHeader(std::string_view bytes, std::size_t& pos);

// Parses a binary component stream (signature "TPF0"); `pos` moves past it.
// Raises EReadError on truncation or a bad tag, EInvalidImage on a bad signature.
TFormObject ReadBinary(std::string_view bytes, std::size_t& pos);
// Parses a whole binary form: resource header (when present) and stream.
TFormObject ReadBinaryForm(std::string_view bytes);
// Writes the stream, optionally preceded by the resource header named after
// the root class in upper case (the layout form files carry).
std::string WriteBinary(const TFormObject& root, bool resourceHeader);

// Parses the text form; errors are EParserError "<what> on line <n>".
TFormObject ReadText(std::string_view text);
// Prints the text form: two spaces a level, CR LF line ends, cp1251 bytes.
std::string WriteText(const TFormObject& root);

// True when the bytes look like a text form (first word object/inherited/inline).
bool LooksLikeText(std::string_view bytes);
// Parses either form, detecting which one the bytes hold.
TFormObject ReadAny(std::string_view bytes);

}  // namespace formfile
