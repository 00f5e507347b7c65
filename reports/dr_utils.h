// Directory kinds: report templates, report modules and their build records
// name directories by kind rather than by path, so that a task's files stay
// valid when the task moves. The values are also the macro language's
// constants dcMainPath .. dcReportWorkDir.
#pragma once

#include <functional>

#include "platform/rtl/ansistring.h"

enum : int {
  dcMainPath = 0,
  dcDataDir = 1,
  dcMacroDir = 2,
  dcMediaDir = 3,
  dcReportDir = 4,
  dcTempDir = 5,
  dcSystemDir = 6,
  dcSysMacDir = 7,
  dcUsersDir = 8,
  dcUserDir = 9,
  dcUserMacDir = 10,
  dcModuleDir = 11,
  dcReportWorkDir = 12,
};

// Where the directories of the open task and user come from (kinds 0..10
// and 12; "" when the program has none). The main program and the macro
// library install the configuration's; without a source every kind is "".
using TDirectorySource = std::function<AnsiString(int kind)>;
void SetDirectorySource(TDirectorySource source);

// The normalised directory of a kind; the module path for dcModuleDir and
// the default path for any other value.
AnsiString dirUtilsGetPath(unsigned kind, const AnsiString& modulePath = AnsiString(),
                           const AnsiString& defaultPath = AnsiString());
// The kind whose directory equals the path (case ignored, trailing
// backslash optional); later kinds of the order 0,1,2,3,4,12,5..10 win when
// two share a directory; the default kind when none does.
int dirUtilsGetKind(const AnsiString& path, int defaultKind);
// "dcMainPath" ... "dcReportWorkDir"; "" for any other value.
AnsiString dirUtilsKindName(unsigned kind);
