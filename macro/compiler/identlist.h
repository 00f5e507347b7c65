// Name tables of the compiler (TIdentList): the keyword table, the label
// names, the module's identifiers and the operator type table. Each is a
// sorted, case-sensitive string list whose items it owns; ArgType describes a
// declared name, parameter or result.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/csstringlist.h"

// A text that most entries leave empty (the names only routines have): one
// pointer, the text held only once one is given. Reads as an AnsiString.
class OptionalText {
 public:
  OptionalText() = default;
  OptionalText(const OptionalText& other) { *this = other; }
  OptionalText& operator=(const OptionalText& other) {
    if (this != &other) *this = other.Get();
    return *this;
  }
  OptionalText(OptionalText&&) noexcept = default;
  OptionalText& operator=(OptionalText&&) noexcept = default;
  OptionalText& operator=(std::string_view text) {
    if (text.empty()) {
      text_.reset();
    } else if (text_) {
      text_->assign(text);
    } else {
      text_ = std::make_unique<AnsiString>(text);
    }
    return *this;
  }
  OptionalText& operator=(const AnsiString& text) { return *this = std::string_view(text); }
  OptionalText& operator=(const char* text) { return *this = std::string_view(text); }

  const AnsiString& Get() const noexcept { return text_ ? *text_ : Empty(); }
  operator const AnsiString&() const noexcept { return Get(); }
  operator std::string_view() const noexcept { return Get(); }
  bool empty() const noexcept { return !text_; }
  friend bool operator==(const OptionalText& a, std::string_view b) noexcept { return a.Get() == b; }

 private:
  static const AnsiString& Empty() noexcept {
    static const AnsiString empty;
    return empty;
  }
  std::unique_ptr<AnsiString> text_;
};

// Type descriptor of a declared name, parameter or result.
struct ArgType {
  ArgType() = default;
  ArgType(AnsiString typeName, std::uint8_t mode = 1, std::string_view varName = {})
      : TypeName(std::move(typeName)), Mode(mode) {
    VarName = varName;
  }

  AnsiString TypeName = "NoType";  // type keyword or class name
  std::uint8_t Mode = 1;           // 1 by value, 2 by reference (variables are entered with 2)
  OptionalText VarName;            // a parameter: the table key of the local that holds it
};

// Parameter slots of a macro function or handler.
inline constexpr int kMaxParams = 20;

// The parameter slots of an entry. Only functions and handlers fill them, and
// a module has many more variables than routines, so a slot is made on its
// first write (with those before it): unwritten slots read as the default
// ("NoType", by value) without being held, and an entry without any holds
// one null pointer.
class ParamArray {
 public:
  using Slots = std::array<ArgType, kMaxParams>;

  ParamArray() = default;
  ParamArray(const ParamArray& other) { *this = other; }
  ParamArray& operator=(const ParamArray& other) {
    if (this != &other) slots_ = other.slots_ ? std::make_unique<std::vector<ArgType>>(*other.slots_) : nullptr;
    return *this;
  }
  ParamArray(ParamArray&&) noexcept = default;
  ParamArray& operator=(ParamArray&&) noexcept = default;

  ArgType& operator[](std::size_t i) {
    if (!slots_) {
      slots_ = std::make_unique<std::vector<ArgType>>();
      slots_->reserve(4);
    }
    if (i >= slots_->size()) slots_->resize(i + 1);
    return (*slots_)[i];
  }
  const ArgType& operator[](std::size_t i) const {
    return slots_ && i < slots_->size() ? (*slots_)[i] : Defaults()[i];
  }
  // The slots in order; the first `n` are valid to read when slot n-1 was
  // written (a routine's ParamCount parameters always are).
  const ArgType* data() const { return slots_ && !slots_->empty() ? slots_->data() : Defaults().data(); }
  static constexpr std::size_t size() noexcept { return kMaxParams; }
  // No slot was ever written.
  bool empty() const noexcept { return !slots_ || slots_->empty(); }
  operator Slots() const {
    Slots all = Defaults();
    if (slots_)
      for (std::size_t i = 0; i < slots_->size(); ++i) all[i] = (*slots_)[i];
    return all;
  }

 private:
  static const Slots& Defaults() {
    static const Slots none{};
    return none;
  }
  std::unique_ptr<std::vector<ArgType>> slots_;
};

// Kinds of identifier entries (IdKind).
enum TIdKind : std::uint8_t { ikPlain = 0, ikVariable = 1, ikArray = 2, ikFunction = 3, ikEventHandler = 4 };

