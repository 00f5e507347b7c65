// The library reference writer (see refdoc.h). The model is read from the
// finished registration tables; which library registered a name is learnt by
// registering each library alone into a table of its own, in the hub's order.
#include "apps/compiler/refdoc/refdoc.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "bindings/registration.h"
#include "bindings/s_add.h"
#include "bindings/s_base.h"
#include "bindings/s_class.h"
#include "bindings/s_dacc.h"
#include "bindings/s_dctrl.h"
#include "bindings/s_extra.h"
#include "bindings/s_flash.h"
#include "bindings/s_qrep.h"
#include "bindings/s_ralib.h"
#include "bindings/s_rptobj.h"
#include "bindings/s_rview.h"
#include "bindings/s_rxawar.h"
#include "bindings/s_rxctrl.h"
#include "bindings/s_rxtool.h"
#include "bindings/s_std.h"
#include "bindings/s_utils.h"
#include "bindings/s_w31.h"
#include "bindings/s_w32.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/resconstlist.h"
#include "macro/compiler/typelist.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/object.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/variant.h"

namespace refdoc {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The model.

struct Subject {
  // Written as it stands into the Markdown headings and escaped by Page on the help pages.
  std::string title;
  // FailureText also looks this id up in its list of general subjects, so an id renamed here must
  // be renamed there too, or its functions lose their failure note.
  std::string id;  // page and anchor part
  // Takes one argument whatever the library's own routine needs, so that BuildModel can run all
  // libraries the same way.
  std::function<void(TFunList*)> registrar;
  std::vector<std::string> names;  // registered by it, sorted as the table sorts
};

// The table that drives the grouping. Its order is the order of the subjects in the Markdown, on
// the contents page and on the classes page. The name lists start empty and BuildModel fills them.
std::vector<Subject> Subjects() {
  using namespace sutils;
  auto u = [](void (*f)(TFunList*)) { return std::function<void(TFunList*)>(f); };
  // Component libraries take a second flag. It is fixed to true here, the same value BuildModel
  // passes to RegisterCompilerLibraries, so that a library run alone registers as it does in the
  // full table.
  auto b = [](void (*f)(TFunList*, bool)) {
    return std::function<void(TFunList*)>([f](TFunList* l) { f(l, true); });
  };
  return {
      {"Settings", "settings", u(RegisterSettingsFunctions), {}},
      {"Data sets as XML", "xml", u(RegisterXmlFunctions), {}},
      {"Calculator", "calc", u(RegisterCalculatorFunctions), {}},
      {"Strings", "string", u(RegisterStringMethods), {}},
      {"Variants and arrays", "variant", u(RegisterVariantFunctions), {}},
      {"Dates", "date", u(RegisterDateMethods), {}},
      {"Main window", "mainwin", u(RegisterMainWindowFunctions), {}},
      {"Lists in a text", "lists", u(RegisterListFunctions), {}},
      {"Files and folders", "files", u(RegisterFileFunctions), {}},
      {"Tables", "tables", u(RegisterTableFunctions), {}},
      {"Conversions and numbers", "convert", u(RegisterConversionFunctions), {}},
      {"Errors, problem entries and users",
       "errors",
       std::function<void(TFunList*)>([](TFunList* l) { RegisterErrorAndUserFunctions(l, true); }),
       {}},
      {"Shared files", "fetch", u(RegisterFetchFunctions), {}},
      {"Module calls and reports", "modcalls", u(RegisterModuleCallFunctions), {}},
      {"Base classes", "base", b(RegisterBaseBindings), {}},
      {"Lists, streams and collections", "classes", b(RegisterClassesBindings), {}},
      {"Standard controls and forms", "std", b(RegisterStandardBindings), {}},
      {"Additional controls", "add", b(RegisterAdditionalBindings), {}},
      {"Windows common controls", "w32", b(RegisterWin32Bindings), {}},
      {"Data access", "dacc", b(RegisterDataAccessBindings), {}},
      {"Data-aware controls", "dctrl", b(RegisterDataControlsBindings), {}},
      {"Report components", "qrep", b(RegisterQReportBindings), {}},
      {"Older controls", "w31", b(RegisterWin31Bindings), {}},
      {"Tool components", "rxtool", b(RegisterRxToolsBindings), {}},
      {"Extended controls", "rxctrl", b(RegisterRxControlsBindings), {}},
      {"Extended data-aware controls", "rxawar", b(RegisterRxDBAwareBindings), {}},
      {"Accounting tables, engines and grids", "extra", b(RegisterExtraBindings), {}},
      {"Report objects", "rptobj", b(RegisterReportObjectBindings), {}},
      {"Rich-text views and pages", "rview", b(RegisterRichViewBindings), {}},
      {"Flash control", "flash", b(RegisterFlashBindings), {}},
      {"Hypertext controls", "ralib", b(RegisterRALibBindings), {}},
  };
}

struct Member {
  std::string name;  // without the class part
  // Not owned: points into the function table that Model::tables keeps alive.
  const TFunListItem* item;
};

// One heading in the class part of the reference. An entry comes either from the type tree or from
// the part before the dot in a registered name; inTree tells the two apart.
struct ClassEntry {
  std::string name;
  std::string parent;  // "" for a root
  std::vector<Member> members;
  // Set when the name is also in the builders table.
  bool builder = false;
  // True for a type whose direct parent is "variant", and for "variant" itself when only its
  // members name it.
  bool valueType = false;
  bool inTree = true;  // false: only named by its members ("TDatabase.Open")
  // Events of the component class that a macro handler can handle:
  // name, event type.
  std::vector<std::pair<std::string, std::string>> events;
};

// Everything both writers read. BuildModel fills it once and the writers take it as const, so the
// Markdown file and the help pages describe the same tables.
struct Model {
  // Holds the tables for as long as the model lives. The item pointers in functions and in the
  // class members point into them, so this must not be reset while the model is in use.
  std::shared_ptr<const CompilerLibraryTables> tables;
  std::vector<Subject> subjects;
  std::map<std::string, std::string> subjectOf;                        // full name -> subject id
  std::vector<std::pair<std::string, const TFunListItem*>> functions;  // kind 5, table order
  std::map<std::string, ClassEntry> classes;                           // type tree names and dotted prefixes
  // Tree names come first in the tree's order; classes known only through their members follow in
  // the order they are met. Each name here has an entry in classes, which is why the writers may
  // use at().
  std::vector<std::string> classOrder;                                 // locale order (the type tree's)
};

std::string S(const AnsiString& a) { return std::string(a); }

// Builds the model in passes that depend on each other: the full tables, the names per subject,
// the type tree, the functions and members, the builder flags and last the events. The tree must
// be read before the members, because a prefix not found in it is taken for a class outside the
// tree.
Model BuildModel() {
  Model m;
  // The compiler object is wanted for its library tables alone. It gets an empty source and is not
  // asked to compile anything.
  TMemoryStream none;
  Compiler compiler(&none, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString());
  RegisterCompilerLibraries(&compiler, true);
  m.tables = compiler.LibraryTables();
  const TFunList& fl = *m.tables->FunList;

  m.subjects = Subjects();
  // Each registrar fills a fresh table that dies at the end of the round, so only names are copied
  // from it. Item pointers are taken later from the full table, which stays alive.
  for (Subject& s : m.subjects) {
    TFunList own;
    s.registrar(&own);
    for (int i = 0; i < own.Count(); ++i) {
      s.names.push_back(S(own.Strings(i)));
      m.subjectOf.emplace(S(own.Strings(i)), s.id);
    }
  }

  const TTypeCastList& tree = *m.tables->TypeTree;
  for (int i = 0; i < tree.Count(); ++i) {
    ClassEntry c;
    c.name = S(tree.Strings(i));
    AnsiString parent;
    // When ParentOf reports no parent the field stays "", which marks a root and ends the walk in
    // Ancestors.
    if (tree.ParentOf(tree.Strings(i), parent)) c.parent = S(parent);
    c.valueType = c.parent == "variant";
    // The name is copied before the entry is moved into the map on the next line.
    m.classOrder.push_back(c.name);
    m.classes.emplace(c.name, std::move(c));
  }
  // Splits the full table at the first dot. "IntToStr" has none and becomes a function;
  // "TDatabase.Open" gives class "TDatabase" and member "Open".
  for (int i = 0; i < fl.Count(); ++i) {
    const std::string full = S(fl.Strings(i));
    const TFunListItem* item = fl.Items(i);
    const auto dot = full.find('.');
    if (dot == std::string::npos) {
      m.functions.emplace_back(full, item);
      continue;
    }
    const std::string cls = full.substr(0, dot);
    auto it = m.classes.find(cls);
    // A prefix the type tree does not know still gets an entry, so that its members are not lost.
    // The entry has no parent, and the texts say that it is outside the tree.
    if (it == m.classes.end()) {
      ClassEntry c;
      c.name = cls;
      c.valueType = cls == "variant";  // the root of the value types
      c.inTree = false;
      m.classOrder.push_back(cls);
      it = m.classes.emplace(cls, std::move(c)).first;
    }
    it->second.members.push_back({full.substr(dot + 1), item});
  }
  const TTypeList& builders = *m.tables->Builders;
  for (int i = 0; i < builders.Count(); ++i) {
    auto it = m.classes.find(S(builders.Strings(i)));
    // A builder without an entry in classes is passed over, since there is no heading to mark.
    if (it != m.classes.end()) it->second.builder = true;
  }
  // Events of the component classes whose type a macro handler may handle.
  RegisterStreamableClasses();
  // FindEvent needs somewhere to put the item it finds. Only its yes or no answer matters here.
  TEventListItem* unused = nullptr;
  for (auto& [name, c] : m.classes) {
    const TClass cls = GetClass(name);
    // Names without a registered component class have no event data. The class found must also
    // bear exactly this name, so an entry does not take the events of a class spelled otherwise.
    if (!cls || cls->Name != AnsiString(name)) continue;
    // The walk goes from the class up to its root, so the first sight of an event name is the most
    // derived one and hides the same name further up.
    std::set<std::string> seen;
    for (TClass k = cls; k; k = k->Parent) {
      for (const TEventInfo& e : k->Events) {
        // The type is tested first: an event without a type is not entered in seen and so does not
        // hide a typed one of an ancestor. A typed event is entered even when the next test
        // rejects it.
        if (!e.Type || !seen.insert(S(e.Name)).second) continue;
        if (m.tables->Events->FindEvent(e.Type->Name, unused)) c.events.emplace_back(S(e.Name), S(e.Type->Name));
      }
    }
    // The walk collected the events class by class; sorting puts inherited and own events into one
    // list by name.
    std::sort(c.events.begin(), c.events.end());
  }
  return m;
}

// ---------------------------------------------------------------------------
// Texts shared by both forms.

std::string TypeText(const PropArgType& t) {
  // Mode 2 is passing by reference. A type "bool" with that mode reads "bool ref".
  std::string s = S(t.TypeName);
  if (t.Mode == 2) s += " ref";
  return s;
}

// Two type names stand for "no result". Signature leaves out the result for either of them.
bool IsVoid(const PropArgType& t) { return t.TypeName == "__VOID__" || t.TypeName == "NoType"; }

std::string ArgsText(const TFunListItem& it, int from = 0) {
  std::string s;
  for (int i = from; i < it.ArgCount; ++i) {
    if (i > from) s += ", ";
    s += TypeText(it.Args[i]);
  }
  return s;
}

// "string IntToStr(integer)", "Add(string): integer"-like forms, as a macro
// writes the call.
std::string Signature(const std::string& name, const TFunListItem& it) {
  // A property "Count" of type integer reads "Count: integer", an indexed one "Items[integer]:
  // string". All other kinds, methods included, put the result first, as in "integer Add(string)",
  // or begin with the name when there is no result.
  switch (it.Kind) {
    case fkProperty: return name + ": " + TypeText(it.Result);
    case fkIndexedProperty:
    case fkIndexedProperty2: return name + "[" + ArgsText(it) + "]: " + TypeText(it.Result);
    default: return (IsVoid(it.Result) ? std::string() : TypeText(it.Result) + " ") + name + "(" + ArgsText(it) + ")";
  }
}

std::string KindText(const TFunListItem& it) {
  switch (it.Kind) {
    case fkMethod: return "method";
    case fkProperty:
    case fkIndexedProperty:
    // A property without a setter cannot be assigned, and this is the one place where the
    // reference says so.
    case fkIndexedProperty2: return it.Setter ? "property" : "property, read-only";
    default: return "function";
  }
}

// Arguments are counted from 1 for the reader. With the first and third of three passed by
// reference the list reads "1, 3"; with none the text is empty and the callers write no paragraph.
std::string ByRefText(const TFunListItem& it) {
  std::string s;
  for (int i = 0; i < it.ArgCount; ++i) {
    if (it.Args[i].Mode != 2) continue;
    if (!s.empty()) s += ", ";
    s += std::to_string(i + 1);
  }
  return s.empty() ? s
                   : "By reference: argument " + s + " (pass a variable or an array element; the call writes it).";
}

// How a function of the general library reports a failure.
std::string FailureText(const std::string& name, const std::string& subjectId) {
  // Names are matched exactly, case included. A function whose way of failing changes must be
  // moved between these tables by hand, as nothing here is derived from the function itself.
  static const std::set<std::string> reporting = {"CopyFile",           "DeleteTable",       "RenameTable",
                                                  "IsStrToInt",         "IsStrToFloat",      "IsStrToDate",
                                                  "IsVariantToStr",     "IsVariantToDate",   "IsVariantToInt",
                                                  "IsVariantToBool",    "IsVariantToFloat",  "GetServerUserList",
                                                  "GetServerIDByUser",  "GetServerUserByID", "CallExternalFunc",
                                                  "CallExternalFuncEx", "BuildReport",       "BuildReportEx",
                                                  "SaveToXMLFile",      "SaveToXMLFileEx",   "LoadFromXMLFile",
                                                  "CreateFromDatadefs", "CheckFromDatadefs"};
  static const std::map<std::string, std::string> silent = {{"TableExists", "false"},
                                                            {"StrToInt", "0"},
                                                            {"StrToFloat", "0.0"}};
  static const std::set<std::string> general = {"settings", "xml",     "calc",  "string",  "variant",
                                                "date",     "mainwin", "lists", "files",   "tables",
                                                "convert",  "errors",  "fetch", "modcalls"};
  // Only the general subjects get a failure note. The ids of component libraries, and the empty id
  // of a function without a subject, give an empty text.
  if (!general.count(subjectId)) return {};
  if (reporting.count(name))
    return "On failure: returns its failure value (false, 0 or empty) and keeps the error's text for GetLastError; "
           "the macro goes on.";
  // These return a fixed value and leave no error text: for StrToInt the note reads "returns 0
  // without a report". Names in neither table fall through to the note that the macro stops.
  if (auto it = silent.find(name); it != silent.end())
    return "On failure: returns " + it->second + " without a report.";
  return "On failure: the error stops the macro with a run-time error.";
}

// Members are looked up as "Class.Member", functions, types and events by their bare name. An
// empty result makes the callers leave the sentence out, so a missing description is no error.
std::string Describe(const std::string& fullName) {
  const auto& d = Descriptions();
  auto it = d.find(fullName);
  return it == d.end() ? std::string() : it->second;
}

std::string ValueText(const TResConstListItem& c) {
  // An empty variant becomes an empty table cell without going through VarToStr.
  if (c.ConstValue.IsEmpty()) return {};
  return S(VarToStr(c.ConstValue));
}

std::string TypeNameOfCode(std::int32_t code) {
  switch (code) {
    case 1032: return "integer";
    case 1034: return "string";
    case 1033: return "float";
    case 1035: return "bool";
    case 1036: return "date";
    // A code not listed above is shown as "variant".
    default: return "variant";
  }
}

// Ancestors, nearest first.
std::vector<std::string> Ancestors(const Model& m, const std::string& name) {
  std::vector<std::string> out;
  // Starts with the class itself, so a chain of parents that leads back to a name already met ends
  // instead of looping.
  std::set<std::string> seen{name};
  for (auto it = m.classes.find(name); it != m.classes.end() && !it->second.parent.empty();) {
    const std::string p = it->second.parent;
    // The internal roots above TObject and the value types are no ancestors a
    // macro writer names.
    if (p.rfind("__", 0) == 0 || !seen.insert(p).second) break;
    // The parent is added before it is looked up, so one without an entry of its own still appears
    // as the last ancestor. The writers therefore check the map before they link a name.
    out.push_back(p);
    it = m.classes.find(p);
  }
  return out;
}

// The handler's form of an event type: "integer handler(TObject, bool ref)".
std::string EventTypeText(const TEventListItem& e) {
  std::string s = TypeText(e.Result) + " (";
  for (int i = 0; i < e.ArgCount; ++i) {
    if (i) s += ", ";
    s += TypeText(e.Args[i]);
  }
  return s + ")";
}

// ---------------------------------------------------------------------------
// Markdown.

std::string Anchor(const std::string& kind, const std::string& name) {
  // Anchor("m", "TDatabase.Open") gives "m-tdatabase-open". The kind in front keeps a function and
  // a class of the same name apart. Links and targets meet only because both are built here from
  // the same kind and name.
  std::string s = kind + "-";
  // The cast matters: isalnum is undefined for negative values, and bytes above 127 are negative
  // where char is signed.
  for (char ch : name) s += std::isalnum(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch)) : '-';
  return s;
}

