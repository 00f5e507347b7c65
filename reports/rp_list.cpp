/*
 * Keeps the reports a window can open, writes the first recent list to XML and reads it back, and
 * lets the user pick a produced report in a modal dialog. TReportList owns the entries; both
 * recent lists refer to them by position, which holds because entries are added or renamed but
 * never removed or reordered. The dialog works separately: a directory scan fills its rows, and
 * the row chosen is turned into a name to open and a caption. Nothing here passes that choice to
 * TReportList, so the caller must do so.
 */
#include "reports/rp_list.h"

#include <algorithm>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"
#include "reports/dlgframe.h"
#include "reports/dr_utils.h"

int TReportRecentList::IndexOf(const AnsiString& caption) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Caption == caption) return static_cast<int>(i);
  return -1;
}

// The mode decides which end counts as newest, and the entry over capacity leaves from the
// opposite end. With capacity 10, an eleventh insert drops the last entry, an eleventh append the
// first. Duplicates are not checked here; AddReportListItem calls IndexOf beforehand.
void TReportRecentList::Add(const AnsiString& caption, int data, TRecentMode mode) {
  if (mode == rmInsert) {
    entries_.insert(entries_.begin(), Entry{caption, data});
    if (Count() > capacity_) entries_.pop_back();
  } else {
    entries_.push_back(Entry{caption, data});
    if (Count() > capacity_) entries_.erase(entries_.begin());
  }
}

void TReportList::AddReportListItem(AnsiString caption, const AnsiString& fileName, TRecentMode mode) {
  if (caption.empty()) caption = fileName;
  int index = -1;
  for (std::size_t k = 0; k < items_.size(); ++k)
    if (AnsiCompareText(items_[k].FileName, fileName) == 0) {
      index = static_cast<int>(k);
      break;
    }
  if (index >= 0) {
    items_[static_cast<std::size_t>(index)].Caption = caption;
  } else {
    items_.push_back(Item{caption, fileName});
    index = Count() - 1;
  }
  for (TReportRecentList* recent : {&Recent1, &Recent2}) {
    // Matching is by exact caption, not by file. A caption already present keeps its place and is
    // only pointed at the new index, so two files with the same caption share one recent entry
    // that opens the later one.
    const int at = recent->IndexOf(caption);
    if (at >= 0) recent->SetData(at, index);
    else recent->Add(caption, index, mode);
  }
}

bool TReportList::GetReportListItem(AnsiString& fileName, int index) const {
  if (index < 0 || index >= Count()) {
    fileName.clear();
    return false;
  }
  fileName = items_[static_cast<std::size_t>(index)].FileName;
  return true;
}

void TReportList::SaveTo(TXMLTag* root) const {
  // Leaving before the Add avoids writing an empty "Reports" tag.
  if (Recent1.Count() == 0) return;
  TXMLTag* reports = root->Items()->Add("Reports");
  for (int i = 0; i < Recent1.Count(); ++i) {
    AnsiString file;
    if (!GetReportListItem(file, Recent1.Items(i).Data)) continue;
    TXMLTag* r = reports->Items()->Add("report");
    r->Value = Recent1.Items(i).Caption;
    r->Attr()->Add("FileName", file);
  }
}

void TReportList::LoadFrom(const TXMLTag* root) {
  const TXMLTag* reports = root ? root->Items()->Find("Reports") : nullptr;
  if (!reports) return;
  for (int i = 0; i < reports->Items()->Count(); ++i) {
    const TXMLTag* r = reports->Items()->Items(i);
    // Appending in file order rebuilds the order that SaveTo wrote; rmInsert would reverse it.
    if (r->Attr()->Has("FileName")) AddReportListItem(r->Value, r->Attr()->Value("FileName"), rmAppend);
  }
}

