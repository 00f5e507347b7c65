// What both zrun programs share about a run (zrun_report.h).
#include "tests/tools/zrun_report.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "macro/runtime/modulereader.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/os/files.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"

namespace zrun {

namespace {

// Arrays print by recursion, so a one-dimensional array of 1 and "a" gives [1, "a"]. An array of
// more dimensions prints as [] because its elements are not walked.
std::string ValueText(const Variant& v) {
  if (v.IsArray()) {
    std::string text = "[";
    if (VarArrayDimCount(v) == 1) {
      for (int i = VarArrayLowBound(v, 1), high = VarArrayHighBound(v, 1); i <= high; ++i) {
        // The opening bracket is already in the text, so a length above 1 means an element
        // precedes this one.
        if (text.size() > 1) text += ", ";
        text += ValueText(VarArrayGet(v, {i}));
      }
    }
    return text + "]";
  }
  switch (v.Type()) {
    case varEmpty: return "empty";
    case varNull: return "null";
    case varBoolean: return v.VBoolean() ? "true" : "false";
    case varSingle:
    case varDouble:
    case varCurrency: return Utf8FromAnsi(FloatToStr(v.AsDouble()));
    // In this format nn is the minutes, since mm is the month.
    case varDate: return Utf8FromAnsi(FormatDateTime("yyyy-mm-dd hh:nn:ss", v.AsDate()));
    case varString:
    case varOleStr: return "\"" + Utf8FromAnsi(v.VString()) + "\"";
    default:
      // Integer types without a case of their own print through 64 bits, and what is left takes
      // the general text conversion.
      if (VarIsOrdinal(v)) return std::to_string(v.AsInt64());
      return Utf8FromAnsi(VarToStr(v));
  }
}

// The declared type decides the form: value types print their value, other types the class name of
// the object held, or nil when there is none.
std::string GlobalText(const GlobalDecl& g, const Variant& v) {
  if (IsValueType(g.TypeName)) return ValueText(v);
  // Class-typed and component variables hold objects.
  TObject* object = nullptr;
  try {
    object = VariantToObject(v);
  } catch (const Exception&) {
    // A variable declared with another type may hold something that is no object; its plain value
    // is printed rather than failing the report.
    return ValueText(v);
  }
  return object ? Utf8FromAnsi(object->ClassName()) : "nil";
}

}  // namespace

// The global variable table of a module file the loader has accepted, in
// declaration (slot) order. The loader keeps values by slot only, so the
// names and declared types are read from the file here.
std::vector<GlobalDecl> ReadGlobalDecls(const AnsiString& path) {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  const AnsiString bytes = file.ReadAll();
  // The reader only moves forward, so every section before the globals must be consumed field by
  // field. One field too few or too many would make all later reads start at the wrong byte. The
  // section tags are read but not compared, as the loader has accepted the file.
  ModuleByteReader in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const std::size_t prefix =
      in.PeekInt32() == macro::kOldPrefixMark ? macro::kOldPrefixSize : macro::kPrefixSize;
  // This buffer takes both the prefix and the header, so neither prefix size may exceed
  // kHeaderSize.
  std::uint8_t skip[macro::kHeaderSize];
  in.ReadRaw(skip, prefix);
  in.ReadRaw(skip, macro::kHeaderSize);
  const auto readArgs = [&in] {
    const std::int32_t n = in.ReadInt32();
    for (std::int32_t i = 0; i < n; ++i) {
      in.ReadString();
      in.ReadInt32();
    }
  };
  // Consumes the tag when it is next; otherwise puts the position back, so that the following read
  // sees the same bytes.
  const auto optional = [&in](std::string_view tag) {
    const auto mark = in.Save();
    if (in.Remaining() >= 2 && in.ReadString() == tag) return true;
    in.Restore(mark);
    return false;
  };

  in.ReadString();  // form name section
  if (in.ReadByte() != 0) in.ReadString();
  in.ReadString();
  if (optional(macro::tag::KeywordStart)) {
    in.ReadString();
    in.ReadString();
  }
  if (optional(macro::tag::MiscStart)) {
    for (std::int32_t n = in.ReadInt32(); n > 0; --n) {
      in.ReadString();
      in.ReadString();
    }
    in.ReadString();
  }
  in.ReadString();  // exports
  for (std::int32_t n = in.ReadInt32(); n > 0; --n) {
    in.ReadString();
    in.ReadString();
    readArgs();
    in.ReadInt32();
  }
  in.ReadString();
  in.ReadString();  // imports
  for (std::int32_t n = in.ReadInt32(); n > 0; --n) {
    in.ReadString();
    in.ReadString();
    in.ReadString();
    readArgs();
  }
  in.ReadString();
  in.ReadString();  // labels
  for (std::int32_t n = in.ReadInt32(); n > 0; --n) in.ReadInt32();
  in.ReadString();
  in.ReadString();  // events
  for (std::int32_t n = in.ReadInt32(); n > 0; --n) {
    in.ReadString();
    in.ReadString();
    in.ReadInt32();
  }
  in.ReadString();
  in.ReadString();  // constants
  for (std::int32_t n = in.ReadInt32(); n > 0; --n) {
    // The kind decides how many bytes follow. A new kind with a payload needs its own case, or the
    // globals would be read from the wrong place.
    switch (in.ReadInt32()) {
      case macro::kConstInt16: in.ReadInt16(); break;
      case macro::kConstInt32: in.ReadInt32(); break;
      case macro::kConstDouble: in.ReadDouble(); break;
      case macro::kConstBool: in.ReadByte(); break;
      case macro::kConstString: in.ReadString(); break;
      default: break;
    }
  }
  in.ReadString();
  in.ReadString();  // globals
  std::vector<GlobalDecl> globals;
  for (std::int32_t n = in.ReadInt32(); n > 0; --n) {
    GlobalDecl g;
    // The name as filed, stripped below when it is wrapped: _total_vr has 9 characters, so 5 are
    // kept from index 1, giving total. A bare __vr has only 4 and stays as it is.
    g.Name = in.ReadString();
    g.TypeName = in.ReadString();
    in.ReadByte();
    in.ReadInt32();
    g.Slot = in.ReadInt32();
    // Variables of the value types are filed as "_" + name + "_vr".
    if (g.Name.size() > 4 && g.Name.front() == '_' && g.Name.ends_with("_vr"))
      g.Name = g.Name.substr(1, g.Name.size() - 4);
    globals.push_back(std::move(g));
  }
  // Variables with equal slots keep their order in the file.
  std::stable_sort(globals.begin(), globals.end(),
                   [](const GlobalDecl& a, const GlobalDecl& b) { return a.Slot < b.Slot; });
  return globals;
}

// The match is exact, case included; any other name makes GlobalText look for an object.
bool IsValueType(std::string_view type) {
  return type == "integer" || type == "float" || type == "string" || type == "bool" || type == "date" ||
         type == "variant";
}


std::string GlobalsText(const std::vector<GlobalDecl>& globals, const MModule& module) {
  std::string printed;
  for (const GlobalDecl& g : globals) {
    const auto slot = static_cast<std::size_t>(g.Slot);
    // A negative slot becomes a huge unsigned number, so it fails this bound as well and yields an
    // empty variant.
    const Variant value = slot < module.Globals.size() ? module.Globals[slot] : Variant();
    printed += Utf8FromAnsi(g.Name) + " = " + GlobalText(g, value) + "\n";
  }
  return printed;
}

void LoadAndRun(Runner& runner, const AnsiString& modulePath,
                const std::function<void(std::int32_t code, Variant& value)>& service,
                const std::function<void(MModule& module)>& started, RunReport& report) {
  std::vector<GlobalDecl> globals;
  const AnsiString name = ModuleNameOfPath(modulePath);
  // Service 2 says the module is loaded and linked and starts running; 3
  // comes when its run is over, while the module is still loaded.
  runner.HostClosure = [&](std::int32_t code, Variant* value) {
    // A service called without a value gets a local blank, so the handler can always write to its
    // reference; that answer is then dropped.
    if (code > 1000) {
      Variant none;
      service(code, value ? *value : none);
      return;
    }
    // Only the first service 2 counts, so the report must come in with Running false.
    if (code == 2 && !report.Running) {
      // Called before Running is set: when it throws, the report still says that the module did
      // not start.
      if (started && runner.CurrentModule) started(*runner.CurrentModule);
      report.Running = true;
      globals = ReadGlobalDecls(modulePath);
    }
    MModule* module = code == 3 ? runner.Modules->FindModule(name) : nullptr;
    if (!module) return;
    report.Printed = GlobalsText(globals, *module);
  };
  // The closure is already in place here, because services 2 and 3 arrive while LoadModule is at
  // work.
  if (!FileExists(modulePath)) throw ERunError(Rres::Fmt(Rres::inval_findmodulename, {modulePath}));
  runner.LoadModule(modulePath, 0);
}

// Counts only lines that begin with F and a tab. The first line has no line break before it and is
// tested apart: "F\tA\nF\tB" gives 1 for the start and 1 for the match at index 3.
int SnapshotFunctionCount(std::string_view snapshot) {
  int n = snapshot.starts_with("F\t") ? 1 : 0;
  for (std::size_t p = snapshot.find("\nF\t"); p != std::string_view::npos; p = snapshot.find("\nF\t", p + 1)) ++n;
  return n;
}

}  // namespace zrun
