// TRegistry and TRegIniFile of the class library over the per-user registry
// store (regstore.h). Keys and values behave as the Windows registry does
// for the calls the system makes: paths relative to the open key or, with a
// leading "\", to the root; names without regard to case; every write on
// disk when the call returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/ansistring.h"

class TStrings;
namespace os {
struct TRegValue;
class TRegData;
}  // namespace os

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

enum TRegDataType : int { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
 public:
  // Root HKEY_CURRENT_USER, no key open. The stores are taken at
  // construction: HKEY_LOCAL_MACHINE keys live in the machine-wide store
  // (os::TRegStore::MachinePath(), ZOT_MACHINE_REGISTRY), the other roots in
  // the user's (os::TRegStore::DefaultPath(), ZOT_REGISTRY).
  //
  // The user's layer: when the two stores are different files, the user's
  // store also holds HKEY_LOCAL_MACHINE keys and values of its own. A value
  // there is read in place of the machine store's; a key exists when either
  // store has it. Writes go to the machine store when this process may write
  // it, else to the user's layer, so an ordinary user's programs keep what
  // they write (the last task and user, the quick log-in) without changing
  // what the machine keeps for everyone.
  TRegistry();
  virtual ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const noexcept { return root_; }
  // Off: HKEY_LOCAL_MACHINE is the machine store alone (reads and writes),
  // for what must not mix with a user's values (the machine's task list).
  void SetUserLayer(bool on) noexcept { user_layer_ = on; }
  // Closes the open key, then changes the root.
  void SetRootKey(HKEY root);
  // Non-zero while a key is open.
  HKEY CurrentKey() const noexcept { return open_ ? kOpenToken : 0; }
  // The open key's path below the root, "" when none.
  const AnsiString& CurrentPath() const noexcept { return current_path_; }

  // Opens a key (relative to the open key, or to the root when the path
  // starts with "\" or no key is open); with canCreate a missing key is
  // created. False when it does not exist or cannot be created.
  bool OpenKey(const AnsiString& key, bool canCreate);
  // Opens an existing key for reading only: writes then raise.
  bool OpenKeyReadOnly(const AnsiString& key);
  // Creates a key without opening it; raises ERegistryException
  // "Failed to create key <key>" on failure.
  bool CreateKey(const AnsiString& key);
  void CloseKey();
  bool KeyExists(const AnsiString& key);
  // Deletes a key with all its subkeys.
  bool DeleteKey(const AnsiString& key);
  bool HasSubKeys();

  // Values of the open key.
  bool ValueExists(const AnsiString& name);
  bool DeleteValue(const AnsiString& name);
  TRegDataType GetDataType(const AnsiString& name);
  // Bytes of the value's data (a string with its terminating zero), -1 when
  // missing.
  int GetDataSize(const AnsiString& name);
  // Clear the list, then add the open key's subkey names / value names.
  void GetKeyNames(TStrings* strings);
  void GetValueNames(TStrings* strings);

  // Reads raise ERegistryException: "Failed to get data for '<name>'" when
  // the value is missing (ReadString gives "" instead), "Invalid data type
  // for '<name>'" when it has the other type.
  int ReadInteger(const AnsiString& name);
  AnsiString ReadString(const AnsiString& name);
  bool ReadBool(const AnsiString& name);
  // Writes raise ERegistryException "Failed to set data for '<name>'" when
  // no key is open, the key is read-only or the store cannot be written.
  void WriteInteger(const AnsiString& name, int value);
  void WriteString(const AnsiString& name, const AnsiString& value);
  void WriteBool(const AnsiString& name, bool value);

  // The store file of the current root.
  const std::string& StorePath() const noexcept {
    return root_ == HKEY_LOCAL_MACHINE ? machine_path_ : store_path_;
  }

