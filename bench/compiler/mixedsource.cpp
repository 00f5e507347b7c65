// The generator of a module of everyday macro code and its Lua twin: every
// choice is drawn once from a seeded generator and written in both
// languages, statement by statement, so the two texts are the same program.
#include "bench/compiler/mixedsource.h"

#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace bench {
namespace {

// splitmix64: the same numbers on every platform and library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // Adds a fixed odd step to the state, wrapping modulo 2^64, and mixes a copy of it into the
  // output. The output depends only on the seed and the number of draws so far, so adding or
  // removing a single draw shifts the later ones and can change the rest of the module.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The result lies in 0 to n - 1. n must be positive, because zero would be a division by zero.
  // The modulo is taken on the unsigned value, so the result cannot be negative.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: Between(3, 9) is 3 + Below(7), which gives 3 to 9. hi must not be
  // below lo.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  // Chance(55) holds for the draws 0 to 54 of 100. It uses up one draw whatever the percentage.
  bool Chance(int percent) { return Below(100) < percent; }
  // The length comes from the array type, so a word added to a table is used without a count to
  // update. It also changes what existing seeds produce, since the draw is taken modulo the new
  // length.
  template <class T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }
  // The vector must not be empty, as Below(0) is not defined. The result is a reference into the
  // vector, so it lasts only until the vector changes.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

// These become variable names as they stand, in both languages. A new word must not be a reserved
// word of either, nor the name of a Lua library the output calls, such as string or math, because
// a local of that name would hide the library.
const char* const kNouns[] = {
    "amount", "total", "count", "rate", "price", "qty", "balance", "debit", "credit", "tax", "discount",
    "payment", "invoice", "client", "account", "period", "row", "column", "line", "item", "code", "label",
    "title", "number", "limit", "offset", "width", "level", "depth", "weight", "cost", "margin", "profit",
    "fee", "share", "stock", "order", "batch", "group", "branch", "region", "month", "year", "week",
    "quarter", "rest", "saldo", "entry", "record", "field", "result", "status", "flag", "state", "kind",
    "vendor", "supplier", "contract", "currency", "unit", "volume", "bonus", "salary", "advance", "penalty",
    "deposit", "loan", "asset", "liability", "journal", "ledger", "voucher", "receipt", "store", "shelf",
    "article", "product", "service", "agent", "manager", "office", "depot", "route", "driver", "vehicle"};
// Each starts with a capital, so that noun plus qualifier reads as camel case: "tax" and "Net"
// give taxNet.
const char* const kQualifiers[] = {"Net", "Gross", "Sum", "Count", "Max", "Min", "Prev", "Next", "Base",
                                   "Old", "New", "Left", "Right", "First", "Last", "Cur", "Tmp", "Total",
                                   "Part", "Extra", "Year", "Month", "Day", "Code", "Name", "Text", "Rate",
                                   "Index", "Pos", "Len", "Id", "No", "Ref", "Ok", "Done"};
const char* const kVerbs[] = {"Calc", "Check", "Build", "Format", "Find", "Count", "Make", "Load", "Save",
                              "Update", "Apply", "Split", "Merge", "Round", "Parse", "Sum", "Post", "Fill",
                              "Clear", "Test", "Fetch", "Store", "Read", "Write", "Scan", "Sort", "Join",
                              "Mark", "Take", "Spread", "Close", "Open", "Compare", "Convert", "Collect"};
const char* const kLoopNames[] = {"i", "j", "k", "n", "pos", "row", "col", "step", "idx", "day", "pass"};
// Words for string literals. They hold no quote, backslash or line break, so one quoted text is
// valid in both languages without escaping. Some entries are bytes above 0x7F that go out
// unchanged, so the generated texts are not plain ASCII.
const char* const kWords[] = {
    "Invoice", "Total", "Client", "Account", "Balance", "Period", "Tax", "Payment", "Error", "Warning",
    "Debit", "Credit", "Report", "Summary", "Closed", "Open", "Posted", "Draft", "Stock", "Price",
    "\xD1\xF3\xEC\xEC\xE0", "\xC8\xF2\xEE\xE3\xEE", "\xD1\xF7\xB8\xF2", "\xCA\xEB\xE8\xE5\xED\xF2",
    "\xCE\xF1\xF2\xE0\xF2\xEE\xEA", "\xC4\xE0\xF2\xE0", "\xCE\xF8\xE8\xE1\xEA\xE0", "\xCF\xF0\xE8\xF5\xEE\xE4",
    "\xD0\xE0\xF1\xF5\xEE\xE4", "\xD1\xF2\xF0\xEE\xEA\xE0", "\xCF\xE5\xF0\xE8\xEE\xE4", "\xCD\xE0\xEB\xEE\xE3",
    "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2", "\xCF\xF0\xEE\xE2\xEE\xE4\xEA\xE0", "\xCA\xE0\xF1\xF1\xE0"};
const char* const kCommentWords[] = {"the", "totals", "of", "each", "client", "are", "kept", "per", "period",
                                     "rounded", "to", "cents", "skip", "closed", "accounts", "before",
                                     "posting", "rest", "goes", "into", "next", "line", "when", "over", "limit",
                                     "tax", "is", "counted", "from", "net", "amount", "only", "once"};

// The order matters. The values index kTypeNames, kLuaDefaults, globals_ and locals_, and draws
// rely on ranges: Below(3) means integer, float or string, and Below(4) leaves out dates. A new
// type has to keep those prefixes intact.
enum Type { tInt, tFloat, tString, tBool, tDate, kTypeCount };
const char* const kTypeNames[] = {"integer", "float", "string", "bool", "date"};
// Indexed by Type. Lua variables have no declared type, so each scalar gets a start value of the
// right kind; a string left nil would fail on its first concatenation. Dates start as the number
// 0.
const char* const kLuaDefaults[] = {"0", "0.0", "\"\"", "false", "0"};

// An expression in both languages; `atomic` when it needs no parentheses
// as an operand.
struct Expr {
  // z is the macro text and lua its twin. Both are built from the same draws, and `atomic` applies
  // to both, so a form that needs parentheses in just one language has to carry them in its text
  // or be marked non-atomic.
  std::string z, lua;
  bool atomic = true;
};

struct Var {
  std::string name;
  Type type;
  int size = 0;  // arrays: the element count
};

