// Loading a compiled macro module: reading and checking the file (all of it,
// check sum included) first, building globals and the form only afterwards,
// so that a damaged file creates no objects and notifies nobody.
#include "macro/runtime/mmodule.h"

#include <algorithm>
#include <atomic>

#include "macro/compiler/debuginfolist.h"
#include "macro/compiler/eventlist.h"
#include "macro/compiler/funlist.h"
#include "macro/compiler/impexplist.h"
#include "macro/compiler/resconstlist.h"
#include "macro/runtime/funcmap.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/object.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

// Loads a compiled macro module into memory, either complete for a Runner or as a bare interface
// for the compiler, and releases it again. LoadFromFile reads the whole file into a buffer,
// ReadSections takes it apart in a fixed order, CheckCRC compares the sum, and only then do
// BuildGlobals and LoadForm create objects. The section readers share the cursor in_ and the
// decoded header_, whose counts, flags and code size the later sections are checked against. A
// failure at any step frees what was loaded and leaves as a load error. Forms are handled through
// two hooks, so this code does not depend on how they are built.
std::function<void(MModule& module)> MModule::FormLoader;
// Called from FreeModuleData only while Form is set; without this hook the module merely forgets
// its Form pointer.
std::function<void(MModule& module)> MModule::FormFreer;

namespace {

// Directory part of a path including its separator; both separators count.
AnsiString DirectoryOf(const AnsiString& path) {
  // The separator is kept so that a file name can be appended directly: "C:\App\Calc.bin" gives
  // "C:\App\", and a bare "Calc.bin" gives an empty string, which leaves the appended name
  // relative.
  const auto p = path.find_last_of("/\\");
  return p == AnsiString::npos ? AnsiString() : path.substr(0, p + 1);
}

AnsiString IntText(std::int64_t v) { return std::to_string(v); }

}  // namespace

// Returns with a fully loaded module or raises. A destructor does not run for an object whose
// constructor raised, which is why LoadFromFile calls FreeModuleData itself on failure.
MModule::MModule(const AnsiString& path, bool temporary, Runner* r) : FileName(path), Temporary(temporary), runner(r) {
  LoadFromFile(true);
}

// No Runner is involved here: ReadHeader then skips the comparison of built-in counts, the section
// readers drop labels, events, constants, globals and debug lines after checking them, and no form
// is loaded.
MModule::MModule(ImportTag, const AnsiString& path, bool ignoreVersions)
    : InterfaceOnly(true), IgnoreVersions(ignoreVersions), FileName(path) {
  LoadFromFile(false);
}

std::unique_ptr<MModule> MModule::MModuleForImport(const AnsiString& path, bool ignoreVersions) {
  return std::unique_ptr<MModule>(new MModule(ImportTag{}, path, ignoreVersions));
}

MModule::~MModule() {
  // FunList only points into a table held by the Runner, so it is dropped, not deleted.
  FunList = nullptr;
  FreeModuleData();
}

// Uses only members that FreeModuleData leaves alone, so it can still describe the module after a
// failed load has been cleaned up. HeaderName and PageMask are filled in late in ReadHeader, so
// earlier errors carry their initial values.
void MModule::RaiseLoadError(const AnsiString& message) const {
  throw ELoadError(message, PageMask, HeaderName, FileName, IsLibrary);
}

AnsiString MModule::GetFileName() const {
  const auto p = FileName.find_last_of("/\\");
  return p == AnsiString::npos ? FileName : FileName.substr(p + 1);
}

// Gives -1 both for a module without debug lines and for a PC that the line table cannot place.
int MModule::GetCurrentLine() const {
  if (!DebugLines) return -1;
  int line = -1;
  if (!DebugLines->FindLine(PC, line)) return -1;
  return line;
}

// Not a plain query: if the module names a form that is not there yet, this tries to load it. A
// failure is reported as false and not remembered, so the next call tries again.
bool MModule::HasForm() {
  if (!HasFormFile) return false;
  if (Form) return true;
  try {
    LoadForm();
  } catch (...) {
    return false;
  }
  return Form != nullptr;
}

