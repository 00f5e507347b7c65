// The compiler tests' library of built-ins and their compile harness.
#include "tests/macro/compiler/testlib.h"

#include <charconv>
#include <map>

#include "macro/common/opcodes.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/variant.h"

namespace testlib {
namespace {

// The compiler only needs to know that a routine exists (and, for a
// property, whether it has a setter); these are never called.
void Getter(Variant*, std::int32_t*, TExtraParams*) {}
void Setter(Variant*, std::int32_t*, TExtraParams*) {}

// Mode 2 marks a by-reference parameter, the "ref" of the header's signatures. An argument built
// from a type name alone gets mode 1.
PropArgType Ref(const char* type) { return PropArgType(type, 2); }

}  // namespace

// Call it once per compiler: a second call on the same one would throw, because registering an
// event type name that is already there raises ECompilerError.
void Register(Compiler& c) {
  RegisterTypeTree(c.TypeTree.get());
  RegisterBuilderClasses(c.Builders.get());

  TFunList& f = *c.FunList;
  f.RegisterFunction("Print", Getter, PropArgType("__VOID__"), {PropArgType("variant")});
  f.RegisterFunction("Max", Getter, PropArgType("integer"), {PropArgType("integer"), PropArgType("integer")});
  f.RegisterFunction("StrLen", Getter, PropArgType("integer"), {PropArgType("string")});
  f.RegisterFunction("Swap", Getter, PropArgType("__VOID__"), {Ref("variant"), Ref("variant")});
  f.RegisterFunction("IncBy", Getter, PropArgType("__VOID__"), {Ref("integer"), PropArgType("integer")});
  f.RegisterFunction("ToObject", Getter, PropArgType("TObject"), {PropArgType("string"), PropArgType("TObject")});
  f.RegisterFunction("GetList", Getter, PropArgType("TStrings"));
  f.RegisterFunction("Today", Getter, PropArgType("date"));
  f.RegisterMethod("TStrings.Add", Getter, PropArgType("integer"), {PropArgType("string")});
  f.RegisterMethod("TStrings.Clear", Getter, PropArgType("__VOID__"));
  f.RegisterMethod("string.Upper", Getter, PropArgType("string"));
  f.RegisterMethod("variant.IsEmpty", Getter, PropArgType("bool"));
  // A null setter is what makes a property read-only. Count, Values and Owner pass nullptr, the
  // writable ones pass Setter.
  f.RegisterProperty("TStrings.Count", Getter, PropArgType("integer"), nullptr);
  f.RegisterProperty("TStrings.Text", Getter, PropArgType("string"), Setter);
  f.RegisterIndexedProperty("TStrings.Strings", Getter, PropArgType("string"), PropArgType("integer"), Setter);
  f.RegisterIndexedProperty("TStrings.Values", Getter, PropArgType("string"), PropArgType("string"), nullptr);
  f.RegisterProperty("TComponent.Name", Getter, PropArgType("string"), Setter);
  f.RegisterProperty("TComponent.Owner", Getter, PropArgType("TComponent"), nullptr);
  f.RegisterIndexedProperty2("TRVTableItemInfo.Cells", Getter, PropArgType("TRVTableCellData"),
                             PropArgType("integer"), PropArgType("integer"), Setter);

  c.Events->RegisterEventType("TNotifyEvent", nullptr, nullptr, PropArgType("integer"), {PropArgType("TObject")});
  c.Events->RegisterEventType("TCloseQueryEvent", nullptr, nullptr, PropArgType("integer"),
                              {PropArgType("TObject"), Ref("bool")});

  c.ResConsts->AddConst("clRed", kwInteger, Variant(255));
  c.ResConsts->AddConst("zkTemp", kwString, Variant("zkTemp"));
}

// The index is read only after FindItem has succeeded, since it is not initialised here. The item
// pointer is needed just to make the call.
int BuiltinIndex(const Compiler& compiler, const AnsiString& name) {
  TFunListItem* item;
  int index;
  return compiler.FunList->FindItem(name, item, index) ? index : -1;
}

// The compiler receives pointers to Source and Output, so both must be declared before it in the
// struct: members are built in declaration order and destroyed in reverse.
Compilation::Compilation(const std::string& utf8Source)
    : Source(AnsiFromUtf8(utf8Source)), compiler(&Source, &Output, "", "", "", "") {
  Register(compiler);
}

// The RawBytes tag only selects this overload. It lets a test feed bytes that the conversion from
// UTF-8 would change or could not produce.
Compilation::Compilation(const std::string& bytes, RawBytes)
    : Source(bytes), compiler(&Source, &Output, "", "", "", "") {
  Register(compiler);
}

// Only ECompilerError becomes a returned message; any other exception passes through to the
// caller. On success the Error fields are not touched, so they hold zero unless an earlier call
// failed.
std::string Compilation::Compile() {
  try {
    compiler.Compile();
    return {};
  } catch (const ECompilerError& e) {
    ErrorLine = e.Line;
    ErrorColumn = e.Column;
    ErrorPos = e.SourcePos;
    ErrorHelp = e.HelpContext;
    RawError = Utf8FromAnsi(e.Message);
    return RawError;
  }
}

namespace {

std::string ConstText(const Variant& v) {
  switch (v.Type()) {
    case varInteger: return std::to_string(v.VInteger());
    case varDouble: {
      // to_chars without a format writes the shortest text that reads back as the same double:
      // -2.5 gives "-2.5" and 5.0 gives "5", which looks the same as the integer 5. It adds no
      // terminator, hence the string is built up to r.ptr.
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, v.VDouble());
      return std::string(buf, r.ptr);
    }
    case varBoolean: return v.VBoolean() ? "true" : "false";
    // The quotes tell a string such as '5' from the number 5. Quotes inside the text are not
    // doubled or escaped.
    case varString: {
      std::string text(1, '\'');
      text += Utf8FromAnsi(v.VString());
      text += '\'';
      return text;
    }
    default: return "?";
  }
}

}  // namespace