struct Func {
  std::string name;
  Type result;
  // params and byRef run in parallel, one entry per parameter, and ModuleCall reads them together
  // to build the arguments.
  std::vector<Type> params;
  std::vector<bool> byRef;
};

class Generator {
 public:
  Generator(int lines, std::uint64_t seed) : target_(lines), rng_(seed) {}

  // Runs once per object, since the finished texts are moved out at the end. The helpers and
  // globals come before the functions because function bodies refer to both.
  MixedSources Run() {
    Line(0, "module", "-- generated module");
    Line(0, "{", "");
    LuaHelpers();
    // After the globals, functions are added until three lines short of the target, which leaves
    // room for the closing brace. The check is made between functions only, so the target is a
    // goal and not an exact length.
    Globals();
    while (lines_ < target_ - 3) Function(target_ - 3 - lines_);
    Line(0, "}", "");
    return {std::move(z_), std::move(lua_)};
  }

 private:
  // --- output ------------------------------------------------------------------
  void Line(int indent, std::string_view z, std::string_view lua) {
    // Writes one macro line and its Lua counterpart at the same indent. An empty lua argument
    // means no Lua line at all rather than a blank one; that is how braces and the switch head
    // vanish from the twin.
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    z_ += pad;
    z_ += z;
    z_ += '\n';
    // Counts macro lines only. The Lua text may grow by more or less for the same step, and the
    // size limits ignore it.
    ++lines_;
    if (lua.empty()) return;
    lua_ += pad;
    lua_ += lua;
    lua_ += '\n';
  }
  void LuaOnly(int indent, std::string_view lua) {
    // For Lua text without a macro counterpart, such as the helpers and the goto labels. lines_
    // stays as it is, so these lines do not use up the size target.
    lua_.append(static_cast<std::size_t>(indent) * 2, ' ');
    lua_ += lua;
    lua_ += '\n';
  }

  void LuaHelpers() {
    // The outer parentheses drop the second result of gsub, the number of replacements. Without
    // them a call in the last argument position would pass an extra value.
    LuaOnly(0, "local function trim(s) return (s:gsub(\"^%s*(.-)%s*$\", \"%1\")) end");
    // The pattern matches runs of characters other than commas, so empty fields do not count:
    // "a,,b" has two items. listItem walks the list in the same way and so agrees with it.
    LuaOnly(0, "function listCount(s) local n = 0 for _ in s:gmatch(\"[^,]+\") do n = n + 1 end return n end");
    // Items are numbered from 1. A k of zero, below zero or past the end gives an empty string
    // rather than nil, so the result can always be concatenated.
    LuaOnly(0, "function listItem(k, s) local n = 0 for w in s:gmatch(\"[^,]+\") do n = n + 1 if n == k then return w end end return \"\" end");
    LuaOnly(0, "function inList(v, s) for w in s:gmatch(\"[^,]+\") do if tonumber(w) == v then return true end end return false end");
    // Both sides are lowercased first, so the order ignores the case of letters; the result is -1,
    // 0 or 1.
    LuaOnly(0, "function compareText(a, b) a, b = a:lower(), b:lower() if a < b then return -1 elseif a > b then return 1 end return 0 end");
    LuaOnly(0, "function parseDate(s) return tonumber(s) or 0 end");
    LuaOnly(0, "function addProblem(s, n) problems = (problems or 0) + n end");
  }

  // --- names ---------------------------------------------------------------------
  static std::string Capital(std::string s) {
    // Changes a leading ASCII letter only and leaves an empty string alone.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
  }
  // A name not yet in `taken`, made from words (a number only when the words
  // run out).
  std::string Unique(std::string name, std::set<std::string>& taken) {
    // Tries the name as given, then with 2, 3 and so on: if total and total2 are taken, the result
    // is total3. The name returned has already been entered in `taken`, so callers need not add
    // it.
    if (taken.insert(name).second) return name;
    for (int k = 2;; ++k) {
      std::string numbered = name + std::to_string(k);
      if (taken.insert(numbered).second) return numbered;
    }
  }
  // One set of taken names serves the parameters, locals, loop counters and local array of a
  // function, so none of them can collide.
  std::string LocalName(std::set<std::string>& taken) {
    std::string name = rng_.Pick(kNouns);
    if (rng_.Chance(55)) name += rng_.Pick(kQualifiers);
    return Unique(name, taken);
  }
  std::string FunctionName() {
    std::string name = rng_.Pick(kVerbs);
    name += Capital(rng_.Pick(kNouns));
    if (rng_.Chance(50)) name += rng_.Pick(kQualifiers);
    // Checked against the names of the whole module, since a second Lua function of the same name
    // would silently replace the first.
    return Unique(name, functionNames_);
  }
  std::string Text() {
    std::string s = rng_.Pick(kWords);
    if (rng_.Chance(60)) {
      s += ' ';
      s += rng_.Pick(kCommentWords);
    }
    if (rng_.Chance(40)) s += rng_.Chance(50) ? ": " : " #";
    return s;
  }
  Expr StringLiteral() {
    // The text is drawn once and used for both languages; calling Text() for each would give two
    // different literals.
    const std::string q = "\"" + Text() + "\"";
    return {q, q, true};
  }
  std::string Comment() {
    std::string s;
    const int words = rng_.Between(3, 9);
    for (int w = 0; w < words; ++w) {
      if (w > 0) s += ' ';
      s += rng_.Pick(kCommentWords);
    }
    return s;
  }

  // --- declarations ----------------------------------------------------------------
  void Globals() {
    std::set<std::string> taken;
    for (int section = 0; section < 12; ++section) {
      // Cycles through the types, so that twelve sections give three each of integers and floats
      // and two each of strings, bools and dates.
      const Type type = static_cast<Type>(section % kTypeCount);
      if (rng_.Chance(50)) Line(0, "// " + Comment(), "-- " + Comment());
      std::string z = std::string("var ") + kTypeNames[type] + " ";
      std::string lua;
      const int count = rng_.Between(3, 9);
      for (int k = 0; k < count; ++k) {
        // `taken` holds the names before the prefix. The prefix and capital turn taxNet into
        // gTaxNet, a form LocalName cannot produce, so a local never hides a global.
        Var v{"g" + Capital(LocalName(taken)), type};
        // A size above zero is what marks an array from here on; bools stay scalars.
        if (type != tBool && rng_.Chance(20)) v.size = rng_.Between(5, 400);
        if (k > 0) {
          z += ", ";
          // The macro text declares a section in one statement, while Lua gets one assignment per
          // line. This line break goes out inside a single call of Line, so it counts as one line.
          lua += "\n";
        }
        z += v.name;
        if (v.size > 0) {
          z += "[" + std::to_string(v.size) + "]";
          lua += v.name + " = {}";
        } else {
          lua += v.name + " = " + kLuaDefaults[type];
        }
        (v.size > 0 ? globalArrays_ : globals_[type]).push_back(v);
      }
      Line(0, z + ";", lua);
    }
    Line(0, "", "");
  }

