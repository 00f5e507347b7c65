// The registry store file: its text format (header line, "[key path]"
// lines, "name"=value lines), tolerant parsing that skips damaged lines, and
// the locked read-modify-write cycle shared by all programs of the user.
#include "platform/os/regstore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/os/atomicfile.h"
#include "platform/os/osutil_p.h"
#include "platform/os/paths.h"

namespace os {

namespace {

// Parse compares the first line of content with this text exactly. A store without it counts one
// damaged line, yet its keys and values are still read.
constexpr std::string_view kHeader = "ZOT registry 1";
// Spelled in folded form, because IsRootName folds only the name it is asked about.
constexpr std::string_view kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                       "HKEY_CURRENT_CONFIG"};

// Takes an unsigned char so that cp1251 letters from 0x80 up do not turn negative and pass for
// control characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Splits a cp1251 path on "\", dropping empty parts.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // The parts are views into `path`, which must outlive them. For `A\\b\` the ends found are 1, 2,
  // 4 and 5: "A", nothing, "b", nothing; then `pos` is 6 and the loop stops.
  while (pos <= path.size()) {
    std::size_t next = path.find('\\', pos);
    if (next == std::string_view::npos) next = path.size();
    if (next > pos) parts.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return parts;
}

// The path with empty parts dropped: "A\\b\\" is "A\b".
AnsiString NormalizePath(std::string_view path) {
  // Key, DeleteKey and SubKeyNames look up the folded form of this result, so it must join parts
  // just as CreateKey does for its map keys.
  AnsiString out;
  for (std::string_view part : SplitPath(path)) {
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}

// A valid key path: a known root, then parts without control characters.
bool ValidPath(std::string_view path, std::vector<std::string_view>& parts) {
  parts = SplitPath(path);
  if (parts.empty() || !TRegData::IsRootName(parts[0])) return false;
  for (std::string_view p : parts) {
    if (p.size() > 255) return false;
    for (char c : p)
      if (IsControl(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The counterpart of ReadQuoted. Runs of plain bytes are converted to UTF-8 together, and the
// escapes go between them. Line breaks must be escaped, since Parse cuts the text at each line
// feed before it looks at quotes.
void AppendQuoted(std::string& out, std::string_view ansi) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t spanStart = 0;
  auto flush = [&](std::size_t end) {
    if (end > spanStart) out += Utf8FromAnsi(ansi.substr(spanStart, end - spanStart));
  };
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(ansi[i]);
    const char* escape = nullptr;
    char hex[5];
    if (c == '\\') escape = "\\\\";
    else if (c == '"') escape = "\\\"";
    else if (c == '\n') escape = "\\n";
    else if (c == '\r') escape = "\\r";
    else if (c == '\t') escape = "\\t";
    else if (IsControl(c)) {
      hex[0] = '\\';
      hex[1] = 'x';
      hex[2] = kHex[c >> 4];
      hex[3] = kHex[c & 15];
      hex[4] = '\0';
      escape = hex;
    }
    if (escape == nullptr) continue;
    flush(i);
    out += escape;
    spanStart = i + 1;
  }
  flush(ansi.size());
  out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at `pos` of a UTF-8 line; false on a bad escape or a
// missing closing quote.
bool ReadQuoted(std::string_view line, std::size_t& pos, AnsiString& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out.clear();
  std::size_t spanStart = pos;
  auto flush = [&](std::size_t end) {
    if (end > spanStart) out += AnsiFromUtf8(line.substr(spanStart, end - spanStart));
  };
  while (pos < line.size()) {
    // Looking at single bytes is enough: in UTF-8 every byte of a multi-byte character is 0x80 or
    // above, so none can pass for a quote or a backslash.
    char c = line[pos];
    if (c == '"') {
      flush(pos);
      ++pos;
      return true;
    }
    if (c != '\\') {
      ++pos;
      continue;
    }
    flush(pos);
    if (pos + 1 >= line.size()) return false;
    char e = line[pos + 1];
    pos += 2;
    switch (e) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (pos + 2 > line.size()) return false;
        int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        // Added as a raw cp1251 byte, without the UTF-8 conversion that the plain runs get.
        out += static_cast<char>(hi * 16 + lo);
        pos += 2;
        break;
      }
      default: return false;
    }
    spanStart = pos;
  }
  return false;
}

// Parses `"name"=value`; false when the line is damaged.
bool ParseValueLine(std::string_view line, TRegValue& value) {
  std::size_t pos = 0;
  if (!ReadQuoted(line, pos, value.Name)) return false;
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  std::string_view rest = line.substr(pos);
  if (!rest.empty() && rest[0] == '"') {
    value.Type = TRegValueType::String;
    if (!ReadQuoted(line, pos, value.Text)) return false;
    return pos == line.size();
  }
  constexpr std::string_view kDword = "dword:";
  if (rest.substr(0, kDword.size()) != kDword) return false;
  rest.remove_prefix(kDword.size());
  // Eight digits are 32 bits, so `n` cannot overflow. Fewer are accepted: "1F" gives 1 * 16 + 15 =
  // 31.
  if (rest.empty() || rest.size() > 8) return false;
  std::uint32_t n = 0;
  for (char c : rest) {
    int d = HexDigit(c);
    if (d < 0) return false;
    n = n * 16 + static_cast<std::uint32_t>(d);
  }
  value.Type = TRegValueType::Integer;
  value.Number = n;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

const TRegValue* TRegKey::Find(std::string_view name) const {
  // The returned pointer goes into Values and must not be used after a value is added or removed.
  AnsiString folded = detail::Fold(name);
  for (const TRegValue& v : Values)
    if (detail::Fold(v.Name) == folded) return &v;
  return nullptr;
}

TRegValue* TRegKey::Find(std::string_view name) {
  return const_cast<TRegValue*>(static_cast<const TRegKey*>(this)->Find(name));
}

bool TRegData::IsRootName(std::string_view name) {
  AnsiString folded = detail::Fold(name);
  for (std::string_view root : kRoots)
    if (folded == root) return true;
  return false;
}

AnsiString TRegData::JoinPath(std::string_view root, std::string_view relative) {
  AnsiString path(root);
  for (std::string_view part : SplitPath(relative)) {
    path += '\\';
    path += part;
  }
  return path;
}

// Goes line by line, with `current` as the key that receives values. A damaged key line clears
// `current`, so the values below it are not added to the key before. Pointers into a std::map
// survive insertions, so `current` holds while keys are created.
void TRegData::Parse(std::string_view utf8) {
  keys_.clear();
  damaged_ = 0;
  TRegKey* current = nullptr;
  bool seenHeader = false, seenContent = false, currentDamaged = false;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t lf = utf8.find('\n', pos);
    std::size_t end = lf == std::string_view::npos ? utf8.size() : lf;
    std::string_view line = utf8.substr(pos, end - pos);
    pos = lf == std::string_view::npos ? utf8.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines and comments are not stored, so the next rewrite drops them.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // Only the first line of content can be the header; the same text further down counts as
    // damaged.
    if (!seenContent) {
      seenContent = true;
      if (line == kHeader) {
        seenHeader = true;
        continue;
      }
    }
    if (line[0] == '[') {
      // The last bracket closes the path, so a key name may hold "]" itself: "[HKEY_USERS\a]b]"
      // names HKEY_USERS\a]b.
      std::size_t close = line.rfind(']');
      std::vector<std::string_view> parts;
      AnsiString path = close == std::string_view::npos ? AnsiString() : AnsiFromUtf8(line.substr(1, close - 1));
      if (close != line.size() - 1 || !ValidPath(path, parts)) {
        ++damaged_;
        current = nullptr;
        currentDamaged = true;
        continue;
      }
      // For a key listed twice this changes nothing, and the values of both places are merged.
      CreateKey(path);
      current = Key(path);
      currentDamaged = false;
      continue;
    }
    TRegValue value;
    if (line[0] == '"' && current != nullptr && ParseValueLine(line, value)) {
      if (TRegValue* existing = current->Find(value.Name)) *existing = std::move(value);
      else current->Values.push_back(std::move(value));
      continue;
    }
    // A damaged line, or a value of a damaged key (counted with its key).
    if (!(currentDamaged && line[0] == '"')) ++damaged_;
  }
  if (seenContent && !seenHeader) ++damaged_;
}

std::string TRegData::Serialize() const {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [folded, key] : keys_) {
    // Nothing is lost: KeyExists accepts a root without an entry, and CreateKey makes one when
    // needed.
    if (key.Values.empty() && SplitPath(key.Path).size() == 1) continue;  // a bare root
    out += "\n[";
    out += Utf8FromAnsi(key.Path);
    out += "]\n";
    for (const TRegValue& v : key.Values) {
      AppendQuoted(out, v.Name);
      out += '=';
      if (v.Type == TRegValueType::Integer) {
        static const char kHex[] = "0123456789abcdef";
        out += "dword:";
        // Eight digits, from the highest four bits down: 31 becomes 0000001f.
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v.Number >> shift) & 15];
      } else {
        AppendQuoted(out, v.Text);
      }
      out += '\n';
    }
  }
  return out;
}