std::string MdCode(const std::string& s) { return "`" + s + "`"; }

// Writes the whole reference to one stream, section by section. Links may point forward to anchors
// of later sections, since an anchor follows from kind and name alone.
void WriteMarkdown(const Model& m, std::ostream& o) {
  const TFunList& fl = *m.tables->FunList;
  o << "# Macro library reference\n\n"
       "Written at build time from the registration tables the compiler compiles against\n"
       "(`zrefdoc`, apps/compiler/refdoc), so it lists exactly the names a module can use.\n"
       "The language itself is described in docs/macro-language.md.\n\n"
       "Signatures are written as a macro uses them: result type first (none for a routine\n"
       "without a result), argument types in order; `ref` marks an argument passed by\n"
       "reference, which must be a variable or an array element. Properties show their\n"
       "value type and, in brackets, the types of their indices; a read-only property\n"
       "cannot be assigned. Members are called on an object: `Table1.Open()`,\n"
       "`s.Trim()`. A member registered on a class serves every class below it.\n\n"
       "## Contents\n\n"
       "- [Functions by subject](#functions-by-subject)\n"
       "- [Classes by subject](#classes-by-subject)\n"
       "- [Classes](#classes)\n"
       "- [Event types](#event-types)\n"
       "- [Named constants](#named-constants)\n"
       "- [Index](#index)\n\n";

  // A subject's names hold functions and class members alike. Looking them up here keeps the
  // functions and drops the dotted names.
  std::map<std::string, const TFunListItem*> fnItem(m.functions.begin(), m.functions.end());
  o << "## Functions by subject\n\n";
  for (const Subject& s : m.subjects) {
    std::vector<std::string> fns;
    for (const auto& n : s.names)
      if (fnItem.count(n)) fns.push_back(n);
    if (fns.empty()) continue;
    o << "### " << s.title << "\n\n";
    for (const auto& n : fns) {
      // The names were filtered through count above, so this lookup finds an entry and does not
      // insert a null one.
      const TFunListItem& it = *fnItem[n];
      o << "#### <a id=\"" << Anchor("fn", n) << "\"></a>" << n << "\n\n";
      o << MdCode(Signature(n, it)) << "\n\n";
      if (auto d = Describe(n); !d.empty()) o << d << "\n\n";
      if (auto r = ByRefText(it); !r.empty()) o << r << "\n\n";
      if (auto f = FailureText(n, s.id); !f.empty()) o << f << "\n\n";
    }
  }

  o << "## Classes by subject\n\n"
       "The library that binds members of each class (a class may be bound by several).\n\n";
  for (const Subject& s : m.subjects) {
    // The set removes repeats, since a class occurs once for each member the library binds. The
    // output then follows classOrder, so that classes stand in the same order in all sections.
    std::set<std::string> cls;
    for (const auto& n : s.names)
      if (auto dot = n.find('.'); dot != std::string::npos) cls.insert(n.substr(0, dot));
    if (cls.empty()) continue;
    o << "- **" << s.title << "**: ";
    bool first = true;
    for (const auto& c : m.classOrder) {
      if (!cls.count(c)) continue;
      o << (first ? "" : ", ") << "[" << c << "](#" << Anchor("class", c) << ")";
      first = false;
    }
    o << "\n";
  }
  o << "\n";

  o << "## Classes\n\n"
       "Every type a module can name: the value types, the built-in types with methods and\n"
       "the classes of the type tree, with their ancestors. A *builder class* may be the type\n"
       "of a module-level variable that the run time creates when the module starts.\n\n";
  for (const auto& cn : m.classOrder) {
    const ClassEntry& c = m.classes.at(cn);
    o << "### <a id=\"" << Anchor("class", cn) << "\"></a>" << cn << "\n\n";
    if (auto d = Describe(cn); !d.empty()) o << d << "\n\n";
    const auto anc = Ancestors(m, cn);
    if (!anc.empty()) {
      o << "Ancestors: ";
      // An ancestor without an entry has no anchor to jump to and is written as plain text.
      for (std::size_t i = 0; i < anc.size(); ++i)
        o << (i ? " → " : "")
          << (m.classes.count(anc[i]) ? "[" + anc[i] + "](#" + Anchor("class", anc[i]) + ")" : anc[i]);
      o << "\n\n";
    }
    if (c.valueType) o << "A value type of the language.\n\n";
    if (!c.inTree && !c.valueType)
      o << "Not in the type tree: its members serve the objects of this class that other members return.\n\n";
    if (c.builder) o << "Builder class: a module-level variable of this type is created by the run time.\n\n";
    if (!c.members.empty()) {
      o << "| member | kind | signature |\n|---|---|---|\n";
      for (const Member& mb : c.members) {
        std::string sig = Signature(mb.name, *mb.item);
        // Class and member are joined with a dot again, so the anchor equals the one the index
        // builds from the full registered name.
        o << "| <a id=\"" << Anchor("m", cn + "." + mb.name) << "\"></a>" << mb.name << " | " << KindText(*mb.item)
          << " | " << MdCode(sig);
        if (auto d = Describe(cn + "." + mb.name); !d.empty()) o << " " << d;
        o << " |\n";
      }
      o << "\n";
    }
    if (!c.events.empty()) {
      o << "Events a component raises (handler type): ";
      for (std::size_t i = 0; i < c.events.size(); ++i)
        o << (i ? ", " : "") << c.events[i].first << " ([" << c.events[i].second << "](#"
          << Anchor("event", c.events[i].second) << "))";
      o << "\n\n";
    }
  }

  o << "## Event types\n\n"
       "The event types a module's event handler may handle: the handler's result type and\n"
       "parameter types (`ref`: the handler may change the value, for example to refuse).\n\n";
  const TEventList& ev = *m.tables->Events;
  for (int i = 0; i < ev.Count(); ++i) {
    const std::string n = S(ev.Strings(i));
    o << "- <a id=\"" << Anchor("event", n) << "\"></a>" << MdCode(n) << ": " << MdCode(EventTypeText(*ev.Items(i)));
    if (auto d = Describe(n); !d.empty()) o << " " << d;
    o << "\n";
  }
  o << "\n## Named constants\n\n| name | type | value |\n|---|---|---|\n";
  const TResConstList& rc = *m.tables->ResConsts;
  for (int i = 0; i < rc.Count(); ++i) {
    const std::string n = S(rc.Strings(i));
    // The file is UTF-8 while the constant's text is in the ANSI code page, hence the conversion
    // here. The help pages take the same value unconverted because they are declared as
    // windows-1251.
    o << "| <a id=\"" << Anchor("const", n) << "\"></a>" << n << " | " << TypeNameOfCode(rc.Items(i)->ConstType)
      << " | " << Utf8FromAnsi(ValueText(*rc.Items(i))) << " |\n";
  }

  // Index: every registered name once, in the table order of its kind merged
  // alphabetically.
  std::vector<std::pair<std::string, std::string>> idx;  // name, anchor
  for (int i = 0; i < fl.Count(); ++i) {
    const std::string n = S(fl.Strings(i));
    // The dot decides the kind, as it did in BuildModel, and the full name is passed, so these
    // anchors match those written in the function and class sections.
    idx.emplace_back(n, n.find('.') == std::string::npos ? Anchor("fn", n) : Anchor("m", n));
  }
  for (const auto& cn : m.classOrder)
    if (m.classes.at(cn).inTree) idx.emplace_back(cn, Anchor("class", cn));
  for (int i = 0; i < ev.Count(); ++i) idx.emplace_back(S(ev.Strings(i)), Anchor("event", S(ev.Strings(i))));
  for (int i = 0; i < rc.Count(); ++i) idx.emplace_back(S(rc.Strings(i)), Anchor("const", S(rc.Strings(i))));
  // The stable sort keeps names that compare equal in the order they were added: functions and
  // members, then classes, event types and constants.
  std::stable_sort(idx.begin(), idx.end(),
                   [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
  o << "\n## Index\n\n";
  for (const auto& [n, a] : idx) o << "- [" << MdCode(n) << "](#" << a << ")\n";
}

// ---------------------------------------------------------------------------
// Help pages.

std::string X(const std::string& s) {
  // Serves both element text and attribute values, which is why the double quote is escaped as
  // well.
  std::string o;
  for (char ch : s) {
    switch (ch) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += ch;
    }
  }
  return o;
}

// Collects one help page in memory. Calls add blocks in reading order, each escaping its own text,
// so callers pass plain text and never markup. Nothing reaches the disk before Save.
class Page {
 public:
  // The title becomes the first block, so each page opens with its heading.
  explicit Page(const std::string& title) { Heading(title); }
  void Heading(const std::string& t) { body_ << "<p style=\"Heading\">" << X(t) << "</p>\n"; }
  void Sub(const std::string& t) { body_ << "<p style=\"Subheading\">" << X(t) << "</p>\n"; }
  void Text(const std::string& t) { body_ << "<p>" << X(t) << "</p>\n"; }
  void Code(const std::string& t) { body_ << "<p style=\"Keywords\">" << X(t) << "</p>\n"; }
  // A paragraph of runs: {text, link} pairs, an empty link is plain text.
  void Runs(const std::vector<std::pair<std::string, std::string>>& runs) {
    body_ << "<p>";
    for (const auto& [t, l] : runs) {
      if (l.empty()) body_ << "<t>" << X(t) << "</t>";
      else body_ << "<a style=\"Jump\" tag=\"" << X(l) << "\">" << X(t) << "</a>";
    }
    body_ << "</p>\n";
  }
  void Link(const std::string& t, const std::string& l) { Runs({{t, l}}); }
  void Rule() { body_ << "<hr/>\n"; }
  // Table rows of cells: each cell {text, link}.
  void Table(const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
    body_ << "<table border=\"1\" cellborder=\"1\" cellpadding=\"2\">\n";
    for (const auto& r : rows) {
      body_ << "<tr>";
      for (const auto& [t, l] : r) {
        body_ << "<td><p>";
        // An empty cell without a link gets a single space, so that its text run is not empty.
        if (l.empty()) body_ << "<t>" << X(t.empty() ? " " : t) << "</t>";
        else body_ << "<a style=\"Jump\" tag=\"" << X(l) << "\">" << X(t) << "</a>";
        body_ << "</p></td>";
      }
      body_ << "</tr>\n";
    }
    body_ << "</table>\n";
  }
  void Save(const fs::path& file) const {
    // Binary mode keeps the line ends as written. The stream is tested once at the end, which also
    // catches a file that could not be opened, because a failed stream stays failed.
    std::ofstream out(file, std::ios::binary);
    // The header promises windows-1251, so text from a UTF-8 source has to be converted before it
    // is added to the page; PlainText does that for the language description.
    out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<zotbook>\n" << body_.str() << "</zotbook>\n";
    if (!out) throw Exception(AnsiString("cannot write ") + file.string());
  }

 private:
  std::ostringstream body_;
};

// The page names built here and below begin with "zref". WritePages deletes old pages by that
// prefix, so a page named otherwise would outlive the name it describes.
std::string FnPage(const std::string& n) { return "zref_f_" + n + ".xml"; }
std::string ClassPage(const std::string& n) { return "zref_c_" + n + ".xml"; }
std::string SubjectPage(const std::string& id) { return "zref_s_" + id + ".xml"; }
const char* kConstPage = "zref_const.xml";
const char* kEventsPage = "zref_events.xml";
const char* kClassesPage = "zref_classes.xml";
// Letters share a page whatever their case: 'i' gives "zrefidx_I.xml". Anything else, such as a
// digit or an underscore, goes to "zrefidx__.xml".
std::string IndexLetterPage(char letter) {
  return std::string("zrefidx_") +
         (std::isalpha(static_cast<unsigned char>(letter)) ? static_cast<char>(std::toupper(letter)) : '_') + ".xml";
}

// Has to be the last block added before Save, as blocks stand in the order of the calls.
void Footer(Page& p) {
  p.Rule();
  p.Runs({{"Contents", kContentsPage}, {" | ", ""}, {"Index", kIndexPage}});
}


// The language description as one help page: headings, paragraphs, bullet
// items, tables and code lines of its Markdown, without inline marks.
std::string PlainText(std::string t) {
  // Drops backticks, double asterisks and the backslash before a bar; a single asterisk stays. The
  // result is converted from UTF-8 to ANSI, so a text must pass through here once only: a second
  // pass would convert bytes that are no longer UTF-8.
  std::string o;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '`') continue;
    if (t[i] == '*' && i + 1 < t.size() && t[i + 1] == '*') {
      ++i;
      continue;
    }
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '|') continue;
    o += t[i];
  }
  return S(AnsiFromUtf8(o));
}

