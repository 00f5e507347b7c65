// TRegistry and TRegIniFile over the registry store: key paths resolved as
// the class library resolves them, values read and written through the
// store's locked read-modify-write cycle, errors with the class library's
// exception and texts.
#include "platform/os/registry.h"

#include <algorithm>
#include <map>

#include "platform/os/osutil_p.h"
#include "platform/os/regstore.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"

namespace {

// A root outside this list gives an empty name. FullPath then returns "", and the operations built
// on it report failure or find nothing.
std::string_view RootName(HKEY root) {
  switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return {};
  }
}

// An empty key counts as relative, so with a key open it resolves to that key itself.
bool IsRelative(const AnsiString& key) { return key.empty() || key[0] != '\\'; }

// The key's path below its root (the part after the first "\").
AnsiString BelowRoot(const AnsiString& full) {
  // "HKEY_CURRENT_USER\a\b" gives "a\b"; a root name alone has no separator and gives "".
  std::size_t slash = full.find('\\');
  return slash == AnsiString::npos ? AnsiString() : full.substr(slash + 1);
}

// Text is read as a C string: a stored "ab", zero byte, "cd" reads as "ab", although GetDataSize
// counts the whole of it.
AnsiString CutAtZero(const AnsiString& s) {
  std::size_t nul = s.find('\0');
  return nul == AnsiString::npos ? s : s.substr(0, nul);
}

os::TRegStore& StoreOf(const std::string& path) { return os::TRegStore::Open(path); }

// The items arrive as a finished vector, so the list is touched only after all reading is done. A
// null list is ignored. EndUpdate runs on both ways out, so a throwing Clear or Add does not leave
// the list in update state.
void FillList(TStrings* strings, const std::vector<AnsiString>& items) {
  if (strings == nullptr) return;
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (const AnsiString& s : items) strings->Add(s);
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

}  // namespace

TRegistry::TRegistry()
    : store_path_(os::TRegStore::DefaultPath()), machine_path_(os::TRegStore::MachinePath()) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root) {
  // current_path_ has meaning only below the root it was opened under; left open, it would name
  // the same path under the new root.
  CloseKey();
  root_ = root;
}

bool TRegistry::Layered() const noexcept {
  // With both paths equal there is a single store, and layering it over itself would run each
  // change and each search twice.
  return root_ == HKEY_LOCAL_MACHINE && user_layer_ && machine_path_ != store_path_;
}

const os::TRegValue* TRegistry::FindValue(const AnsiString& keyPath, const AnsiString& name) const {
  if (keyPath.empty()) return nullptr;
  // The layer works value by value, not key by key: when the user's store has the key but not this
  // value, the search goes on to the machine store. The result is a pointer rather than a copy, so
  // use it before anything changes the store.
  if (Layered())
    if (const os::TRegKey* key = StoreOf(store_path_).Read().Key(keyPath))
      if (const os::TRegValue* v = key->Find(name)) return v;
  const os::TRegKey* key = StoreOf(StorePath()).Read().Key(keyPath);
  return key == nullptr ? nullptr : key->Find(name);
}

bool TRegistry::KeyFound(const AnsiString& keyPath) const {
  if (keyPath.empty()) return false;
  if (StoreOf(StorePath()).Read().KeyExists(keyPath)) return true;
  return Layered() && StoreOf(store_path_).Read().KeyExists(keyPath);
}

// The callback can run twice, first on the root's own store and then on the user's layer if that
// change failed. Results it captures must therefore be set afresh on each run. It returns true
// when it altered the data and false when it left it alone.
bool TRegistry::Change(const std::function<bool(os::TRegData&)>& change) const {
  os::TRegStore& store = StoreOf(StorePath());
  if (store.Writable() && store.Modify(change)) return true;
  return Layered() && StoreOf(store_path_).Modify(change);
}

// Removal has to reach both stores: if only the user's value went, the machine's value of that
// name would show through again. A store without the key or value is skipped and does not count as
// a failure, so the result is also true when nothing was there to remove. Callers that must know
// the difference keep their own flag.
bool TRegistry::ChangeAll(const AnsiString& keyPath, const AnsiString* valueName,
                          const std::function<bool(os::TRegData&)>& change) const {
  bool ok = true;
  std::vector<std::string> paths{StorePath()};
  if (Layered()) paths.push_back(store_path_);
  for (const std::string& path : paths) {
    os::TRegStore& store = StoreOf(path);
    const os::TRegKey* key = store.Read().Key(keyPath);
    if (key == nullptr || (valueName != nullptr && key->Find(*valueName) == nullptr)) continue;
    // The earlier result stands last, so a failure on the first store does not keep the second
    // from being changed.
    ok = store.Writable() && store.Modify(change) && ok;
  }
  return ok;
}

