// Table names to table files: a name in a database's directory, with the
// extension of its kind added when it has none (or the file of the other
// kind when only that one exists), found without regard to letter case.
// Names that come from SQL statements and component properties are
// confined to the directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/dbtypes.h"

namespace dbe {

// The OS path of table `name` in directory `dir` (both system paths,
// cp1251). With `confine`, an absolute name or a ".." part raises
// DBIERR_QRYTABLENAME; with `mustExist`, a missing file raises
// DBIERR_NOSUCHTABLE.
std::string ResolveTableFile(const AnsiString& dir, std::string_view name, TableKind defaultKind, bool mustExist,
                             bool confine);

// The kind a file name's extension gives (".dbf" dBASE, ".db" Paradox,
// ".txt" ASCII), `otherwise` for other names.
TableKind KindOfName(std::string_view name, TableKind otherwise);

// Whether system path `path` lies inside directory `dir` once "." and ".."
// are folded.
bool PathInside(std::string_view path, std::string_view dir);

}  // namespace dbe