// Form is passed as it stands and may be null. The destructor sends no such notice, so it has to
// be given while the module still exists.
void MModule::NotifyShutdown() {
  if (NotifyTarget) NotifyTarget->ModuleShutdown(this, Form);
}

void MModule::JumpToLabel(int n) {
  // Labels are numbered from 0, so with 3 labels the valid numbers are 0 to 2. The check comes
  // before PC is touched, and a refused jump leaves the position unchanged.
  if (n < 0 || static_cast<std::size_t>(n) >= LabelTargets.size()) throw ERunError(AnsiString(Rres::inter_binsize));
  PC = LabelTargets[static_cast<std::size_t>(n)];
  if (runner) runner->NoteMove();
}

// ---------------------------------------------------------------------------
// The whole load.

std::uint32_t MModule::NewSerial() noexcept {
  // Shared by all modules. The first serial is 1; relaxed order is enough because only the
  // uniqueness of the number matters, not the order of other memory accesses.
  static std::atomic<std::uint32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

void MModule::LoadFromFile(bool loadForm) {
  // A new number at the start of each load and again in FreeModuleData means that a Serial
  // remembered from an earlier state no longer matches.
  Serial = NewSerial();
  if (runner) runner->NoteMove();
  try {
    Imports = std::make_unique<TImpExpList>();
    Exports = std::make_unique<TImpExpList>();
    {
      // The inner block closes the file before parsing begins; from there on everything is read
      // from file_.
      TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
      const std::int64_t size = stream.Size();
      file_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
      if (!file_.empty()) stream.ReadBuffer(file_.data(), static_cast<int>(file_.size()));
    }
    in_ = ModuleByteReader(file_.data(), file_.size());
    ReadSections();
    // The buffer can go before CheckCRC because Prefix, header_ and CheckSum are members of their
    // own. in_ is reset with it, since it was set up over these bytes.
    file_.clear();
    file_.shrink_to_fit();
    in_ = ModuleByteReader();
    // Nothing below runs for a file that failed a check or its check sum.
    CheckCRC();
    BuildGlobals();
    if (loadForm) LoadForm();
  } catch (const Exception& e) {
    // Freeing comes before raising, as nothing after RaiseLoadError would run. Errors raised by
    // the section readers also pass through these handlers, so their text ends up wrapped together
    // with the file name.
    FreeModuleData();
    RaiseLoadError(Rres::Fmt(Rres::inval_module, {GetFileName(), e.Message}));
  } catch (...) {
    FreeModuleData();
    RaiseLoadError(Rres::Fmt(Rres::inval_findmodulename, {GetFileName()}));
  }
}

// The order is the order of the sections in the file; there is no index to search by. Sections an
// interface load does not need are read all the same, to reach the ones behind them and to
// complete the sum.
void MModule::ReadSections() {
  ReadPrefix();
  // Seeded only after the prefix, because the stored sum lies in the prefix and cannot cover
  // itself.
  in_.CheckSum = macro::kModuleCrcSeed;
  ReadHeader();
  ReadFormNameSection();
  ReadKeywordSection();
  ReadMiscSection();
  ReadExportSection();
  ReadImportSection();
  ReadLabelSection();
  ReadEventSection();
  ReadConstSection();
  ReadGlobalSection();
  ReadCodeSection();
  if (header_.Flags & macro::kFlagDebug) ReadDebugSection();
  // Has to be copied here: LoadFromFile replaces in_ before CheckCRC runs.
  CheckSum = in_.CheckSum;
}

void MModule::ReadPrefix() {
  // The mark is only peeked at, so the prefix is then read from its first byte in either case. The
  // old form is recognized by this mark alone and the newer one by its magic bytes.
  if (in_.PeekInt32() == macro::kOldPrefixMark) {
    prefixSize_ = macro::kOldPrefixSize;
    in_.ReadRaw(Prefix, prefixSize_);
    return;
  }
  prefixSize_ = macro::kPrefixSize;
  in_.ReadRaw(Prefix, prefixSize_);
  if (std::memcmp(Prefix, macro::kModuleMagic, sizeof macro::kModuleMagic) != 0)
    RaiseLoadError(AnsiString(Rres::inval_sign));
}

void MModule::ReadHeader() {
  // Peeked, because the version decides which of two header layouts the same bytes are read as.
  const std::int32_t version = in_.PeekInt32();
  if (version <= macro::kOldestRejectedVersion) {
    // Only the compiler's import reader (no Runner) reads the older header.
    if (runner) RaiseLoadError(AnsiString(Rres::inval_headerformat));
    ReadOldHeader();
  } else {
    in_.ReadBuffer(Header.data(), Header.size());
    header_ = macro::ModuleHeader::Decode(Header);
  }

  const bool current = header_.Version == macro::kModuleVersion;
  // The compiler program's switch reads modules of any version for their interfaces.
  bool found = false;
  // The three branches set how built-ins are resolved. IgnoreVersions takes any module when there
  // is no Runner; a module of the current version with the same number of built-ins uses the
  // Runner's own table; for a Runner, anything else needs a redirect table filed under exactly
  // this version and count.
  if (IgnoreVersions && !runner) {
    found = true;
  } else if (current && (!runner || header_.FunctionCount == runner->FunList->Count())) {
    if (!InterfaceOnly && runner) FunList = runner->FunList.get();
    found = true;
  } else if (runner) {
    TFuncMapItem* map = nullptr;
    if (runner->FuncMaps->FindMap(header_.Version, header_.FunctionCount, map)) {
      FunList = map->List.get();
      found = true;
    }
  }
  // The message follows the cause: newer than this program, older than it, or the same version
  // with a count of built-ins that fits no table.
  if (!found) {
    if (header_.Version > macro::kModuleVersion) RaiseLoadError(AnsiString(Rres::inval_version2));
    if (header_.Version < macro::kModuleVersion) RaiseLoadError(AnsiString(Rres::inval_version1));
    RaiseLoadError(Rres::Fmt(Rres::inval_funccount, {IntText(header_.FunctionCount)}));
  }
  IsLibrary = (header_.Flags & macro::kFlagLibrary) != 0;
  if (!IsLibrary) HeaderName = AnsiString(header_.ModuleName);
  PageMask = header_.PageMask;
}

void MModule::ReadOldHeader() {
  // The 285-byte header of format versions up to 600220: separate library
  // and debug bytes, no count of built-ins; turned into the current header.
  std::array<std::uint8_t, macro::kOldHeaderSize> old{};
  in_.ReadBuffer(old.data(), old.size());
  // Ends the name at the last byte of its field, since it is read below as a C string and the file
  // need not contain a terminator.
  old[119 + 1 + macro::kModuleNameSize - 1] = 0;
  macro::ModuleHeader h;
  h.Version = macro::GetInt32LE(&old[0]);
  h.FunctionCount = 0;
  h.ModuleName = reinterpret_cast<const char*>(&old[120]);
  h.Flags = (old[119] ? macro::kFlagLibrary : 0) | (old[284] ? macro::kFlagDebug : 0);
  // Eight 4-byte numbers follow one another from offset 252 to 283, which leaves offset 284, the
  // last of the 285 bytes, for the debug flag.
  h.ExportCount = macro::GetInt32LE(&old[252]);
  h.ImportCount = macro::GetInt32LE(&old[256]);
  h.EventCount = macro::GetInt32LE(&old[260]);
  h.ConstCount = macro::GetInt32LE(&old[264]);
  h.LabelCount = macro::GetInt32LE(&old[268]);
  h.GlobalCount = macro::GetInt32LE(&old[272]);
  h.InstructionCount = macro::GetInt32LE(&old[276]);
  h.CodeSize = macro::GetInt32LE(&old[280]);
  // Encoding and decoding again keeps the raw Header and header_ in step, as they are after
  // reading a current header.
  Header = h.Encode();
  header_ = macro::ModuleHeader::Decode(Header);
}

void MModule::ExpectTag(std::string_view tag, std::string_view error) {
  if (ReadString() != tag) RaiseLoadError(AnsiString(error));
}

// Each of these sections repeats the count given in the header. Both must agree, and a negative
// number is refused even if they do, because callers use the result as a size.
std::int32_t MModule::ExpectCount(std::int32_t headerCount, std::string_view error) {
  const std::int32_t n = ReadInt32();
  if (n != headerCount || n < 0) RaiseLoadError(AnsiString(error));
  return n;
}

void MModule::ReadFormNameSection() {
  ExpectTag(macro::tag::FormNameStart, Rres::inval_form);
  HasFormFile = ReadByte() != 0;
  // The file stores the form's name relative to the module, so a module and its form can be moved
  // together.
  if (HasFormFile) FormFileName = DirectoryOf(FileName) + ReadString();
  ExpectTag(macro::tag::FormNameEnd, Rres::inval_form);
}

void MModule::ReadKeywordSection() {
  // The section is optional. If another tag is found, the reader goes back to the mark so that the
  // next section can read that tag as its own.
  const auto mark = in_.Save();
  if (in_.Remaining() < 2 || ReadString() != macro::tag::KeywordStart) {
    in_.Restore(mark);
    return;
  }
  Keywords = ReadString();
  ExpectTag(macro::tag::KeywordEnd, Rres::inval_keywords);
}

void MModule::ReadMiscSection() {
  const auto mark = in_.Save();
  if (in_.Remaining() < 2 || ReadString() != macro::tag::MiscStart) {
    in_.Restore(mark);
    return;
  }
  const std::int32_t pairs = ReadInt32();
  if (pairs < 0) RaiseLoadError(AnsiString(Rres::inval_misc));
  for (std::int32_t i = 0; i < pairs; ++i) {
    ReadString();  // parameter keyword
    AnsiString value = ReadString();
    // Only the value of the first pair is kept, and it replaces a text taken from the keyword
    // section. The other pairs are read just to get past them.
    if (i == 0) Keywords = std::move(value);
  }
  ExpectTag(macro::tag::MiscEnd, Rres::inval_misc);
}

namespace {
// Reads {type name, mode} argument descriptors into an import/export entry.
template <class ReadString, class ReadInt32>
void ReadArgs(TImpExpItem& item, ReadString&& readString, ReadInt32&& readInt32, const std::function<void()>& fail) {
  const std::int32_t argc = readInt32();
  // `fail` has to raise; if it returned, the loop below would run with the refused count.
  if (argc < 0 || argc > kMaxParams) fail();
  item.ParamCount = argc;
  for (std::int32_t a = 0; a < argc; ++a) {
    item.Params[a].TypeName = readString();
    item.Params[a].Mode = static_cast<std::uint8_t>(readInt32());
  }
}
}  // namespace

void MModule::ReadExportSection() {
  ExpectTag(macro::tag::ExportStart, Rres::inval_exports);
  const std::int32_t n = ExpectCount(header_.ExportCount, Rres::inval_exports);
  const std::function<void()> fail = [this] { RaiseLoadError(AnsiString(Rres::inval_exports)); };
  for (std::int32_t i = 0; i < n; ++i) {
    AnsiString name = ReadString();
    TImpExpItem* item = nullptr;
    Exports->FindOrAdd(name, item);
    item->ResultDesc.TypeName = ReadString();
    ReadArgs(*item, [this] { return ReadString(); }, [this] { return ReadInt32(); }, fail);
    item->Address = ReadInt32();
  }
  ExpectTag(macro::tag::ExportEnd, Rres::inval_exports);
}

void MModule::ReadImportSection() {
  ExpectTag(macro::tag::ImportStart, Rres::inval_imports);
  const std::int32_t n = ExpectCount(header_.ImportCount, Rres::inval_imports);
  const std::function<void()> fail = [this] { RaiseLoadError(AnsiString(Rres::inval_imports)); };
  for (std::int32_t i = 0; i < n; ++i) {
    AnsiString name = ReadString();
    TImpExpItem* item = nullptr;
    Imports->FindOrAdd(name, item);
    item->ModuleName = ReadString();
    item->ResultDesc.TypeName = ReadString();
    ReadArgs(*item, [this] { return ReadString(); }, [this] { return ReadInt32(); }, fail);
    // The file gives no address for an import, unlike an export, so -1 is entered instead.
    item->Address = -1;
  }
  ExpectTag(macro::tag::ImportEnd, Rres::inval_imports);
}

void MModule::ReadLabelSection() {
  ExpectTag(macro::tag::LabelStart, Rres::inval_labels);
  const std::int32_t n = ExpectCount(header_.LabelCount, Rres::inval_labels);
  // Checked before the vector is allocated: a label takes 4 bytes, so 100 remaining bytes allow at
  // most 25 labels, and an absurd count fails without claiming the memory.
  if (static_cast<std::size_t>(n) > in_.Remaining() / 4) RaiseLoadError(AnsiString(Rres::inval_labels));
  std::vector<std::int32_t> labels(static_cast<std::size_t>(n));
  // Every label designates an instruction boundary of the code section or its
  // end; the code size is known from the header, so a label outside it fails
  // here rather than when code jumps to it.
  for (auto& l : labels) {
    l = ReadInt32();
    if (l < 0 || l > header_.CodeSize) RaiseLoadError(AnsiString(Rres::inval_labels));
  }
  if (!InterfaceOnly) Labels = std::move(labels);
  ExpectTag(macro::tag::LabelEnd, Rres::inval_labels);
}

void MModule::ReadEventSection() {
  ExpectTag(macro::tag::EventStart, Rres::inval_events);
  const std::int32_t n = ExpectCount(header_.EventCount, Rres::inval_events);
  if (!InterfaceOnly) Handlers = std::make_unique<TEventList>();
  for (std::int32_t i = 0; i < n; ++i) {
    AnsiString name = ReadString();
    AnsiString type = ReadString();
    const std::int32_t label = ReadInt32();
    // Handlers is null for an interface load; the three fields are read regardless, to keep the
    // reader in step.
    if (Handlers) Handlers->AddHandler(name, label, type);
  }
  ExpectTag(macro::tag::EventEnd, Rres::inval_events);
}

void MModule::ReadConstSection() {
  ExpectTag(macro::tag::ConstStart, Rres::inval_consts);
  const std::int32_t n = ExpectCount(header_.ConstCount, Rres::inval_consts);
  // Every constant has at least its 4-byte type code, so the bytes left bound the count before
  // memory is reserved.
  if (static_cast<std::size_t>(n) > in_.Remaining() / 4) RaiseLoadError(AnsiString(Rres::inval_consts));
  std::vector<Variant> consts;
  consts.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    Variant v;
    // The type code decides how many bytes follow. For an unknown code none are taken, so the next
    // read starts right behind it.
    switch (ReadInt32()) {
      case macro::kConstInt16: v = Variant::FromSmallint(ReadInt16()); break;
      case macro::kConstInt32: v = Variant::FromInteger(ReadInt32()); break;
      case macro::kConstDouble: v = Variant::FromDouble(ReadDouble()); break;
      case macro::kConstBool: v = Variant(ReadByte() != 0); break;
      case macro::kConstString: v = Variant(ReadString()); break;
      default: break;  // an unknown type code loads as an empty value
    }
    consts.push_back(std::move(v));
  }
  if (!InterfaceOnly) Constants = std::move(consts);
  ExpectTag(macro::tag::ConstEnd, Rres::inval_consts);
}