// Both bounds are code addresses, not instruction indices. An instruction belongs to the listing
// when its first address lies in the range.
std::string Listing(const Compiler& compiler, int from, int to) {
  // Several labels may share one address, hence a multimap. Equal keys keep their insertion order,
  // so such labels print in ascending number.
  std::multimap<int, int> labels;  // address -> label
  for (int i = 0; i < compiler.JumpLabels->Count(); ++i)
    if (compiler.JumpLabels->Items(i).Placed) labels.emplace(compiler.JumpLabels->Items(i).Position, i);
  if (to < 0) to = compiler.Prog->CodeSize();
  std::string out;
  std::string pending;  // labels waiting for their instruction
  // Pending labels go after the separator and before the instruction, giving "Enter; L3: Nop".
  // Clearing them keeps them from being repeated on the next item.
  auto item = [&out, &pending](const std::string& s) {
    if (!out.empty()) out += "; ";
    out += pending + s;
    pending.clear();
  };
  auto labelsAt = [&](int address) {
    auto [lo, hi] = labels.equal_range(address);
    for (auto it = lo; it != hi; ++it) {
      pending += 'L';
      pending += std::to_string(it->second);
      pending += ": ";
    }
  };
  // The address is the running sum of instruction sizes, so it must also advance over instructions
  // outside the range.
  int address = 0;
  for (int i = 0; i < compiler.Prog->Count(); ++i) {
    const TProgItem& p = compiler.Prog->Items(i);
    if (address >= from && address < to) {
      labelsAt(address);
      std::string text;
      if (p.Opcode == macro::opPushConst) {
        text.assign("push ").append(ConstText(compiler.Consts->Items(p.Operand1).ConstValue));
      } else {
        text.assign(macro::kOpcodeInfo[p.Opcode].name + 2);  // without "op"
        // PartCount includes the opcode itself: 1 means no operands, 2 means one, 3 means two.
        if (p.PartCount >= 2) text.append(1, ' ').append(std::to_string(p.Operand1));
        if (p.PartCount == 3) text.append(1, ' ').append(std::to_string(p.Operand2));
      }
      item(text);
    }
    address += p.Size();
  }
  // Labels at the end address have no instruction in the range to precede. With label 4 there,
  // pending is "L4: "; dropping the trailing space and adding an empty item closes the listing
  // with "L4:". An end beyond the code gets no labels.
  if (to <= address) {
    labelsAt(to);
    if (!pending.empty()) {
      pending.pop_back();
      item("");
    }
  }
  return out;
}

std::string MainListing(const Compiler& compiler) {
  // The main label stands at opEnter, and adding 1 steps over it to the first instruction of the
  // body.
  const int start = compiler.JumpLabels->Items(compiler.mainLabel).Position + 1;
  // main's closing opHalt is the last instruction of its routine.
  int address = 0, lastHalt = -1;
  // Keeping the last match lets an earlier opHalt inside the body appear in the listing. If none
  // is found, lastHalt stays -1, which Listing takes as the end of the code.
  for (int i = 0; i < compiler.Prog->Count(); ++i) {
    const TProgItem& p = compiler.Prog->Items(i);
    if (address >= start && p.Opcode == macro::opHalt) lastHalt = address;
    address += p.Size();
  }
  return Listing(compiler, start, lastHalt);
}

// For "Frame\r\nBad type." the result is "Bad type". Only the first line break counts and only one
// full stop is removed; a message without a break is used whole.
std::string InnerMessage(const std::string& framed) {
  const std::size_t brk = framed.find("\r\n");
  std::string inner = brk == std::string::npos ? framed : framed.substr(brk + 2);
  if (!inner.empty() && inner.back() == '.') inner.pop_back();
  return inner;
}

}  // namespace testlib