const TRegKey* TRegData::Key(std::string_view path) const {
  // A root may have no entry, so this can give null for a path that KeyExists accepts.
  auto it = keys_.find(detail::Fold(NormalizePath(path)));
  return it == keys_.end() ? nullptr : &it->second;
}

TRegKey* TRegData::Key(std::string_view path) { return const_cast<TRegKey*>(static_cast<const TRegData*>(this)->Key(path)); }

bool TRegData::KeyExists(std::string_view path) const {
  std::vector<std::string_view> parts;
  if (!ValidPath(path, parts)) return false;
  return parts.size() == 1 || Key(path) != nullptr;
}

bool TRegData::CreateKey(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!ValidPath(path, parts)) return false;
  AnsiString prefix;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) prefix += '\\';
    // The root is stored in folded spelling, the other parts as given. "HKEY_USERS\A\B" yields
    // three prefixes, and each one still missing gets an entry.
    prefix += i == 0 ? detail::Fold(parts[0]) : AnsiString(parts[i]);
    AnsiString folded = detail::Fold(prefix);
    if (keys_.find(folded) == keys_.end()) keys_[folded].Path = prefix;
  }
  return true;
}

bool TRegData::DeleteKey(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!ValidPath(path, parts) || parts.size() == 1) return false;
  AnsiString folded = detail::Fold(NormalizePath(path));
  auto it = keys_.find(folded);
  if (it == keys_.end()) return false;
  // Erased apart from its subkeys, because a sibling can stand between them: "A", "AB", "A\X", as
  // "B" sorts before the backslash.
  keys_.erase(it);
  // Paths under the key share its prefix and so stand together in the map.
  AnsiString prefix = folded + "\\";
  for (it = keys_.lower_bound(prefix); it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    it = keys_.erase(it);
  return true;
}