// Names are compared folded but returned as spelled, with the root's own store first. If the
// machine store has "Port" and "Host" and the user's has "PORT" and "Lang", the result is "Port",
// "Host", "Lang".
std::vector<AnsiString> TRegistry::ValueNamesOf(const AnsiString& keyPath) const {
  std::vector<AnsiString> names;
  std::vector<AnsiString> folded;
  auto collect = [&](const std::string& storePath) {
    if (const os::TRegKey* key = StoreOf(storePath).Read().Key(keyPath))
      for (const os::TRegValue& v : key->Values) {
        AnsiString f = os::detail::Fold(v.Name);
        if (std::find(folded.begin(), folded.end(), f) != folded.end()) continue;
        folded.push_back(std::move(f));
        names.push_back(v.Name);
      }
  };
  if (keyPath.empty()) return names;
  collect(StorePath());
  if (Layered()) collect(store_path_);
  return names;
}

std::vector<AnsiString> TRegistry::SubKeysOf(const AnsiString& keyPath) const {
  if (keyPath.empty()) return {};
  std::vector<AnsiString> names = StoreOf(StorePath()).Read().SubKeyNames(keyPath);
  if (!Layered()) return names;
  // emplace leaves an existing entry alone, so the machine's spelling survives. The merged list
  // comes out ordered by folded name, while a list from one store keeps the order SubKeyNames
  // gave.
  std::map<AnsiString, AnsiString> merged;  // folded -> spelling, machine's first
  for (const AnsiString& n : names) merged.emplace(os::detail::Fold(n), n);
  for (const AnsiString& n : StoreOf(store_path_).Read().SubKeyNames(keyPath)) merged.emplace(os::detail::Fold(n), n);
  names.clear();
  for (auto& [folded, spelling] : merged) names.push_back(spelling);
  return names;
}

AnsiString TRegistry::OpenPath() const {
  // The flag decides, not the path: BelowRoot can give an empty path for a key that is open.
  if (!open_) return AnsiString();
  return os::TRegData::JoinPath(RootName(root_), current_path_);
}

// With "a" open below HKEY_CURRENT_USER, "b" resolves to "HKEY_CURRENT_USER\a\b" and "\b" to
// "HKEY_CURRENT_USER\b". With no key open, both start at the root.
AnsiString TRegistry::FullPath(const AnsiString& key) const {
  bool relative = IsRelative(key);
  AnsiString base = (open_ && relative) ? OpenPath() : AnsiString(RootName(root_));
  if (base.empty()) return AnsiString();
  return os::TRegData::JoinPath(base, key);
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
  AnsiString full = FullPath(key);
  if (full.empty()) return false;
  bool ok = KeyFound(full);
  if (!ok && canCreate) {
    bool valid = false;
    // Both results count: CreateKey must accept the path, and the store must take the change.
    ok = Change([&](os::TRegData& d) {
      valid = d.CreateKey(full);
      return valid;
    }) && valid;
  }
  if (!ok) return false;
  // The old key is closed only once the new one is certain, so a failed call leaves the previous
  // key open. The path was resolved earlier because it may depend on that key.
  CloseKey();
  open_ = true;
  read_only_ = false;
  // The stored path starts at the root, not at the previous key: opening "b" while "a" is open
  // leaves "a\b".
  current_path_ = BelowRoot(full);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
  AnsiString full = FullPath(key);
  if (full.empty() || !KeyFound(full)) return false;
  CloseKey();
  open_ = true;
  read_only_ = true;
  current_path_ = BelowRoot(full);
  return true;
}

bool TRegistry::CreateKey(const AnsiString& key) {
  AnsiString full = FullPath(key);
  bool valid = false;
  // A key present in either store is enough; nothing is written then.
  if (!full.empty() && KeyFound(full)) return true;
  bool ok = !full.empty() && Change([&](os::TRegData& d) {
    // Looked up again in the data being changed, because KeyFound ran before this change began.
    if (d.KeyExists(full)) {
      valid = true;
      return false;
    }
    valid = d.CreateKey(full);
    return valid;
  }) && valid;
  if (!ok) throw ERegistryException(Format(os::kRegCreateFailed, {key}));
  return true;
}

// Only the object's state is reset. Nothing is pending, since each write goes through Modify
// during its own call.
void TRegistry::CloseKey() {
  open_ = false;
  read_only_ = false;
  current_path_.clear();
}

bool TRegistry::KeyExists(const AnsiString& key) {
  return KeyFound(FullPath(key));
}

