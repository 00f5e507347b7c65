// TRegistry and TRegIniFile over the registry store: key paths resolved as
// the class library resolves them, values read and written through the
// store's locked read-modify-write cycle, errors with the class library's
// exception and texts.
#include "platform/os/registry.h"

#include "platform/os/regstore.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"

namespace {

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

bool IsRelative(const AnsiString& key) { return key.empty() || key[0] != '\\'; }

// The key's path below its root (the part after the first "\").
AnsiString BelowRoot(const AnsiString& full) {
  std::size_t slash = full.find('\\');
  return slash == AnsiString::npos ? AnsiString() : full.substr(slash + 1);
}

AnsiString CutAtZero(const AnsiString& s) {
  std::size_t nul = s.find('\0');
  return nul == AnsiString::npos ? s : s.substr(0, nul);
}

os::TRegStore& StoreOf(const std::string& path) { return os::TRegStore::Open(path); }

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
  CloseKey();
  root_ = root;
}

AnsiString TRegistry::OpenPath() const {
  if (!open_) return AnsiString();
  return os::TRegData::JoinPath(RootName(root_), current_path_);
}

AnsiString TRegistry::FullPath(const AnsiString& key) const {
  bool relative = IsRelative(key);
  AnsiString base = (open_ && relative) ? OpenPath() : AnsiString(RootName(root_));
  if (base.empty()) return AnsiString();
  return os::TRegData::JoinPath(base, key);
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
  AnsiString full = FullPath(key);
  if (full.empty()) return false;
  os::TRegStore& store = StoreOf(StorePath());
  bool ok = store.Read().KeyExists(full);
  if (!ok && canCreate) {
    bool valid = false;
    ok = store.Modify([&](os::TRegData& d) {
      valid = d.CreateKey(full);
      return valid;
    }) && valid;
  }
  if (!ok) return false;
  CloseKey();
  open_ = true;
  read_only_ = false;
  current_path_ = BelowRoot(full);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
  AnsiString full = FullPath(key);
  if (full.empty() || !StoreOf(StorePath()).Read().KeyExists(full)) return false;
  CloseKey();
  open_ = true;
  read_only_ = true;
  current_path_ = BelowRoot(full);
  return true;
}