std::vector<AnsiString> TRegData::SubKeyNames(std::string_view path) const {
  std::vector<AnsiString> names;
  std::vector<std::string_view> parts;
  if (!ValidPath(path, parts)) return names;
  AnsiString prefix = detail::Fold(NormalizePath(path)) + "\\";
  std::map<AnsiString, AnsiString> children;  // folded -> spelling
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    std::vector<std::string_view> keyParts = SplitPath(it->second.Path);
    if (keyParts.size() <= parts.size()) continue;
    // The part right below the asked path: for HKEY_USERS\A, which has two parts, the key
    // HKEY_USERS\A\B\C gives the part at index 2, "B".
    AnsiString child(keyParts[parts.size()]);
    // emplace keeps the first spelling it gets. A child's own entry sorts before those of its
    // subkeys, so its own spelling wins.
    children.emplace(detail::Fold(child), child);
  }
  for (auto& [folded, spelling] : children) names.push_back(spelling);
  return names;
}

// ---------------------------------------------------------------------------

std::string TRegStore::DefaultPath() {
  const char* env = std::getenv("ZOT_REGISTRY");
  if (env != nullptr && env[0] != '\0') return env;
  return ConfigDir() + "/registry.txt";
}

std::string TRegStore::MachinePath() {
  const char* env = std::getenv("ZOT_MACHINE_REGISTRY");
  if (env != nullptr && env[0] != '\0') return env;
  const char* user = std::getenv("ZOT_REGISTRY");
  if (user != nullptr && user[0] != '\0') return user;
  return "/etc/zot/registry.txt";
}