bool TRegistry::DeleteKey(const AnsiString& key) {
  AnsiString full = FullPath(key);
  if (full.empty()) return false;
  bool deleted = false;
  bool written = ChangeAll(full, nullptr, [&](os::TRegData& d) {
    const bool gone = d.DeleteKey(full);
    // The callback runs once for each store that has the key, so a removal in one must not be
    // overwritten by the other's result.
    deleted = deleted || gone;
    return gone;
  });
  // ChangeAll is also true when no store had the key; the flag turns that case into false.
  return deleted && written;
}

bool TRegistry::HasSubKeys() {
  return open_ && !SubKeysOf(OpenPath()).empty();
}

bool TRegistry::ValueExists(const AnsiString& name) {
  return open_ && FindValue(OpenPath(), name) != nullptr;
}

bool TRegistry::DeleteValue(const AnsiString& name) {
  if (!open_ || read_only_) return false;
  AnsiString path = OpenPath();
  bool deleted = false;
  bool written = ChangeAll(path, &name, [&](os::TRegData& d) {
    // Key and value are looked up again here, because the data handed to the change may differ
    // from what ChangeAll read before it.
    os::TRegKey* key = d.Key(path);
    os::TRegValue* v = key == nullptr ? nullptr : key->Find(name);
    if (v == nullptr) return false;
    // Find points into Values, so the distance from its first element is the index to erase.
    key->Values.erase(key->Values.begin() + (v - key->Values.data()));
    deleted = true;
    return true;
  });
  return deleted && written;
}

TRegDataType TRegistry::GetDataType(const AnsiString& name) {
  const os::TRegValue* v = open_ ? FindValue(OpenPath(), name) : nullptr;
  if (v == nullptr) return rdUnknown;
  // Stored values are told apart only as integer or not, so rdExpandString and rdBinary are not
  // returned.
  return v->Type == os::TRegValueType::Integer ? rdInteger : rdString;
}

int TRegistry::GetDataSize(const AnsiString& name) {
  const os::TRegValue* v = open_ ? FindValue(OpenPath(), name) : nullptr;
  if (v == nullptr) return -1;
  // "abc" gives 4 and an empty string 1, so an empty value stays distinct from a missing one,
  // which gives -1.
  return v->Type == os::TRegValueType::Integer ? 4 : static_cast<int>(v->Text.size()) + 1;
}

void TRegistry::GetKeyNames(TStrings* strings) {
  FillList(strings, open_ ? SubKeysOf(OpenPath()) : std::vector<AnsiString>());
}

void TRegistry::GetValueNames(TStrings* strings) {
  FillList(strings, open_ ? ValueNamesOf(OpenPath()) : std::vector<AnsiString>());
}

void TRegistry::ReadError(const AnsiString& name) { throw ERegistryException(Format(os::kInvalidRegType, {name})); }

void TRegistry::GetDataError(const AnsiString& name) { throw ERegistryException(Format(os::kRegGetDataFailed, {name})); }

void TRegistry::SetDataError(const AnsiString& name) { throw ERegistryException(Format(os::kRegSetDataFailed, {name})); }

int TRegistry::ReadInteger(const AnsiString& name) {
  const os::TRegValue* v = open_ ? FindValue(OpenPath(), name) : nullptr;
  // GetDataError does not return, so v is not null from here on. With no key open the same error
  // is raised.
  if (v == nullptr) GetDataError(name);
  if (v->Type != os::TRegValueType::Integer) ReadError(name);
  return static_cast<int>(v->Number);
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
  const os::TRegValue* v = open_ ? FindValue(OpenPath(), name) : nullptr;
  if (v == nullptr) return AnsiString();
  if (v->Type != os::TRegValueType::String) ReadError(name);
  return CutAtZero(v->Text);
}

bool TRegistry::ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }

// Creates the key if needed, then adds or overwrites the value inside one change. An existing
// value keeps its name's spelling but takes the new type. An empty path, a refused key and a
// failed store write all end in SetDataError.
void TRegistry::WriteValue(const AnsiString& keyPath, const AnsiString& name, bool integer, const AnsiString& text,
                           std::uint32_t number) {
  bool valid = false;
  bool written = !keyPath.empty() && Change([&](os::TRegData& d) {
    // A key deleted by another program meanwhile is made again.
    valid = d.CreateKey(keyPath);
    os::TRegKey* key = valid ? d.Key(keyPath) : nullptr;
    if (key == nullptr) {
      valid = false;
      return false;
    }
    os::TRegValue* v = key->Find(name);
    if (v == nullptr) {
      key->Values.push_back(os::TRegValue{name, os::TRegValueType::String, {}, 0});
      // Taken after push_back, which may move the elements and would leave an earlier pointer
      // dangling.
      v = &key->Values.back();
    }
    v->Type = integer ? os::TRegValueType::Integer : os::TRegValueType::String;
    // The field of the other type is cleared, so an integer written over a text leaves no old text
    // behind.
    v->Text = integer ? AnsiString() : text;
    v->Number = integer ? number : 0;
    return true;
  });
  if (!written || !valid) SetDataError(name);
}

