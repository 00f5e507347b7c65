// A text form of the finished library tables (named constants, built-ins,
// builder classes, type tree, event types), so that a program that does not
// link the libraries can compile with the same tables: the build writes the
// text from the live registration and compiles it into the program.
//
// What the compiler reads is kept exactly: every name and its position,
// kinds, types and modes, constant values. Of the routines only whether a
// built-in has one (and a property a setter) survives; a table loaded from
// the text can compile but not run, and its event types carry no adapter.
#pragma once

#include <memory>
#include <string_view>

#include "platform/rtl/ansistring.h"

struct CompilerLibraryTables;

// One line per entry, fields separated by tabs; string constants in hex.
// Raises Exception for a name holding a tab or a line break.
AnsiString LibrarySnapshotText(const CompilerLibraryTables& tables);
// The tables the text describes, with their look-up indexes. Raises
// Exception on a malformed line.
std::shared_ptr<const CompilerLibraryTables> LibraryTablesFromSnapshot(std::string_view text);
