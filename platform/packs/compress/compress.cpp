// TCompress over libzip. Writing goes through libzip's temporary file and
// rename; expanding writes every file to a temporary file beside its target
// and puts them in place together at the end, undoing everything when a file
// fails or a stop is asked for. Entry names are checked before any byte is
// written (docs/archives.md).

#include "platform/packs/compress/compress.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

ZOT_CLASS_INFO(TCompressedFileInfo) {}

ZOT_CLASS_INFO(TCompress) {
  c.Property("MakeDirectories", &TCompress::MakeDirectories);
  c.Property("ExceptionOnFileError", &TCompress::ExceptionOnFileError);
  c.Property("CheckSpaceBeforeExpand", &TCompress::CheckSpaceBeforeExpand);
  c.Property("TargetPath", &TCompress::TargetPath);
  c.Property("Key", &TCompress::Key);
  c.Property("CompressedPercentage", &TCompress::CompressedPercentage);
  c.Property("CompressionTime", &TCompress::CompressionTime).ReadOnly();
  c.Event("OnShowProgress", &TCompress::OnShowProgress);
  c.Event("OnCheckFile", &TCompress::OnCheckFile);
}

void RegisterCompressClasses() { RegisterClass(TCompress::StaticClass()); }

TCompress::TCompress(TComponent* owner) : TComponent(owner) {}

TCompress::~TCompress() = default;

namespace {

// Closes (discards) an archive handle on every way out.
struct ZipHandle {
  zip_t* z = nullptr;
  ~ZipHandle() {
    if (z) zip_discard(z);
  }
};

std::string ZipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// A system path or stored name as messages show it: "/" between parts.
AnsiString NativeText(const AnsiString& path) {
  AnsiString out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Opens an archive; a file that is not a ZIP archive raises EInvalidArchive.
zip_t* OpenArchive(const AnsiString& archiveName, int flags) {
  const std::string native = os::ResolvePath(archiveName);
  int err = 0;
  zip_t* z = zip_open(native.c_str(), flags, &err);
  if (z) return z;
  switch (err) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
      throw EInvalidArchive(Format(AnsiString(CP1251("Неверный заголовок архива: %s")), {NativeText(archiveName)}));
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
      throw EFOpenError(Format(SFOpenError, {archiveName}));
    default:
      throw ECompressError(Format(AnsiString(CP1251("Не удается открыть архив %s: %s")),
                                  {NativeText(archiveName), AnsiString(ZipErrorText(err))}));
  }
}

// A stored name in the system's form: cp1251, "\" between parts.
AnsiString SystemName(const char* stored) {
  AnsiString name = AnsiFromUtf8(stored ? stored : "");
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

bool IsDirectoryEntry(std::string_view stored) { return !stored.empty() && stored.back() == '/'; }

bool SameEntry(std::string_view a, std::string_view b) {
  return AnsiSameText(NativeText(AnsiString(a)), NativeText(AnsiString(b)));
}

// The file entries of an archive by name (cp1251, either separator, any
// case), read once: the first entry of a name wins.
class EntryIndex {
 public:
  explicit EntryIndex(zip_t* z) {
    const zip_int64_t count = zip_get_num_entries(z, 0);
    byName_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* stored = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (stored && !IsDirectoryEntry(stored)) byName_.try_emplace(Key(AnsiFromUtf8(stored)), i);
    }
  }
  zip_int64_t Find(std::string_view name) const {
    auto it = byName_.find(Key(name));
    return it == byName_.end() ? -1 : it->second;
  }

 private:
  static std::string Key(std::string_view name) { return AnsiUpperCase(NativeText(AnsiString(name))); }
  std::unordered_map<std::string, zip_int64_t> byName_;
};

// The index of the entry stored under `name` (cp1251, either separator, any
// case), -1 when there is none.
zip_int64_t FindEntry(zip_t* z, std::string_view name) {
  const zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (stored && !IsDirectoryEntry(stored) && SameEntry(AnsiFromUtf8(stored), name)) return i;
  }
  return -1;
}

