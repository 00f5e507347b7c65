// Writing and reading the text form of the library tables.
#include "macro/compiler/libsnapshot.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "macro/compiler/compiler.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Stands for a routine the snapshot only knows to exist; never called by
// the compiler.
void SnapshotRoutine(Variant*, std::int32_t*, TExtraParams*) {}

void Field(AnsiString& out, std::string_view text) {
  for (char c : text)
    if (c == '\t' || c == '\n' || c == '\r')
      throw Exception("library snapshot: a name holds a tab or a line break: " + AnsiString(text));
  out += '\t';
  out += text;
}

void Field(AnsiString& out, long long number) {
  out += '\t';
  out += std::to_string(number);
}

void HexField(AnsiString& out, std::string_view bytes) {
  out += '\t';
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

void ArgFields(AnsiString& out, const PropArgType& result, const PropArgType* args, int count) {
  Field(out, result.TypeName);
  Field(out, result.Mode);
  Field(out, count);
  for (int i = 0; i < count; ++i) {
    Field(out, args[i].TypeName);
    Field(out, args[i].Mode);
  }
}

void ValueFields(AnsiString& out, const Variant& value) {
  const TVarType type = value.Type();
  Field(out, type);
  switch (type) {
    case varString:
      HexField(out, value.AsString());
      break;
    case varDouble: {
      // Hexadecimal floating point: the exact bits of the double.
      char text[64];
      std::snprintf(text, sizeof text, "%a", value.AsDouble());
      Field(out, text);
      break;
    }
    case varInteger:
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varLongWord:
    case varInt64:
    case varBoolean:
      Field(out, value.AsInt64());
      break;
    default:
      throw Exception("library snapshot: a constant of variant type " + std::to_string(type));
  }
}

// The fields of one line.
class Line {
 public:
  Line(std::string_view text, std::size_t start) : text_(text), pos_(start) {}
  std::string_view Text() {
    if (pos_ > text_.size()) Fail();
    const std::size_t end = std::min(text_.find('\t', pos_), text_.size());
    std::string_view field = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return field;
  }
  long long Number() {
    const std::string_view field = Text();
    long long value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (result.ec != std::errc() || result.ptr != field.data() + field.size()) Fail();
    return value;
  }
  AnsiString Hex() {
    const std::string_view field = Text();
    if (field.size() % 2 != 0) Fail();
    AnsiString bytes;
    for (std::size_t i = 0; i < field.size(); i += 2) bytes += static_cast<char>(Digit(field[i]) * 16 + Digit(field[i + 1]));
    return bytes;
  }
  PropArgType Arg() {
    PropArgType arg;
    arg.TypeName = AnsiString(Text());
    arg.Mode = static_cast<std::uint8_t>(Number());
    return arg;
  }
  // The argument count and the argument types.
  int Args(std::array<PropArgType, kMaxBuiltinArgs>& args) {
    const long long count = Number();
    if (count < 0 || count > kMaxBuiltinArgs) Fail();
    for (int i = 0; i < count; ++i) args[static_cast<std::size_t>(i)] = Arg();
    return static_cast<int>(count);
  }
  void End() {
    if (pos_ <= text_.size()) Fail();
  }
  [[noreturn]] void Fail() const { throw Exception("library snapshot: malformed line: " + AnsiString(text_)); }

 private:
  int Digit(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    Fail();
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

Variant ReadValue(Line& line) {
  const auto type = static_cast<TVarType>(line.Number());
  switch (type) {
    case varString: return Variant(line.Hex());
    case varDouble: {
      const AnsiString text(line.Text());
      return Variant(std::strtod(text.c_str(), nullptr));
    }
    case varInteger: return Variant(static_cast<int>(line.Number()));
    case varShortInt: return Variant(static_cast<signed char>(line.Number()));
    case varByte: return Variant(static_cast<unsigned char>(line.Number()));
    case varSmallint: return Variant(static_cast<short>(line.Number()));
    case varWord: return Variant(static_cast<unsigned short>(line.Number()));
    case varLongWord: return Variant(static_cast<unsigned int>(line.Number()));
    case varInt64: return Variant(static_cast<long long>(line.Number()));
    case varBoolean: return Variant(line.Number() != 0);
    default: line.Fail();
  }
}

}  // namespace

AnsiString LibrarySnapshotText(const CompilerLibraryTables& tables) {
  AnsiString out;
  for (int i = 0; i < tables.ResConsts->Count(); ++i) {
    const TResConstListItem* item = tables.ResConsts->Items(i);
    out += 'C';
    Field(out, tables.ResConsts->Strings(i));
    Field(out, item->ConstType);
    ValueFields(out, item->ConstValue);
    out += '\n';
  }
  for (int i = 0; i < tables.FunList->Count(); ++i) {
    const TFunListItem* item = tables.FunList->Items(i);
    out += 'F';
    Field(out, tables.FunList->Strings(i));
    Field(out, item->Kind);
    Field(out, item->Callback != nullptr ? 1 : 0);
    Field(out, item->Setter != nullptr ? 1 : 0);
    ArgFields(out, item->Result, item->Args.data(), item->ArgCount);
    out += '\n';
  }
  for (int i = 0; i < tables.Builders->Count(); ++i) {
    out += 'B';
    Field(out, tables.Builders->Strings(i));
    out += '\n';
  }
  for (int i = 0; i < tables.TypeTree->Count(); ++i) {
    out += 'T';
    Field(out, tables.TypeTree->Strings(i));
    Field(out, static_cast<const TTypeCastItem*>(tables.TypeTree->Objects(i))->ParentType);
    out += '\n';
  }
  for (int i = 0; i < tables.Events->Count(); ++i) {
    const TEventListItem* item = tables.Events->Items(i);
    out += 'E';
    Field(out, tables.Events->Strings(i));
    ArgFields(out, item->Result, item->Args.data(), item->ArgCount);
    out += '\n';
  }
  return out;
}

std::shared_ptr<const CompilerLibraryTables> LibraryTablesFromSnapshot(std::string_view text) {
  TMemoryStream none;
  Compiler maker(&none, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString());
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view record = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (record.empty()) continue;
    // The record letter and a tab, then the fields.
    Line line(record, 2);
    if (record.size() < 2 || record[1] != '\t') line.Fail();
    switch (record[0]) {
      case 'C': {
        const AnsiString name(line.Text());
        const auto type = static_cast<std::int32_t>(line.Number());
        const Variant value = ReadValue(line);
        line.End();
        maker.ResConsts->AddConst(name, type, value);
        break;
      }
      case 'F': {
        const AnsiString name(line.Text());
        TFunListItem item;
        item.Kind = static_cast<std::uint8_t>(line.Number());
        item.Callback = line.Number() != 0 ? SnapshotRoutine : nullptr;
        item.Setter = line.Number() != 0 ? SnapshotRoutine : nullptr;
        item.Result = line.Arg();
        item.ArgCount = line.Args(item.Args);
        line.End();
        maker.FunList->AddItemCopy(name, item);
        break;
      }
      case 'B': {
        const AnsiString name(line.Text());
        line.End();
        maker.Builders->AddBuilder(name);
        break;
      }
      case 'T': {
        const AnsiString name(line.Text());
        const AnsiString parent(line.Text());
        line.End();
        maker.TypeTree->AddType(name, parent);
        break;
      }
      case 'E': {
        const AnsiString name(line.Text());
        const PropArgType result = line.Arg();
        std::array<PropArgType, kMaxBuiltinArgs> args;
        const int count = line.Args(args);
        line.End();
        maker.Events->RegisterEventType(name, nullptr, nullptr, result, args.data(), count - 1);
        break;
      }
      default:
        line.Fail();
    }
  }
  return maker.LibraryTables();
}