  // --- functions -------------------------------------------------------------------------
  void Function(int remaining) {
    Func f;
    f.name = FunctionName();
    f.result = static_cast<Type>(rng_.Below(4));  // no date results
    // About 55 percent of the functions are short (6 to 16), 34 percent medium (16 to 45) and 11
    // percent long (45 to 130).
    const int size = rng_.Chance(55) ? rng_.Between(6, 16) : rng_.Chance(75) ? rng_.Between(16, 45) : rng_.Between(45, 130);
    // The size drawn is cut to what the module has left, so that a long function does not run far
    // past the target.
    budget_ = std::min(size, remaining);
    std::set<std::string> taken;
    // The variable lists describe the current function only. An entry left from the last one would
    // make the new body use an undeclared name.
    for (auto& list : locals_) list.clear();
    localArrays_.clear();
    loopVars_.clear();
    busyLoops_.clear();
    // Numbering can start again because a Lua label is visible only within its own function.
    labels_ = 0;
    loopKinds_.clear();

    const bool exported = rng_.Chance(25);
    std::string zHead = std::string(exported ? "extfunc " : "func ") + kTypeNames[f.result] + " " + f.name + "(";
    std::string luaHead = "function " + f.name + "(";
    const int params = rng_.Chance(15) ? 0 : rng_.Between(1, 5);
    for (int p = 0; p < params; ++p) {
      // Nine times in ten the type is integer, float or string; otherwise one of all five.
      const Type type = static_cast<Type>(rng_.Below(rng_.Chance(90) ? 3 : kTypeCount));
      const bool byRef = type != tBool && rng_.Chance(10);
      const std::string name = LocalName(taken);
      if (p > 0) {
        zHead += ", ";
        luaHead += ", ";
      }
      zHead += std::string(kTypeNames[type]) + (byRef ? " ref " : " ") + name;
      luaHead += name;
      f.params.push_back(type);
      f.byRef.push_back(byRef);
      // Parameters join the locals of their type, so the body reads and writes them like other
      // variables.
      locals_[type].push_back({name, type});
    }
    if (rng_.Chance(35)) Line(0, "// " + Comment(), "-- " + Comment());
    Line(0, zHead + ")", luaHead + ")");
    Line(0, "{", "");

    // Locals by type, a loop counter or two, sometimes a local array.
    for (int type = 0; type < kTypeCount; ++type) {
      // There is always at least one integer local, so a search for an integer scalar succeeds in
      // each function. The other types may have none, and their callers need the null checks.
      const int count = type == tInt ? rng_.Between(1, 4) : rng_.Chance(type == tDate ? 15 : 60) ? rng_.Between(1, 3) : 0;
      if (count == 0) continue;
      std::string z = std::string("var ") + kTypeNames[type] + " ";
      std::string luaNames, luaValues;
      for (int k = 0; k < count; ++k) {
        const std::string name = LocalName(taken);
        if (k > 0) {
          z += ", ";
          luaNames += ", ";
          luaValues += ", ";
        }
        z += name;
        luaNames += name;
        luaValues += kLuaDefaults[type];
        locals_[type].push_back({name, static_cast<Type>(type)});
      }
      // Counters are declared with the integers but kept in loopVars_, not in locals_. Scalar
      // therefore does not offer them for writing, and a loop body cannot disturb its own counter.
      if (type == tInt) {
        const int loops = rng_.Between(1, 2);
        for (int k = 0; k < loops; ++k) {
          const std::string name = Unique(rng_.Pick(kLoopNames), taken);
          z += ", " + name;
          luaNames += ", " + name;
          luaValues += ", 0";
          loopVars_.push_back({name, tInt});
        }
      }
      Line(1, z + ";", "local " + luaNames + " = " + luaValues);
    }
    if (rng_.Chance(25)) {
      // The members of a braced list are evaluated from left to right, so name, type and size are
      // drawn in that order.
      Var a{LocalName(taken), rng_.Chance(70) ? tInt : tFloat, rng_.Between(4, 64)};
      Line(1, std::string("var ") + kTypeNames[a.type] + " " + a.name + "[" + std::to_string(a.size) + "];",
           "local " + a.name + " = {}");
      localArrays_.push_back(a);
    }

    // Statements up to the size drawn, then the result.
    const int end = lines_ + std::max(1, budget_ - 4);
    while (lines_ < end) Statement(1, 0);
    const Expr result = Value(f.result, 1);
    Line(1, "return " + result.z + ";", "return " + result.lua);
    Line(0, "}", "end");
    Line(0, "", "");
    // Added only after the body is complete. A function can thus call just those before it, which
    // rules out recursion, and references into functions_ stay valid while a body is generated.
    functions_.push_back(std::move(f));
  }

