// The recent lists of the main window: eight most-recently-used lists of
// macro modules (one per launcher page, capacity 20, newest on top), each
// shown under its menu item, and the report editor's list of recent
// reports. Both are kept per task in System\recent.xml:
//   <Config>
//     <Menu1>..<Menu8>   a list with entries: <Macro FileName="...">caption</Macro>
//     <Reports>          <report FileName="...">caption</report>
//   </Config>
// An entry's user data is the module's position in the module list; the file
// stores the module file name instead, so entries follow the module list
// when its order changes and are dropped when their module leaves it.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/ansistring.h"

class TComponent;
class TMenuItem;
class TMRUManager;

class TRecentLists {
 public:
  static constexpr int kLists = 8;
  static constexpr int kCapacity = 20;

  // The module list as the recent lists see it: position -> file name
  // (false when out of range) and file name -> position (case ignored; -1
  // when absent).
  struct TModuleList {
    std::function<bool(int position, AnsiString& fileName)> FileNameOf;
    std::function<int(const AnsiString& fileName)> IndexOf;
  };

  // The lists are components of `owner`; list i shows under menus[i] (may
  // be null) and runs `onClick(position, list)` when an entry is chosen.
  TRecentLists(TComponent* owner, const std::array<TMenuItem*, kLists>& menus,
               std::function<void(int position, int list)> onClick);

  TModuleList ModuleList;

  // Adds to list 0..7 at the top; an entry with the same caption (case
  // ignored) keeps its place and its data. Other indexes do nothing.
  void AddRecentModule(const AnsiString& caption, int list, int position);
  // A page filter 0..7 adds to that list; a negative one to every list whose
  // bit is set in the list code, in increasing order.
  void AddRecentModuleToLists(const AnsiString& caption, int pageFilter, int listCode, int position);

  // Reads the file into the lists (append mode, in file order). Any failure
  // ends reading silently.
  void Load(const AnsiString& path);
  // Writes the lists that have entries; entries whose position names no
  // module are left out. Failures are ignored (the old file stays).
  void Save(const AnsiString& path) const;

  TMRUManager* List(int index) const { return lists_[static_cast<std::size_t>(index)]; }

  // The report editor's recent reports (caption, template file name), top
  // first: read from and written to the file's "Reports" element.
  std::vector<std::pair<AnsiString, AnsiString>> Reports;

 private:
  std::array<TMRUManager*, kLists> lists_{};
};
