// Saved reports: the report window's list of reports it knows (a caption
// and the name to open), the two recent-report lists over it, the listing
// of the produced documents of the report directory with their titles, and
// the "Reports" part of the main window's recent file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/packs/rx/mrulist.h"  // TRecentMode
#include "platform/rtl/ansistring.h"
#include "platform/vcl/forms.h"

class TXMLTag;


// A recent list: shown names with the index of their report-list entry.
class TReportRecentList {
 public:
  explicit TReportRecentList(int capacity) : capacity_(capacity) {}
  struct Entry {
    AnsiString Caption;
    int Data = -1;
  };
  int Count() const noexcept { return static_cast<int>(entries_.size()); }
  const Entry& Items(int i) const { return entries_[static_cast<std::size_t>(i)]; }
  int IndexOf(const AnsiString& caption) const;
  void Add(const AnsiString& caption, int data, TRecentMode mode);
  void SetData(int index, int data) { entries_[static_cast<std::size_t>(index)].Data = data; }

 private:
  int capacity_;
  std::vector<Entry> entries_;
};

class TReportList {
 public:
  TReportList() : Recent1(20), Recent2(10) {}
  // Adds the report (or renames its entry, found by file name without
  // regard to case) and puts its caption into both recent lists.
  void AddReportListItem(AnsiString caption, const AnsiString& fileName, TRecentMode mode);
  // False and "" when the index is outside the list.
  bool GetReportListItem(AnsiString& fileName, int index) const;
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  AnsiString Caption(int index) const { return items_[static_cast<std::size_t>(index)].Caption; }

  // recent.xml: "Reports" with one "report" per entry of the first recent
  // list (text: the caption, attribute "FileName"); nothing without entries.
  void SaveTo(TXMLTag* root) const;
  void LoadFrom(const TXMLTag* root);

  TReportRecentList Recent1;  // the window's menu, saved by the main window
  TReportRecentList Recent2;  // the main window's editor drop-down

 private:
  struct Item {
    AnsiString Caption;
    AnsiString FileName;
  };
  std::vector<Item> items_;
};

// One produced document of the report directory.
struct TSavedReport {
  AnsiString FileName;  // the ".rvf" name
  AnsiString Title;     // "reportname" of its build record, "" when none
  double Date = 0;      // last write, as a TDateTime
};
// The ".rvf" files of the report directory without attributes other than
// the archive bit, in the order of their names.
std::vector<TSavedReport> ListSavedReports();
// What the dialog's OK hands back for a chosen document: the build record's
// ".xml" name and its title, or the document's own name when it has none.
void ChooseSavedReport(const TSavedReport& report, AnsiString& fileName, AnsiString& caption);

// The saved reports dialog: the produced documents of the report directory
// with their titles and dates; OK hands back the chosen report's name to
// open and its caption.
class TListView;
class TButton;

class TfmReportList : public TForm {
  ZOT_CLASS(TfmReportList, TForm)
 public:
  explicit TfmReportList(TComponent* owner);
  // Fills the list, selects its first item and shows the dialog; false on
  // anything but OK or without a selection. `caption` is left as it was for
  // a document without a title.
  bool Execute(AnsiString& fileName, AnsiString& caption);
  // Fills the list from the report directory (the first step of Execute).
  void FillList();
  // What OK answers for the list's state.
  bool Choose(AnsiString& fileName, AnsiString& caption) const;
  TListView* ListView1;
  TButton *Button1, *Button2;

 private:
  std::vector<TSavedReport> reports_;
};