  // --- variables in reach ------------------------------------------------------------------
  // A scalar of the type: a local (or parameter) mostly, else a global.
  const Var* Scalar(Type type, bool forWrite) {
    std::vector<const Var*> candidates;
    for (const Var& v : locals_[type]) candidates.push_back(&v);
    // Counters can be read but not chosen for writing. Each one gets in with a chance of 30
    // percent, so they do not crowd out the ordinary integers.
    if (type == tInt && !forWrite)
      for (const Var& v : loopVars_)
        if (rng_.Chance(30)) candidates.push_back(&v);
    // Goes to a global when there is no local or in 15 percent of the other cases. The result is
    // null only if neither list has the type. The pointer refers to the lists themselves, which do
    // not change while statements are written.
    if (candidates.empty() || rng_.Chance(15)) {
      if (globals_[type].empty()) return candidates.empty() ? nullptr : rng_.Pick(candidates);
      return &rng_.Pick(globals_[type]);
    }
    return rng_.Pick(candidates);
  }
  bool Busy(const std::string& name) const {
    for (const std::string& b : busyLoops_)
      if (b == name) return true;
    return false;
  }
  const Var* Array(Type type) {
    // Local and global arrays of the element type stand in one list with equal weight. Null when
    // there is none.
    std::vector<const Var*> candidates;
    for (const Var& v : localArrays_)
      if (v.type == type) candidates.push_back(&v);
    for (const Var& v : globalArrays_)
      if (v.type == type) candidates.push_back(&v);
    return candidates.empty() ? nullptr : rng_.Pick(candidates);
  }
  // An index expression for an array of `size` elements.
  Expr Index(int size) {
    // Counters of running loops start at zero or above and only rise, so the remainder is within 0
    // to size - 1 however far the loop goes: with size 12 and a counter at 30 the index is 6. The
    // result is non-atomic, but callers put it in brackets and need no parentheses.
    if (!busyLoops_.empty() && rng_.Chance(60)) {
      const std::string& loop = rng_.Pick(busyLoops_);
      return {loop + " mod " + std::to_string(size), loop + " % " + std::to_string(size), false};
    }
    const std::string k = std::to_string(rng_.Below(size));
    return {k, k, true};
  }