void MModule::ReadGlobalSection() {
  ExpectTag(macro::tag::GVarStart, Rres::inval_vars);
  const std::int32_t n = ExpectCount(header_.GlobalCount, Rres::inval_vars);
  // An entry has 9 fixed bytes (1 for the component flag, 4 each for element count and slot); the
  // other 4 of the 13 are for its two strings.
  if (static_cast<std::size_t>(n) > in_.Remaining() / 13) RaiseLoadError(AnsiString(Rres::inval_vars));
  // One larger than the count because slots run from 1 to n. With n entries and no slot allowed
  // twice, every slot is described exactly once.
  std::vector<bool> used(static_cast<std::size_t>(n) + 1, false);
  // Summed in 64 bits so that large 32-bit counts cannot wrap around and slip under the limit.
  std::int64_t elements = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    GlobalEntry g;
    g.Name = ReadString();
    g.TypeName = ReadString();
    g.Component = ReadByte() != 0;
    g.Elements = ReadInt32();
    g.Slot = ReadInt32();
    // Each slot once, inside the table; an element count is never negative,
    // and all arrays together stay within kMaxGlobalElements.
    elements += g.Elements;
    if (g.Elements < 0 || elements > macro::kMaxGlobalElements || g.Slot < 1 || g.Slot > n ||
        used[static_cast<std::size_t>(g.Slot)])
      RaiseLoadError(AnsiString(Rres::inval_vars));
    used[static_cast<std::size_t>(g.Slot)] = true;
    if (!InterfaceOnly) pendingGlobals_.push_back(std::move(g));
  }
  ExpectTag(macro::tag::GVarEnd, Rres::inval_vars);
}