TRegStore& TRegStore::Open(const std::string& nativePath) {
  // Stores are not removed from this map, so the returned reference stays good while the program
  // runs. The map goes by the path text as given.
  static std::map<std::string, std::unique_ptr<TRegStore>> stores;
  auto& slot = stores[nativePath];
  if (!slot) slot.reset(new TRegStore(nativePath));
  return *slot;
}

const TRegData& TRegStore::Read() {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) {
    data_.Parse({});
    loaded_ = true;
    // No file has the size -1, so the first Read after the file appears must load it.
    size_ = -1;
    return data_;
  }
  // Replacing the file normally gives a new inode; an edit in place shows in the size or the time.
  if (loaded_ && dev_ == st.st_dev && ino_ == st.st_ino && size_ == st.st_size && mtimeSec_ == st.st_mtim.tv_sec &&
      mtimeNsec_ == st.st_mtim.tv_nsec)
    return data_;
  std::string bytes;
  if (!ReadNativeFile(path_, bytes)) bytes.clear();
  data_.Parse(bytes);
  loaded_ = true;
  // These come from the stat made before the read. If the file changes in between, they are
  // already out of date and the next Read loads again.
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  size_ = st.st_size;
  mtimeSec_ = st.st_mtim.tv_sec;
  mtimeNsec_ = st.st_mtim.tv_nsec;
  return data_;
}

namespace {

// Creates the store's directory (and its parents) when missing.
void EnsureDirectory(const std::string& path) {
  std::string dir, leaf;
  detail::SplitNative(path, dir, leaf);
  if (dir.empty() || dir == "/") return;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return;
  // mkdir makes one level only, so the parents come first. The recursion ends at a folder that
  // exists, at "/" or at a bare file name.
  EnsureDirectory(dir);
  ::mkdir(dir.c_str(), 0700);
}

}  // namespace

bool TRegStore::Writable() const { return MayWriteNative(path_); }

bool TRegStore::Modify(const std::function<bool(TRegData&)>& change) {
  EnsureDirectory(path_);
  TDirectoryLock lock(path_);
  std::string bytes;
  // A missing file is an empty store. Any other failure must stop here, or the rewrite would
  // replace content that could not be read.
  if (!ReadNativeFile(path_, bytes) && errno != ENOENT) return false;
  TRegData fresh;
  fresh.Parse(bytes);
  // A change that returns false is no failure: nothing is written and Modify still gives true.
  if (!change(fresh)) {
    loaded_ = false;  // re-read on the next access
    return true;
  }
  // Keep the damaged original: the rewrite drops the lines it could not read.
  if (fresh.DamagedLines() > 0 && !bytes.empty()) AtomicWriteNative(path_ + ".damaged", bytes);
  if (!AtomicWriteNative(path_, fresh.Serialize())) return false;
  loaded_ = false;
  return true;
}

}  // namespace os
