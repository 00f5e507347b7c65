// The recent lists and recent.xml.
#include "shell/recent.h"

#include "platform/packs/rx/mrulist.h"
#include "platform/vcl/menus.h"
#include "platform/xml/xmltree.h"

// Keeps eight recently-used menus of modules and a list of reports, and carries them to and from
// an XML file. In memory an entry holds the module's position, in the file the module's file name,
// and the two ModuleList functions translate between them. They must therefore be set before Load
// and Save: without IndexOf no menu entry is read, without FileNameOf none is written. New entries
// go in at the top, while Load switches a list to append mode so that the order in the file
// survives.
TRecentLists::TRecentLists(TComponent* owner, const std::array<TMenuItem*, kLists>& menus,
                           std::function<void(int position, int list)> onClick) {
  for (std::size_t i = 0; i < lists_.size(); ++i) {
    auto* m = new TMRUManager(owner);
    m->SetName(AnsiString("MRUManager") + std::to_string(i + 1));
    m->SetCapacity(kCapacity);
    m->SetSeparateSize(5);
    m->SetShowAccelChar(false);
    m->SetRecentMenu(menus[i]);
    const int list = static_cast<int>(i);
    m->OnClick = [onClick, list](TObject*, const AnsiString&, const AnsiString&, int userData) {
      if (onClick) onClick(userData, list);
    };
    lists_[i] = m;
  }
}

void TRecentLists::AddRecentModule(const AnsiString& caption, int list, int position) {
  if (list < 0 || list >= kLists) return;
  TMRUManager* m = List(list);
  // Set on every call because an exception inside Load can leave a list in append mode.
  m->Mode = rmInsert;
  m->Add(caption, position, true);
}

void TRecentLists::AddRecentModuleToLists(const AnsiString& caption, int pageFilter, int listCode, int position) {
  // A filter of 8 or more also ends here, and AddRecentModule then ignores it.
  if (pageFilter >= 0) {
    AddRecentModule(caption, pageFilter, position);
    return;
  }
  // Bit i stands for list i: a list code of 5 (binary 101) adds to lists 0 and 2, and 0 adds to
  // none.
  for (int i = 0; i < kLists; ++i)
    if ((listCode >> i) & 1) AddRecentModule(caption, i, position);
}

void TRecentLists::Load(const AnsiString& path) {
  try {
    TXMLTree tree("Windows-1251");
    tree.LoadFromFile(path);
    TXMLTag* config = tree.Items()->Find("Config");
    if (!config) return;
    for (int n = 1; n <= kLists; ++n) {
      TXMLTag* menu = config->Items()->Find("Menu" + std::to_string(n));
      if (!menu) continue;
      TMRUManager* m = List(n - 1);
      m->Mode = rmAppend;
      for (int i = 0; i < menu->Items()->Count(); ++i) {
        const TXMLTag* entry = menu->Items()->Items(i);
        if (!entry->Attr()->Has("FileName")) continue;
        // Without a lookup function the position is -1, so the entry is skipped like one whose
        // module is gone.
        const int position = ModuleList.IndexOf ? ModuleList.IndexOf(entry->Attr()->Value("FileName")) : -1;
        if (position >= 0) m->Add(entry->Value, position);
      }
      m->Mode = rmInsert;
    }
    if (TXMLTag* reports = config->Items()->Find("Reports")) {
      // The reports are replaced only when the file has this element; the menu lists above are not
      // cleared but appended to.
      Reports.clear();
      for (int i = 0; i < reports->Items()->Count(); ++i) {
        const TXMLTag* entry = reports->Items()->Items(i);
        if (entry->Attr()->Has("FileName")) Reports.emplace_back(entry->Value, entry->Attr()->Value("FileName"));
      }
    }
  } catch (...) {
    // A missing or broken file gives empty lists.
  }
}

void TRecentLists::Save(const AnsiString& path) const {
  try {
    TXMLTree tree("Windows-1251");
    TXMLTag* config = tree.Items()->Add("Config");
    for (int n = 1; n <= kLists; ++n) {
      const TMRUManager* m = List(n - 1);
      if (m->Count() == 0) continue;
      TXMLTag* menu = config->Items()->Add("Menu" + std::to_string(n));
      for (int i = 0; i < m->Count(); ++i) {
        AnsiString fileName;
        // The caption alone could not be resolved on the next Load, so an entry without a file
        // name is not written.
        if (!ModuleList.FileNameOf || !ModuleList.FileNameOf(m->UserData(i), fileName)) continue;
        TXMLTag* macro = menu->Items()->Add("Macro");
        macro->Value = m->Caption(i);
        macro->Attr()->Add("FileName", fileName);
      }
    }
    if (!Reports.empty()) {
      TXMLTag* reports = config->Items()->Add("Reports");
      for (const auto& [caption, fileName] : Reports) {
        TXMLTag* report = reports->Items()->Add("report");
        report->Value = caption;
        report->Attr()->Add("FileName", fileName);
      }
    }
    // The whole tree is built before the file is touched, so an exception up to here leaves the
    // old file as it was.
    tree.SaveToFile(path);
  } catch (...) {
    // The recent lists are a convenience: the old file stays.
  }
}