void MModule::ReadCodeSection() {
  ExpectTag(macro::tag::BinCodeStart, Rres::inval_code);
  if (ReadInt32() != header_.InstructionCount) RaiseLoadError(AnsiString(Rres::inval_code));
  const std::int32_t size = ReadInt32();
  if (size != header_.CodeSize || size < 0) RaiseLoadError(AnsiString(Rres::inval_code));
  // Makes sure the bytes are there before a buffer of the claimed size is allocated.
  in_.Require(static_cast<std::size_t>(size));
  CodeSize = size;
  // Filled with the end mark first and then overwritten from the start, so with 10 bytes of code
  // the marks begin at offset 10, which is also where a label equal to the code size points.
  Code.assign(static_cast<std::size_t>(size) + kCodePadding, kCodeEndMark);
  if (size > 0) in_.ReadBuffer(Code.data(), static_cast<std::size_t>(size));
  PC = 0;
  ExpectTag(macro::tag::BinCodeEnd, Rres::inval_code);
}

void MModule::ReadDebugSection() {
  ExpectTag(macro::tag::DebugStart, Rres::inval_debug);
  const std::int32_t n = ReadInt32();
  // Each entry is two 4-byte numbers, line and offset, hence the 8.
  if (n < 0 || static_cast<std::size_t>(n) > in_.Remaining() / 8) RaiseLoadError(AnsiString(Rres::inval_debug));
  // With no entries the list stays null, and GetCurrentLine answers -1.
  if (n > 0 && !InterfaceOnly) DebugLines = std::make_unique<TDebugInfoList>();
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t line = ReadInt32();
    const std::int32_t offset = ReadInt32();
    if (DebugLines) DebugLines->Add(line, offset);
  }
  ExpectTag(macro::tag::DebugEnd, Rres::inval_debug);
}

