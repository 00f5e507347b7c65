// The list of loaded modules.
#include "macro/runtime/modulelist.h"

#include "macro/runtime/mmodule.h"
#include "platform/os/files.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"

// Turns paths into module names and keeps the loaded modules in load order, owned by the list.
// Loading runs the fetch hook, tests for the file, builds the module and only then appends it
// under its bare name. Appending and unloading both move the generation on, which tells holders of
// an index to look it up again.
std::function<bool(const AnsiString& path)> MModuleList::FetchIfNecessary;

AnsiString ModuleNameOfPath(const AnsiString& path) {
  const auto slash = path.find_last_of("/\\");
  AnsiString name = slash == AnsiString::npos ? path : path.substr(slash + 1);
  // Searched after the directory is cut off, so a dot in a folder name does no harm; "Rep.old.WZN"
  // gives "Rep.old".
  const auto dot = name.find_last_of('.');
  if (dot != AnsiString::npos) name.erase(dot);
  return name;
}

AnsiString ModuleDirOfPath(const AnsiString& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}

AnsiString ModuleFileIn(const AnsiString& dir, const AnsiString& moduleName) {
  const AnsiString file = ModuleNameOfPath(moduleName) + ".WZN";
  if (dir.empty()) return file;
  const char last = dir.back();
  if (last == '\\' || last == '/') return dir + file;
  return dir.find('\\') != AnsiString::npos ? dir + "\\" + file : dir + "/" + file;
}

MModuleList::MModuleList(Runner* r) : runner(r) {}

// Defined here because destroying the items needs the complete MModule, which the header only
// declares.
MModuleList::~MModuleList() = default;

int MModuleList::LoadModule(const AnsiString& path, bool temporary) {
  // The shared store may hold a newer copy; what matters is the file there
  // afterwards, so the answer is not used.
  if (FetchIfNecessary) FetchIfNecessary(path);
  if (!FileExists(path)) return -1;
  std::unique_ptr<MModule> module =
      runner ? std::make_unique<MModule>(path, temporary, runner) : MModule::MModuleForImport(path, IgnoreVersions);
  return AddModule(ModuleNameOfPath(path), std::move(module));
}

// Names are not tested for duplicates; a lookup finds the earliest entry.
int MModuleList::AddModule(const AnsiString& name, std::unique_ptr<MModule> module) {
  items_.push_back({name, std::move(module)});
  ++generation_;
  return Count() - 1;
}

void MModuleList::UnloadTemporary() {
  // Going backwards, an erase shifts only entries already visited.
  for (int i = Count() - 1; i >= 0; --i) {
    if (items_[static_cast<std::size_t>(i)].Module->Temporary) {
      items_.erase(items_.begin() + i);
      ++generation_;
      // Keeps the index on the same module: with 3 current, removing 1 makes it 2.
      if (CurrentIndex == i) CurrentIndex = -1;
      else if (CurrentIndex > i) --CurrentIndex;
    }
  }
}

void MModuleList::ThrowIndex(int index) { throw EListError(Format(SListIndexError, {index})); }

const AnsiString& MModuleList::Names(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return items_[static_cast<std::size_t>(index)].Name;
}

int MModuleList::IndexOfModule(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiCompareText(items_[static_cast<std::size_t>(i)].Name, name) == 0) return i;
  return -1;
}

MModule* MModuleList::FindModule(std::string_view name) const {
  const int i = IndexOfModule(name);
  return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)].Module.get();
}
