// TCompress over libzip. Writing goes through libzip's temporary file and
// rename; expanding writes every file to a temporary file beside its target
// and puts them in place together at the end, undoing everything when a file
// fails or a stop is asked for. Entry names are checked before any byte is
// written (docs/archives.md).

#include "platform/packs/compress/compress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Opens an archive; a file that is not a ZIP archive raises EInvalidArchive.
zip_t* OpenArchive(const AnsiString& archiveName, int flags) {
  const std::string native = os::ResolvePath(archiveName);
  int err = 0;
  zip_t* z = zip_open(native.c_str(), flags, &err);
  if (z) return z;
  switch (err) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
      throw EInvalidArchive(Format("Invalid archive header: %s", {archiveName}));
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
      throw EFOpenError(Format(SFOpenError, {archiveName}));
    default:
      throw ECompressError(Format("Cannot open archive %s: %s", {archiveName, AnsiString(ZipErrorText(err))}));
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
  auto norm = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c == '\\') c = '/';
    return out;
  };
  return AnsiSameText(norm(a), norm(b));
}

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

// A fresh, empty file beside `finalPath` with a unique name; "" on failure.
std::string MakeTempBeside(const std::string& dir, int* fd = nullptr) {
  std::string templ = dir + "/.zot-expand-XXXXXX";
  const int f = ::mkstemp(templ.data());
  if (f < 0) return {};
  if (fd) *fd = f;
  else ::close(f);
  return templ;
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
    if (c.Key != 0) throw ECompressError("Encrypted archives are not supported (Key must be 0)");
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
    if (aborted) throw ECompressAborted("Operation aborted");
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
        Format("Cannot write archive %s: %s", {archiveName, AnsiString(zip_strerror(h.z))}));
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
        run.FileError(Format("File %s is a link that leaves the target directory", {name}));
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
      run.FileError(Format("Cannot add %s: %s", {name, AnsiString(zip_strerror(h.z))}));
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

