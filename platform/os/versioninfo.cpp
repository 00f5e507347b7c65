// Version blocks (versioninfo.h).
#include "platform/os/versioninfo.h"

#include <mutex>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/sysutils.h"

namespace {
// Guards g_block and g_registered.
std::mutex g_mutex;
TVersionBlock g_block;
bool g_registered = false;
}  // namespace

void RegisterProgramVersion(const TVersionBlock& block) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_block = block;
  g_registered = true;
}

TVersionInfo::TVersionInfo(const AnsiString& fileName) : file_name_(fileName.empty() ? ParamStr(0) : fileName) {
  // Both paths are expanded before they are compared, so a relative spelling of the program's own
  // file is recognized.
  bool self = fileName.empty() || ExpandFileName(fileName) == ExpandFileName(ParamStr(0));
  std::lock_guard<std::mutex> lock(g_mutex);
  if (self && g_registered) {
    // A copy, so the accessors need no lock.
    block_ = g_block;
    valid_ = true;
  }
}

std::uint64_t TVersionInfo::FileLongVersion() const {
  std::uint64_t v = 0;
  std::size_t pos = 0;
  const AnsiString& s = block_.FileVersion;
  for (int part = 0; part < 4; ++part) {
    std::uint64_t n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') n = std::min<std::uint64_t>(n * 10 + (s[pos++] - '0'), 0xFFFF);
    v = (v << 16) | n;
    while (pos < s.size() && s[pos] != '.') ++pos;
    if (pos < s.size()) ++pos;
  }
  return v;
}

AnsiString TVersionInfo::GetVerValue(const AnsiString& name) const {
  // Holds pointers, so that only the matching text is copied.
  const std::pair<const char*, const AnsiString*> entries[] = {
      {"CompanyName", &block_.CompanyName},       {"FileDescription", &block_.FileDescription},
      {"FileVersion", &block_.FileVersion},       {"InternalName", &block_.InternalName},
      {"LegalCopyright", &block_.LegalCopyright}, {"LegalTrademarks", &block_.LegalTrademarks},
      {"OriginalFilename", &block_.OriginalFilename}, {"ProductName", &block_.ProductName},
      {"ProductVersion", &block_.ProductVersion}, {"Comments", &block_.Comments}};
  for (auto& [n, v] : entries)
    if (AnsiSameText(name, n)) return *v;
  return {};
}