// Takes a line that starts with a bar, which is why the scan begins at 1. A cell is stored when
// its closing bar is met, so "| a | b |" gives "a" and "b", and a row has to end with a bar.
std::vector<std::string> TableCells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cur;
  for (std::size_t i = 1; i < line.size(); ++i) {
    // An escaped bar belongs to the cell's text and must not end the cell.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cur += '|';
      ++i;
    } else if (line[i] == '|') {
      cells.push_back(cur);
      cur.clear();
    } else {
      cur += line[i];
    }
  }
  for (auto& c : cells) {
    const auto a = c.find_first_not_of(' ');
    const auto b = c.find_last_not_of(' ');
    // Cells leave here trimmed and already through PlainText; callers add them to the page as they
    // are. A cell of blanks becomes empty.
    c = a == std::string::npos ? std::string() : PlainText(c.substr(a, b - a + 1));
  }
  return cells;
}

// Reads the description line by line. Paragraph text and table rows are held back until a line of
// another sort shows that the block is complete; headings and code lines are written at once,
// after a flush, so that the page keeps the order of the source.
void WriteLanguagePage(const std::string& markdown, const fs::path& file) {
  std::ifstream in(markdown, std::ios::binary);
  if (!in) throw Exception(AnsiString("cannot read ") + markdown);
  Page p("The macro language");
  std::string para;
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
  // At most one of the two is pending in practice: a table row first writes the open paragraph,
  // and a text line first writes the open table.
  auto flush = [&] {
    if (!para.empty()) p.Text(PlainText(para));
    para.clear();
    if (!rows.empty()) p.Table(rows);
    rows.clear();
  };
  bool code = false, first = true;
  for (std::string line; std::getline(in, line);) {
    // Binary reading leaves the carriage return of Windows line ends on the line. It would spoil
    // the test for an empty line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("```", 0) == 0) {
      flush();
      // The fence line itself is not printed, with or without a language name after it.
      code = !code;
      continue;
    }
    // Each code line becomes a paragraph of its own to keep its line break, and a blank one gets a
    // space. This test stands before those for headings, tables and bullets, so such marks inside
    // a fenced block are left as code.
    if (code || line.rfind("    ", 0) == 0) {
      flush();
      p.Code(PlainText(line.empty() ? " " : line));
      continue;
    }
    if (line.rfind("# ", 0) == 0) {
      flush();
      // The first top heading is the document's title. Page has already written one, so it is
      // skipped here.
      if (!first) p.Heading(PlainText(line.substr(2)));
      first = false;
    } else if (line.rfind("## ", 0) == 0) {
      flush();
      p.Sub(PlainText(line.substr(3)));
    } else if (line.rfind("|", 0) == 0) {
      if (!para.empty()) {
        p.Text(PlainText(para));
        para.clear();
      }
      // The rule between table head and body, such as "|---|:-:|", holds only bars, dashes, colons
      // and blanks. It is dropped; a data row that merely contains three dashes is kept.
      if (line.find("---") != std::string::npos && line.find_first_not_of("|-: ") == std::string::npos) continue;
      std::vector<std::pair<std::string, std::string>> row;
      for (auto& c : TableCells(line)) row.push_back({c, ""});
      rows.push_back(row);
    } else if (line.empty()) {
      flush();
    } else if (line.rfind("- ", 0) == 0) {
      // A bullet ends the paragraph before it and starts a new one that keeps its dash. Indented
      // lines after it are joined on: "- one" and "  two" become "- one two".
      flush();
      para = line;
    } else {
      if (!rows.empty()) flush();
      const auto a = line.find_first_not_of(' ');
      para += (para.empty() ? "" : " ") + line.substr(a);
    }
  }
  // Writes the last block when the file does not end with an empty line.
  flush();
  Footer(p);
  p.Save(file);
}

