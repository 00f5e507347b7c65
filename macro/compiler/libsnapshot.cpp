// Writing and reading the text form of the library tables.
#include "macro/compiler/libsnapshot.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "macro/compiler/compiler.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

// Turns the library tables into text with one tab-separated record per line, and rebuilds the
// tables from such text. A record's first letter picks its table: C constants, F functions, B
// builders, T type parents, E events. LibrarySnapshotText appends fields through the Field helpers
// and LibraryTablesFromSnapshot reads them back through Line in the same order, so a change of
// layout has to be made on both sides. Entries arriving in sorted order are appended without a
// search, which InOrder decides for every table but the events. When a line fails to parse, the
// exception leaves the caller with no tables at all.
constexpr char kHex[] = "0123456789abcdef";

// Stands for a routine the snapshot only knows to exist; never called by
// the compiler.
void SnapshotRoutine(Variant*, std::int32_t*, TExtraParams*) {}

// The tab goes in front of the field, so a record is its letter followed by tab-led fields.
// Nothing is escaped: a separator inside the text would split the record on reading, so it is
// refused before anything is appended.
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

// Each byte becomes two lowercase digits, high half first, so tabs and line breaks may occur in
// the bytes: a tab (9) is written as 09. Line::Hex reverses this.
void HexField(AnsiString& out, std::string_view bytes) {
  out += '\t';
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

// Result type and mode come first, then the argument count, then a type and mode per argument. A
// result "integer" of mode 1 with one argument "string" of mode 2 gives the fields integer, 1, 1,
// string, 2.
void ArgFields(AnsiString& out, const PropArgType& result, const PropArgType* args, int count) {
  Field(out, result.TypeName);
  Field(out, result.Mode);
  Field(out, count);
  for (int i = 0; i < count; ++i) {
    Field(out, args[i].TypeName);
    Field(out, args[i].Mode);
  }
}

// The variant type goes first because ReadValue needs it to choose how to parse the value. A type
// added here needs a matching case there.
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
  // Only views the text, which must outlive this object and the views that Text returns.
  Line(std::string_view text, std::size_t start) : text_(text), pos_(start) {}
  std::string_view Text() {
    // A position equal to the size is still an empty last field; only a position beyond it means
    // that the fields have run out.
    if (pos_ > text_.size()) Fail();
    const std::size_t end = std::min(text_.find('\t', pos_), text_.size());
    std::string_view field = text_.substr(pos_, end - pos_);
    // Steps over the tab. After the last field there is none, so the position ends at size + 1,
    // which is what End looks for.
    pos_ = end + 1;
    return field;
  }
  long long Number() {
    // Kinds, modes, counts and type codes are short: read in one pass up to
    // the tab. Longer numbers (64-bit constants) and anything else take the
    // library's conversion and its checks.
    if (pos_ < text_.size()) {
      const char* const start = text_.data() + pos_;
      const char* const end = text_.data() + text_.size();
      const bool negative = *start == '-';
      const char* p = start + (negative ? 1 : 0);
      const char* const digits = p;
      long long value = 0;
      // Nine digits at most, so the sum cannot overflow. The position moves only on success: a
      // field refused here is read again from its start by the slower path below.
      for (; p != end && p - digits < 9; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) break;
        value = value * 10 + digit;
      }
      if (p != digits && (p == end || *p == '\t')) {
        pos_ = static_cast<std::size_t>(p - text_.data()) + 1;
        return negative ? -value : value;
      }
    }
    const std::string_view field = Text();
    long long value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // Both tests are needed: the error code catches an empty field or an overflow, the end pointer
    // catches trailing characters, as in "12x".
    if (result.ec != std::errc() || result.ptr != field.data() + field.size()) Fail();
    return value;
  }
  AnsiString Hex() {
    const std::string_view field = Text();
    if (field.size() % 2 != 0) Fail();
    AnsiString bytes;
    // "4a" gives 4 * 16 + 10 = 74, the byte for "J".
    for (std::size_t i = 0; i < field.size(); i += 2) bytes += static_cast<char>(Digit(field[i]) * 16 + Digit(field[i + 1]));
    return bytes;
  }
  void Arg(PropArgType& arg) {
    arg.TypeName.assign(Text());
    arg.Mode = static_cast<std::uint8_t>(Number());
  }
  PropArgType Arg() {
    PropArgType arg;
    Arg(arg);
    return arg;
  }
  // The argument count and the argument types.
  int Args(PropArgTypes& args) {
    const long long count = Number();
    // Checked before the loop, so a bad count cannot append more than kMaxBuiltinArgs arguments.
    if (count < 0 || count > kMaxBuiltinArgs) Fail();
    for (int i = 0; i < count; ++i) Arg(args.Append());
    return static_cast<int>(count);
  }
  void End() {
    // "B", a tab and "abc" make 5 characters, and reading the name leaves the position at 6, which
    // passes. A further tab makes the size 6, and the line is refused.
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
      // strtod needs a zero-terminated string, which a view into the record is not; hence the
      // copy.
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

// Whether the entries of one table came in the table's own order so far:
// then each new one is appended without a search, and the look-up index is
// made from the names in the text.
struct InOrder {
  std::vector<std::string_view> names;  // the table's names while in order
  bool ordered = true;

  // True when `name` sorts after every name before it; from the first entry
  // that does not, the rest take the registration's way (a search each, and
  // its duplicate check).
  bool Follows(std::string_view name) {
    // The comparison is strict, so an equal name ends the order too. After "a" and "c", the name
    // "b" clears the flag, and a later "d" is refused as well although it sorts after "c".
    if (ordered && (names.empty() || AnsiCompareStr(names.back(), name) < 0)) {
      names.push_back(name);
      return true;
    }
    ordered = false;
    return false;
  }
  // The table's look-up index: its names with their positions (the first of
  // equal keys wins, as the sorted search finds it).
  std::shared_ptr<const WordPositions> Index(const TCSStringList& table) const {
    // The names stop growing at the first one out of order, so their positions no longer match the
    // table's; the index is then made from the table itself.
    if (!ordered) return Compiler::IndexTable(table);
    auto positions = std::make_shared<WordPositions>();
    positions->Reserve(names.size());
    // The test comes before the decrement, so the unsigned counter reaches 0 without wrapping
    // inside the body: three names are set as 2, 1, 0.
    for (std::size_t i = names.size(); i-- > 0;) positions->Set(names[i], static_cast<int>(i));
    return positions;
  }
};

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
    // An address means nothing in the text, so only the presence of each routine is kept; reading
    // puts SnapshotRoutine in its place.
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
  auto resConsts = std::make_shared<TResConstList>();
  auto funList = std::make_shared<TFunList>();
  auto builders = std::make_shared<TTypeList>();
  auto typeTree = std::make_shared<TTypeCastList>();
  auto events = std::make_shared<TEventList>();
  // These keep views into the text, not copies, so the text must stay alive until the Index calls
  // at the end.
  InOrder consts, funs, buildersInOrder, types;
  // Each table sized once: the records of each kind, counted by their letters.
  std::array<int, 256> records{};
  for (std::size_t pos = 0; pos < text.size();) {
    // An empty line is counted under its own line feed, which touches none of the sizes used
    // below.
    ++records[static_cast<unsigned char>(text[pos])];
    pos = text.find('\n', pos);
    if (pos == std::string_view::npos) break;
    ++pos;
  }
  resConsts->SetCapacity(records['C']);
  funList->SetCapacity(records['F']);
  builders->SetCapacity(records['B']);
  typeTree->SetCapacity(records['T']);
  consts.names.reserve(static_cast<std::size_t>(records['C']));
  funs.names.reserve(static_cast<std::size_t>(records['F']));
  types.names.reserve(static_cast<std::size_t>(records['T']));
  AnsiString name;  // one buffer for the names; the tables copy them
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view record = text.substr(0, end);
    // The last record may lack a line feed; the minimum then keeps the removal within the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (record.empty()) continue;
    // The record letter and a tab, then the fields.
    Line line(record, 2);
    if (record.size() < 2 || record[1] != '\t') line.Fail();
    switch (record[0]) {
      case 'C': {
        const std::string_view view = line.Text();
        const auto type = static_cast<std::int32_t>(line.Number());
        const Variant value = ReadValue(line);
        // The whole line is parsed and checked before the entry is filed or its name joins the
        // order.
        line.End();
        name.assign(view);
        // Takes the view, not the name buffer, because the next record overwrites that buffer.
        if (consts.Follows(view))
          resConsts->AppendSorted(name, type, value);
        else
          resConsts->AddConst(name, type, value);
        break;
      }
      case 'F': {
        const std::string_view view = line.Text();
        auto item = std::make_unique<TFunListItem>();
        item->Kind = static_cast<std::uint8_t>(line.Number());
        item->Callback = line.Number() != 0 ? SnapshotRoutine : nullptr;
        item->Setter = line.Number() != 0 ? SnapshotRoutine : nullptr;
        line.Arg(item->Result);
        item->ArgCount = line.Args(item->Args);
        line.End();
        name.assign(view);
        // In order, the table takes over the item itself; otherwise it is handed the item to copy,
        // and this one is freed at the end of the case.
        if (funs.Follows(view))
          funList->AppendSorted(name, std::move(item));
        else
          funList->AddItemCopy(name, *item);
        break;
      }
      case 'B': {
        const std::string_view view = line.Text();
        line.End();
        name.assign(view);
        if (buildersInOrder.Follows(view))
          builders->AppendSorted(name);
        else
          builders->AddBuilder(name);
        break;
      }
      case 'T': {
        const std::string_view view = line.Text();
        const std::string_view parent = line.Text();
        line.End();
        name.assign(view);
        if (types.Follows(view))
          typeTree->AppendSorted(name, AnsiString(parent));
        else
          typeTree->AddType(name, AnsiString(parent));
        break;
      }
      case 'E': {
        const AnsiString eventName(line.Text());
        const PropArgType result = line.Arg();
        PropArgTypes args;
        const int count = line.Args(args);
        line.End();
        // The last argument is the count less one: two arguments pass 1, none passes -1.
        events->RegisterEventType(eventName, nullptr, nullptr, result, args.data(), count - 1);
        break;
      }
      default:
        line.Fail();
    }
  }
  auto tables = std::make_shared<CompilerLibraryTables>();
  // The indexes are made before the moves below, which leave the local pointers null.
  tables->ConstIndex = consts.Index(*resConsts);
  tables->FunListIndex = funs.Index(*funList);
  tables->TypeTreeIndex = types.Index(*typeTree);
  tables->ResConsts = std::move(resConsts);
  tables->FunList = std::move(funList);
  tables->Builders = std::move(builders);
  tables->TypeTree = std::move(typeTree);
  tables->Events = std::move(events);
  return tables;
}