void MModule::CheckCRC() {
  const auto stored = static_cast<std::uint32_t>(macro::GetInt32LE(Prefix + macro::kPrefixCrcOffset));
  // Modules with the old header are not compared; for them the computed sum is ignored.
  if (header_.Version > macro::kOldestRejectedVersion && CheckSum != stored)
    RaiseLoadError(AnsiString(Rres::inval_macro_crc));
}

// ---------------------------------------------------------------------------
// Building what the checked file describes.

void MModule::BuildGlobals() {
  LabelTargets.resize(Labels.size());
  for (std::size_t i = 0; i < Labels.size(); ++i)
    LabelTargets[i] = Labels[i];  // checked against the code size when read

  if (InterfaceOnly || header_.GlobalCount <= 0) return;
  // Slots count from 1, so 5 globals need 6 elements; index 0 stays empty. The four lists are
  // parallel and indexed by the same slot.
  const auto slots = static_cast<std::size_t>(header_.GlobalCount) + 1;
  Globals.assign(slots, Variant());
  GlobalObjects.assign(slots, nullptr);
  ComponentFlags.assign(slots, false);
  ComponentNames.assign(slots, AnsiString());

  for (const GlobalEntry& g : pendingGlobals_) {
    const auto slot = static_cast<std::size_t>(g.Slot);
    TVarType elementType = varEmpty;
    Variant scalar;
    bool valueType = true;
    if (g.TypeName == "integer") {
      elementType = varInteger;
      scalar = Variant::FromInteger(0);
    } else if (g.TypeName == "string") {
      elementType = varOleStr;
      scalar = Variant(AnsiString());
    } else if (g.TypeName == "float") {
      elementType = varDouble;
      scalar = Variant::FromDouble(0.0);
    } else if (g.TypeName == "bool") {
      elementType = varBoolean;
      scalar = Variant(false);
    } else if (g.TypeName == "date") {
      elementType = varDate;
      scalar = Variant::FromDate(0.0);
    } else if (g.TypeName == "variant") {
      elementType = varVariant;
    } else {
      valueType = false;
    }

    if (g.Elements != macro::kGlobalNotArray) {
      // An array of a value type; an array of anything else stays empty.
      if (valueType) Globals[slot] = VarArrayCreate({0, g.Elements - 1}, elementType);
    } else if (valueType) {
      Globals[slot] = std::move(scalar);
    } else if (g.Component) {
      // A component is not created here. Its name and flag are recorded, and its object and value
      // stay empty in this step.
      ComponentNames[slot] = g.Name;
      ComponentFlags[slot] = true;
      if (g.TypeName == "TForm") FormSlot = g.Slot;
    } else {
      TClass cls = FindClass(g.TypeName);
      std::unique_ptr<TObject> object(cls->Create());
      TObject* raw = object.get();
      // Ownership is handed over before the notification, so if the notified code raises,
      // FreeModuleData still destroys the object. At that moment GlobalObjects already has the
      // object but Globals does not.
      ownedObjects_.push_back(std::move(object));
      GlobalObjects[slot] = raw;
      if (runner) runner->CallModuleNotify(this, raw);
      Globals[slot] = ObjectToVariant(raw);
    }
  }
  pendingGlobals_.clear();
}

void MModule::LoadForm() {
  FormName.clear();
  // Without a form file or a loader this does nothing and raises nothing. HasForm judges success
  // by Form, so the loader is expected to set it.
  if (!HasFormFile || !FormLoader) return;
  FormLoader(*this);
}

// Serves the destructor as well as a load that broke off half way, so each step must cope with
// parts that were never filled.
void MModule::FreeModuleData() {
  Serial = NewSerial();
  if (runner) runner->NoteMove();
  // Globals holds variants made from the raw object pointers, so it is emptied before
  // ownedObjects_ destroys the objects.
  Globals.clear();
  GlobalObjects.clear();
  ownedObjects_.clear();
  ComponentFlags.clear();
  ComponentNames.clear();
  Constants.clear();
  Labels.clear();
  LabelTargets.clear();
  Code.clear();
  CodeSize = 0;
  // FormFreer receives the module with its globals, constants and code already gone, but with
  // Form, Imports, Exports and Handlers still in place.
  if (Form && FormFreer) FormFreer(*this);
  Form = nullptr;
  Imports.reset();
  Exports.reset();
  Handlers.reset();
  DebugLines.reset();
  pendingGlobals_.clear();
  file_.clear();
  in_ = ModuleByteReader();
}