// Writes the set of linked help pages and, beside them, the words file that PageForWord reads. The
// word table fills up while pages are written, so the index and the words file have to come after
// the functions, classes, events and constants.
void WritePages(const Model& m, const fs::path& dir, const std::string& languageMarkdown) {
  fs::create_directories(dir);
  // Remove pages of an earlier run (a name may be gone).
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    // Files without the prefix stay, as the folder may hold other help.
    if (f.rfind("zref", 0) == 0) fs::remove(e.path());
  }
  // Plain assignments let a later kind replace an earlier one of the same name: functions, then
  // classes with their members, events, constants. Bare member names and language words are added
  // last and only where the word is still free.
  std::map<std::string, std::string> words;  // word -> page
  // Bare member name to the classes that have it, so that a word such as "Open" can be found
  // without its class.
  std::map<std::string, std::set<std::string>> memberOwners;

  std::map<std::string, const TFunListItem*> fnItem(m.functions.begin(), m.functions.end());
  std::map<std::string, std::string> fnSubject;

  // Contents.
  {
    Page p("Macro library reference");
    p.Text(
        "The built-in functions, classes, event types and named constants a module can use, written from "
        "the tables the compiler compiles against. Signatures give the result type first; ref marks an "
        "argument passed by reference (a variable or an array element).");
    // The same condition guards writing the language page below, so the contents do not link to a
    // page that was not made.
    if (!languageMarkdown.empty()) {
      p.Sub("The language");
      p.Link("The macro language: source, types, statements, routines, modules, errors, limits", kLanguagePage);
    }
    p.Sub("Functions by subject");
    for (const Subject& s : m.subjects) {
      bool any = false;
      // Matches the test that skips subjects without functions when their pages are written. If
      // the two drift apart, the contents link to missing pages.
      for (const auto& n : s.names) any = any || fnItem.count(n);
      if (any) p.Link(s.title, SubjectPage(s.id));
    }
    p.Sub("Classes");
    p.Link("Classes by subject and in alphabetical order", kClassesPage);
    p.Link("Event types", kEventsPage);
    p.Link("Named constants", kConstPage);
    p.Link("Index", kIndexPage);
    p.Save(dir / kContentsPage);
  }
  // Subject pages and function pages.
  for (const Subject& s : m.subjects) {
    std::vector<std::string> fns;
    for (const auto& n : s.names)
      if (fnItem.count(n)) fns.push_back(n);
    if (fns.empty()) continue;
    Page p(s.title);
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (const auto& n : fns) {
      rows.push_back({{n, FnPage(n)}, {Signature(n, *fnItem[n]), ""}});
      // Remembered for the function pages below. A function that several subjects register keeps
      // the last of them, and its failure note and subject link follow that one.
      fnSubject[n] = s.id;
    }
    p.Table(rows);
    Footer(p);
    p.Save(dir / SubjectPage(s.id));
  }
  for (const auto& [n, it] : m.functions) {
    Page p(n);
    p.Code(Signature(n, *it));
    if (auto d = Describe(n); !d.empty()) p.Text(d);
    if (auto r = ByRefText(*it); !r.empty()) p.Text(r);
    // A function no subject registered gets an empty id, which yields neither a failure note nor a
    // subject link.
    const std::string sid = fnSubject.count(n) ? fnSubject[n] : std::string();
    if (auto f = FailureText(n, sid); !f.empty()) p.Text(f);
    for (const Subject& s : m.subjects)
      if (s.id == sid) p.Runs({{"Subject: ", ""}, {s.title, SubjectPage(s.id)}});
    Footer(p);
    p.Save(dir / FnPage(n));
    words[n] = FnPage(n);
  }
  // Classes.
  {
    Page p("Classes");
    p.Sub("By subject");
    for (const Subject& s : m.subjects) {
      std::set<std::string> cls;
      for (const auto& n : s.names)
        if (auto dot = n.find('.'); dot != std::string::npos) cls.insert(n.substr(0, dot));
      if (cls.empty()) continue;
      std::vector<std::pair<std::string, std::string>> runs{{s.title + ": ", ""}};
      for (const auto& c : m.classOrder) {
        if (!cls.count(c)) continue;
        // The list begins with the label, so a comma is due from the second class on.
        if (runs.size() > 1) runs.push_back({", ", ""});
        runs.push_back({c, ClassPage(c)});
      }
      p.Runs(runs);
    }
    p.Sub("All classes and types");
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (const auto& c : m.classOrder) {
      const ClassEntry& e = m.classes.at(c);
      // The parent's name is shown in any case, but linked only when a page for it is written.
      rows.push_back(
          {{c, ClassPage(c)}, {e.parent, e.parent.empty() || !m.classes.count(e.parent) ? "" : ClassPage(e.parent)}});
    }
    p.Table(rows);
    Footer(p);
    p.Save(dir / kClassesPage);
  }
  for (const auto& cn : m.classOrder) {
    const ClassEntry& c = m.classes.at(cn);
    Page p(cn);
    if (auto d = Describe(cn); !d.empty()) p.Text(d);
    if (c.valueType) p.Text("A value type of the language.");
    const auto anc = Ancestors(m, cn);
    if (!anc.empty()) {
      std::vector<std::pair<std::string, std::string>> runs{{"Ancestors: ", ""}};
      for (std::size_t i = 0; i < anc.size(); ++i) {
        if (i) runs.push_back({" - ", ""});
        runs.push_back({anc[i], m.classes.count(anc[i]) ? ClassPage(anc[i]) : ""});
      }
      p.Runs(runs);
      p.Text("Members registered on an ancestor serve this class as well.");
    }
    if (c.builder) p.Text("Builder class: a module-level variable of this type is created by the run time.");
    if (!c.members.empty()) {
      p.Sub("Members");
      std::vector<std::vector<std::pair<std::string, std::string>>> rows;
      for (const Member& mb : c.members) {
        std::string sig = Signature(mb.name, *mb.item);
        if (auto d = Describe(cn + "." + mb.name); !d.empty()) sig += "  " + d;
        rows.push_back({{mb.name, ""}, {KindText(*mb.item), ""}, {sig, ""}});
        memberOwners[mb.name].insert(cn);
        // The full name leads to the class page, since members have no pages of their own.
        words[cn + "." + mb.name] = ClassPage(cn);
      }
      p.Table(rows);
    }
    if (!c.events.empty()) {
      p.Sub("Events");
      std::vector<std::vector<std::pair<std::string, std::string>>> rows;
      for (const auto& [e, t] : c.events) rows.push_back({{e, ""}, {t, kEventsPage}});
      p.Table(rows);
    }
    Footer(p);
    p.Save(dir / ClassPage(cn));
    words[cn] = ClassPage(cn);
  }
  // Event types and constants.
  {
    Page p("Event types");
    p.Text(
        "The event types a module's event handler may handle, with the handler's result type and parameter "
        "types (ref: the handler may change the value).");
    const TEventList& ev = *m.tables->Events;
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (int i = 0; i < ev.Count(); ++i) {
      const std::string n = S(ev.Strings(i));
      rows.push_back({{n, ""}, {EventTypeText(*ev.Items(i)) + (Describe(n).empty() ? "" : "  " + Describe(n)), ""}});
      words[n] = kEventsPage;
    }
    p.Table(rows);
    Footer(p);
    p.Save(dir / kEventsPage);
  }
  {
    Page p("Named constants");
    const TResConstList& rc = *m.tables->ResConsts;
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (int i = 0; i < rc.Count(); ++i) {
      const std::string n = S(rc.Strings(i));
      rows.push_back({{n, ""}, {TypeNameOfCode(rc.Items(i)->ConstType), ""}, {ValueText(*rc.Items(i)), ""}});
      words[n] = kConstPage;
    }
    p.Table(rows);
    Footer(p);
    p.Save(dir / kConstPage);
  }
  // Index: a page of letters, a page per letter.
  std::map<char, std::vector<std::pair<std::string, std::string>>> letters;
  // Groups the words as they stand now. Bare member names and language words join the table later,
  // so they reach the words file but not the index pages.
  for (const auto& [w, page] : words) {
    const char l = std::isalpha(static_cast<unsigned char>(w[0])) ? static_cast<char>(std::toupper(w[0])) : '_';
    letters[l].push_back({w, page});
  }
  for (const auto& [name, owners] : memberOwners) {
    // A function, class, event or constant of the same name keeps its page. A member found in just
    // one class leads to that class.
    if (words.count(name)) continue;
    const char l = std::isalpha(static_cast<unsigned char>(name[0])) ? static_cast<char>(std::toupper(name[0])) : '_';
    words[name] = owners.size() == 1 ? ClassPage(*owners.begin()) : IndexLetterPage(l);
  }
  {
    Page p("Index");
    std::vector<std::pair<std::string, std::string>> runs;
    for (const auto& [l, list] : letters) {
      if (!runs.empty()) runs.push_back({" | ", ""});
      runs.push_back({std::string(1, l), IndexLetterPage(l)});
    }
    p.Runs(runs);
    Footer(p);
    p.Save(dir / kIndexPage);
  }
  for (auto& [l, list] : letters) {
    // The groups arrive in byte order, with all capitals before small letters; this sorts them the
    // way a reader looks them up.
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; });
    Page p(std::string("Index: ") + l);
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    for (const auto& [w, page] : list) rows.push_back({{w, page}});
    p.Table(rows);
    Footer(p);
    p.Save(dir / IndexLetterPage(l));
  }
  // Comes last so that a word which is already a registered name, for example a type, keeps its
  // own page and the language page takes only what is left.
  if (!languageMarkdown.empty()) {
    WriteLanguagePage(languageMarkdown, dir / kLanguagePage);
    // The language's own words open its description.
    for (const char* w :
         {"program", "module", "uses",      "form",    "var",       "declare", "func",  "extfunc",  "event",  "main",
          "ref",     "if",     "else",      "while",   "for",       "goto",    "break", "continue", "switch", "case",
          "default", "return", "integer",   "float",   "string",    "bool",    "date",  "variant",  "true",   "false",
          "null",    "and",    "or",        "not",     "xor",       "bitAnd",  "bitOr", "shl",      "shr",    "rem",
          "mod",     "_macro", "_keywords", "_filter", "_document", "_menu"})
      if (!words.count(w)) words[w] = kLanguagePage;
  }
  std::ofstream wf(dir / kWordsFile, std::ios::binary);
  // One word and its page per line with a tab between them, in byte order of the words.
  // PageForWord depends on this form.
  for (const auto& [w, page] : words) wf << w << '\t' << page << '\n';
  if (!wf) throw Exception("cannot write the words file");
}

}  // namespace

