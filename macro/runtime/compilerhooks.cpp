// The compiler's uses clause served by the run time: module search and
// interface reading through a module list without a Runner, and the form
// file read into a plain form.
#include "macro/runtime/compilerhooks.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "platform/rtl/utf8.h"
#include "macro/compiler/formdecl.h"
#include "macro/compiler/uses.h"
#include "macro/runtime/formreader.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/modulelist.h"
#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/formfile.h"
#include "platform/vcl/forms.h"

void InstallCompilerHooks(Compiler& compiler) {
  compiler.ImportModuleHook = CompilerImportModule;
  compiler.DeclareFormHook = CompilerDeclareForm;
  compiler.CheckFormEventsHook = CheckFormEvents;
}

void CompilerImportModule(Compiler& compiler, const AnsiString& name) {
  if (!compiler.UsedModules) compiler.UsedModules = std::make_shared<MModuleList>();
  MModuleList& modules = *compiler.UsedModules;
  const AnsiString fileName = name + ".WZN";
  // The reason of every failure but a damaged file is framed with the file name.
  const auto wrapped = [&](auto&& step) {
    try {
      step();
    } catch (const Exception& e) {
      compiler.SyntaxError(Mres::Fmt(Mres::module_error, {fileName, e.Message}));
    }
  };

  wrapped([&] {
    if (modules.IndexOfModule(name) >= 0) Compiler::RaiseError(Mres::module_uses);
  });

  // The source's directory, then the user's and the system's module
  // directories; a directory that is not set is not searched (an empty
  // source directory is the current one).
  int index = -1;
  const AnsiString* dirs[] = {&compiler.WorkDir, &compiler.UserDir, &compiler.SysDir};
  for (std::size_t i = 0; i < std::size(dirs) && index < 0; ++i) {
    if (i > 0 && dirs[i]->empty()) continue;
    try {
      index = modules.LoadModule(ModuleFileIn(*dirs[i], fileName), false);
    } catch (const Exception& e) {
      compiler.SyntaxError(e.Message);
    }
  }

  wrapped([&] {
    if (index < 0) Compiler::RaiseError(Mres::module_notexists);
    MModule* module = modules.FindModule(name);
    if (!module || !module->Exports) Compiler::RaiseError(Mres::module_notexists);
    ImportModuleExports(compiler, name, *module->Exports);
  });
}

namespace {

// bad_fm_format with the form file and what is wrong with it: missing, a
// text form where the binary one is expected, or damaged (the reader's own
// words say where).
AnsiString FormFileProblem(const AnsiString& path, const AnsiString& readerMessage) {
  if (path.empty()) return AnsiString(Mres::bad_fm_format);
  const std::string native = os::ResolvePath(path);
  AnsiString reason;
  if (!FileExists(path)) {
    reason = Mres::fm_missing;
  } else {
    std::ifstream in(native, std::ios::binary);
    char head[256];
    in.read(head, sizeof head);
    if (formfile::LooksLikeText(std::string_view(head, static_cast<std::size_t>(in.gcount()))))
      reason = Mres::fm_text;
    else
      reason = Mres::Fmt(Mres::fm_damaged, {readerMessage});
  }
  return Mres::Fmt(Mres::bad_fm_format_in, {AnsiFromUtf8(native), reason});
}

}  // namespace

void CompilerDeclareForm(Compiler& compiler) {
  if (!compiler.Form) {
    compiler.FreeMethods();
    try {
      EnsureApplication();
      // Owned by the compiler, which is never shown, so not by the application.
      auto form = std::make_unique<TForm>(nullptr);
      ReadFormFile(compiler.FormFile, form.get(), *compiler.Methods);
      compiler.Form = std::move(form);
    } catch (const Exception& e) {
      compiler.SyntaxError(FormFileProblem(compiler.FormFile, e.Message));
    } catch (const std::exception& e) {
      compiler.SyntaxError(FormFileProblem(compiler.FormFile, e.what()));
    }
  }
  const auto* form = ObjectAs<TCustomForm>(compiler.Form.get());
  const TFormStyle style = form ? form->FormStyle() : fsNormal;
  if (style != fsNormal && style != fsStayOnTop) compiler.SyntaxError(Mres::bad_form);
  DeclareFormVariables(compiler, compiler.Form.get());
}

bool RefreshFormFromText(const AnsiString& sourcePath) {
  namespace fs = std::filesystem;
  const fs::path text = os::ResolvePath(ChangeFileExt(sourcePath, ".txt"));
  std::error_code ec;
  if (!fs::is_regular_file(text, ec)) return false;
  std::ifstream in(text, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!formfile::LooksLikeText(bytes)) return false;
  const std::string form = os::ResolvePath(FormFileFor(sourcePath));
  const auto formTime = fs::last_write_time(form, ec);
  if (!ec && formTime >= fs::last_write_time(text, ec) && !ec) return false;
  TStringStream textForm(LooksLikeUtf8(bytes) ? AnsiFromUtf8(bytes) : bytes);
  TMemoryStream binary;
  ObjectTextToResource(textForm, binary);
  if (!os::AtomicWriteFile(form, std::string_view(binary.Memory(), static_cast<std::size_t>(binary.Size()))))
    throw EFCreateError(Format(SFCreateErrorEx, {AnsiFromUtf8(form), AnsiString(std::strerror(errno))}));
  return true;
}