  // --- expressions ------------------------------------------------------------------------------
  static std::string Wrap(const Expr& e, bool lua) {
    // Parentheses go round each compound operand, so the meaning does not depend on the two
    // languages ranking their operators alike. An a + b used as a factor becomes (a + b) * c in
    // both.
    const std::string& text = lua ? e.lua : e.z;
    return e.atomic ? text : "(" + text + ")";
  }
  static Expr Binary(const Expr& a, std::string_view zOp, std::string_view luaOp, const Expr& b) {
    // The result is marked non-atomic, so that a further Binary puts it in parentheses in turn.
    return {Wrap(a, false) + " " + std::string(zOp) + " " + Wrap(b, false),
            Wrap(a, true) + " " + std::string(luaOp) + " " + Wrap(b, true), false};
  }
  static Expr Call(std::string_view zName, std::string_view luaName, const std::vector<Expr>& args) {
    Expr e{std::string(zName) + "(", std::string(luaName) + "(", true};
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k > 0) {
        e.z += ", ";
        e.lua += ", ";
      }
      // Arguments go in without Wrap, since commas and the closing parenthesis already set them
      // apart.
      e.z += args[k].z;
      e.lua += args[k].lua;
    }
    e.z += ")";
    e.lua += ")";
    return e;
  }
  Expr VarRef(const Var& v) { return {v.name, v.name, true}; }

  Expr Value(Type type, int depth) {
    switch (type) {
      case tInt: return IntValue(depth);
      case tFloat: return FloatValue(depth);
      case tString: return StringValue(depth);
      case tBool: return BoolValue(depth);
      default: return DateValue(depth);
    }
  }
  // A call of an earlier module function with this result, when one takes
  // arguments that can be made here.
  bool ModuleCall(Type result, int depth, Expr& out) {
    if (functions_.empty()) return false;
    // Makes up to four draws and gives up if none fits; callers then use another form. Failed
    // attempts use up draws too.
    for (int attempt = 0; attempt < 4; ++attempt) {
      // Counts back from the newest function over at most 400. With 1000 functions the index lies
      // in 600 to 999, so calls stay fairly local even in a large module.
      const Func& f = functions_[functions_.size() - 1 - static_cast<std::size_t>(rng_.Below(
                                     static_cast<int>(std::min<std::size_t>(functions_.size(), 400))))];
      if (f.result != result) continue;
      std::vector<Expr> args;
      bool ok = true;
      for (std::size_t p = 0; p < f.params.size() && ok; ++p) {
        // An argument passed by reference has to be a variable that can be assigned, not an
        // expression. Asking for a writable one also keeps loop counters from being changed by the
        // callee.
        if (f.byRef[p]) {
          const Var* v = Scalar(f.params[p], true);
          if (v == nullptr) ok = false;
          else args.push_back(VarRef(*v));
        } else {
          // The greater depth brings the argument closer to the limit where only simple forms are
          // left, so nested calls come to an end.
          args.push_back(Value(f.params[p], depth + 1));
        }
      }
      if (!ok) continue;
      out = Call(f.name, f.name, args);
      return true;
    }
    return false;
  }
  std::string Number(int lo, int hi) { return std::to_string(rng_.Between(lo, hi)); }
  std::string Decimal() { return std::to_string(rng_.Between(0, 999)) + "." + std::to_string(rng_.Between(1, 99)); }

  Expr IntValue(int depth) {
    // The chance of a simple form rises with depth and is 100 percent from depth 3. Each recursive
    // call adds one to depth, so this is what ends the recursion; a new case has to pass depth + 1
    // as well.
    const int leaf = depth >= 3 ? 100 : depth == 2 ? 75 : 45;
    if (rng_.Below(100) < leaf) {
      const int r = rng_.Below(10);
      // A choice that finds no variable falls through to the next: 0 to 5 try a scalar, then an
      // array, then a literal.
      if (r < 6) {
        if (const Var* v = Scalar(tInt, false)) return VarRef(*v);
      }
      if (r < 8) {
        if (const Var* a = Array(tInt)) {
          const Expr index = Index(a->size);
          return {a->name + "[" + index.z + "]", a->name + "[" + index.lua + "]", true};
        }
      }
      const std::string k = Number(0, r == 9 ? 100000 : 500);
      return {k, k, true};
    }
    switch (rng_.Below(12)) {
      case 0: return Binary(IntValue(depth + 1), "+", "+", IntValue(depth + 1));
      case 1: return Binary(IntValue(depth + 1), "-", "-", IntValue(depth + 1));
      case 2: return Binary(IntValue(depth + 1), "*", "*", IntValue(depth + 1));
      case 3: {
        // The divisor is a literal of at least 2, so division by zero cannot occur here. Lua needs
        // //, because its / yields a float even for integers.
        const std::string k = Number(2, 60);
        return Binary(IntValue(depth + 1), "/", "//", {k, k, true});
      }
      case 4: {
        const std::string k = Number(2, 30);
        return Binary(IntValue(depth + 1), "mod", "%", {k, k, true});
      }
      case 5:
        if (const Var* s = Scalar(tString, false)) return {s->name + ".Length()", "#" + s->name, true};
        return IntValue(depth + 1);
      case 6:
        if (const Var* s = Scalar(tString, false)) {
          const Expr t = StringLiteral();
          // The last argument, true, turns off Lua patterns and compares plain text. string.find
          // returns nil when nothing is found, hence the "or 0", and the parentheses reduce its
          // two results to one.
          return {s->name + ".Pos(" + t.z + ")", "(string.find(" + s->name + ", " + t.lua + ", 1, true) or 0)", true};
        }
        return IntValue(depth + 1);
      case 7: {
        const Expr s = StringValue(depth + 1);
        // tonumber gives nil for text that is not a number; "or 0" keeps the expression usable in
        // arithmetic.
        return {"StrToInt(" + s.z + ")", "(tonumber(" + s.lua + ") or 0)", true};
      }
      case 8: {
        const Expr f = FloatValue(depth + 1);
        return {"FloatToInt(" + f.z + ")", "math.floor(" + f.lua + ")", true};
      }
      case 9: {
        const std::string k = Number(10, 1000);
        return {"Random(" + k + ")", "math.random(" + k + ")", true};
      }
      case 10: {
        Expr call;
        if (ModuleCall(tInt, depth, call)) return call;
        const Expr s = StringValue(depth + 1);
        return {"GetListCount(" + s.z + ", 1)", "listCount(" + s.lua + ")", true};
      }
      default: {
        const Expr a = StringValue(depth + 1), b = StringValue(depth + 1);
        return Call("AnsiCompareText", "compareText", {a, b});
      }
    }
  }

  Expr FloatValue(int depth) {
    // The same scheme as in IntValue: depth 3 ends the recursion, and a failed lookup ends in a
    // literal.
    const int leaf = depth >= 3 ? 100 : depth == 2 ? 75 : 45;
    if (rng_.Below(100) < leaf) {
      const int r = rng_.Below(10);
      if (r < 6) {
        if (const Var* v = Scalar(tFloat, false)) return VarRef(*v);
      }
      if (r < 7) {
        if (const Var* a = Array(tFloat)) {
          const Expr index = Index(a->size);
          return {a->name + "[" + index.z + "]", a->name + "[" + index.lua + "]", true};
        }
      }
      const std::string d = Decimal();
      return {d, d, true};
    }
    switch (rng_.Below(9)) {
      case 0: return Binary(FloatValue(depth + 1), "+", "+", FloatValue(depth + 1));
      case 1: return Binary(FloatValue(depth + 1), "-", "-", FloatValue(depth + 1));
      case 2: return Binary(FloatValue(depth + 1), "*", "*", FloatValue(depth + 1));
      case 3: return Binary(FloatValue(depth + 1), "/", "/", FloatValue(depth + 1));
      case 4: return Binary(FloatValue(depth + 1), "*", "*", IntValue(depth + 1));
      case 5: {
        const Expr f = FloatValue(depth + 1);
        const int places = rng_.Between(0, 4);
        // Builds the power of ten as text: 2 places give 100, and the Lua form is math.floor(x *
        // 100 + 0.5) / 100. With x = 3.14159 that is floor(314.659) / 100 = 3.14. Zero places give
        // the scale 1.
        std::string scale = "1";
        scale.append(static_cast<std::size_t>(places), '0');
        return {"Round(" + f.z + ", " + std::to_string(places) + ")",
                "math.floor(" + Wrap(f, true) + " * " + scale + " + 0.5) / " + scale, false};
      }
      case 6: {
        const Expr s = StringValue(depth + 1);
        return {"StrToFloat(" + s.z + ")", "(tonumber(" + s.lua + ") or 0.0)", true};
      }
      case 7: {
        const Expr i = IntValue(depth + 1);
        // Adding 0.0 makes the value a float in Lua, where an integer would print without a
        // decimal part.
        return {"IntToFloat(" + i.z + ")", "(" + i.lua + " + 0.0)", true};
      }
      default: {
        Expr call;
        if (ModuleCall(tFloat, depth, call)) return call;
        return Binary(FloatValue(depth + 1), "+", "+", FloatValue(depth + 1));
      }
    }
  }

  Expr StringValue(int depth) {
    const int leaf = depth >= 3 ? 100 : depth == 2 ? 70 : 40;
    if (rng_.Below(100) < leaf) {
      if (rng_.Chance(55)) {
        if (const Var* v = Scalar(tString, false)) return VarRef(*v);
      }
      return StringLiteral();
    }
    switch (rng_.Below(11)) {
      case 0:
      case 1: return Binary(StringValue(depth + 1), "+", "..", StringValue(depth + 1));
      case 2: {
        const Expr i = IntValue(depth + 1);
        const Expr t = StringLiteral();
        // Literal and number are joined by an operator, so the result is non-atomic, unlike the
        // plain call forms next to it.
        return {t.z + " + IntToStr(" + i.z + ")", t.lua + " .. tostring(" + i.lua + ")", false};
      }
      case 3: {
        const Expr f = FloatValue(depth + 1);
        return {"FloatToStr(" + f.z + ")", "tostring(" + f.lua + ")", true};
      }
      case 4: {
        const Expr f = FloatValue(depth + 1);
        return {"FormatFloat(\"0.00\", " + f.z + ")", "string.format(\"%.2f\", " + f.lua + ")", true};
      }
      case 5:
        if (const Var* s = Scalar(tString, false))
          return rng_.Chance(50) ? Expr{s->name + ".UpperCase()", "string.upper(" + s->name + ")", true}
                                 : Expr{s->name + ".LowerCase()", "string.lower(" + s->name + ")", true};
        return StringLiteral();
      case 6:
        if (const Var* s = Scalar(tString, false)) return {s->name + ".Trim()", "trim(" + s->name + ")", true};
        return StringLiteral();
      case 7:
        if (const Var* s = Scalar(tString, false)) {
          const int from = rng_.Between(1, 12), count = rng_.Between(1, 20);
          // The macro form takes a start and a length, string.sub a start and a last position.
          // From 3 with length 5 becomes 3, 7.
          return {s->name + ".SubString(" + std::to_string(from) + ", " + std::to_string(count) + ")",
                  "string.sub(" + s->name + ", " + std::to_string(from) + ", " + std::to_string(from + count - 1) + ")",
                  true};
        }
        return StringLiteral();
      case 8: {
        const Expr k = IntValue(depth + 1), s = StringValue(depth + 1);
        return Call("GetSListItem", "listItem", {k, s});
      }
      default: {
        Expr call;
        if (ModuleCall(tString, depth, call)) return call;
        const Expr i = IntValue(depth + 1);
        return {"IntToStr(" + i.z + ")", "tostring(" + i.lua + ")", true};
      }
    }
  }

  Expr BoolValue(int depth) {
    // Pairs of macro and Lua operators. Only the last differs, != against ~=. The positions
    // matter, as string comparisons pick entries 4 and 5 directly.
    static const char* const kCompare[][2] = {{"<", "<"}, {">", ">"}, {"<=", "<="}, {">=", ">="}, {"==", "=="}, {"!=", "~="}};
    const int leaf = depth >= 3 ? 100 : depth == 2 ? 40 : 15;
    if (rng_.Below(100) < leaf) {
      if (rng_.Chance(60)) {
        if (const Var* v = Scalar(tBool, false)) return VarRef(*v);
      }
      const auto& op = rng_.Pick(kCompare);
      // Even the simplest bool may hold two integers, but from depth 3 those are leaves
      // themselves, so this ends too.
      return Binary(IntValue(depth + 1), op[0], op[1], IntValue(depth + 1));
    }
    switch (rng_.Below(10)) {
      case 0:
      case 1:
      case 2: {
        const auto& op = rng_.Pick(kCompare);
        return Binary(IntValue(depth + 1), op[0], op[1], IntValue(depth + 1));
      }
      case 3: {
        const auto& op = rng_.Pick(kCompare);
        return Binary(FloatValue(depth + 1), op[0], op[1], FloatValue(depth + 1));
      }
      case 4: {
        // Strings are compared only for equality or inequality, entries 4 and 5 of the table.
        const auto& op = kCompare[rng_.Chance(50) ? 4 : 5];
        return Binary(StringValue(depth + 1), op[0], op[1], StringValue(depth + 1));
      }
      case 5: return Binary(BoolValue(depth + 1), "and", "and", BoolValue(depth + 1));
      case 6: return Binary(BoolValue(depth + 1), "or", "or", BoolValue(depth + 1));
      case 7: {
        const Expr b = BoolValue(depth + 1);
        return {"not " + Wrap(b, false), "not " + Wrap(b, true), false};
      }
      case 8:
        if (const Var* s = Scalar(tString, false)) return {s->name + ".IsEmpty()", "(" + s->name + " == \"\")", true};
        [[fallthrough]];
      default: {
        Expr call;
        if (ModuleCall(tBool, depth, call)) return call;
        const Expr i = IntValue(depth + 1);
        // The three ranges do not overlap, so the list is free of duplicates and in rising order,
        // as in "4,17,63".
        const std::string list = Number(1, 9) + "," + Number(10, 40) + "," + Number(41, 90);
        return {"IsInNList(" + i.z + ", \"" + list + "\")", "inList(" + i.lua + ", \"" + list + "\")", true};
      }
    }
  }

  Expr DateValue(int depth) {
    // The 60 percent draw is made only when a date variable exists; otherwise a literal date
    // follows at once.
    if (const Var* v = Scalar(tDate, false); v != nullptr && rng_.Chance(60)) {
      if (depth < 2 && rng_.Chance(40)) {
        const Expr n = IntValue(depth + 1);
        return Binary(VarRef(*v), "+", "+", n);
      }
      return VarRef(*v);
    }
    // Days stop at 28, so each combination is a real date, February included.
    const std::string y = Number(1998, 2030), m = Number(1, 12), d = Number(1, 28);
    return {"EncodeDate(" + y + ", " + m + ", " + d + ")",
            "os.time({year = " + y + ", month = " + m + ", day = " + d + "})", true};
  }

  // --- statements --------------------------------------------------------------------------------------
  // One statement at `indent`, inside `loops` loops.
  void Statement(int indent, int loops) {
    // Up to indent 3 a nested statement is accepted whenever it is drawn. Deeper down each gets a
    // 40 percent chance, which keeps the nesting from growing without end.
    const int nested = indent < 4 ? 100 : 40;
    const int r = rng_.Below(100);
    // r is compared with rising limits, so each kind has the share between its limit and the one
    // before: 6 percent for if, 3 for for, 2 for while. A refused value goes on to the next test:
    // r = 3 may still become a for, a while or a switch, and ends as a comment at the latest.
    if (r < 6 && rng_.Below(100) < nested) return If(indent, loops);
    if (r < 9 && rng_.Below(100) < nested) return For(indent, loops);
    if (r < 11 && rng_.Below(100) < nested) return While(indent, loops);
    if (r < 13 && rng_.Below(100) < nested) return Switch(indent, loops);
    if (r < 16) return Line(indent, "// " + Comment(), "-- " + Comment());
    // Looks only at the innermost loop or switch. An if does not add an entry, so an exit within
    // an if inside a loop is still possible.
    if (r < 19 && !loopKinds_.empty() && loopKinds_.back() != kInSwitch) return LoopExit(indent);
    if (r < 26) {
      if (const Var* v = Scalar(tInt, true)) return Line(indent, v->name + "++;", v->name + " = " + v->name + " + 1");
    }
    if (r < 34) {
      if (const Var* a = Array(rng_.Chance(70) ? tInt : tFloat)) {
        const Expr index = Index(a->size);
        const Expr value = Value(a->type, 1);
        return Line(indent, a->name + "[" + index.z + "] = " + value.z + ";", a->name + "[" + index.lua + "] = " + value.lua);
      }
    }
    if (r < 40) {
      Expr call;
      // The result is discarded. A plain call is one of the few expressions that Lua accepts as a
      // statement, and functions_ holds no date results, hence Below(4).
      if (ModuleCall(static_cast<Type>(rng_.Below(4)), 1, call)) return Line(indent, call.z + ";", call.lua);
    }
    if (r < 45) {
      switch (rng_.Below(3)) {
        case 0: {
          const Expr s = StringValue(1);
          return Line(indent, "SetStatusText(" + s.z + ");", "io.write(" + s.lua + ")");
        }
        case 1: {
          const Expr s = StringValue(1), n = IntValue(2);
          return Line(indent, "AddProblemEntry(" + s.z + ", " + n.z + ");", "addProblem(" + s.lua + ", " + n.lua + ")");
        }
        default: {
          const Expr s = StringValue(1);
          return Line(indent, "ShowMessage(" + s.z + ");", "print(" + s.lua + ")");
        }
      }
    }
    if (r < 55) {
      // Accumulation: v = v op value.
      const Type type = static_cast<Type>(rng_.Below(3));
      if (const Var* v = Scalar(type, true)) {
        const Expr value = Value(type, 1);
        // Strings can only be joined. For numbers the sign is drawn once, so both texts add or
        // both subtract.
        const bool plus = type == tString || rng_.Chance(70);
        const char* luaOp = type == tString ? ".." : plus ? "+" : "-";
        // Wrap is needed for the minus case. With v = 10 and the value 3 + 2, v - (3 + 2) is 5,
        // but without parentheses the result would be 9.
        return Line(indent, v->name + " = " + v->name + (plus ? " + " : " - ") + Wrap(value, false) + ";",
                    v->name + " = " + v->name + " " + luaOp + " " + Wrap(value, true));
      }
    }
    // Plain assignment of any type.
    const Type type = static_cast<Type>(rng_.Below(kTypeCount));
    // Depth 0 gives the widest choice of expressions. If the type has no variable, the value goes
    // to an integer instead.
    if (const Var* v = Scalar(type, true)) {
      const Expr value = Value(type, 0);
      return Line(indent, v->name + " = " + value.z + ";", v->name + " = " + value.lua);
    }
    const Var* v = Scalar(tInt, true);
    const Expr value = IntValue(0);
    if (v != nullptr) return Line(indent, v->name + " = " + value.z + ";", v->name + " = " + value.lua);
    Line(indent, "SetStatusText(IntToStr(" + value.z + "));", "io.write(tostring(" + value.lua + "))");
  }

  void Block(int indent, int loops, int count) {
    // count is in statements, not lines; a nested block counts as one however long it gets.
    for (int k = 0; k < count; ++k) Statement(indent, loops);
  }
  int BodySize() { return rng_.Chance(60) ? rng_.Between(1, 3) : rng_.Between(3, 7); }

  void If(int indent, int loops) {
    const Expr c = BoolValue(0);
    const bool braces = rng_.Chance(70);
    if (!braces) {
      // One statement on the line of the condition.
      const Var* v = Scalar(tInt, true);
      if (v != nullptr) {
        const Expr value = IntValue(1);
        return Line(indent, "if (" + c.z + ") " + v->name + " = " + value.z + ";",
                    "if " + c.lua + " then " + v->name + " = " + value.lua + " end");
      }
    }
    // The condition is drawn once, before the choice of form, and serves both the short and the
    // braced version.
    Line(indent, "if (" + c.z + ")", "if " + c.lua + " then");
    Line(indent, "{", "");
    Block(indent + 1, loops, BodySize());
    int chain = rng_.Chance(40) ? rng_.Between(1, 3) : 0;
    // Each further branch closes the macro block and opens another. In Lua the elseif continues
    // the same statement, so the closing braces here have no counterpart and a single "end"
    // finishes the whole chain.
    while (chain-- > 0) {
      const Expr e = BoolValue(0);
      Line(indent, "}", "");
      Line(indent, "else if (" + e.z + ")", "elseif " + e.lua + " then");
      Line(indent, "{", "");
      Block(indent + 1, loops, BodySize());
    }
    if (rng_.Chance(45)) {
      Line(indent, "}", "");
      Line(indent, "else", "else");
      Line(indent, "{", "");
      Block(indent + 1, loops, BodySize());
    }
    Line(indent, "}", "end");
  }

  // A loop counter not in use by an enclosing loop, or none.
  const std::string* FreeLoopVar() {
    // Three random tries, so it can return null although a counter is free. That only sends the
    // caller to a loop without a counter. The pointer refers to loopVars_, which is filled before
    // the first statement.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (loopVars_.empty()) return nullptr;
      const std::string& name = rng_.Pick(loopVars_).name;
      if (!Busy(name)) return &name;
    }
    return nullptr;
  }

  void For(int indent, int loops) {
    const std::string* counter = FreeLoopVar();
    if (counter == nullptr) return While(indent, loops);
    const std::string name = *counter;
    const std::string from = Number(0, 2);
    Expr limit;
    // Now and then the limit is the size of an integer array, so the counter runs over its
    // indexes.
    if (const Var* a = Array(tInt); a != nullptr && rng_.Chance(40)) {
      limit = {std::to_string(a->size), std::to_string(a->size), true};
    } else {
      limit = IntValue(1);
    }
    // The macro loop stops before the limit, while a Lua for includes its last value, hence the "-
    // 1". From 0 with limit 12, both run 0 to 11.
    Line(indent, "for (" + name + " = " + from + "; " + name + " < " + Wrap(limit, false) + "; " + name + "++)",
         "for " + name + " = " + from + ", " + Wrap(limit, true) + " - 1 do");
    LoopBody(indent, loops, name);
  }

  void While(int indent, int loops) {
    const std::string* counter = FreeLoopVar();
    if (counter == nullptr) {
      // A loop on a condition alone, left by a break.
      const Expr c = BoolValue(1);
      Line(indent, "while (" + c.z + ")", "while " + c.lua + " do");
      Line(indent, "{", "");
      // Pushed so that LoopExit may add a break in the body. The break written after the body ends
      // the loop in any case, so the body runs at most once and a condition that stays true cannot
      // hang the program.
      loopKinds_.push_back(kInWhile);
      Block(indent + 1, loops + 1, BodySize());
      loopKinds_.pop_back();
      Line(indent + 1, "break;", "break");
      Line(indent, "}", "end");
      return;
    }
    const std::string name = *counter;
    const std::string limit = Number(3, 400);
    const Expr extra = BoolValue(2);
    Line(indent, name + " = " + Number(0, 5) + ";", name + " = " + Number(0, 5));
    Line(indent, "while (" + name + " < " + limit + " and " + Wrap(extra, false) + ")",
         "while " + name + " < " + limit + " and " + Wrap(extra, true) + " do");
    // From here to the pop at the end the counter is busy: Index may use it, and inner loops may
    // not take it. If an inner loop reset it, this loop might not end.
    busyLoops_.push_back(name);
    Line(indent, "{", "");
    // Marked as a while so that LoopExit offers break but no continue. A continue would jump over
    // the increment at the end of the body and could repeat forever.
    loopKinds_.push_back(kInWhile);
    Block(indent + 1, loops + 1, BodySize());
    loopKinds_.pop_back();
    Line(indent + 1, name + "++;", name + " = " + name + " + 1");
    Line(indent, "}", "end");
    busyLoops_.pop_back();
  }

  void LoopBody(int indent, int loops, const std::string& counter) {
    // The counter is marked busy only for the body; the pop has to match, or later loops could not
    // use it again.
    busyLoops_.push_back(counter);
    Line(indent, "{", "");
    // Unique within the function, so that nested loops have separate labels. Label and used flag
    // are pushed together, and the last entries belong to the innermost for loop.
    const int label = ++labels_;
    continueLabel_.push_back(label);
    continueUsed_.push_back(false);
    loopKinds_.push_back(kInFor);
    Block(indent + 1, loops + 1, BodySize());
    loopKinds_.pop_back();
    // Lua has no continue, so it becomes a goto to this label at the end of the body, from where
    // the loop goes on to its next round. The label is written only if LoopExit asked for it.
    if (continueUsed_.back()) LuaOnly(indent + 1, "::next" + std::to_string(label) + "::");
    continueLabel_.pop_back();
    continueUsed_.pop_back();
    Line(indent, "}", "end");
    busyLoops_.pop_back();
  }

  // "if (condition) break;" or continue (a for loop's body only).
  void LoopExit(int indent) {
    // Needs an enclosing loop, which Statement checks first: back() on an empty list is undefined.
    const Expr c = BoolValue(1);
    if (loopKinds_.back() == kInFor && rng_.Chance(40)) {
      continueUsed_.back() = true;
      return Line(indent, "if (" + c.z + ") continue;",
                  "if " + c.lua + " then goto next" + std::to_string(continueLabel_.back()) + " end");
    }
    Line(indent, "if (" + c.z + ") break;", "if " + c.lua + " then break end");
  }

  void Switch(int indent, int loops) {
    const Var* v = Scalar(tInt, false);
    if (v == nullptr) return If(indent, loops);
    const int cases = rng_.Between(2, 6);
    // Lua has no switch. This line is left out there, and the cases turn into an if chain on the
    // same variable.
    Line(indent, "switch (" + v->name + ")", "");
    Line(indent, "{", "");
    std::set<int> used;
    bool first = true;
    // The cases leave the switch with break, which the Lua twin's if chain
    // has not: no case leaves an enclosing loop itself.
    loopKinds_.push_back(kInSwitch);
    for (int k = 0; k < cases; ++k) {
      // A value already used is raised until it is free: a second 12 becomes 13. A repeated case
      // would be an error in a switch and a dead branch in the Lua chain. The result may go above
      // 40.
      int value = rng_.Between(0, 40);
      while (!used.insert(value).second) ++value;
      const std::string vs = std::to_string(value);
      Line(indent + 1, "case " + vs + ":", (first ? "if " : "elseif ") + v->name + " == " + vs + " then");
      first = false;
      Block(indent + 2, 0, rng_.Between(1, 3));
      // Ends the case in the macro text. The Lua branch needs nothing, since it ends at the next
      // elseif, else or end.
      Line(indent + 2, "break;", "");
    }
    if (rng_.Chance(70)) {
      // At least two cases come before it, so the Lua else always has an if to belong to.
      Line(indent + 1, "default:", "else");
      Block(indent + 2, 0, rng_.Between(1, 2));
    }
    Line(indent, "}", "end");
    loopKinds_.pop_back();
    (void)loops;
  }

  // Measured in lines of the macro text, as is lines_.
  int target_;
  Rng rng_;
  std::string z_, lua_;
  int lines_ = 0;
  int budget_ = 0;
  int labels_ = 0;
  std::set<std::string> functionNames_;
  std::vector<Func> functions_;
  std::vector<Var> globals_[kTypeCount];
  std::vector<Var> globalArrays_;
  // One list per type, with the parameters of the current function among them.
  std::vector<Var> locals_[kTypeCount];
  std::vector<Var> localArrays_;
  std::vector<Var> loopVars_;  // int locals kept for loop counters
  // A stack of the counters of the loops that enclose the current statement, innermost last.
  std::vector<std::string> busyLoops_;
  // Goes with continueUsed_, one entry in each per open for loop; push and pop them together.
  std::vector<int> continueLabel_;
  std::vector<bool> continueUsed_;
  // The statements that enclose the current one and decide what break and
  // continue may do there.
  enum LoopKind { kInFor, kInWhile, kInSwitch };
  // A stack: each loop or switch pushes its kind before its body and pops it after, and only the
  // last entry is consulted.
  std::vector<LoopKind> loopKinds_;
};

}  // namespace

// Each call has its own generator, so calls do not affect each other. The twelve sections of
// globals are written even for a small `lines`: with 10 the module has globals but no functions
// and is longer than asked.
MixedSources MakeMixedSources(int lines, std::uint64_t seed) { return Generator(lines, seed).Run(); }

// Counts the lines that carry content and how many of them differ, for either language. The same
// statement at two indents adds two to statementLines and one to distinctLines.
LineVariety MeasureVariety(const std::string& text) {
  LineVariety v;
  // Holds views into `text` instead of copies, which works because the set does not outlive this
  // call.
  std::unordered_set<std::string_view> seen;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack a line break; it then runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // Lines that are pure structure would repeat in each function and hide the variety of the
    // rest. The list covers both languages, and comment lines are not in it, so they count as
    // statements.
    if (line.empty() || line == "{" || line == "}" || line == "end" || line == "else" || line == "break;" ||
        line == "default:")
      continue;
    ++v.statementLines;
    if (seen.insert(line).second) ++v.distinctLines;
  }
  return v;
}

}  // namespace bench