// Builds the model once and writes the Markdown file, the help pages or both; an empty path leaves
// that part out. The result is the number of entries in the four tables, with class members
// counted among the functions, whichever outputs were asked for.
int WriteReference(const std::string& markdownFile, const std::string& mediaDir,
                   const std::string& languageMarkdown) {
  const Model m = BuildModel();
  if (!markdownFile.empty()) {
    const fs::path md(markdownFile);
    if (md.has_parent_path()) fs::create_directories(md.parent_path());
    // The text goes to a neighbouring file that replaces the target only when complete. If writing
    // fails, the exception leaves the earlier reference as it was.
    const std::string temp = markdownFile + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary);
      WriteMarkdown(m, out);
      if (!out) throw Exception(AnsiString("cannot write ") + temp);
    }
    // The block above has closed the stream by now; Windows does not rename a file that is open
    // for writing in the usual way.
    fs::rename(temp, md);
  }
  if (!mediaDir.empty()) WritePages(m, mediaDir, languageMarkdown);
  return m.tables->FunList->Count() + m.tables->TypeTree->Count() + m.tables->Events->Count() +
         m.tables->ResConsts->Count();
}

// Finds the page for a word in the file WritePages wrote. An exact match ends the search at once,
// while the first match that ignores case is only kept in reserve. With "Date" and "date" both
// listed, capitals come first in the file, so "date" passes over "Date" and still gets its own
// page.
AnsiString PageForWord(const AnsiString& mediaDir, const AnsiString& word) {
  if (mediaDir.empty() || word.empty()) return {};
  // A file that cannot be opened gives no lines, so the answer is "", the same as for an unknown
  // word.
  std::ifstream in(os::ResolvePath(std::string(IncludeTrailingBackslash(mediaDir)) + kWordsFile), std::ios::binary);
  std::string line;
  AnsiString folded;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    // A line without a tab names no page and is skipped.
    if (tab == std::string::npos) continue;
    if (line.compare(0, tab, word) == 0 && tab == word.size()) return line.substr(tab + 1);
    if (folded.empty() && AnsiCompareText(line.substr(0, tab), word) == 0) folded = line.substr(tab + 1);
  }
  return folded;
}

}  // namespace refdoc
