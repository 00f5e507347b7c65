#include "reports/rp_list.h"

#include <algorithm>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"
#include "reports/dr_utils.h"

int TReportRecentList::IndexOf(const AnsiString& caption) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Caption == caption) return static_cast<int>(i);
  return -1;
}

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
      if ((rec.Attr & ~faArchive) != 0) continue;
      TSavedReport r;
      r.FileName = rec.Name;
      r.Date = FileAgeToDateTime(FileAge(dir + rec.Name));
      try {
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
