// The task's module list file (Macro\Macros.xml) as the main program's
// launchers and the settings program read it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/ansistring.h"

// One entry of the module list.
struct _TMacroListItem {
  AnsiString Description;
  AnsiString FileName;
  // Page mask: bit i set means launcher page i + 1.
  std::int32_t ListCode = 0;
};

// Appends the entries of a module list file to `into`, in file order: the
// top-level element Config, its first element Macros, each child of that one
// entry (whatever its name; element and attribute names in any letter
// case). An entry without text, without FileName or without ListCode is
// skipped; a ListCode that is no decimal number counts as 255. A missing or
// broken file adds nothing; entries read before a failure stay.
void ReadMacroListFile(const AnsiString& path, std::vector<_TMacroListItem>& into);
// Reads a compiled module file's header for the module list: its title and
// page mask. False for a file that cannot be read, of another format
// version, damaged, or a library; the list leaves such a file out.
bool ReadModuleListEntry(const AnsiString& filePath, AnsiString& description, int& listCode);
