// TIniFile over TProfileText: reads from a copy that is re-read whenever the
// file's identity changes; changes as locked read-modify-write cycles that
// replace the file through a temporary file.
#include "platform/os/inifile.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os/atomicfile.h"
#include "platform/os/osutil_p.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"

namespace {

// The class library's TIniFile reads through a buffer of 2048 characters.
constexpr int kClassLibraryBuffer = 2048;

// Keeps a list in one update while it is refilled.
class ListUpdate {
 public:
  explicit ListUpdate(TStrings* strings) : strings_(strings) { strings_->BeginUpdate(); }
  // Runs also when Clear or Add throws, so the list is not left in its update state.
  ~ListUpdate() { strings_->EndUpdate(); }
  ListUpdate(const ListUpdate&) = delete;
  ListUpdate& operator=(const ListUpdate&) = delete;

 private:
  TStrings* strings_;
};

}  // namespace

// The three fields belong together: Text is what Native held when it had Signature. Setting one
// without the others would let Current return the text of another file or state.
struct TIniFile::Cache {
  std::string Native;
  os::detail::FileSignature Signature;
  os::TProfileText Text;
};

TIniFile::TIniFile(const AnsiString& fileName) : file_name_(fileName), cache_(std::make_unique<Cache>()) {}

// Defined here because the unique_ptr needs the complete Cache to delete it.
TIniFile::~TIniFile() = default;

// "app.ini" goes to the configuration directory, while ".\app.ini" and "C:app.ini" are resolved as
// written. The path is worked out anew on every call, so the cache has to compare it too.
std::string TIniFile::NativeName() const {
  if (file_name_.find_first_of("\\/") == AnsiString::npos && !(file_name_.size() >= 2 && file_name_[1] == ':'))
    return os::ResolvePath(os::PathFromNative(os::ConfigDir()) + "\\" + file_name_);
  return os::ResolvePath(file_name_);
}

// The reference points into the cache, and the next Current or Modify may replace what it shows,
// so callers take what they need at once.
const os::TProfileText& TIniFile::Current() {
  std::string native = NativeName();
  struct stat st;
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    cache_->Native = native;
    cache_->Signature = {};
    cache_->Text.Parse({});
    return cache_->Text;
  }
  // The signature is taken before the content is read. If the file changes in between, newer text
  // is kept under an older signature and the next call reads again; in the other order, old text
  // could pass as current.
  os::detail::FileSignature sig = os::detail::SignatureOf(st);
  if (native == cache_->Native && sig == cache_->Signature) return cache_->Text;
  std::string bytes;
  if (!os::ReadNativeFile(native, bytes)) bytes.clear();  // unreadable reads as empty
  cache_->Native = native;
  cache_->Signature = sig;
  cache_->Text.Parse(bytes);
  return cache_->Text;
}

template <class Change>
bool TIniFile::Modify(Change change) {
  std::string native = NativeName();
  // The lock object lives to the end of the method and so spans reading, changing and replacing.
  // The file is read afresh, not taken from the cache, as another process may have written it.
  os::TDirectoryLock lock(native);
  std::string bytes;
  // Only a missing file may start as empty text. After any other read error, going on would
  // replace the existing content with little more than the new entry.
  if (!os::ReadNativeFile(native, bytes) && errno != ENOENT) return false;
  os::TProfileText text(bytes);
  // A change that reports nothing altered succeeds without a write, even on a read-only file.
  if (!change(text)) return true;
  struct stat st;
  // Replacing a file by rename needs no write permission on the file itself, so its read-only mode
  // has to be checked here.
  if (::stat(native.c_str(), &st) == 0 && os::detail::ModeReadOnly(st.st_mode)) return false;
  if (!os::AtomicWriteNative(native, text.Serialize())) return false;
  if (::stat(native.c_str(), &st) == 0) {
    cache_->Native = native;
    cache_->Signature = os::detail::SignatureOf(st);
    cache_->Text = std::move(text);
  }
  return true;
}

bool TIniFile::SectionExists(const AnsiString& section) { return !Current().KeyNames(section).empty(); }

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) {
  std::string raw;
  return Current().FindValue(section, ident, raw);
}

