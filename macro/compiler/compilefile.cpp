// One-call compilation of a source file into a module file.
#include "macro/compiler/compilefile.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "macro/compiler/compiler.h"
#include "platform/os/atomicfile.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace {

// Everything up to the last separator, separator included.
AnsiString DirectoryPart(const AnsiString& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}

AnsiString WithExtension(const AnsiString& path, std::string_view extension) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash);
  AnsiString result = hasExtension ? path.substr(0, dot) : path;
  result += extension;
  return result;
}

// The source file mapped into memory, read-only. The lexer reads it once,
// front to back, so the pages behind the cursor are given back as it goes
// (they are read again from the file should an error place or a line count
// look back): a large source is not held whole at the compile's peak, when
// the tables and the code are largest. Empty when the file cannot be mapped.
class MappedSource {
 public:
  explicit MappedSource(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > INT32_MAX) return;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<const char*>(p);
    size_ = static_cast<std::size_t>(st.st_size);
  }
  ~MappedSource() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  }
  MappedSource(const MappedSource&) = delete;
  MappedSource& operator=(const MappedSource&) = delete;

  const char* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return size_; }
  // Gives back the whole pages before `offset`, and those from `ahead`
  // (rounded up to a page) to the end. A page given back once can be mapped
  // again with its neighbours (the system maps a file's text in blocks of
  // several pages), so each call gives back all of both ranges.
  void Release(std::size_t offset, std::size_t ahead) noexcept {
    char* const data = const_cast<char*>(data_);
    const std::size_t end = std::min(offset, size_) & ~(kPage - 1);
    if (end > 0) ::madvise(data, end, MADV_DONTNEED);
    const std::size_t from = std::max(end, (ahead + kPage - 1) & ~(kPage - 1));
    if (from < size_) ::madvise(data + from, size_ - from, MADV_DONTNEED);
  }

 private:
  static constexpr std::size_t kPage = 4096;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// How often the lexer reports its place, and how much text is kept behind
// it (the current line and its neighbours, for an error's place). Giving
// pages back costs the system more than it seems (the text is mapped again
// in blocks): every 128 KiB doubled a large compile's system time, every
// 512 KiB costs nothing measurable and holds at most a step or two.
constexpr std::int32_t kReleaseStep = 512 * 1024;
constexpr std::size_t kKeptBehind = 64 * 1024;

}  // namespace

AnsiString ModuleFileFor(const AnsiString& sourcePath) { return WithExtension(sourcePath, ".WZN"); }

AnsiString FormFileFor(const AnsiString& sourcePath) { return WithExtension(sourcePath, ".DFM"); }

bool CompileSourceFile(const AnsiString& sourcePath, const AnsiString& modulePath,
                       const TCompileFileOptions& options) {
  // Opened as TMemoryStream::LoadFromFile opens it (the same errors); read
  // in place where it can be mapped, else into memory.
  std::unique_ptr<MappedSource> mapped;
  auto source = std::make_unique<TMemoryStream>();
  {
    TFileStream file(sourcePath, fmOpenRead | fmShareDenyWrite);
    mapped = std::make_unique<MappedSource>(file.Handle());
    if (mapped->Data() == nullptr) {
      mapped.reset();
      source->LoadFromStream(&file);
    }
  }
  TMemoryStream module;
  Compiler compiler(mapped ? nullptr : source.get(), &module, FormFileFor(sourcePath), options.SystemDir,
                    options.UserDir, DirectoryPart(sourcePath));
  if (mapped) {
    compiler.Source = mapped->Data();
    compiler.SourceLen = static_cast<std::int32_t>(mapped->Size());
    compiler.SetSourceReadHook(
        [m = mapped.get()](const Compiler& c) {
          // A UTF-8 source is read from its converted copy: the file's text
          // is not looked at again.
          // A UTF-8 source is read from its converted copy: the file's text
          // is not looked at again.
          if (c.Source != m->Data()) {
            m->Release(m->Size(), m->Size());
            return;
          }
          // Kept: the text just behind the cursor and one step ahead (the
          // encoding check reads the whole text before the lexer starts).
          const auto cursor = static_cast<std::size_t>(c.Cursor);
          m->Release(cursor > kKeptBehind ? cursor - kKeptBehind : 0, cursor + kReleaseStep);
        },
        kReleaseStep);
  }
  if (options.Register) options.Register(compiler);
  // Without --debug the module carries no line table: none is kept.
  compiler.RecordLines = options.Debug;
  compiler.Compile();
  // The source and the parser's look-up tables are not needed to write the
  // module: freed first, a large module's write does not add to them.
  compiler.ReleaseParseState();
  source.reset();
  mapped.reset();
  compiler.WriteModule(options.Debug);
  if (module.Size() == 0) return false;
  if (!os::AtomicWriteFile(modulePath, std::string_view(module.Memory(), static_cast<std::size_t>(module.Size()))))
    throw EFCreateError(Format(SFCreateErrorEx, {modulePath, AnsiString(std::strerror(errno))}));
  return true;
}
