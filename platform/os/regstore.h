// The store behind TRegistry: every key and value of the emulated registry,
// kept in one UTF-8 text file per user (docs/os-layer.md, "Registry store").
// Key paths start with the root's name ("HKEY_LOCAL_MACHINE\Software\...");
// key paths and value names compare without regard to case and keep the
// spelling they were created with. Reads see the file as it is now; each
// change is a locked read-modify-write that replaces the file atomically, so
// several programs (ZOT, zotsetup) can share it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

namespace os {

// Value types, with the registry's numbers.
enum class TRegValueType : int { String = 1, Integer = 4 };

struct TRegValue {
  AnsiString Name;
  TRegValueType Type = TRegValueType::String;
  AnsiString Text;          // String
  std::uint32_t Number = 0;  // Integer (a DWORD)
};

struct TRegKey {
  AnsiString Path;  // full path, as first created
  std::vector<TRegValue> Values;
  const TRegValue* Find(std::string_view name) const;
  TRegValue* Find(std::string_view name);
};

// The content of a store: keys by folded path. Every ancestor of a key is a
// key too (except the roots, which always exist).
class TRegData {
 public:
  // Reads store text; lines that do not parse are skipped and counted.
  void Parse(std::string_view utf8);
  std::string Serialize() const;
  int DamagedLines() const noexcept { return damaged_; }

  const TRegKey* Key(std::string_view path) const;
  TRegKey* Key(std::string_view path);
  bool KeyExists(std::string_view path) const;
  // Creates the key and its ancestors; false for a path that names no
  // allowed key (unknown root, empty part, control characters).
  bool CreateKey(std::string_view path);
  // Deletes the key with all its subkeys; false when it does not exist.
  bool DeleteKey(std::string_view path);
  // The names of the key's direct subkeys, ordered without regard to case.
  std::vector<AnsiString> SubKeyNames(std::string_view path) const;

  // "HKEY_LOCAL_MACHINE\a\b" from a root name and a relative path ("a\\b\"
  // folds to "a\b"); empty parts are dropped.
  static AnsiString JoinPath(std::string_view root, std::string_view relative);
  static bool IsRootName(std::string_view name);

 private:
  std::map<AnsiString, TRegKey> keys_;  // folded path -> key
  int damaged_ = 0;
};

// A store file. One object per file and process (Open); each TRegistry uses
// it through these calls.
class TRegStore {
 public:
  // The store named by ZOT_REGISTRY when set, else <config dir>/registry.txt.
  static std::string DefaultPath();
  // The machine-wide store of HKEY_LOCAL_MACHINE, shared by every user and
  // program of the machine: ZOT_MACHINE_REGISTRY when set; else, when
  // ZOT_REGISTRY is set, that same store (one store for tests and
  // single-user setups); else /etc/zot/registry.txt. Readable by everyone;
  // writable by whoever may write the file (writes fail otherwise).
  static std::string MachinePath();
  static TRegStore& Open(const std::string& nativePath);

  const std::string& Path() const noexcept { return path_; }
  // True when this process may write the file: the file (which has a write
  // bit: a store without one is read-only even for root) and its folder are
  // writable, or, for a file not made yet, the nearest existing folder above
  // it is. A write can still fail (a full disk); this tells who may write.
  bool Writable() const;
  // The content as it is on disk now.
  const TRegData& Read();
  // Runs `change` on the fresh content under the lock and writes the file
  // when it returns true. False when the file could not be written (the
  // change is then lost and the store unchanged). A store that held damaged
  // lines is copied to <store>.damaged before its first rewrite.
  bool Modify(const std::function<bool(TRegData&)>& change);

 private:
  explicit TRegStore(std::string path) : path_(std::move(path)) {}
  std::string path_;
  TRegData data_;
  bool loaded_ = false;
  std::uint64_t dev_ = 0, ino_ = 0;
  std::int64_t size_ = -1, mtimeSec_ = 0, mtimeNsec_ = 0;
};

}  // namespace os
