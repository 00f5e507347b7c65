// MModuleList: the loaded modules of one Runner (or, without a Runner, the
// modules a compiler reads for their interfaces), listed under their names
// (file name without directory and extension, compared without regard to
// case), with the index of the module whose code runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

class MModule;
class Runner;

class MModuleList {
 public:
  explicit MModuleList(Runner* runner = nullptr);
  ~MModuleList();
  MModuleList(const MModuleList&) = delete;
  MModuleList& operator=(const MModuleList&) = delete;

  // Loads the module file at `path` and appends it; -1 when there is no such
  // file (names resolve without regard to case). A file that fails to load
  // raises ELoadError and adds nothing.
  int LoadModule(const AnsiString& path, bool temporary);
  // Appends an already loaded module under `name`; returns its index.
  int AddModule(const AnsiString& name, std::unique_ptr<MModule> module);
  // Frees the temporary modules, last first.
  void UnloadTemporary();

  int Count() const { return static_cast<int>(items_.size()); }
  MModule* GetModule(int index) const {
    if (static_cast<std::size_t>(static_cast<unsigned>(index)) >= items_.size()) ThrowIndex(index);
    return items_[static_cast<std::size_t>(index)].Module.get();
  }
  const AnsiString& Names(int index) const;
  // The module at CurrentIndex (which must be valid).
  MModule* CurrentModule() const { return GetModule(CurrentIndex); }
  MModule* FindModule(std::string_view name) const;
  int IndexOfModule(std::string_view name) const;
  // Changes whenever a module is added or removed: an index found by name
  // stays that module's while the generation is the same.
  std::uint32_t Generation() const noexcept { return generation_; }

  Runner* runner = nullptr;
  int CurrentIndex = -1;
  // Without a Runner: modules of other format versions are read too.
  bool IgnoreVersions = false;

  // Installed by the main program on a shared task: fetches a module file
  // from the shared store when the task's fetch mode asks, before the list
  // tests that the file exists.
  static std::function<bool(const AnsiString& path)> FetchIfNecessary;

 private:
  [[noreturn, gnu::cold]] static void ThrowIndex(int index);
  struct Item {
    AnsiString Name;
    std::unique_ptr<MModule> Module;
  };
  std::vector<Item> items_;
  std::uint32_t generation_ = 1;
};

// File name of a path without directory and extension ("c:\a\Rep.WZN" -> "Rep").
AnsiString ModuleNameOfPath(const AnsiString& path);
// Directory part of a path with its separator ("c:\a\Rep.WZN" -> "c:\a\"), "" without one.
AnsiString ModuleDirOfPath(const AnsiString& path);
// The module file of a module name in a directory: the name with its
// extension replaced by (or given) ".WZN", after the directory. A directory
// written with "\" gets "\" as separator, any other "/"; "" names none.
AnsiString ModuleFileIn(const AnsiString& dir, const AnsiString& moduleName);