bool IsAbsoluteSystemPath(std::string_view p) {
  return (!p.empty() && (p[0] == '\\' || p[0] == '/')) ||
         (p.size() >= 2 && p[1] == ':' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z'));
}

// The real path of an existing directory or file, "" when it has none.
std::string RealPath(const std::string& native) {
  char buf[PATH_MAX];
  return ::realpath(native.c_str(), buf) ? std::string(buf) : std::string();
}

bool IsUnder(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Milliseconds since `start`.
int ElapsedMs(std::chrono::steady_clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

AnsiString TCompress::SafeEntryPath(std::string_view storedName) {
  if (storedName.empty() || storedName.find('\0') != std::string_view::npos) return {};
  if (IsAbsoluteSystemPath(storedName)) return {};
  AnsiString out;
  size_t start = 0;
  while (start <= storedName.size()) {
    size_t end = storedName.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = storedName.size();
    const std::string_view part = storedName.substr(start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// One running operation: the progress and stop plumbing shared by all.
struct CompressRun {
  TCompress& c;
  bool aborted = false;
  int last = -2;

  explicit CompressRun(TCompress& owner) : c(owner) {
    if (c.Key != 0) throw ECompressError(AnsiString(CP1251("Зашифрованные архивы не поддерживаются (ключ Key должен быть равен 0)")));
  }

  // Reports a percentage; a handler's -1 is remembered as a stop request.
  void Progress(int percent) {
    if (percent == last || aborted) return;
    last = percent;
    if (!c.OnShowProgress) return;
    int p = percent;
    c.OnShowProgress(p);
    if (p == -1) aborted = true;
  }
  void ThrowIfAborted() const {
    if (aborted) throw ECompressAborted(AnsiString(CP1251("Операция прервана")));
  }
  void CheckFile(const AnsiString& name, TCProcessMode mode) {
    if (!c.OnCheckFile) return;
    AnsiString shown = name;
    c.OnCheckFile(shown, mode);
  }
  // A failure that concerns one file: raised, or passed over when the
  // component is told to go on.
  void FileError(const AnsiString& message) const {
    if (c.ExceptionOnFileError) throw ECompressError(message);
  }
  // Hooks the progress and stop callbacks of libzip's writing.
  void Hook(zip_t* z) {
    zip_register_progress_callback_with_state(
        z, 0.01,
        [](zip_t*, double done, void* self) { static_cast<CompressRun*>(self)->Progress(static_cast<int>(done * 100)); },
        nullptr, this);
    zip_register_cancel_callback_with_state(
        z, [](zip_t*, void* self) -> int { return static_cast<CompressRun*>(self)->aborted ? 1 : 0; }, nullptr, this);
  }
  // Writes the archive; a failure or a stop discards the changes.
  void Close(ZipHandle& h, const AnsiString& archiveName) {
    if (zip_close(h.z) == 0) {
      h.z = nullptr;
      return;
    }
    ThrowIfAborted();
    throw ECompressError(
        Format(AnsiString(CP1251("Не удается записать архив %s: %s")), {NativeText(archiveName), AnsiString(zip_strerror(h.z))}));
  }
};

namespace {

// The space saved over every entry of the archive, in percent.
int SavedPercentage(const AnsiString& archiveName) {
  int err = 0;
  zip_t* z = zip_open(os::ResolvePath(archiveName).c_str(), ZIP_RDONLY, &err);
  if (!z) return 0;
  zip_uint64_t full = 0, packed = 0;
  const zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
      full += st.size;
      packed += st.comp_size;
    }
  }
  zip_discard(z);
  if (full == 0 || packed >= full) return 0;
  return static_cast<int>(100 - packed * 100 / full);
}

}  // namespace

void TCompress::CompressFiles(const AnsiString& archiveName, TStrings* files, TCompressionMethod method) {
  CompressRun run(*this);
  const auto started = std::chrono::steady_clock::now();
  if (!files || files->Count() == 0) return;
  ZipHandle h{OpenArchive(archiveName, ZIP_CREATE)};
  const AnsiString root = TargetPath.empty() ? AnsiString() : IncludeTrailingBackslash(ExpandFileName(TargetPath));
  const std::string realRoot = TargetPath.empty() ? std::string() : RealPath(os::ResolvePath(TargetPath));
  const zip_int32_t zipMethod = method == coNone ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  const zip_uint32_t level = method == coRLE ? 1 : (method == coLZH ? 6 : 9);
  int added = 0;
  for (int i = 0; i < files->Count(); ++i) {
    const AnsiString name = files->Strings(i);
    run.CheckFile(name, cmCompress);
    const AnsiString full =
        (!TargetPath.empty() && !IsAbsoluteSystemPath(name)) ? IncludeTrailingBackslash(TargetPath) + name : name;
    // The entry name: relative to the target when the file lies under it.
    AnsiString entry;
    const AnsiString expanded = ExpandFileName(full);
    if (!root.empty() && expanded.size() > root.size() && AnsiSameText(expanded.substr(0, root.size()), root))
      entry = SafeEntryPath(expanded.substr(root.size()));
    else if (!IsAbsoluteSystemPath(name))
      entry = SafeEntryPath(name);
    if (entry.empty()) entry = SafeEntryPath(ExtractFileName(name));
    const std::string native = os::ResolvePath(full);
    struct stat st{};
    if (entry.empty() || ::lstat(native.c_str(), &st) != 0) {
      run.FileError(Format(SFOpenError, {name}));
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link is archived as the file it names, only when that lies inside
      // the target directory.
      const std::string real = RealPath(native);
      if (real.empty() || realRoot.empty() || !IsUnder(real, realRoot) || ::stat(real.c_str(), &st) != 0) {
        run.FileError(Format(AnsiString(CP1251("Файл %s является ссылкой на файл вне целевого каталога")),
                              {NativeText(name)}));
        continue;
      }
    }
    if (!S_ISREG(st.st_mode)) {
      run.FileError(Format(SFOpenError, {name}));
      continue;
    }
    zip_source_t* src = zip_source_file(h.z, native.c_str(), 0, -1);
    if (!src) {
      run.FileError(Format(SFOpenError, {name}));
      continue;
    }
    const zip_int64_t index = zip_file_add(h.z, Utf8FromAnsi(entry).c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(src);
      run.FileError(Format(AnsiString(CP1251("Не удается добавить в архив %s: %s")),
                            {NativeText(name), AnsiString(zip_strerror(h.z))}));
      continue;
    }
    zip_set_file_compression(h.z, static_cast<zip_uint64_t>(index), zipMethod, zipMethod == ZIP_CM_STORE ? 0 : level);
    ++added;
  }
  if (added == 0) return;
  run.Hook(h.z);
  run.Progress(0);
  run.ThrowIfAborted();
  run.Close(h, archiveName);
  compressed_percentage_ = SavedPercentage(archiveName);
  CompressionTime = ElapsedMs(started);
}

namespace {

// The install journal of a target directory and the names of the temporary
// files an expand puts beside its targets (docs/archives.md "Expanding").
constexpr std::string_view kJournalName = ".zot-install";
constexpr std::string_view kTempPrefix = ".zot-expand-";
constexpr char kJournalMagic[] = "ZOTINSTALL1\n";
constexpr std::size_t kStateAt = sizeof kJournalMagic - 1;  // 'P' prepared, 'C' committed

// Names an archive may not deliver: they are the expander's own.
bool IsReservedName(std::string_view name) {
  return AnsiSameText(name.substr(0, kJournalName.size()), kJournalName) ||
         AnsiSameText(name.substr(0, kTempPrefix.size()), kTempPrefix);
}

std::string TempName(const std::string& dir, const std::string& token, std::size_t n, bool backup) {
  return dir + "/" + std::string(kTempPrefix) + token + "-" + std::to_string(n) + (backup ? ".old" : "");
}

std::string DirPart(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool NoSpace(int err) { return err == ENOSPC || err == EDQUOT; }

[[noreturn]] void ThrowDiskFull(const AnsiString& archiveName) {
  throw ECompressError(Format(AnsiString(CP1251("Недостаточно места на диске для распаковки архива %s")),
                              {NativeText(archiveName)}));
}

bool WriteAllFd(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool LockJournal(int fd) {
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The plan of one expand as the journal keeps it: paths relative to the
// target directory, "/" between parts.
struct InstallPlan {
  std::string token;              // the temporary files' mark, 16 hex digits
  std::vector<std::string> dirs;  // directories the expand creates, parents first
  std::vector<std::string> files; // the files it puts in place; file n's temporary is <dir>/.zot-expand-<token>-<n>
};

void PutText(std::string& out, std::string_view s) {
  out += std::to_string(s.size());
  out += ':';
  out += s;
  out += '\n';
}

bool GetText(std::string_view in, std::size_t& pos, std::string& s) {
  std::size_t colon = in.find(':', pos);
  if (colon == std::string_view::npos || colon == pos || colon - pos > 9) return false;
  std::size_t n = 0;
  for (std::size_t i = pos; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    n = n * 10 + static_cast<std::size_t>(in[i] - '0');
  }
  if (colon + 1 + n + 1 > in.size() || in[colon + 1 + n] != '\n') return false;
  s.assign(in.substr(colon + 1, n));
  pos = colon + 1 + n + 1;
  return true;
}

std::string JournalText(const InstallPlan& plan) {
  std::string out(kJournalMagic);
  out += 'P';
  out += '\n';
  PutText(out, plan.token);
  PutText(out, std::to_string(plan.dirs.size()));
  for (const auto& d : plan.dirs) PutText(out, d);
  PutText(out, std::to_string(plan.files.size()));
  for (const auto& f : plan.files) PutText(out, f);
  PutText(out, "end");
  return out;
}

// A relative path as an expand writes it: what SafeEntryPath keeps unchanged.
bool IsPlainRelative(const std::string& rel) {
  if (rel.empty()) return false;
  const AnsiString ansi = AnsiFromUtf8(rel);
  return TCompress::SafeEntryPath(ansi) == ansi;
}

// Reads a journal; false when it is not a complete one. Every path is
// checked to stay inside the target directory by its form.
bool ParsePlan(std::string_view in, char& state, InstallPlan& plan) {
  if (in.size() < kStateAt + 2 || in.substr(0, kStateAt) != std::string_view(kJournalMagic, kStateAt)) return false;
  state = in[kStateAt];
  if ((state != 'P' && state != 'C') || in[kStateAt + 1] != '\n') return false;
  std::size_t pos = kStateAt + 2;
  std::string count;
  if (!GetText(in, pos, plan.token) || plan.token.size() != 16 ||
      plan.token.find_first_not_of("0123456789abcdef") != std::string::npos)
    return false;
  auto list = [&](std::vector<std::string>& out) {
    if (!GetText(in, pos, count) || count.empty() || count.size() > 9 ||
        count.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const std::size_t n = std::stoul(count);
    if (n > in.size()) return false;
    out.resize(n);
    for (auto& s : out)
      if (!GetText(in, pos, s) || !IsPlainRelative(s)) return false;
    return true;
  };
  std::string endMark;
  return list(plan.dirs) && list(plan.files) && GetText(in, pos, endMark) && endMark == "end" && pos == in.size();
}

// The directory of `rel` under `realRoot` when it really lies there (no
// link leads out), "" otherwise.
std::string DirInside(const std::string& realRoot, const std::string& rel) {
  const std::string dir = DirPart(realRoot + "/" + rel);
  const std::string real = RealPath(dir);
  return !real.empty() && IsUnder(real, realRoot) ? real : std::string();
}

// Finishes what a killed expand left in `realRoot`: before its commit mark
// its temporary files and new directories go (the target is as it was);
// after it the files are put in place (the target is as the expand makes
// it). False when the journal is held by a running expand.
std::function<void(const AnsiString&)>& RecoveryReport() {
  static std::function<void(const AnsiString&)> report;
  return report;
}

std::string RandomToken();

bool RecoverJournal(const std::string& realRoot) {
  const std::string journal = realRoot + "/" + std::string(kJournalName);
  // Only an expand writes the journal, always as a plain file: anything
  // else under its name (a link, a directory) is set aside, or it would
  // stop every later expand into the directory.
  struct stat ls{};
  if (::lstat(journal.c_str(), &ls) == 0 && !S_ISREG(ls.st_mode)) {
    const std::string aside = journal + ".aside-" + RandomToken();
    if (::rename(journal.c_str(), aside.c_str()) == 0) {
      os::SyncParentDirectory(journal);
      const AnsiString text =
          Format(AnsiString(CP1251("Журнал распаковки %s не был файлом и переименован в %s")),
                 {NativeText(os::PathFromNative(journal)), NativeText(os::PathFromNative(aside))});
      if (RecoveryReport()) RecoveryReport()(text);
      else std::fprintf(stderr, "%s\n", Utf8FromAnsi(text).c_str());
    }
    return true;
  }
  const int fd = ::open(journal.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return true;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (!LockJournal(fd)) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (std::int64_t{1} << 30)) return true;
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  if (::pread(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size())) return true;
  char state = 0;
  InstallPlan plan;
  // A journal cut short was being written: nothing was expanded yet.
  if (ParsePlan(data, state, plan)) {
    for (std::size_t n = 0; n < plan.files.size(); ++n) {
      const std::string dir = DirInside(realRoot, plan.files[n]);
      if (dir.empty()) continue;
      const std::string temp = TempName(dir, plan.token, n, false);
      const std::string final = dir + "/" + plan.files[n].substr(plan.files[n].rfind('/') + 1);
      if (state == 'C') {
        struct stat ts{};
        if (::lstat(temp.c_str(), &ts) == 0 && S_ISREG(ts.st_mode)) ::rename(temp.c_str(), final.c_str());
        ::unlink(TempName(dir, plan.token, n, true).c_str());
      } else {
        ::unlink(temp.c_str());
      }
    }
    if (state == 'P')
      for (auto it = plan.dirs.rbegin(); it != plan.dirs.rend(); ++it) {
        const std::string dir = DirInside(realRoot, *it + "/x");
        if (!dir.empty() && dir != realRoot) ::rmdir(dir.c_str());
      }
  }
  ::unlink(journal.c_str());
  os::SyncParentDirectory(journal);
  return true;
}

// Case-insensitive names of the directories an expand walks, each read
// once (a lookup per entry would read a large directory once per file).
class DirNames {
 public:
  // The entry of `dir` equal to `name` (cp1251) without regard to case:
  // the exact name when it is there, else the first match in byte order;
  // "" when there is none (os::FindEntryNoCase's rule).
  std::string Find(const std::string& dir, const AnsiString& name) {
    const Listing& l = Load(dir);
    std::string exact = Utf8FromAnsi(name);
    if (l.exact.count(exact)) return exact;
    auto it = l.folded.find(AnsiUpperCase(name));
    return it == l.folded.end() ? std::string() : it->second;
  }
  // Notes an entry the expand is going to create.
  void Add(const std::string& dir, const std::string& name) { Note(Load(dir), name); }

 private:
  struct Listing {
    std::unordered_set<std::string> exact;
    std::unordered_map<std::string, std::string> folded;
  };
  // An entry as found: by its name, and by its folded name the first in byte
  // order.
  static void Note(Listing& l, const std::string& name) {
    l.exact.insert(name);
    auto [at, fresh] = l.folded.try_emplace(AnsiUpperCase(AnsiFromUtf8(name)), name);
    if (!fresh && name < at->second) at->second = name;
  }
  Listing& Load(const std::string& dir) {
    auto [it, added] = dirs_.try_emplace(dir);
    if (!added) return it->second;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        Note(it->second, name);
      }
      ::closedir(d);
    }
    return it->second;
  }
  std::unordered_map<std::string, Listing> dirs_;
};

std::string RandomToken() {
  std::random_device rd;
  std::uint64_t v = (std::uint64_t{rd()} << 32) ^ rd() ^ static_cast<std::uint64_t>(::getpid());
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

void TCompress::SetRecoveryReport(std::function<void(const AnsiString&)> report) {
  RecoveryReport() = std::move(report);
}

void TCompress::RecoverExpand(const AnsiString& targetPath) {
  std::string root = targetPath.empty() ? std::string(".") : os::ResolvePath(targetPath);
  const std::string realRoot = RealPath(root);
  if (!realRoot.empty()) RecoverJournal(realRoot);
}

void TCompress::ExpandFiles(const AnsiString& archiveName, TStrings* files) {
  CompressRun run(*this);
  const auto started = std::chrono::steady_clock::now();
  ZipHandle h{OpenArchive(archiveName, ZIP_RDONLY)};

  // The entries to expand: every one, or the listed files (found through a
  // name index) and the stored directories.
  std::vector<zip_uint64_t> entries;
  const zip_int64_t count = zip_get_num_entries(h.z, 0);
  if (!files || files->Count() == 0) {
    for (zip_int64_t i = 0; i < count; ++i)
      if (zip_get_name(h.z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS)) entries.push_back(static_cast<zip_uint64_t>(i));
  } else {
    const EntryIndex index(h.z);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* stored = zip_get_name(h.z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (stored && IsDirectoryEntry(stored)) entries.push_back(static_cast<zip_uint64_t>(i));
    }
    for (int i = 0; i < files->Count(); ++i) {
      const zip_int64_t at = index.Find(files->Strings(i));
      if (at < 0)
        run.FileError(Format(AnsiString(CP1251("Файл %s отсутствует в архиве %s")),
                             {NativeText(files->Strings(i)), NativeText(archiveName)}));
      else entries.push_back(static_cast<zip_uint64_t>(at));
    }
  }

  // The target directory, created level by level when missing.
  std::string root = TargetPath.empty() ? std::string(".") : os::ResolvePath(TargetPath);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::vector<std::string> rootDirs;  // created for the target itself
  auto removeRootDirs = [&] {
    for (auto it = rootDirs.rbegin(); it != rootDirs.rend(); ++it) ::rmdir(it->c_str());
  };
  struct stat st{};
  if (::stat(root.c_str(), &st) != 0) {
    if (!MakeDirectories)
      throw ECompressError(Format(AnsiString(CP1251("Каталог %s не существует")), {NativeText(TargetPath)}));
    std::vector<std::string> missing;
    for (std::string p = root; !p.empty() && p != "/" && ::stat(p.c_str(), &st) != 0;
         p = p.substr(0, p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/')))
      missing.push_back(p);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (::mkdir(it->c_str(), 0777) != 0) {
        const int err = errno;
        removeRootDirs();
        if (NoSpace(err)) ThrowDiskFull(archiveName);
        throw ECompressError(Format(AnsiString(CP1251("Не удается создать каталог %s")), {NativeText(TargetPath)}));
      }
      rootDirs.push_back(*it);
    }
  }
  const std::string realRoot = RealPath(root);
  if (realRoot.empty()) {
    removeRootDirs();
    throw ECompressError(Format(AnsiString(CP1251("Каталог %s не существует")), {NativeText(TargetPath)}));
  }
  // A previous expand killed on the way is finished first; one running
  // now holds its journal.
  if (!RecoverJournal(realRoot))
    throw ECompressError(Format(AnsiString(CP1251("В каталог %s уже идет распаковка")), {NativeText(TargetPath)}));

  // The plan: where each entry lands, which directories are created. The
  // file system is not touched yet.
  struct Item {
    zip_uint64_t index;
    std::string final;  // native path
    bool existed = false;
    mode_t mode = 0;
    AnsiString shown;  // in messages
    AnsiString name;   // to OnCheckFile
  };
  std::vector<Item> items;
  InstallPlan plan;
  plan.token = RandomToken();
  std::unordered_map<std::string, bool> planned;  // real path -> planned directory (true) or file
  DirNames names;
  const mode_t newMode = NewFileMode();
  zip_uint64_t total = 0;
  auto relOf = [&](const std::string& path) { return path.substr(realRoot.size() + 1); };
  try {
  for (zip_uint64_t index : entries) {
    const char* storedRaw = zip_get_name(h.z, index, ZIP_FL_ENC_GUESS);
    const AnsiString stored = AnsiFromUtf8(storedRaw ? storedRaw : "");
    const bool isDir = IsDirectoryEntry(storedRaw ? storedRaw : "");
    AnsiString rel = SafeEntryPath(stored);
    const AnsiString shown = NativeText(rel.empty() ? stored : rel);
    if (rel.empty()) {
      if (isDir && (stored == "/" || stored == "./")) continue;
      run.FileError(Format(AnsiString(CP1251("Недопустимое имя файла в архиве отклонено: %s")), {shown}));
      continue;
    }
    if (isDir && !MakeDirectories) continue;
    if (!MakeDirectories) rel = ExtractFileName(rel);
    std::vector<AnsiString> parts;
    for (size_t s = 0, e; s <= rel.size(); s = e + 1) {
      e = rel.find('/', s);
      if (e == AnsiString::npos) e = rel.size();
      parts.push_back(rel.substr(s, e - s));
    }
    if (IsReservedName(parts.back())) {
      run.FileError(Format(AnsiString(CP1251("Недопустимое имя файла в архиве отклонено: %s")), {shown}));
      continue;
    }
    // Walk the directories, matching existing ones without regard to case.
    std::string dir = realRoot;
    bool ok = true;
    const std::size_t dirParts = isDir ? parts.size() : parts.size() - 1;
    for (size_t p = 0; ok && p < dirParts; ++p) {
      std::string entryName = names.Find(dir, parts[p]);
      if (entryName.empty()) {
        entryName = Utf8FromAnsi(parts[p]);
        names.Add(dir, entryName);
        dir += "/" + entryName;
        plan.dirs.push_back(relOf(dir));
        planned[dir] = true;
        continue;
      }
      const std::string path = dir + "/" + entryName;
      if (auto it = planned.find(path); it != planned.end()) {
        ok = it->second;
        dir = path;
        continue;
      }
      const std::string real = RealPath(path);
      struct stat rs{};
      if (real.empty() || !IsUnder(real, realRoot) || ::stat(real.c_str(), &rs) != 0 || !S_ISDIR(rs.st_mode)) {
        ok = false;
        break;
      }
      dir = real;
    }
    if (!ok) {
      run.FileError(Format(AnsiString(CP1251("Не удается создать каталог для %s внутри каталога задачи")), {shown}));
      continue;
    }
    if (isDir) continue;
    std::string finalName = names.Find(dir, parts.back());
    if (finalName.empty()) {
      finalName = Utf8FromAnsi(parts.back());
      names.Add(dir, finalName);
    }
    Item item{index, dir + "/" + finalName, false, newMode, shown, SystemName(storedRaw)};
    if (planned.count(item.final)) {
      // The same file twice (names differing in case): the later one wins.
      for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k].final == item.final) items[k].index = index;
      continue;
    }
    struct stat fs{};
    if (::lstat(item.final.c_str(), &fs) == 0) {
      if (!S_ISREG(fs.st_mode)) {
        run.FileError(Format(SFCreateError, {shown}));
        continue;
      }
      item.existed = true;
      item.mode = fs.st_mode & 07777;
    }
    planned[item.final] = false;
    plan.files.push_back(relOf(item.final));
    items.push_back(std::move(item));
  }
  } catch (...) {
    removeRootDirs();
    throw;
  }
  for (const Item& item : items) {
    zip_stat_t zs;
    if (zip_stat_index(h.z, item.index, 0, &zs) == 0 && (zs.valid & ZIP_STAT_SIZE)) total += zs.size;
  }
  if (CheckSpaceBeforeExpand) {
    struct statvfs vfs{};
    if (::statvfs(realRoot.c_str(), &vfs) == 0 && static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < total) {
      removeRootDirs();
      ThrowDiskFull(archiveName);
    }
  }
  if (items.empty() && plan.dirs.empty()) {
    run.Progress(100);
    CompressionTime = ElapsedMs(started);
    return;
  }

  // The files about to be replaced are shown to OnReplaceFile first.
  std::vector<std::shared_ptr<void>> replacing;
  if (OnReplaceFile) {
    try {
      for (const Item& item : items)
        if (item.existed) replacing.push_back(OnReplaceFile(item.final));
    } catch (...) {
      removeRootDirs();
      throw;
    }
  }

  // The journal, written before the first change: a kill from here on is
  // finished by the next expand into this directory or RecoverExpand.
  const std::string journal = realRoot + "/" + std::string(kJournalName);
  const int jfd = ::open(journal.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
  if (jfd < 0) {
    const int err = errno;
    removeRootDirs();
    if (NoSpace(err)) ThrowDiskFull(archiveName);
    throw ECompressError(Format(SFCreateError, {NativeText(os::PathFromNative(journal))}));
  }
  std::vector<std::string> madeDirs;
  std::size_t writtenTemps = 0;
  std::size_t committed = 0;  // files put in place
  auto rollback = [&] {
    // Back to the target as it was: the files put in place get their old
    // bytes back (or go), the temporary files and new directories go.
    for (std::size_t n = 0; n < items.size(); ++n) {
      const std::string dir = DirPart(items[n].final);
      const std::string backup = TempName(dir, plan.token, n, true);
      if (items[n].final.empty()) continue;
      if (n < committed) {
        if (items[n].existed) ::rename(backup.c_str(), items[n].final.c_str());
        else ::unlink(items[n].final.c_str());
      } else {
        if (n < writtenTemps) ::unlink(TempName(dir, plan.token, n, false).c_str());
        ::unlink(backup.c_str());
      }
    }
    for (auto it = madeDirs.rbegin(); it != madeDirs.rend(); ++it) ::rmdir(it->c_str());
    struct stat mine{}, there{};
    if (::fstat(jfd, &mine) == 0 && ::stat(journal.c_str(), &there) == 0 && mine.st_ino == there.st_ino &&
        mine.st_dev == there.st_dev)
      ::unlink(journal.c_str());  // only our own
    ::close(jfd);
    removeRootDirs();
  };
  try {
    // Held from the start; a recovery that took it first (and removed the
    // then empty journal) makes this expand give way.
    struct stat mine{}, there{};
    if (!LockJournal(jfd) || ::fstat(jfd, &mine) != 0 || ::stat(journal.c_str(), &there) != 0 ||
        mine.st_ino != there.st_ino || mine.st_dev != there.st_dev)
      throw ECompressError(Format(AnsiString(CP1251("В каталог %s уже идет распаковка")), {NativeText(TargetPath)}));
    const std::string text = JournalText(plan);
    if (!WriteAllFd(jfd, text.data(), text.size()) || ::fsync(jfd) != 0) {
      if (NoSpace(errno)) ThrowDiskFull(archiveName);
      throw ECompressError(Format(SFCreateError, {NativeText(os::PathFromNative(journal))}));
    }
    os::SyncParentDirectory(journal);

    for (const std::string& rel : plan.dirs) {
      const std::string path = realRoot + "/" + rel;
      if (::mkdir(path.c_str(), 0777) != 0) {
        if (NoSpace(errno)) ThrowDiskFull(archiveName);
        throw ECompressError(Format(AnsiString(CP1251("Не удается создать каталог %s")), {NativeText(AnsiFromUtf8(rel))}));
      }
      madeDirs.push_back(path);
    }

    zip_uint64_t done = 0;
    run.Progress(0);
    run.ThrowIfAborted();
    std::vector<char> buffer(1 << 16);
    for (std::size_t n = 0; n < items.size(); ++n) {
      Item& item = items[n];
      run.CheckFile(item.name, cmExpand);
      const std::string temp = TempName(DirPart(item.final), plan.token, n, false);
      const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (NoSpace(errno)) ThrowDiskFull(archiveName);
        throw ECompressError(Format(SFCreateError, {item.shown}));
      }
      writtenTemps = n + 1;
      bool written = true;
      int writeErr = 0;
      zip_file_t* zf = zip_fopen_index(h.z, item.index, 0);
      if (!zf) written = false;
      while (written) {
        const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
        if (got < 0) {
          written = false;
          break;
        }
        if (got == 0) break;
        if (!WriteAllFd(fd, buffer.data(), static_cast<size_t>(got))) {
          writeErr = errno;
          written = false;
          break;
        }
        done += static_cast<zip_uint64_t>(got);
        run.Progress(total ? static_cast<int>(done * 100 / total) : 100);
        if (run.aborted) break;
      }
      if (zf) zip_fclose(zf);
      zip_stat_t zs;
      if (written && zip_stat_index(h.z, item.index, 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME)) {
        const struct timespec times[2] = {{zs.mtime, 0}, {zs.mtime, 0}};
        ::futimens(fd, times);
      }
      ::fchmod(fd, item.mode);
      if (::close(fd) != 0 && written) {
        writeErr = errno;
        written = false;
      }
      run.ThrowIfAborted();
      if (NoSpace(writeErr)) ThrowDiskFull(archiveName);
      if (!written) {
        // The entry is left out: its temporary file goes, its place in the
        // plan stays (recovery finds no temporary file for it).
        ::unlink(temp.c_str());
        run.FileError(Format(AnsiString(CP1251("Не удается распаковать %s: файл в архиве поврежден или не может быть записан")),
                             {item.shown}));
        item.final.clear();
      }
    }
    run.Progress(100);
    run.ThrowIfAborted();

    // Every file is written: the commit mark, then the files go in place.
    // The file a new one replaces is kept under a second name until all
    // are in place (a hard link, so its name never goes missing).
    if (::pwrite(jfd, "C", 1, static_cast<off_t>(kStateAt)) != 1 || ::fsync(jfd) != 0) {
      if (NoSpace(errno)) ThrowDiskFull(archiveName);
      throw ECompressError(Format(SFCreateError, {NativeText(os::PathFromNative(journal))}));
    }
    for (std::size_t n = 0; n < items.size(); ++n, committed = n) {
      Item& item = items[n];
      if (item.final.empty()) continue;
      const std::string dir = DirPart(item.final);
      const std::string temp = TempName(dir, plan.token, n, false);
      if (item.existed) {
        const std::string backup = TempName(dir, plan.token, n, true);
        if (::link(item.final.c_str(), backup.c_str()) != 0 && ::rename(item.final.c_str(), backup.c_str()) != 0)
          throw ECompressError(Format(SFCreateError, {item.shown}));
      }
      if (::rename(temp.c_str(), item.final.c_str()) != 0) {
        if (item.existed) ::rename(TempName(dir, plan.token, n, true).c_str(), item.final.c_str());
        throw ECompressError(Format(SFCreateError, {item.shown}));
      }
    }
    committed = items.size();
  } catch (...) {
    rollback();
    throw;
  }
  for (std::size_t n = 0; n < items.size(); ++n)
    if (items[n].existed && !items[n].final.empty())
      ::unlink(TempName(DirPart(items[n].final), plan.token, n, true).c_str());
  ::unlink(journal.c_str());
  ::close(jfd);
  CompressionTime = ElapsedMs(started);
}

void TCompress::DeleteFiles(const AnsiString& archiveName, TStrings* files) {
  CompressRun run(*this);
  const auto started = std::chrono::steady_clock::now();
  if (!files || files->Count() == 0) return;
  ZipHandle h{OpenArchive(archiveName, 0)};
  zip_int64_t remaining = 0;
  const zip_int64_t count = zip_get_num_entries(h.z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(h.z, static_cast<zip_uint64_t>(i), 0);
    if (stored) ++remaining;
  }
  const EntryIndex entries(h.z);
  for (int i = 0; i < files->Count(); ++i) {
    const AnsiString name = files->Strings(i);
    run.CheckFile(name, cmDelete);
    const zip_int64_t index = entries.Find(name);
    if (index < 0) {
      run.FileError(Format(AnsiString(CP1251("Файл %s отсутствует в архиве %s")), {NativeText(name), NativeText(archiveName)}));
      continue;
    }
    zip_delete(h.z, static_cast<zip_uint64_t>(index));
    --remaining;
  }
  run.Progress(0);
  run.ThrowIfAborted();
  if (remaining == 0) {
    // libzip removes an archive left without entries; an empty archive stays
    // an archive here.
    static const char kEmptyZip[22] = {'P', 'K', 5, 6};
    if (!os::AtomicWriteNative(os::ResolvePath(archiveName), std::string_view(kEmptyZip, sizeof kEmptyZip)))
      throw ECompressError(Format(AnsiString(CP1251("Не удается записать архив %s")), {NativeText(archiveName)}));
  } else {
    run.Hook(h.z);
    run.Close(h, archiveName);
  }
  run.Progress(100);
  compressed_percentage_ = SavedPercentage(archiveName);
  CompressionTime = ElapsedMs(started);
}

void TCompress::ScanCompressedFile(const AnsiString& archiveName, TStrings* list) {
  CompressRun run(*this);
  ZipHandle h{OpenArchive(archiveName, ZIP_RDONLY)};
  list->BeginUpdate();
  list->Clear();
  const zip_int64_t count = zip_get_num_entries(h.z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(h.z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0 || !st.name ||
        IsDirectoryEntry(st.name))
      continue;
    auto info = std::make_unique<TCompressedFileInfo>();
    info->FileName = SystemName(st.name);
    info->FullSize = static_cast<std::int64_t>(st.size);
    info->CompressedSize = static_cast<std::int64_t>(st.comp_size);
    info->DateTime = (st.valid & ZIP_STAT_MTIME) ? FileAgeToDateTime(static_cast<std::int64_t>(st.mtime)) : 0;
    info->CRC = st.crc;
    info->Method = st.comp_method == ZIP_CM_STORE ? coNone : coLZH;
    const AnsiString name = info->FileName;
    list->AddObject(name, info.release());
  }
  list->EndUpdate();
}

bool TCompress::ExpandStreamFromArchive(const AnsiString& archiveName, TStream* stream, const AnsiString& entryName) {
  CompressRun run(*this);
  ZipHandle h{OpenArchive(archiveName, ZIP_RDONLY)};
  const zip_int64_t index = FindEntry(h.z, entryName);
  if (index < 0) return false;
  zip_file_t* zf = zip_fopen_index(h.z, static_cast<zip_uint64_t>(index), 0);
  if (!zf)
    throw ECompressError(Format(AnsiString(CP1251("Не удается распаковать %s: %s")),
                                {NativeText(entryName), AnsiString(zip_strerror(h.z))}));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
    if (n < 0) {
      const AnsiString why = zip_file_strerror(zf);
      zip_fclose(zf);
      throw ECompressError(Format(AnsiString(CP1251("Не удается распаковать %s: %s")), {NativeText(entryName), why}));
    }
    if (n == 0) break;
    stream->WriteBuffer(buffer.data(), static_cast<int>(n));
  }
  zip_fclose(zf);
  return true;
}

void TCompress::FreeFileList(TStrings* list) {
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i) {
    delete list->Objects(i);
    list->SetObjects(i, nullptr);
  }
  list->Clear();
}
