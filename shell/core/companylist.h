// The task list: TCompanyItem (one task), TCompanyList (the machine's list
// under HKEY_LOCAL_MACHINE\...\Companies and the user's own under
// HKEY_CURRENT_USER, read as one), the choice logic behind the task dialog
// (last task remembered, a lone task taken without asking), the description
// shown beside the list, and ShortenPath.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

class TRegistry;

// The task list could not be written; the message says why and where.
ZOT_DECLARE_EXCEPTION(ETaskListError, Exception);

struct TCompanyItem {
  AnsiString Name;        // shown to the user; key of the remembered last task
  AnsiString Path;        // the task's data path (root of the task tree)
  AnsiString RemotePath;  // shared root of a file-server task
  int Type = 0;           // 0 local, 1 network server, 2 file server; others act as local
  bool ForAllUsers = true;  // kept in the machine's list (false: in the user's own)
};

// Task types.
inline constexpr int ctLocal = 0;
inline constexpr int ctNetwork = 1;
inline constexpr int ctFileServer = 2;

// True for the two shared types (network server and file server).
inline bool IsSharedCompany(const TCompanyItem& item) { return item.Type == ctNetwork || item.Type == ctFileServer; }

// Two lists make the task list of a user. The machine's list (the machine-wide
// registry store) holds the tasks an administrator installed for everyone;
// the user's own list (the user's store, same key path under
// HKEY_CURRENT_USER) holds the tasks the user made while the machine's list
// was not theirs to write. A user's task hides a machine task of the same
// name (case ignored); the machine's tasks come first, in their order, then
// the user's.
class TCompanyList {
 public:
  void AddItem(const AnsiString& name, const AnsiString& path, int type, const AnsiString& remotePath,
               bool forAllUsers = true);
  // Removes the task at `index` (nothing for an index outside the list).
  void Delete(int index);
  TCompanyItem* GetItem(int index) { return items_.at(static_cast<std::size_t>(index)).get(); }
  const TCompanyItem* GetItem(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() {
    items_.clear();
    hidden_.clear();
  }

  // Clears the list and reads the tasks Company1..CompanyN of both lists in
  // registry order; an unreadable count gives no tasks of that list, a
  // missing or damaged entry is skipped.
  void LoadFromRegistry();
  // Writes the tasks marked ForAllUsers to the machine's list (only when they
  // differ from what it holds, so a user who may not write it can still keep
  // their own) and the others to the user's own list: old Company<N> keys
  // go, entries in list order ("Name", "Path", "RemotePath", "Type" as
  // decimal text), "CompCount" last, each store in one locked rewrite. Tasks
  // of the machine's list hidden by the user's are kept there. Raises
  // ETaskListError when a change of the machine's list is not the user's to
  // make, or a store cannot be written; a store not written keeps its list.
  void SaveToRegistry() const;
  // The two steps of the loader, on a registry object of the local-machine root.
  static bool ReadCount(TRegistry& reg, int& count);
  static bool ReadEntry(TRegistry& reg, int number, AnsiString& name, AnsiString& path, AnsiString& remotePath,
                        int& type);

 private:
  std::vector<std::unique_ptr<TCompanyItem>> items_;
  std::vector<std::unique_ptr<TCompanyItem>> hidden_;  // machine tasks a user's task hides
};

// True when this program may write the machine's task list.
bool MayWriteMachineTaskList();
// Where the machine's list lives, as the user reads it.
AnsiString MachineTaskListPath();
// The refusal of a change to the machine's list as a whole.
AnsiString MachineTaskListRefusedText();
// The refusal of a change to a task of the machine's list.
AnsiString MachineTaskRefusedText(const TCompanyItem& item);

// A paragraph of the description beside the task and user lists: text, text
// style (0 normal, 2 subheading) and paragraph style (0 spaced, 2 left).
struct TDescParagraph {
  AnsiString Text;
  int Style = 0;
  int ParaStyle = 0;
};

// "Сетевая, сервер", "Сетевая, " + shortened shared path, or "Локальная".
AnsiString CompanyTypeText(const TCompanyItem& item);
// A stored (Windows-form) path as shown to the user: the native form.
AnsiString ShownPath(std::string_view path);
// A message `text` with its "%s" replaced by the shown form of `path`.
AnsiString MissingPageText(std::string_view text, std::string_view path);
// The description of a task under the opening line `intro`: name, type text
// and shortened data path (native form), each under its subheading.
std::vector<TDescParagraph> DescribeCompany(const TCompanyItem& item, std::string_view intro);

// A long path for display: unchanged up to `maxLen` characters, else its first
// three characters, "..." and its tail from the 1-based position
// max(6, length - maxLen - 3).
AnsiString ShortenPath(std::string_view text, int maxLen);

// The task dialog's logic without the window: Begin loads the list and finds
// the task to preselect; Confirm takes the chosen one. The dialog calls
// Finish on every way out.
class TCompanyChoice {
 public:
  void Begin();
  const TCompanyList& List() const { return list_; }
  int Count() const { return list_.Count(); }
  // Index of the task to preselect: the last whose name equals the remembered
  // "LastCompanyName" (case ignored), else the first; -1 for an empty list.
  int Preselected() const { return preselected_; }
  // A single task is taken without showing the dialog.
  bool Lone() const { return list_.Count() == 1; }
  // Copies the task at `index` into `target` and remembers its name.
  void Confirm(int index, TCompanyItem& target);
  void Finish() {
    list_.Clear();
    preselected_ = -1;
  }

 private:
  TCompanyList list_;
  int preselected_ = -1;
};
