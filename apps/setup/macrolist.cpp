// The module list file Macro\Macros.xml and the scan of module headers.

#include "apps/setup/macrolist.h"

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"
#include "shell/core/globalstrings.h"
#include "shell/core/macrolistfile.h"

namespace GS = GlobalStrings;

namespace {
// Keeps a task's module list in memory and moves it between the XML file, the module headers and
// the disk. The operations on files build their paths from TaskPath, so it must be set first.
// LoadFromXml and ScanModules both replace the whole list, and changes reach the file only through
// SaveToXml. DeleteModuleFiles removes files but leaves the entry, which Delete drops separately.
AnsiString A(std::string_view s) { return AnsiString(s); }
AnsiString MacroDir(const AnsiString& taskPath) { return NormalDir(taskPath) + A(GS::MacroFolder) + "\\"; }
}  // namespace

bool IsRelativeInside(const AnsiString& fileName) {
  // A NUL inside the name would end it early in system calls that take C strings, so the name
  // checked and the name used could differ.
  if (fileName.empty() || fileName.find('\0') != AnsiString::npos) return false;
  if (fileName[0] == '\\' || fileName[0] == '/') return false;
  // This also refuses "C:a.wzn", which has no leading slash but is relative to the drive's current
  // folder.
  if (fileName.size() >= 2 && fileName[1] == ':') return false;
  std::size_t start = 0;
  // Splits at either slash and compares whole parts: "a\..\b" fails at its second part, while
  // "a..b" is one part and passes.
  while (start <= fileName.size()) {
    std::size_t end = fileName.find_first_of("\\/", start);
    if (end == AnsiString::npos) end = fileName.size();
    if (fileName.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

void TMacroList::AddItem(const AnsiString& description, const AnsiString& fileName, int listCode) {
  auto item = std::make_unique<TMacroItem>();
  item->Description = description;
  item->FileName = fileName;
  item->ListCode = listCode;
  items_.push_back(std::move(item));
}

void TMacroList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

AnsiString TMacroList::FileName() const { return MacroDir(TaskPath) + A(GS::MacrosXmlFile); }

void TMacroList::LoadFromXml() {
  Clear();
  // The main program's own reader: both programs see the same list.
  std::vector<_TMacroListItem> read;
  ReadMacroListFile(FileName(), read);
  for (const _TMacroListItem& item : read) AddItem(item.Description, item.FileName, item.ListCode);
}

void TMacroList::SaveToXml() const {
  TXMLTree tree("Windows-1251");
  try {
    tree.LoadFromFile(FileName());
  } catch (const std::exception&) {
    tree.Clear();  // a missing or broken file: a new one
  }
  TXMLTag* config = tree.Items()->Find(GS::XmlConfig);
  if (config == nullptr) {
    // Only the first top-level tag is written: the list's root must be it.
    tree.Clear();
    config = tree.Items()->Add(A(GS::XmlConfig));
  }
  TXMLTag* macros = config->Items()->Find(GS::XmlMacros);
  if (macros == nullptr) macros = config->Items()->Add(A(GS::XmlMacros));
  macros->Items()->Clear();
  macros->Attr()->Clear();
  for (const auto& item : items_) {
    // An entry without a description is not written, so it is gone after the next load.
    if (item->Description.empty()) continue;
    TXMLTag* tag = macros->Items()->Add(A(GS::XmlMacro));
    tag->Value = item->Description;
    tag->Attr()->Add(A(GS::XmlFileName), item->FileName);
    tag->Attr()->Add(A(GS::XmlListCode), IntToStr(item->ListCode));
  }
  tree.SaveToFile(FileName());
}

bool TMacroList::ReadModuleHeader(const AnsiString& filePath, AnsiString& description, int& listCode) {
  // The main program's own rule: both programs list the same modules.
  return ReadModuleListEntry(filePath, description, listCode);
}

void TMacroList::StepProgress(const AnsiString& fileName) {
  if (OnFile) OnFile(fileName);
  if (FileCount > 0) Position += 100.0 / FileCount;
  // The sum is kept as a double so that truncation does not add up: three files give 33, 66 and
  // 100, not 99. The tiny addend keeps a sum just below a whole number from losing a percent.
  Percent = static_cast<int>(Position + 1e-9);
  if (OnProgress) OnProgress(Percent);
}

void TMacroList::ScanModules() {
  Clear();
  const AnsiString dir = MacroDir(TaskPath);
  const AnsiString mask = dir + "*" + A(GS::ExtModule);
  FileCount = 0;
  Percent = 0;
  Position = 0;
  const int attrs = faReadOnly | faArchive;
  {
    TSearchRec rec;
    // A first pass only counts, because StepProgress needs FileCount to know each file's share.
    for (int rc = FindFirst(mask, attrs, rec); rc == 0; rc = FindNext(rec)) ++FileCount;
    FindClose(rec);
  }
  TSearchRec rec;
  for (int rc = FindFirst(mask, attrs, rec); rc == 0; rc = FindNext(rec)) {
    // Stepped before the header is read, so files that are then left out still count towards 100
    // percent.
    StepProgress(rec.Name);
    AnsiString description;
    int listCode = 255;
    if (ReadModuleHeader(dir + rec.Name, description, listCode)) AddItem(description, rec.Name, listCode);
  }
  FindClose(rec);
}

AnsiString TMacroList::DeleteModuleFiles(int index) const {
  if (index < 0 || index >= Count()) return {};
  const AnsiString& name = GetItem(index)->FileName;
  // Checked before the name is joined to the folder, since it may come from the XML file and the
  // result is deleted.
  if (!IsRelativeInside(name)) return AnsiString(CP1251("Недопустимое имя файла Модуля.ЗОТ: ")) + name;
  AnsiString failures;
  const AnsiString module = MacroDir(TaskPath) + name;
  for (const AnsiString& file : {module, ChangeFileExt(module, GS::ExtForm)}) {
    // A file that is not there is no failure, and a module that cannot be deleted does not stop
    // the attempt on its form.
    if (FileExists(file) && !DeleteFile(file)) {
      if (!failures.empty()) failures += "\r\n";
      failures += AnsiString(CP1251("Не удалось удалить файл ")) + os::ShownPath(file);
    }
  }
  return failures;
}
