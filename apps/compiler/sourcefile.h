// Macro sources as files for the editor: a source is read in the encoding
// the compiler takes it for (UTF-8 or Windows-1251) into the editor's
// Windows-1251 text, and written back in that encoding with the line ends
// it was read with.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/ansistring.h"

namespace zotcomp {

// How a source file is stored. A new file is Windows-1251 with CR LF.
struct TSourceFormat {
  bool Utf8 = false;       // UTF-8, else Windows-1251
  bool Bom = false;        // UTF-8 that starts with the byte-order mark
  bool CrLf = true;        // lines end with CR LF, else with LF
  bool FinalBreak = true;  // the last line ends with a line break too
  bool operator==(const TSourceFormat&) const = default;
};

struct TSourceText {
  AnsiString Text;  // Windows-1251, every line break CR LF
  TSourceFormat Format;
};

// The text of a source file's bytes. They are UTF-8 exactly when the
// compiler reads them as UTF-8 (the same test, LooksLikeUtf8); anything else
// is Windows-1251. A UTF-8 source that the compiler refuses (a character
// Windows-1251 lacks, a malformed sequence after the byte-order mark) raises
// the compiler's own error, with its line and column in the file.
TSourceText DecodeSource(std::string_view bytes);

// The bytes of the editor's text (lines ended by CR LF, as the editor's
// lines give it) in a file's format.
std::string EncodeSource(const AnsiString& text, const TSourceFormat& format);

// The editor's text as the compiler is to read it: in the file's character
// encoding, so that the compile sees what a save would write, but with the
// editor's CR LF line ends, so that error offsets are the editor's.
AnsiString SourceForCompiler(const AnsiString& text, const TSourceFormat& format);

// Reads a source file (raises the file error, or the compiler's error as
// DecodeSource does).
TSourceText ReadSourceFile(const AnsiString& fileName);
// Writes the editor's text in a format, through a temporary file and a
// rename: a failure leaves the old file.
void WriteSourceFile(const AnsiString& fileName, const AnsiString& text, const TSourceFormat& format);

// The first character of UTF-16 text that has no Windows-1251 code (the
// compiler cannot read it in any source): its index (the first unit of a
// surrogate pair) and its code point; -1 when every character has one.
int FindForeignChar(std::u16string_view text, char32_t& codePoint);
// The message that refuses such a character.
AnsiString ForeignCharMessage(char32_t codePoint);

}  // namespace zotcomp
