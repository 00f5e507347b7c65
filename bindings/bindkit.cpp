// The binding kit: class test, by-reference arguments, failure reports and
// registration from row tables.
#include "bindings/bindkit.h"

#include "macro/runtime/hostservice.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/handles.h"

namespace bind {

void ThrowBadCast() { throw EInvalidCast(AnsiString(Rres::ABadCast)); }

void ThrowBadCast2(const AnsiString& from, const AnsiString& to) {
  // The two views fill the message in argument order, source type first, then target type.
  throw EInvalidCast(Rres::Fmt(Rres::ABadCast2, {std::string_view(from), std::string_view(to)}));
}

TObject* ObjectOf(const Variant& v) { return VariantToObject(v); }

TObject* CastTo(const Variant& v, TClass cls) {
  // Objects travel as integer handles; anything else takes the conversion.
  TObject* o = v.Type() == varInteger ? rtl::HandleTable::Lookup(static_cast<std::uint32_t>(v.VInteger()))
                                      : VariantToObject(v);
  // A null `cls` skips the class check only; a value that names no object still raises.
  if (!o || (cls && !o->InheritsFrom(cls))) ThrowBadCast();
  return o;
}

// The slow path behind Cast<T>. The memo is written only after CastTo has returned, so a failed
// test leaves the earlier type in place. The type stored is the object's run-time type, not T:
// when a descendant passes, the next object of that same descendant takes the short way in
// CastAgain, while one of another type comes here again and replaces the memo.
TObject* detail::CastAndRemember(const Variant& v, TClass cls, const std::type_info*& passed) {
  TObject* o = CastTo(v, cls);
  passed = &typeid(*o);
  return o;
}

// A null object gives false instead of an error.
bool ClassChainHas(const TObject* object, std::string_view className) noexcept {
  return object && object->InheritsFromName(className);
}

namespace {
TUserIdSource g_userIdSource = nullptr;
}  // namespace

void SetUserIdSource(TUserIdSource source) { g_userIdSource = source; }

// The source is called anew each time and nothing is cached, so a later SetUserIdSource takes
// effect at once; setting nullptr brings back the empty text.
AnsiString CurrentUserID() { return g_userIdSource ? g_userIdSource() : AnsiString(); }

// Accepts a null context, unlike the member Call::CallHost, which reads its context without a
// test.
void CallHost(TExtraParams* x, std::int32_t code, Variant* value) {
  if (x && x->pRunner) x->pRunner->CallHost(code, value);
}

void ReportFailure(TExtraParams* x, const AnsiString& text) {
  if (!x || !x->pRunner) return;
  // The host gets the address of this local, which is valid only until CallHost returns.
  Variant v(text);
  x->pRunner->CallHost(hsKeepError, &v);
}

Variant Call::GetRef(int i) const {
  if (!x_->pRunner) return Variant();
  // The Runner is given the slot number rather than the slot's content, because it resolves the
  // reference itself. The number is narrowed to 16 bits, so the slot must fit in that range.
  return x_->pRunner->GetRefValue(static_cast<std::int16_t>(ArgSlot(i)));
}

void Call::SetRef(int i, const Variant& value) const {
  if (x_->pRunner) x_->pRunner->SetRefValue(static_cast<std::int16_t>(ArgSlot(i)), value);
}

void Call::CallHost(std::int32_t code, Variant* value) const {
  if (x_->pRunner) x_->pRunner->CallHost(code, value);
}

// ---------------------------------------------------------------------------
// Registration

std::vector<PropArgType> ParseArgs(const char* args) {
  // "string,ref integer" gives {string, 1} and {integer, 2}, where mode 2 means by reference. Null
  // and empty text both give no descriptors.
  std::vector<PropArgType> out;
  std::string_view s = args ? args : "";
  while (!s.empty()) {
    const auto comma = s.find(',');
    std::string_view one = s.substr(0, comma);
    // With no comma left the rest becomes empty, which ends the loop. A trailing comma ends it the
    // same way and adds no entry, while two commas in a row add one with an empty type name.
    s = comma == std::string_view::npos ? std::string_view() : s.substr(comma + 1);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    std::uint8_t mode = 1;
    // Tested after the blanks are trimmed, so "string, ref integer" works too. Exactly four
    // characters are removed, so one blank must separate "ref" from the type.
    if (one.starts_with("ref ")) {
      mode = 2;
      one.remove_prefix(4);
    }
    out.emplace_back(AnsiString(one), mode);
  }
  return out;
}

void RegisterRows(TFunList* list, std::span<const Row> rows) {
  for (const Row& r : rows) {
    const PropArgType type(r.Type);
    const std::vector<PropArgType> args = ParseArgs(r.Args);
    // The registrars take the highest index, not the count: two arguments give 1, none gives -1.
    // The vector behind args.data() lives for this row only.
    const int high = static_cast<int>(args.size()) - 1;
    switch (r.Kind) {
      case fkMethod: list->RegisterMethod(r.Name, r.Callback, type, args.data(), high); break;
      case fkFunction: list->RegisterFunction(r.Name, r.Callback, type, args.data(), high); break;
      case fkProperty: list->RegisterProperty(r.Name, r.Callback, type, r.Setter); break;
      // at() raises std::out_of_range when the row lists too few index types, before anything is
      // registered for that row.
      case fkIndexedProperty: list->RegisterIndexedProperty(r.Name, r.Callback, type, args.at(0), r.Setter); break;
      case fkIndexedProperty2:
        list->RegisterIndexedProperty2(r.Name, r.Callback, type, args.at(0), args.at(1), r.Setter);
        break;
    }
  }
}

namespace {
std::string ArgText(const PropArgType& a) {
  std::string s = a.Mode == 2 ? "ref " : "";
  return s + a.TypeName.c_str();
}
}  // namespace

// The text is compared with golden lists, so a change of spacing or order here changes them all. A
// function Foo taking a string and an integer by reference and returning bool reads "F
// Foo(string,ref integer):bool".
std::string Describe(const AnsiString& name, const TFunListItem& item) {
  const std::string n = name.c_str();
  const std::string type = item.Result.TypeName.c_str();
  const std::string rw = item.Setter ? " rw" : " ro";
  switch (item.Kind) {
    case fkMethod:
    case fkFunction: {
      std::string s = std::string(item.Kind == fkMethod ? "M " : "F ") + n + "(";
      // The comma goes before each argument except the first, so an empty list leaves "()".
      for (int i = 0; i < item.ArgCount; ++i) s += (i ? "," : "") + ArgText(item.Args[static_cast<std::size_t>(i)]);
      return s + "):" + type;
    }
    case fkProperty: return "P " + n + ":" + type + rw;
    case fkIndexedProperty: return "I " + n + "[" + ArgText(item.Args[0]) + "]:" + type + rw;
    case fkIndexedProperty2:
      return "I2 " + n + "[" + ArgText(item.Args[0]) + "][" + ArgText(item.Args[1]) + "]:" + type + rw;
    default: return "? " + n;
  }
}

std::vector<std::string> DescribeRegistration(void (*reg)(TFunList*, bool)) {
  TFunList list;
  reg(&list, true);
  std::vector<std::string> out;
  // Each line is an owned string, so the result outlives the local table.
  for (int i = 0; i < list.Count(); ++i) out.push_back(Describe(list.Strings(i), *list.Items(i)));
  return out;
}

}  // namespace bind