std::vector<TSavedReport> ListSavedReports() {
  std::vector<TSavedReport> list;
  const AnsiString dir = dirUtilsGetPath(dcReportDir);
  if (dir.empty()) return list;
  TSearchRec rec;
  if (FindFirst(dir + "*.rvf", faArchive, rec) == 0) {
    do {
      // In a do-while, continue jumps to the FindNext condition, so a skipped file does not stall
      // the scan. A read-only file, for example, still has a bit set after the archive bit is
      // masked off and is left out.
      if ((rec.Attr & ~faArchive) != 0) continue;
      TSavedReport r;
      r.FileName = rec.Name;
      r.Date = FileAgeToDateTime(FileAge(dir + rec.Name));
      // An unreadable build record costs only the title: the exception ends here and the document
      // is still listed.
      try {
        // The record shares the document's base name but lies in the work directory: "a.rvf" is
        // described by "a.xml".
        const AnsiString record = dirUtilsGetPath(dcReportWorkDir) + ChangeFileExt(rec.Name, ".xml");
        if (FileExists(record)) {
          TXMLTree tree("Windows-1251");
          tree.LoadFromFile(record);
          if (const TXMLTag* root = tree.Items()->Find("Config"))
            if (const TXMLTag* name = root->Items()->Find("reportname")) r.Title = name->Value;
        }
      } catch (const Exception&) {
        r.Title.clear();
      }
      list.push_back(std::move(r));
    } while (FindNext(rec) == 0);
    // Reached only when FindFirst succeeded, as only then is there a search handle to release.
    FindClose(rec);
  }
  std::sort(list.begin(), list.end(),
            [](const TSavedReport& a, const TSavedReport& b) { return AnsiCompareText(a.FileName, b.FileName) < 0; });
  return list;
}

void ChooseSavedReport(const TSavedReport& report, AnsiString& fileName, AnsiString& caption) {
  if (report.Title.empty()) {
    fileName = report.FileName;
    return;
  }
  fileName = ChangeFileExt(report.FileName, ".xml");
  caption = report.Title;
}

// ---------------------------------------------------------------------------
// The dialog.

ZOT_CLASS_INFO(TfmReportList) {}

TfmReportList::TfmReportList(TComponent* owner) : TForm(owner) {
  auto* bottom = SetUpDialogFrame(this, "fmReportList", AnsiFromUtf8("Список сохраненных отчетов"), 600, 348);
  ListView1 = new TListView(this);
  ListView1->SetName("ListView1");
  ListView1->SetParent(this);
  ListView1->SetAlign(alClient);
  ListView1->SetViewStyle(vsReport);
  ListView1->SetReadOnly(true);
  ListView1->SetRowSelect(true);
  // The view orders rows by caption itself, so a row's position need not match its index in
  // reports_.
  ListView1->SetSortType(stText);
  const struct {
    const char* caption;
    int width;
  } columns[] = {{"Имя файла", 120}, {"Название отчета", 350}, {"Дата создания", 120}};
  for (const auto& c : columns) {
    TListColumn* col = ListView1->Columns()->Add();
    col->SetCaption(AnsiFromUtf8(c.caption));
    col->SetWidth(c.width);
    col->MinWidth = c.width;
  }
  // A double-click on empty space selects no row and must not close the dialog as OK.
  ListView1->OnDblClick = [this](TObject*) {
    if (ListView1->Selected()) SetModalResult(mrOk);
  };
  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetParent(bottom);
  Button1->SetBounds(430, 8, 75, 25);
  Button1->SetCaption(AnsiFromUtf8("ОК"));
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button2 = new TButton(this);
  Button2->SetName("Button2");
  Button2->SetParent(bottom);
  Button2->SetBounds(514, 8, 75, 25);
  Button2->SetCaption(AnsiFromUtf8("Отмена"));
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
}

void TfmReportList::FillList() {
  reports_ = ListSavedReports();
  TListItems* items = ListView1->Items();
  items->BeginUpdate();
  items->Clear();
  for (std::size_t i = 0; i < reports_.size(); ++i) {
    TListItem* item = items->Add();
    item->SetCaption(reports_[i].FileName);
    item->SubItems()->Add(reports_[i].Title);
    item->SubItems()->Add(DateTimeToStr(reports_[i].Date));
    // Stores the index itself in the pointer-sized data, not an address; Choose casts it back, so
    // it must never be dereferenced.
    item->SetData(reinterpret_cast<void*>(i));
  }
  items->EndUpdate();
  if (items->Count() > 0) {
    ListView1->SetSelected(items->Item(0));
    ListView1->SetItemFocused(items->Item(0));
  }
}

bool TfmReportList::Choose(AnsiString& fileName, AnsiString& caption) const {
  TListItem* item = ListView1->Selected();
  if (!item) return false;
  const auto i = reinterpret_cast<std::size_t>(item->Data());
  if (i >= reports_.size()) return false;
  ChooseSavedReport(reports_[i], fileName, caption);
  return true;
}

bool TfmReportList::Execute(AnsiString& fileName, AnsiString& caption) {
  FillList();
  if (ShowModal() != mrOk) return false;
  return Choose(fileName, caption);
}