// States of function entries (FuncKind).
enum TFuncKind : std::uint8_t {
  fnModule = 0,    // module function; also event handlers use 1
  fnExported = 1,  // extfunc
  fnImported = 2,  // imported from another module
  fnDeclared = 3,  // forward declaration without a body yet
};

// The fields are ordered so that an entry packs tightly: a module has an
// entry per variable, tens of thousands in a large one.
class TIdentListItem : public TObject {
 public:
  TIdentListItem() = default;

  std::int32_t Number = 0;           // keyword code, label index, slot, or entry label
  std::uint8_t FuncKind = 0;         // TFuncKind
  std::uint8_t IdKind = 0;           // TIdKind
  std::uint8_t IsGlobal = 0;         // variables: module level; functions: extfunc
  std::uint8_t IsFormComponent = 0;  // variables: a component of the module's form
  std::int32_t ArraySize = 0;        // arrays: highest index (elements - 1)
  std::int32_t ParamCount = 0;
  ArgType TypeDesc;                  // declared (result) type; operator entries: the result type
  ParamArray Params;
  OptionalText EventTypeName;        // event handlers: the event type handled
  OptionalText FullName;             // functions and handlers: the name as written
  OptionalText ModuleName;           // imported functions: the exporting module
};

// Sorted, case-sensitive table keyed by text. Adding a key already present
// adds no entry: the new item replaces the old one at its place and the old
// item is freed. Every Add* returns the entry's index.
class TIdentList : public TCSStringList {
 public:
  TIdentList();
  ~TIdentList() override;
  // The same order as the list's own sort (case-sensitive, locale order),
  // reached with one copy of each key instead of copies per comparison: the
  // compiler sorts thousands of names once a source is parsed.
  void Sort() override;
  TIdentList(const TIdentList&) = delete;
  // Count without the virtual call, for the lexer's look-ups.
  int Size() const noexcept { return TCSStringList::GetCount(); }
  TIdentList& operator=(const TIdentList&) = delete;

  // Plain entry (IdKind 0) with its number.
  int Add(const AnsiString& key, std::int32_t number);
  // Variable (IdKind 1), TypeDesc mode 2.
  int AddVariable(const AnsiString& key, std::int32_t slot, const AnsiString& typeName, bool isGlobal,
                  bool isFormComponent);
  // Array variable (IdKind 2), TypeDesc mode 2, ArraySize = highest index.
  int AddArray(const AnsiString& key, std::int32_t slot, const AnsiString& elementType,
               std::int32_t highIndex, bool isGlobal);
  // Function (IdKind 3), TypeDesc mode 1.
  int AddFunction(const AnsiString& key, std::int32_t entryLabel, const AnsiString& resultType,
                  std::uint8_t funcKind, const AnsiString& fullName);
  // Event handler (IdKind 4): result "integer" by value, FuncKind 1.
  int AddEventHandler(const AnsiString& key, std::int32_t entryLabel, const AnsiString& eventType,
                      const AnsiString& handlerName);
  // Files a prepared item under `key` (same replacement rule); the list owns it.
  int AddItem(const AnsiString& key, std::unique_ptr<TIdentListItem> item);

  // The items the Add* operations file, for callers that file them themselves.
  static std::unique_ptr<TIdentListItem> NewVariable(std::int32_t slot, const AnsiString& typeName, bool isGlobal,
                                                     bool isFormComponent);
  static std::unique_ptr<TIdentListItem> NewArray(std::int32_t slot, const AnsiString& elementType,
                                                  std::int32_t highIndex, bool isGlobal);
  static std::unique_ptr<TIdentListItem> NewFunction(std::int32_t entryLabel, const AnsiString& resultType,
                                                     std::uint8_t funcKind, const AnsiString& fullName);
  static std::unique_ptr<TIdentListItem> NewEventHandler(std::int32_t entryLabel, const AnsiString& eventType,
                                                         const AnsiString& handlerName);

  // The entry's Number when the key is present.
  bool FindPosition(const AnsiString& key, std::int32_t& number) const;
  // The entry when present; item null otherwise.
  bool FindItem(const AnsiString& key, TIdentListItem*& item) const;
  // Key of the first entry, in sorted order, whose Number equals `number`.
  bool NameOfNumber(std::int32_t number, AnsiString& key) const;
  // The same; raises ECompilerError(inter_base) when there is none.
  AnsiString NameOfNumberOrFail(std::int32_t number) const;

  TIdentListItem* Items(int index) const { return static_cast<TIdentListItem*>(Objects(index)); }
};
