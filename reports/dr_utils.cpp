/*
 * Turns directory kind numbers into normalised paths and paths back into kinds. Both directions
 * ask one installed callback on each lookup and keep no result, so an answer follows whatever the
 * callback reports at that moment.
 */
#include "reports/dr_utils.h"

#include <utility>

#include "platform/os/paths.h"
#include "platform/rtl/sysutils.h"

namespace {

// A function-local static is built on first use, so a source can be installed even during static
// initialisation elsewhere.
TDirectorySource& Source() {
  static TDirectorySource source;
  return source;
}

AnsiString ConfigDir(int kind) { return Source() ? NormalDir(Source()(kind)) : AnsiString(); }

constexpr const char* kKindNames[] = {"dcMainPath",  "dcDataDir",   "dcMacroDir", "dcMediaDir",   "dcReportDir",
                                      "dcTempDir",   "dcSystemDir", "dcSysMacDir", "dcUsersDir",  "dcUserDir",
                                      "dcUserMacDir", "dcModuleDir", "dcReportWorkDir"};

}  // namespace

void SetDirectorySource(TDirectorySource source) { Source() = std::move(source); }

AnsiString dirUtilsGetPath(unsigned kind, const AnsiString& modulePath, const AnsiString& defaultPath) {
  // The parameter is unsigned, so a negative number arrives as a huge one and gets the default
  // path.
  if (kind <= 10 || kind == 12) return ConfigDir(static_cast<int>(kind));
  if (kind == 11) return NormalDir(modulePath);
  return NormalDir(defaultPath);
}

namespace {

// Either delimiter names the same directory.
AnsiString Comparable(AnsiString dir) {
  for (char& ch : dir)
    if (ch == '/') ch = '\\';
  return NormalDir(dir);
}

}  // namespace

int dirUtilsGetKind(const AnsiString& path, int defaultKind) {
  // Kind 11 is left out: its directory comes from the caller's module path, not from the source.
  static constexpr int kOrder[] = {0, 1, 2, 3, 4, 12, 5, 6, 7, 8, 9, 10};
  const AnsiString normal = Comparable(path);
  int answer = defaultKind;
  // No early exit: if kinds 0 and 4 share a directory, the answer becomes 0 and then 4.
  for (int kind : kOrder) {
    const AnsiString dir = Comparable(ConfigDir(kind));
    // An empty directory (no task, no user) names no path.
    if (!dir.empty() && AnsiCompareText(normal, dir) == 0) answer = kind;
  }
  return answer;
}

AnsiString dirUtilsKindName(unsigned kind) { return kind <= 12 ? AnsiString(kKindNames[kind]) : AnsiString(); }