void TRegistry::WriteInteger(const AnsiString& name, int value) {
  if (!open_ || read_only_) SetDataError(name);
  // Negative numbers are kept as their 32-bit pattern: -1 is stored as 4294967295, and the cast in
  // ReadInteger turns it back into -1.
  WriteValue(OpenPath(), name, true, AnsiString(), static_cast<std::uint32_t>(value));
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
  if (!open_ || read_only_) SetDataError(name);
  WriteValue(OpenPath(), name, false, value, 0);
}

void TRegistry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

// ---------------------------------------------------------------------------

TRegIniFile::TRegIniFile(const AnsiString& fileName) : file_name_(fileName) { OpenKey(fileName, true); }

TRegIniFile::TRegIniFile(const AnsiString& fileName, HKEY root) : file_name_(fileName) {
  // The root must be set first: OpenKey resolves against it, and SetRootKey would close a key
  // opened earlier.
  SetRootKey(root);
  OpenKey(fileName, true);
}

AnsiString TRegIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue) {
  const os::TRegValue* v = FindValue(FullPath(section), ident);
  if (v == nullptr) return defaultValue;
  // The signed cast makes a stored 4294967295 read as "-1", matching what ReadInteger gives.
  if (v->Type == os::TRegValueType::Integer) return IntToStr(static_cast<int>(v->Number));
  return CutAtZero(v->Text);
}

int TRegIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue) {
  const os::TRegValue* v = FindValue(FullPath(section), ident);
  // The default stands in for a missing value only; a text that is present goes through StrToInt,
  // so "12" gives 12.
  if (v == nullptr) return defaultValue;
  if (v->Type == os::TRegValueType::Integer) return static_cast<int>(v->Number);
  return StrToInt(CutAtZero(v->Text));
}

bool TRegIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
  // The key can be read-only if OpenKeyReadOnly was called on this object after construction.
  if (ReadOnly()) SetDataError(ident);
  WriteValue(FullPath(section), ident, false, value, 0);
}

void TRegIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
  if (ReadOnly()) SetDataError(ident);
  WriteValue(FullPath(section), ident, true, AnsiString(), static_cast<std::uint32_t>(value));
}

void TRegIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
  WriteInteger(section, ident, value ? 1 : 0);
}

void TRegIniFile::ReadSection(const AnsiString& section, TStrings* strings) {
  FillList(strings, ValueNamesOf(FullPath(section)));
}

void TRegIniFile::ReadSections(TStrings* strings) {
  // The empty key resolves to the open key, whose subkeys are the sections.
  FillList(strings, SubKeysOf(FullPath(AnsiString())));
}

void TRegIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings) {
  std::vector<AnsiString> lines;
  const AnsiString path = FullPath(section);
  for (const AnsiString& name : ValueNamesOf(path)) {
    // Each name is looked up again so that the user's value wins. With "Port" 80 in the machine
    // store and "PORT" 81 in the user's, the line is "PORT=81", in the place where the machine
    // store lists it.
    const os::TRegValue* v = FindValue(path, name);
    AnsiString text = v->Type == os::TRegValueType::Integer ? IntToStr(static_cast<int>(v->Number)) : CutAtZero(v->Text);
    lines.push_back(v->Name + "=" + text);
  }
  FillList(strings, lines);
}

// A section is a key, so the base class's key removal does the work. An empty section names the
// open key itself, which then goes with all its sections. A missing section passes without error.
void TRegIniFile::EraseSection(const AnsiString& section) { TRegistry::DeleteKey(section); }

void TRegIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
  AnsiString path = FullPath(section);
  // A read-only key makes this a silent no-op, whereas the Write methods raise.
  if (path.empty() || ReadOnly()) return;
  // Goes through ChangeAll so that the machine's value does not reappear once the user's is gone.
  ChangeAll(path, &ident, [&](os::TRegData& d) {
    os::TRegKey* key = d.Key(path);
    os::TRegValue* v = key == nullptr ? nullptr : key->Find(ident);
    if (v == nullptr) return false;
    key->Values.erase(key->Values.begin() + (v - key->Values.data()));
    return true;
  });
}
