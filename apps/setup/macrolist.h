// TMacroList: a task's module list, the file Macro\Macros.xml that the main
// program's launchers read (title, module file, launcher groups of each
// module), and the scan that builds it from the headers of the task's
// compiled module files.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/ansistring.h"

struct TMacroItem {
  AnsiString Description;  // the module's title
  AnsiString FileName;     // relative to the task's Macro folder, extension included
  int ListCode = 255;      // bit k-1 set: the module belongs to launcher group k
};

class TMacroList {
 public:
  AnsiString TaskPath;  // the task's data path
  int FileCount = 0;    // module files found by the counting pass of the scan
  int Percent = 0;
  double Position = 0;
  std::function<void(const AnsiString& fileName)> OnFile;
  std::function<void(int percent)> OnProgress;

  int Count() const { return static_cast<int>(items_.size()); }
  TMacroItem* GetItem(int index) { return items_.at(static_cast<std::size_t>(index)).get(); }
  const TMacroItem* GetItem(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
  void AddItem(const AnsiString& description, const AnsiString& fileName, int listCode);
  void Delete(int index);
  void Clear() { items_.clear(); }

  // NormalDir(TaskPath) + "Macro\Macros.xml".
  AnsiString FileName() const;
  // Clears the list and reads the file: every child of Config/Macros,
  // whatever its tag, with a text, a "FileName" and a "ListCode" (255 when
  // that is not a number). A missing or broken file leaves the list empty
  // (or with what was read before the fault).
  void LoadFromXml();
  // Rewrites the children and attributes of Config/Macros (the rest of an
  // existing file stays): one "Macro" per entry with a description. The
  // file is replaced through a temporary file; raises when it cannot be.
  void SaveToXml() const;
  // Clears the list and fills it from the task's Macro\*.WZN files, in the
  // directory's order: each readable module of the current format that is
  // not a library, with its title and list code. Progress goes to OnFile and
  // OnProgress (100 / FileCount a file).
  void ScanModules();
  // Reads one module's header: false for a file that cannot be read, of
  // another format version, damaged, or a library.
  static bool ReadModuleHeader(const AnsiString& filePath, AnsiString& description, int& listCode);
  void StepProgress(const AnsiString& fileName);

  // Deletes the module file of entry `index` and its form (".DFM") from the
  // task's Macro folder. A file name that would leave that folder is refused.
  // Returns the failures as text (empty when both went or were not there).
  AnsiString DeleteModuleFiles(int index) const;

 private:
  std::vector<std::unique_ptr<TMacroItem>> items_;
};

// True when `fileName` names a file inside the folder it is relative to:
// not empty, not absolute, no drive and no ".." part.
bool IsRelativeInside(const AnsiString& fileName);
