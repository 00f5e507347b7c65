// The task's problem entries and their file System\problems.ini.

#include "shell/core/p_entry.h"

#include <algorithm>

#include "platform/os/atomicfile.h"
#include "platform/os/files.h"
#include "platform/os/inifile.h"
#include "platform/os/profile.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"

namespace {

// Keeps problem entries in a vector sorted by lower-case name and moves them to and from an ini
// file with one section per name. Adding, handling and loading all rely on the same binary search,
// so the order must hold after every insertion. Saving leaves handled entries out, so after the
// next load they are gone from the list too.
constexpr std::string_view kDBaseName = "DBaseName";
constexpr std::string_view kProblemCode = "ProblemCode";

// The one rule for codes: only a code above 0 marks a problem that is kept
// in the file (written, and read back).
bool IsKeptCode(int code) { return code > 0; }

}  // namespace

// The search needs the items sorted by the very comparison used here. With "alpha" and "gamma"
// stored, "beta" gives 1; a key after all names gives the item count, which is no valid index.
std::size_t TProblemEntryList::LowerBound(std::string_view key) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), key,
                             [](const std::unique_ptr<TProblemEntryItem>& item, std::string_view k) {
                               return AnsiCompareText(item->DBaseName, k) < 0;
                             });
  return static_cast<std::size_t>(it - items_.begin());
}

TProblemEntryItem* TProblemEntryList::Find(std::string_view key) {
  std::size_t i = LowerBound(key);
  // LowerBound yields only an insertion point, so both the range and the equality of the name have
  // to be tested.
  if (i < items_.size() && AnsiCompareText(items_[i]->DBaseName, key) == 0) return items_[i].get();
  return nullptr;
}

void TProblemEntryList::AddProblemEntry(std::string_view dbaseName, int code) {
  AnsiString key = AnsiLowerCase(dbaseName);
  if (TProblemEntryItem* item = Find(key)) {
    // With 5 stored, a new 3 replaces it and a new 7 is ignored. Had the entry been handled, the 7
    // would be taken and the entry would be open again.
    if (code > 0 && (code < item->ProblemCode || item->Handled)) {
      item->ProblemCode = code;
      item->Handled = false;
    }
    return;
  }
  auto item = std::make_unique<TProblemEntryItem>();
  item->ProblemCode = code;
  item->DBaseName = key;
  // Inserting at the lower bound keeps the vector sorted without a separate sort. Later positions
  // move up by one, but pointers to the items stay valid.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(LowerBound(key)), std::move(item));
}

int TProblemEntryList::HandledProblemEntryCount() const {
  return static_cast<int>(
      std::count_if(items_.begin(), items_.end(), [](const auto& item) { return item->Handled; }));
}

void TProblemEntryList::HandleProblemEntry(std::string_view dbaseName) {
  if (TProblemEntryItem* item = Find(AnsiLowerCase(dbaseName))) item->Handled = true;
}

bool TProblemEntryList::GetProblemEntry(int index, AnsiString& dbaseName, int& code) const {
  // The check comes before any assignment, so the output parameters are unchanged when it throws.
  if (index < 0 || index >= ProblemEntryCount())
    throw EStringListError(Format("List index out of bounds (%d)", {index}));
  const TProblemEntryItem& item = *items_[static_cast<std::size_t>(index)];
  dbaseName = item.DBaseName;
  code = item.ProblemCode;
  return item.Handled;
}

void TProblemEntryList::LoadFromIni(const AnsiString& path) {
  ClearEntries();
  TIniFile ini(path);
  TStringList sections;
  ini.ReadSections(&sections);
  for (int i = 0; i < sections.Count(); ++i) {
    AnsiString section = sections[i];
    AnsiString name = ini.ReadString(section, AnsiString(kDBaseName), "");
    int code = ini.ReadInteger(section, AnsiString(kProblemCode), 0);
    // SaveToIni writes the name both as section and as value, so a section where the two differ is
    // skipped. The handled flag is not stored; loaded entries start as unhandled.
    if (AnsiCompareText(name, section) == 0 && IsKeptCode(code)) AddProblemEntry(name, code);
  }
  // ClearEntries does not reset this flag, so it tells a list that was loaded and is empty from
  // one never loaded.
  FLoaded = true;
}

void TProblemEntryList::SaveToIni(const AnsiString& path) const {
  // This condition must stay the same as the skip test in the writing loop, or a file without
  // entries could be written where it should be deleted.
  bool any = std::any_of(items_.begin(), items_.end(),
                         [](const auto& item) { return !item->Handled && IsKeptCode(item->ProblemCode); });
  if (!any) {
    DeleteFile(path);  // a failure to delete is ignored
    return;
  }
  // The whole list is written in one go (a temporary file renamed over the
  // old one): an interrupted save leaves the previous list intact.
  os::TProfileText text;
  for (const auto& item : items_) {
    if (item->Handled || !IsKeptCode(item->ProblemCode)) continue;
    text.SetValue(item->DBaseName, kDBaseName, item->DBaseName);
    text.SetValue(item->DBaseName, kProblemCode, IntToStr(item->ProblemCode));
  }
  if (!os::AtomicWriteFile(path, text.Serialize())) throw EIniFileException(Format(os::kIniFileWriteError, {path}));
}
