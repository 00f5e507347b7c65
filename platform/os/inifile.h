// TIniFile: the class library's ini file over the Windows profile-string
// rules (profile.h). Every read sees the file as it is on disk now; every
// change is a locked read-modify-write that replaces the file atomically, so
// two processes writing the same file lose nothing and a failure leaves the
// old file. Content is cp1251.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/ansistring.h"

class TStrings;

namespace os {
class TProfileText;
}

class TIniFile {
 public:
  // The file need not exist: reads then give their defaults and the first
  // write creates it (its directory must exist). A bare name without any
  // directory lives in the user's configuration directory (os::ConfigDir),
  // as the Windows directory holds bare profile names.
  explicit TIniFile(const AnsiString& fileName);
  virtual ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const AnsiString& FileName() const noexcept { return file_name_; }

  // True when the section has at least one entry.
  bool SectionExists(const AnsiString& section);
  // True when the section has an entry of the key.
  bool ValueExists(const AnsiString& section, const AnsiString& ident);

  // The value through the class library's 2048-character buffer: up to 2047
  // characters, longer values cut. Matching quotes around the value are
  // removed; a missing key gives the default with trailing blanks removed.
  // Descendants may read through a larger buffer (ReadProfileString).
  virtual AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue);
  // Raises EIniFileException "Unable to write to <file>" when the file
  // cannot be written (missing directory, read-only file).
  virtual void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);

  // Typed values go through ReadString/WriteString. Integers: decimal, or hex
  // after "0x"/"$"; anything else gives the default. Bools: "0" is false,
  // any other integer true; written as "1"/"0". Floats, dates and times: the
  // text forms of the current regional settings; an empty or unreadable
  // value gives the default.
  int ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue);
  void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
  bool ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue);
  void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
  double ReadFloat(const AnsiString& section, const AnsiString& ident, double defaultValue);
  void WriteFloat(const AnsiString& section, const AnsiString& ident, double value);
  double ReadDate(const AnsiString& section, const AnsiString& ident, double defaultValue);
  void WriteDate(const AnsiString& section, const AnsiString& ident, double value);
  double ReadDateTime(const AnsiString& section, const AnsiString& ident, double defaultValue);
  void WriteDateTime(const AnsiString& section, const AnsiString& ident, double value);
  double ReadTime(const AnsiString& section, const AnsiString& ident, double defaultValue);
  void WriteTime(const AnsiString& section, const AnsiString& ident, double value);

  // Clear the list, then add the section's keys (file order, each once) /
  // the section names / "key=value" for every key of the section.
  void ReadSection(const AnsiString& section, TStrings* strings);
  void ReadSections(TStrings* strings);
  void ReadSectionValues(const AnsiString& section, TStrings* strings);

  // Removes every section of that name. Raises EIniFileException when the
  // file cannot be written.
  void EraseSection(const AnsiString& section);
  // Removes the key's entry; a failure to write is ignored, as the class
  // library does.
  void DeleteKey(const AnsiString& section, const AnsiString& ident);
  // Every change is on disk when its call returns; nothing to flush.
  void UpdateFile() {}

 protected:
  // GetPrivateProfileString with a buffer of `bufferSize` characters: at most
  // bufferSize - 1 characters come back.
  AnsiString ReadProfileString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue,
                               int bufferSize);

 private:
  // The parsed file as it is now (re-read only when the file changed).
  const os::TProfileText& Current();
  // Runs `change` on the fresh text under the directory lock and writes the
  // file when it changed; false when it could not be written.
  template <class Change>
  bool Modify(Change change);
  std::string NativeName() const;

  AnsiString file_name_;
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

// The class library's message for a failed ini write.
namespace os {
inline constexpr std::string_view kIniFileWriteError = "Unable to write to %s";
}
