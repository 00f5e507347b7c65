// The compiler's form element: the form file read into a plain form the
// compiler owns, the reasons a form file cannot be read, and the refresh of
// a binary form file from its text form.
#include "macro/forms/compilerform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/formdecl.h"
#include "macro/forms/formreader.h"
#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/formfile.h"
#include "platform/vcl/forms.h"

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
