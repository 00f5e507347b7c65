// The text of one ini file as the Windows profile functions see it. Lines
// are kept verbatim, so a change rewrites only the lines it must and keeps
// comments, blank lines, unknown lines and the file's line ends.
// Rules: "[name]" opens a section (name trimmed, text after the last "]"
// ignored); "key=value" is an entry (key and value trimmed); a line starting
// with ";" is a comment; a line without "=" is kept but names no key; lines
// before the first section belong to the nameless section "".
// Section and key names compare without regard to case (cp1251); the first
// section of a name and its first entry of a key win.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

namespace os {

class TProfileText {
 public:
  TProfileText() = default;
  explicit TProfileText(std::string_view bytes) { Parse(bytes); }

  // Replaces the content with the text of a file. Never fails: every byte
  // sequence is some ini text.
  void Parse(std::string_view bytes);
  // The file's bytes: every line followed by the file's line end (CR LF when
  // the file had none yet).
  std::string Serialize() const;

  // The raw value of an entry (trimmed, quotes still on). False when the
  // section or key is missing or the line has no "=".
  bool FindValue(std::string_view section, std::string_view key, std::string& value) const;
  // The names of the sections in file order, each name once, the nameless
  // section left out.
  std::vector<AnsiString> SectionNames() const;
  // The keys of a section's entries with "=" in file order, each once.
  std::vector<AnsiString> KeyNames(std::string_view section) const;

  // Changes; each returns true when the text changed.
  // Sets an entry, adding the section and the key when missing. An existing
  // entry keeps its key's spelling.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);
  // Removes the first entry of the key in the section.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every section of that name with all its lines.
  bool EraseSection(std::string_view section);

  // The value as GetPrivateProfileString hands it out through a buffer of
  // `bufferSize` characters: one pair of matching quotes (' or ") around it
  // removed, cut at a zero byte and to bufferSize - 1 characters.
  static AnsiString ProfileValue(std::string_view raw, int bufferSize);

 private:
  enum class Kind : unsigned char { Blank, Comment, Section, Entry, Bare };
  struct Line {
    std::string Text;  // as in the file, without the line end
    Kind Type = Kind::Blank;
    AnsiString Folded;  // folded section name, or folded key (Entry; Bare: the folded text)
    std::size_t KeyBegin = 0, KeyEnd = 0;  // the key's spelling in Text
    std::size_t ValueBegin = 0;            // Entry: the value is Text[ValueBegin, ValueEnd)
    std::size_t ValueEnd = 0;
  };

  static Line ParseLine(std::string text);
  // [first, end) line range of the first section of that name; false when
  // there is none. The nameless section is the lines before any header.
  bool SectionRange(std::string_view section, std::size_t& first, std::size_t& end) const;
  // Index of the first entry of the key in [first, end), or npos.
  std::size_t KeyLine(std::size_t first, std::size_t end, const AnsiString& foldedKey) const;

  std::vector<Line> lines_;
  std::string eol_ = "\r\n";
};

}  // namespace os