bool TRegistry::CreateKey(const AnsiString& key) {
  AnsiString full = FullPath(key);
  bool valid = false;
  bool ok = !full.empty() && StoreOf(StorePath()).Modify([&](os::TRegData& d) {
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

void TRegistry::CloseKey() {
  open_ = false;
  read_only_ = false;
  current_path_.clear();
}

bool TRegistry::KeyExists(const AnsiString& key) {
  AnsiString full = FullPath(key);
  return !full.empty() && StoreOf(StorePath()).Read().KeyExists(full);
}

bool TRegistry::DeleteKey(const AnsiString& key) {
  AnsiString full = FullPath(key);
  if (full.empty()) return false;
  bool deleted = false;
  bool written = StoreOf(StorePath()).Modify([&](os::TRegData& d) {
    deleted = d.DeleteKey(full);
    return deleted;
  });
  return deleted && written;
}

bool TRegistry::HasSubKeys() {
  return open_ && !StoreOf(StorePath()).Read().SubKeyNames(OpenPath()).empty();
}

bool TRegistry::ValueExists(const AnsiString& name) {
  if (!open_) return false;
  const os::TRegKey* key = StoreOf(StorePath()).Read().Key(OpenPath());
  return key != nullptr && key->Find(name) != nullptr;
}

bool TRegistry::DeleteValue(const AnsiString& name) {
  if (!open_ || read_only_) return false;
  AnsiString path = OpenPath();
  bool deleted = false;
  bool written = StoreOf(StorePath()).Modify([&](os::TRegData& d) {
    os::TRegKey* key = d.Key(path);
    os::TRegValue* v = key == nullptr ? nullptr : key->Find(name);
    if (v == nullptr) return false;
    key->Values.erase(key->Values.begin() + (v - key->Values.data()));
    deleted = true;
    return true;
  });
  return deleted && written;
}

TRegDataType TRegistry::GetDataType(const AnsiString& name) {
  if (!open_) return rdUnknown;
  const os::TRegKey* key = StoreOf(StorePath()).Read().Key(OpenPath());
  const os::TRegValue* v = key == nullptr ? nullptr : key->Find(name);
  if (v == nullptr) return rdUnknown;
  return v->Type == os::TRegValueType::Integer ? rdInteger : rdString;
}

int TRegistry::GetDataSize(const AnsiString& name) {
  if (!open_) return -1;
  const os::TRegKey* key = StoreOf(StorePath()).Read().Key(OpenPath());
  const os::TRegValue* v = key == nullptr ? nullptr : key->Find(name);
  if (v == nullptr) return -1;
  return v->Type == os::TRegValueType::Integer ? 4 : static_cast<int>(v->Text.size()) + 1;
}

void TRegistry::GetKeyNames(TStrings* strings) {
  std::vector<AnsiString> names;
  if (open_) names = StoreOf(StorePath()).Read().SubKeyNames(OpenPath());
  FillList(strings, names);
}

void TRegistry::GetValueNames(TStrings* strings) {
  std::vector<AnsiString> names;
  if (open_) {
    if (const os::TRegKey* key = StoreOf(StorePath()).Read().Key(OpenPath()))
      for (const os::TRegValue& v : key->Values) names.push_back(v.Name);
  }
  FillList(strings, names);
}

void TRegistry::ReadError(const AnsiString& name) { throw ERegistryException(Format(os::kInvalidRegType, {name})); }

void TRegistry::GetDataError(const AnsiString& name) { throw ERegistryException(Format(os::kRegGetDataFailed, {name})); }

void TRegistry::SetDataError(const AnsiString& name) { throw ERegistryException(Format(os::kRegSetDataFailed, {name})); }

int TRegistry::ReadInteger(const AnsiString& name) {
  const os::TRegKey* key = open_ ? StoreOf(StorePath()).Read().Key(OpenPath()) : nullptr;
  const os::TRegValue* v = key == nullptr ? nullptr : key->Find(name);
  if (v == nullptr) GetDataError(name);
  if (v->Type != os::TRegValueType::Integer) ReadError(name);
  return static_cast<int>(v->Number);
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
  const os::TRegKey* key = open_ ? StoreOf(StorePath()).Read().Key(OpenPath()) : nullptr;
  const os::TRegValue* v = key == nullptr ? nullptr : key->Find(name);
  if (v == nullptr) return AnsiString();
  if (v->Type != os::TRegValueType::String) ReadError(name);
  return CutAtZero(v->Text);
}

bool TRegistry::ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteValue(const AnsiString& keyPath, const AnsiString& name, bool integer, const AnsiString& text,
                           std::uint32_t number) {
  bool valid = false;
  bool written = !keyPath.empty() && StoreOf(StorePath()).Modify([&](os::TRegData& d) {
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
      v = &key->Values.back();
    }
    v->Type = integer ? os::TRegValueType::Integer : os::TRegValueType::String;
    v->Text = integer ? AnsiString() : text;
    v->Number = integer ? number : 0;
    return true;
  });
  if (!written || !valid) SetDataError(name);
}

void TRegistry::WriteInteger(const AnsiString& name, int value) {
  if (!open_ || read_only_) SetDataError(name);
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
  SetRootKey(root);
  OpenKey(fileName, true);
}

AnsiString TRegIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue) {
  const os::TRegKey* key = StoreOf(StorePath()).Read().Key(FullPath(section));
  const os::TRegValue* v = key == nullptr ? nullptr : key->Find(ident);
  if (v == nullptr) return defaultValue;
  if (v->Type == os::TRegValueType::Integer) return IntToStr(static_cast<int>(v->Number));
  return CutAtZero(v->Text);
}

int TRegIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue) {
  const os::TRegKey* key = StoreOf(StorePath()).Read().Key(FullPath(section));
  const os::TRegValue* v = key == nullptr ? nullptr : key->Find(ident);
  if (v == nullptr) return defaultValue;
  if (v->Type == os::TRegValueType::Integer) return static_cast<int>(v->Number);
  return StrToInt(CutAtZero(v->Text));
}

bool TRegIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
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
  std::vector<AnsiString> names;
  if (const os::TRegKey* key = StoreOf(StorePath()).Read().Key(FullPath(section)))
    for (const os::TRegValue& v : key->Values) names.push_back(v.Name);
  FillList(strings, names);
}

void TRegIniFile::ReadSections(TStrings* strings) {
  FillList(strings, StoreOf(StorePath()).Read().SubKeyNames(FullPath(AnsiString())));
}

void TRegIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings) {
  std::vector<AnsiString> lines;
  if (const os::TRegKey* key = StoreOf(StorePath()).Read().Key(FullPath(section))) {
    for (const os::TRegValue& v : key->Values) {
      AnsiString text =
          v.Type == os::TRegValueType::Integer ? IntToStr(static_cast<int>(v.Number)) : CutAtZero(v.Text);
      lines.push_back(v.Name + "=" + text);
    }
  }
  FillList(strings, lines);
}

void TRegIniFile::EraseSection(const AnsiString& section) { TRegistry::DeleteKey(section); }

void TRegIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
  AnsiString path = FullPath(section);
  if (path.empty() || ReadOnly()) return;
  StoreOf(StorePath()).Modify([&](os::TRegData& d) {
    os::TRegKey* key = d.Key(path);
    os::TRegValue* v = key == nullptr ? nullptr : key->Find(ident);
    if (v == nullptr) return false;
    key->Values.erase(key->Values.begin() + (v - key->Values.data()));
    return true;
  });
}
