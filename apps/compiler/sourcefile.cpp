// Reading and writing macro sources in their own encoding and line ends.
#include "apps/compiler/sourcefile.h"

#include <cstdio>

#include "macro/compiler/compiler.h"
#include "macro/compiler/mres.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/utf8.h"

namespace zotcomp {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The compiler's refusal of bytes it takes for UTF-8 but cannot convert:
// a compile of them stops at that check, before anything else is read.
[[noreturn]] void RaiseCompilerRefusal(std::string_view bytes) {
  TMemoryStream source;
  source.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  source.SetPosition(0);
  Compiler compiler(&source, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString());
  compiler.Compile();
  // Not reached: the conversion fails first.
  throw ECompilerError(AnsiString(Mres::utf8_malformed));
}

}  // namespace

TSourceText DecodeSource(std::string_view bytes) {
  TSourceText out;
  AnsiString ansi;
  if (LooksLikeUtf8(bytes)) {
    if (!AnsiFromUtf8Strict(bytes, ansi).Ok) RaiseCompilerRefusal(bytes);
    out.Format.Utf8 = true;
    out.Format.Bom = bytes.starts_with(kBom);
  } else {
    ansi.assign(bytes);
  }
  // The file's line end is the first one in it; the editor's text has CR LF.
  const std::size_t lf = ansi.find('\n');
  out.Format.CrLf = lf == AnsiString::npos || (lf > 0 && ansi[lf - 1] == '\r');
  out.Format.FinalBreak = ansi.empty() || ansi.back() == '\n' || ansi.back() == '\r';
  out.Text.reserve(ansi.size() + ansi.size() / 16);
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const char c = ansi[i];
    if (c == '\r' || c == '\n') {
      out.Text += "\r\n";
      if (c == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') ++i;
    } else {
      out.Text += c;
    }
  }
  return out;
}

std::string EncodeSource(const AnsiString& text, const TSourceFormat& format) {
  std::string_view body(text);
  if (!format.FinalBreak && body.ends_with("\r\n")) body.remove_suffix(2);
  std::string lines;
  if (format.CrLf) {
    lines.assign(body);
  } else {
    lines.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i)
      if (!(body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n')) lines += body[i];
  }
  if (!format.Utf8) return lines;
  return (format.Bom ? std::string(kBom) : std::string()) + Utf8FromAnsi(lines);
}

AnsiString SourceForCompiler(const AnsiString& text, const TSourceFormat& format) {
  return format.Utf8 ? AnsiString(Utf8FromAnsi(text)) : text;
}

TSourceText ReadSourceFile(const AnsiString& fileName) {
  TMemoryStream s;
  s.LoadFromFile(fileName);
  return DecodeSource(std::string_view(s.Memory(), static_cast<std::size_t>(s.Size())));
}

void WriteSourceFile(const AnsiString& fileName, const AnsiString& text, const TSourceFormat& format) {
  SaveBytesToFile(fileName, EncodeSource(text, format));
}

int FindForeignChar(std::u16string_view text, char32_t& codePoint) {
  // Most text round-trips whole; only then is it looked at character by character.
  if (Utf16FromAnsi(AnsiFromUtf16(text)) == text) return -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDFFF) {
      // Beyond the basic plane (or a lone surrogate): never in Windows-1251.
      codePoint = u;
      if (u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        codePoint = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      return static_cast<int>(i);
    }
    const std::u16string_view one(&text[i], 1);
    if (Utf16FromAnsi(AnsiFromUtf16(one)) != one) {
      codePoint = u;
      return static_cast<int>(i);
    }
  }
  return -1;
}

AnsiString ForeignCharMessage(char32_t codePoint) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(codePoint));
  return AnsiString(CP1251("Символ ")) + code +
         AnsiString(CP1251(" нельзя ввести: у него нет кода в Windows-1251, а компилятор читает "
                           "исходный текст в этой кодировке."));
}

}  // namespace zotcomp