void TCompress::ExpandFiles(const AnsiString& archiveName, TStrings* files) {
  CompressRun run(*this);
  const auto started = std::chrono::steady_clock::now();
  ZipHandle h{OpenArchive(archiveName, ZIP_RDONLY)};

  // The entries to expand.
  std::vector<zip_uint64_t> entries;
  if (!files || files->Count() == 0) {
    const zip_int64_t count = zip_get_num_entries(h.z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* stored = zip_get_name(h.z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      if (stored && !IsDirectoryEntry(stored)) entries.push_back(static_cast<zip_uint64_t>(i));
    }
  } else {
    for (int i = 0; i < files->Count(); ++i) {
      const zip_int64_t index = FindEntry(h.z, files->Strings(i));
      if (index < 0) run.FileError(Format("File %s is not in the archive %s", {files->Strings(i), archiveName}));
      else entries.push_back(static_cast<zip_uint64_t>(index));
    }
  }

  // What the expansion has done so far, undone on failure.
  struct Placed {
    std::string temp, final, backup;
    bool existed = false;
    bool committed = false;
  };
  std::vector<Placed> placed;
  std::vector<std::string> createdDirs;
  auto rollback = [&] {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      if (it->committed) {
        if (it->existed) ::rename(it->backup.c_str(), it->final.c_str());
        else ::unlink(it->final.c_str());
      } else {
        ::unlink(it->temp.c_str());
        if (!it->backup.empty()) ::unlink(it->backup.c_str());
      }
    }
    for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it) ::rmdir(it->c_str());
  };

  try {
    // The target directory.
    std::string root = TargetPath.empty() ? std::string(".") : os::ResolvePath(TargetPath);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    struct stat st{};
    if (::stat(root.c_str(), &st) != 0) {
      if (!MakeDirectories) throw ECompressError(Format("Target directory %s does not exist", {TargetPath}));
      // Created level by level, so that a failure removes exactly these.
      std::vector<std::string> missing;
      for (std::string p = root; !p.empty() && p != "/" && ::stat(p.c_str(), &st) != 0;
           p = p.substr(0, p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/')))
        missing.push_back(p);
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) != 0)
          throw ECompressError(Format("Cannot create the directory %s", {TargetPath}));
        createdDirs.push_back(*it);
      }
    }
    const std::string realRoot = RealPath(root);
    if (realRoot.empty()) throw ECompressError(Format("Target directory %s does not exist", {TargetPath}));

    zip_uint64_t total = 0;
    for (zip_uint64_t index : entries) {
      zip_stat_t zs;
      if (zip_stat_index(h.z, index, 0, &zs) == 0 && (zs.valid & ZIP_STAT_SIZE)) total += zs.size;
    }
    if (CheckSpaceBeforeExpand) {
      struct statvfs fs{};
      if (::statvfs(realRoot.c_str(), &fs) == 0 &&
          static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < total)
        throw ECompressError(Format("Not enough disk space to expand %s", {archiveName}));
    }

    const mode_t newMode = NewFileMode();
    zip_uint64_t done = 0;
    run.Progress(0);
    run.ThrowIfAborted();
    std::vector<char> buffer(1 << 16);
    for (zip_uint64_t index : entries) {
      const char* storedRaw = zip_get_name(h.z, index, ZIP_FL_ENC_GUESS);
      const AnsiString stored = AnsiFromUtf8(storedRaw ? storedRaw : "");
      const AnsiString shown = SystemName(storedRaw);
      run.CheckFile(shown, cmExpand);
      AnsiString rel = SafeEntryPath(stored);
      if (rel.empty()) {
        run.FileError(Format("Unsafe entry name refused: %s", {shown}));
        continue;
      }
      if (!MakeDirectories) rel = ExtractFileName(rel);
      // Walk the directories, matching existing ones without regard to case.
      std::vector<AnsiString> parts;
      for (size_t s = 0, e; s <= rel.size(); s = e + 1) {
        e = rel.find('/', s);
        if (e == AnsiString::npos) e = rel.size();
        parts.push_back(rel.substr(s, e - s));
      }
      std::string dir = realRoot;
      bool ok = true;
      for (size_t p = 0; ok && p + 1 < parts.size(); ++p) {
        std::string entryName = os::FindEntryNoCase(dir, parts[p]);
        if (entryName.empty()) entryName = Utf8FromAnsi(parts[p]);
        const std::string path = dir + "/" + entryName;
        struct stat ds{};
        if (::lstat(path.c_str(), &ds) != 0) {
          if (::mkdir(path.c_str(), 0777) != 0) {
            ok = false;
            break;
          }
          createdDirs.push_back(path);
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
        run.FileError(Format("Cannot create the directory of %s inside the target directory", {shown}));
        continue;
      }
      std::string finalName = os::FindEntryNoCase(dir, parts.back());
      if (finalName.empty()) finalName = Utf8FromAnsi(parts.back());
      Placed item;
      item.final = dir + "/" + finalName;
      struct stat fs{};
      mode_t mode = newMode;
      if (::lstat(item.final.c_str(), &fs) == 0) {
        if (S_ISDIR(fs.st_mode)) {
          run.FileError(Format(SFCreateError, {shown}));
          continue;
        }
        item.existed = true;
        if (S_ISREG(fs.st_mode)) mode = fs.st_mode & 07777;
      }
      // The bytes go to a temporary file beside the target.
      int fd = -1;
      item.temp = MakeTempBeside(dir, &fd);
      if (item.temp.empty()) {
        run.FileError(Format(SFCreateError, {shown}));
        continue;
      }
      placed.push_back(item);
      bool written = true;
      zip_file_t* zf = zip_fopen_index(h.z, index, 0);
      if (!zf) written = false;
      while (written) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) {
          written = false;
          break;
        }
        if (n == 0) break;
        if (::write(fd, buffer.data(), static_cast<size_t>(n)) != n) {
          written = false;
          break;
        }
        done += static_cast<zip_uint64_t>(n);
        run.Progress(total ? static_cast<int>(done * 100 / total) : 100);
        if (run.aborted) break;
      }
      if (zf) zip_fclose(zf);
      zip_stat_t zs;
      if (written && zip_stat_index(h.z, index, 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME)) {
        const struct timespec times[2] = {{zs.mtime, 0}, {zs.mtime, 0}};
        ::futimens(fd, times);
      }
      ::fchmod(fd, mode);
      if (::close(fd) != 0) written = false;
      run.ThrowIfAborted();
      if (!written) {
        ::unlink(placed.back().temp.c_str());
        placed.pop_back();
        run.FileError(Format("Cannot expand %s: the entry is damaged or the file cannot be written", {shown}));
        continue;
      }
    }
    run.Progress(100);
    run.ThrowIfAborted();

    // Everything is written: put the files in place, keeping the files they
    // replace until all are.
    for (Placed& item : placed) {
      if (item.existed) {
        item.backup = MakeTempBeside(item.final.substr(0, item.final.rfind('/')));
        if (item.backup.empty() || ::rename(item.final.c_str(), item.backup.c_str()) != 0)
          throw ECompressError(Format(SFCreateError, {AnsiString(os::PathFromNative(item.final))}));
      }
      if (::rename(item.temp.c_str(), item.final.c_str()) != 0) {
        if (item.existed) ::rename(item.backup.c_str(), item.final.c_str());
        item.backup.clear();
        throw ECompressError(Format(SFCreateError, {AnsiString(os::PathFromNative(item.final))}));
      }
      item.committed = true;
    }
  } catch (...) {
    rollback();
    throw;
  }
  for (const Placed& item : placed)
    if (!item.backup.empty()) ::unlink(item.backup.c_str());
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
  for (int i = 0; i < files->Count(); ++i) {
    const AnsiString name = files->Strings(i);
    run.CheckFile(name, cmDelete);
    const zip_int64_t index = FindEntry(h.z, name);
    if (index < 0) {
      run.FileError(Format("File %s is not in the archive %s", {name, archiveName}));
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
      throw ECompressError(Format("Cannot write archive %s", {archiveName}));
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
  if (!zf) throw ECompressError(Format("Cannot expand %s: %s", {entryName, AnsiString(zip_strerror(h.z))}));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
    if (n < 0) {
      const AnsiString why = zip_file_strerror(zf);
      zip_fclose(zf);
      throw ECompressError(Format("Cannot expand %s: %s", {entryName, why}));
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
