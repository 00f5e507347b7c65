// Table names to table files (tablefiles.h).
#include "platform/db/tablefiles.h"

#include <algorithm>

#include "platform/db/dbierrors.h"
#include "platform/db/engine.h"
#include "platform/os/paths.h"
#include "platform/rtl/sysutils.h"

namespace dbe {

namespace {

// Maps a table name to the path of its file, and a file name to its table kind, both by way of the
// lower-cased extension. ResolveTableFile first turns backslashes into slashes, then refuses names
// that leave the directory when asked to, and last settles the extension by probing the disk.
AnsiString Ext(std::string_view name) {
  std::size_t slash = name.find_last_of("/\\");
  std::size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a directory: "v1.2/orders" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return LowerCase(name.substr(dot));
}

const char* KindExt(TableKind k) {
  switch (k) {
    case TableKind::DBase: case TableKind::FoxPro: return ".dbf";
    case TableKind::Ascii: return ".txt";
    default: return ".db";
  }
}

}  // namespace

TableKind KindOfName(std::string_view name, TableKind otherwise) {
  AnsiString e = Ext(name);
  if (e == ".dbf") return TableKind::DBase;
  if (e == ".db") return TableKind::Paradox;
  if (e == ".txt") return TableKind::Ascii;
  return otherwise;
}

std::string ResolveTableFile(const AnsiString& dir, std::string_view nameIn, TableKind defaultKind, bool mustExist,
                             bool confine) {
  AnsiString name(nameIn);
  std::replace(name.begin(), name.end(), '\\', '/');
  bool absolute = !name.empty() && (name[0] == '/' || (name.size() > 1 && name[1] == ':'));
  if (confine) {
    bool bad = absolute || name.empty() || name.find('\0') != AnsiString::npos;
    std::size_t start = 0;
    // The bound is inclusive so the part after the last slash is tested too. In "a/.." the second
    // pass compares two characters from 2 and refuses the name, while "a..b" passes.
    while (!bad && start <= name.size()) {
      std::size_t p = name.find('/', start);
      if (p == AnsiString::npos) p = name.size();
      if (name.compare(start, p - start, "..") == 0) bad = true;
      start = p + 1;
    }
    if (bad) DbiError(DBIERR_QRYTABLENAME, "Table: " + AnsiString(nameIn));
  }
  AnsiString base = absolute ? name : (dir.empty() ? AnsiString(".") : dir) + "/" + name;
  std::string path;
  if (!Ext(name).empty()) {
    path = os::ResolvePath(base);
  } else {
    path = os::ResolvePath(base + KindExt(defaultKind));
    if (!Table::Exists(path)) {
      TableKind other = defaultKind == TableKind::Paradox ? TableKind::DBase : TableKind::Paradox;
      std::string alt = os::ResolvePath(base + KindExt(other));
      // With neither file there, path keeps the default kind's extension.
      if (Table::Exists(alt)) path = alt;
    }
  }
  if (mustExist && !Table::Exists(path)) DbiError(DBIERR_NOSUCHTABLE, "Table: " + AnsiString(nameIn));
  return path;
}

bool PathInside(std::string_view path, std::string_view dir) {
  AnsiString p = ExpandFileName(path), d = IncludeTrailingBackslash(ExpandFileName(dir));
  // The closing separator on d keeps "/data2/x" from counting as inside "/data"; the size test
  // excludes the directory itself.
  return p.size() > d.size() && AnsiCompareText(p.substr(0, d.size()), d) == 0;
}

}  // namespace dbe