AnsiString TIniFile::ReadProfileString(const AnsiString& section, const AnsiString& ident,
                                       const AnsiString& defaultValue, int bufferSize) {
  std::string raw;
  if (Current().FindValue(section, ident, raw)) return os::TProfileText::ProfileValue(raw, bufferSize);
  // The profile functions drop the default's trailing blanks.
  std::string_view def(defaultValue);
  // The default ends at its first NUL, like a C string. This cut has to come before the trimming,
  // or blanks in front of the NUL would stay.
  std::size_t nul = def.find('\0');
  if (nul != std::string_view::npos) def = def.substr(0, nul);
  while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
  // One place is kept for the terminator: 2048 gives 2047 characters, and a size of 0 or less
  // gives an empty string.
  std::size_t limit = bufferSize > 0 ? static_cast<std::size_t>(bufferSize - 1) : 0;
  return AnsiString(def.substr(0, std::min(limit, def.size())));
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue) {
  return ReadProfileString(section, ident, defaultValue, kClassLibraryBuffer);
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
  if (!Modify([&](os::TProfileText& text) { return text.SetValue(section, ident, value); }))
    throw EIniFileException(Format(os::kIniFileWriteError, {os::ShownPath(file_name_)}));
}

int TIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int defaultValue) {
  AnsiString s = ReadString(section, ident, AnsiString());
  // "0x1F" becomes "$1F", which is read as 31. A missing key arrives as an empty string and ends
  // in the default.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  return StrToIntDef(s, defaultValue);
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

namespace {

// An empty or unreadable text gives the default; other errors pass.
template <class Convert>
double ReadConverted(const AnsiString& text, double defaultValue, Convert convert) {
  if (text.empty()) return defaultValue;
  try {
    return convert(text);
  } catch (const EConvertError&) {
    return defaultValue;
  }
}

}  // namespace

double TIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident, double defaultValue) {
  // The empty default makes a missing key and an empty value look alike; both return defaultValue
  // as the caller passed it, without a trip through text.
  return ReadConverted(ReadString(section, ident, AnsiString()), defaultValue,
                       [](const AnsiString& s) { return StrToFloat(s); });
}

void TIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

double TIniFile::ReadDate(const AnsiString& section, const AnsiString& ident, double defaultValue) {
  return ReadConverted(ReadString(section, ident, AnsiString()), defaultValue,
                       [](const AnsiString& s) { return StrToDate(s); });
}

void TIniFile::WriteDate(const AnsiString& section, const AnsiString& ident, double value) {
  // Only the day is kept: 45000.75 is read back as 45000.
  WriteString(section, ident, DateToStr(value));
}

double TIniFile::ReadDateTime(const AnsiString& section, const AnsiString& ident, double defaultValue) {
  return ReadConverted(ReadString(section, ident, AnsiString()), defaultValue,
                       [](const AnsiString& s) { return StrToDateTime(s); });
}

void TIniFile::WriteDateTime(const AnsiString& section, const AnsiString& ident, double value) {
  WriteString(section, ident, DateTimeToStr(value));
}

double TIniFile::ReadTime(const AnsiString& section, const AnsiString& ident, double defaultValue) {
  return ReadConverted(ReadString(section, ident, AnsiString()), defaultValue,
                       [](const AnsiString& s) { return StrToTime(s); });
}

void TIniFile::WriteTime(const AnsiString& section, const AnsiString& ident, double value) {
  // Only the time of day is kept: 45000.75 is stored as 18:00 and read back as 0.75.
  WriteString(section, ident, TimeToStr(value));
}

void TIniFile::ReadSection(const AnsiString& section, TStrings* strings) {
  if (strings == nullptr) return;
  // The keys are collected before the list is touched, so an exception while reading leaves the
  // caller's list as it was.
  std::vector<AnsiString> keys = Current().KeyNames(section);
  ListUpdate update(strings);
  strings->Clear();
  for (const AnsiString& key : keys) strings->Add(key);
}

void TIniFile::ReadSections(TStrings* strings) {
  if (strings == nullptr) return;
  std::vector<AnsiString> names = Current().SectionNames();
  ListUpdate update(strings);
  strings->Clear();
  for (const AnsiString& name : names) strings->Add(name);
}

void TIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings) {
  if (strings == nullptr) return;
  std::vector<AnsiString> keys = Current().KeyNames(section);
  ListUpdate update(strings);
  strings->Clear();
  // Each value is a read of its own and may refresh the cache, so the loop runs over its own copy
  // of the keys. A key removed meanwhile comes out as "key=".
  for (const AnsiString& key : keys) strings->Add(key + "=" + ReadString(section, key, AnsiString()));
}

void TIniFile::EraseSection(const AnsiString& section) {
  // The section is erased from a separate copy of the text, so after a failed write the cache
  // still shows it.
  if (!Modify([&](os::TProfileText& text) { return text.EraseSection(section); }))
    throw EIniFileException(Format(os::kIniFileWriteError, {os::ShownPath(file_name_)}));
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
  // The result is dropped, so a caller that must know whether the key is gone has to ask
  // ValueExists afterwards.
  Modify([&](os::TProfileText& text) { return text.DeleteKey(section, ident); });
}
