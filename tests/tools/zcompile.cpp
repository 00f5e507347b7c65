// zcompile: `zrun compile` without the libraries and the windowing toolkit,
// so a compile starts in a few milliseconds.
//   zcompile SOURCE.z [-o OUT.WZN] [--debug]
// The built-in tables come from the text the build wrote from the live
// registration (zlibsnap); the compile, its messages, exit codes and module
// bytes are zrun_full's (`zrun compile ARGS` runs `zcompile ARGS`). A source
// with a uses clause or a form element needs the module loader or the form
// reader: zcompile then hands the whole command to zrun_full beside it (or
// the program named by ZRUN_FULL, as zrun does), which compiles it from the
// start; so does any malformed command line, for zrun_full's usage message.
// Never to zrun itself, which would hand the compile back here.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/libsnapshot.h"
#include "platform/os/paths.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "tests/tools/libsnapshot_data.h"
#include "tests/tools/zrun_start.h"
#include "tests/tools/zrun_text.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCompileError = 1;

// Raised by the uses and form hooks: the source needs the full program.
struct NeedsFullCompiler {};

char** gArgv = nullptr;

// Runs "zrun_full compile" with this program's arguments; does not return.
[[noreturn]] void HandOverToFull() {
  std::vector<char*> args{const_cast<char*>("compile")};
  for (char** a = gArgv + 1; *a != nullptr; ++a) args.push_back(*a);
  zrun::ExecFull(gArgv[0], args);
}

// The library tables take about 450 bytes of fresh memory per entry, and a
// compile of ordinary code about three times its source at its peak (the
// text itself, the code, the constants, the words read, the names of the
// routine being compiled and a compact record of the others'; the text
// already read is given back as the parse goes on). Each page a process
// touches for the first time costs a fault (several microseconds in a
// virtual machine, more than the instructions that fill it; making pages
// present in one call costs about half), so the heap is grown once by the
// tables' share and twice the source, large blocks included, and its pages
// made present at once: less than a compile of ordinary code uses, so pages
// are made present for nothing only when a source is mostly comments or
// blanks. Where the call is unknown (before Linux 5.14) the pages fault in
// as usual.
// Sources beyond this size count as this size: the heap's thresholds are
// set to a few times the prepared size and must stay in range.
constexpr std::size_t kLargestPrepared = 4 * 1024 * 1024;

void PrepareHeap(const std::string& sourcePath) {
  std::size_t records = 0;
  const char* const textEnd = kLibrarySnapshot + kLibrarySnapshotSize;
  for (const char* p = kLibrarySnapshot; (p = static_cast<const char*>(std::memchr(p, '\n', textEnd - p))) != nullptr; ++p)
    ++records;
  struct stat st {};
  const std::size_t sourceBytes = ::stat(sourcePath.c_str(), &st) == 0 && st.st_size > 0
                                      ? std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kLargestPrepared)
                                      : 0;
  const std::size_t bytes = records * 512 + 64 * 1024 + 2 * sourceBytes;
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * bytes));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * bytes));
  // Exactly that much (no padding): a page made present and never used is
  // memory cleared for nothing.
  ::mallopt(M_TOP_PAD, 0);
  void* volatile block = std::malloc(bytes);
  ::mallopt(M_TOP_PAD, 128 * 1024);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t{4095};
  const auto blockEnd = reinterpret_cast<std::uintptr_t>(block) + bytes;
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  std::free(block);
#ifdef MADV_POPULATE_WRITE
  // Only when the block is the top of the heap (malloc may have mapped it
  // elsewhere).
  if (blockEnd <= end && end - blockEnd < 64 * 1024)
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

void Register(Compiler& compiler) {
  // Made once and kept to the end of the process: freeing two thousand
  // entries at exit would cost a small compile a tenth of its time.
  static const auto* tables = new std::shared_ptr<const CompilerLibraryTables>(
      LibraryTablesFromSnapshot(std::string_view(kLibrarySnapshot, kLibrarySnapshotSize)));
  compiler.UseLibraryTables(*tables);
  compiler.ImportModuleHook = [](Compiler&, const AnsiString&) { throw NeedsFullCompiler{}; };
  compiler.DeclareFormHook = [](Compiler&) { throw NeedsFullCompiler{}; };
}

void PrintError(int line, int column, std::string_view ansiMessage) {
  zrun::PrintCompileError(line, column, ansiMessage);
}

}  // namespace

int main(int argc, char** argv) {
  gArgv = argv;
  std::string source, output;
  bool debug = false;
  // Anything but a well-formed compile command is zrun_full's to answer.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--debug") {
      debug = true;
    } else if (arg == "-o") {
      if (++i >= argc || !output.empty()) HandOverToFull();
      output = argv[i];
    } else if (!arg.empty() && arg[0] == '-') {
      HandOverToFull();
    } else if (source.empty()) {
      source = arg;
    } else {
      HandOverToFull();
    }
  }
  if (source.empty()) HandOverToFull();
  PrepareHeap(source);
  os::InstallFileNameMapper();

  const AnsiString sourcePath = AnsiFromUtf8(source);
  const AnsiString modulePath = output.empty() ? ModuleFileFor(sourcePath) : AnsiFromUtf8(output);
  TCompileFileOptions options;
  options.Debug = debug;
  options.Register = Register;
  try {
    if (!CompileSourceFile(sourcePath, modulePath, options))
      std::fputs("zrun: the source compiled to no instructions; no module written\n", stderr);
    return kExitOk;
  } catch (const NeedsFullCompiler&) {
    HandOverToFull();
  } catch (const ECompilerError& e) {
    PrintError(e.Line, e.Column, e.Message);
  } catch (const Exception& e) {
    PrintError(0, 0, e.Message);
  }
  return kExitCompileError;
}
