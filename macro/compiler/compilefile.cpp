// One-call compilation of a source file into a module file.
#include "macro/compiler/compilefile.h"

#include <cerrno>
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

}  // namespace

AnsiString ModuleFileFor(const AnsiString& sourcePath) { return WithExtension(sourcePath, ".WZN"); }

AnsiString FormFileFor(const AnsiString& sourcePath) { return WithExtension(sourcePath, ".DFM"); }

bool CompileSourceFile(const AnsiString& sourcePath, const AnsiString& modulePath,
                       const TCompileFileOptions& options) {
  auto source = std::make_unique<TMemoryStream>();
  source->LoadFromFile(sourcePath);
  TMemoryStream module;
  Compiler compiler(source.get(), &module, FormFileFor(sourcePath), options.SystemDir, options.UserDir,
                    DirectoryPart(sourcePath));
  if (options.Register) options.Register(compiler);
  // Without --debug the module carries no line table: none is kept.
  compiler.RecordLines = options.Debug;
  // Nothing lists the identifier table here: each routine's own names leave
  // it when the routine ends.
  compiler.KeepLocalNames = false;
  // The source is read once and freed after the compile: what the parser
  // has left behind goes back to the system as it reads on.
  compiler.GiveBackReadText = true;
  compiler.Compile();
  // The source and the parser's look-up tables are not needed to write the
  // module: freed first, a large module's write does not add to them.
  compiler.ReleaseParseState();
  source.reset();
  compiler.WriteModule(options.Debug);
  if (module.Size() == 0) return false;
  if (!os::AtomicWriteFile(modulePath, std::string_view(module.Memory(), static_cast<std::size_t>(module.Size()))))
    throw EFCreateError(Format(SFCreateErrorEx, {modulePath, AnsiString(std::strerror(errno))}));
  return true;
}