 protected:
  // The full store path ("HKEY_LOCAL_MACHINE\a\b") of `key` resolved against
  // the open key or the root.
  AnsiString FullPath(const AnsiString& key) const;
  // The full path of the open key; "" when none is open.
  AnsiString OpenPath() const;
  bool ReadOnly() const noexcept { return read_only_; }
  // True while HKEY_LOCAL_MACHINE reads through the user's layer.
  bool Layered() const noexcept;
  // The value `name` of the key at the full path `keyPath`: the user's
  // layer first, then the current root's store; null when neither has it.
  const os::TRegValue* FindValue(const AnsiString& keyPath, const AnsiString& name) const;
  // The key at `keyPath` exists in the current root's store or the layer.
  bool KeyFound(const AnsiString& keyPath) const;
  // Runs a change on the store that takes the root's writes (the machine
  // store, or the user's layer when the machine store may not be written).
  bool Change(const std::function<bool(os::TRegData&)>& change) const;
  // Runs a removal on every store of the root that has the key (and the
  // value `valueName`, when given); true when every store that needed it
  // was written.
  bool ChangeAll(const AnsiString& keyPath, const AnsiString* valueName,
                 const std::function<bool(os::TRegData&)>& change) const;
  // Value names / subkey names of a key over both stores, each once.
  std::vector<AnsiString> ValueNamesOf(const AnsiString& keyPath) const;
  std::vector<AnsiString> SubKeysOf(const AnsiString& keyPath) const;
  void WriteValue(const AnsiString& keyPath, const AnsiString& name, bool integer, const AnsiString& text,
                  std::uint32_t number);
  // Raises the class library's registry errors.
  [[noreturn]] static void ReadError(const AnsiString& name);
  [[noreturn]] static void GetDataError(const AnsiString& name);
  [[noreturn]] static void SetDataError(const AnsiString& name);

  static constexpr HKEY kOpenToken = 1;

 private:
  HKEY root_ = HKEY_CURRENT_USER;
  bool open_ = false;
  bool read_only_ = false;
  bool user_layer_ = true;
  AnsiString current_path_;
  std::string store_path_;
  std::string machine_path_;
};

// TRegIniFile: the registry read and written like an ini file. The object
// opens (creating) the key `fileName` below its root; a section is a subkey
// of that key (a path, "" for the key itself), an ident a value of it.
// Integers and bools are written as integer values (so TRegistry::
// ReadInteger reads them back); reads accept them stored as decimal text too,
// and ReadString gives an integer value as its decimal text.
class TRegIniFile : public TRegistry {
 public:
  // Root HKEY_CURRENT_USER, as the class library's constructor.
  explicit TRegIniFile(const AnsiString& fileName);
  // The same below another root.
  TRegIniFile(const AnsiString& fileName, HKEY root);

  const AnsiString& FileName() const noexcept { return file_name_; }

  using TRegistry::DeleteKey;
  using TRegistry::ReadBool;
  using TRegistry::ReadInteger;
  using TRegistry::ReadString;
  using TRegistry::WriteBool;
  using TRegistry::WriteInteger;
  using TRegistry::WriteString;

  // A missing section or ident gives the default. A text that is no number
  // raises EConvertError for ReadInteger, as the class library's StrToInt.
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue);
  int ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue);
  bool ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue);
  // Create the section's key when missing; raise ERegistryException on
  // failure.
  void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);
  void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
  void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);

  // Clear the list, then add the section's value names / the open key's
  // subkey names / "name=value" for every value of the section.
  void ReadSection(const AnsiString& section, TStrings* strings);
  void ReadSections(TStrings* strings);
  void ReadSectionValues(const AnsiString& section, TStrings* strings);
  // Deletes the section's key with its subkeys.
  void EraseSection(const AnsiString& section);
  // Deletes one value of the section.
  void DeleteKey(const AnsiString& section, const AnsiString& ident);

 private:
  AnsiString file_name_;
};

namespace os {
// The class library's registry messages.
inline constexpr std::string_view kRegCreateFailed = "Failed to create key %s";
inline constexpr std::string_view kRegSetDataFailed = "Failed to set data for '%s'";
inline constexpr std::string_view kRegGetDataFailed = "Failed to get data for '%s'";
inline constexpr std::string_view kInvalidRegType = "Invalid data type for '%s'";
}  // namespace os
