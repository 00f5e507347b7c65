// The task list in the registry (the machine's and the user's own), the task
// choice and the task description.

#include "shell/core/companylist.h"

#include <algorithm>

#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/regstore.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"
#include "shell/core/global.h"
#include "shell/core/globalstrings.h"
#include "shell/core/zk_res.h"

namespace GS = GlobalStrings;

// Appends without looking at the names, so duplicates are accepted. The registry stays unchanged
// until SaveToRegistry.
void TCompanyList::AddItem(const AnsiString& name, const AnsiString& path, int type, const AnsiString& remotePath,
                           bool forAllUsers) {
  auto item = std::make_unique<TCompanyItem>();
  item->Name = name;
  item->Path = path;
  item->Type = type;
  item->RemotePath = remotePath;
  item->ForAllUsers = forAllUsers;
  items_.push_back(std::move(item));
}

void TCompanyList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

// Answers false for a missing key, an unreadable count, zero or a negative number. ReadList
// ignores the answer and relies on `count`: its loop from 1 does not run for zero or less.
bool TCompanyList::ReadCount(TRegistry& reg, int& count) {
  count = 0;
  if (!reg.OpenKey(AnsiString(GS::RegCompanies), false)) return false;
  try {
    count = reg.ReadInteger(AnsiString(GS::RegCompCount));
  } catch (const Exception&) {
    count = 0;
  }
  // Reached after a failed read as well, so the same registry object can open the next key.
  reg.CloseKey();
  return count > 0;
}

// `number` starts at 1, as in the key names. On false some of the texts may already be filled, so
// the caller must drop them; ReadList discards the whole item.
bool TCompanyList::ReadEntry(TRegistry& reg, int number, AnsiString& name, AnsiString& path, AnsiString& remotePath,
                             int& type) {
  if (!reg.OpenKey(AnsiString(GS::RegCompany) + IntToStr(number), false)) return false;
  bool ok = true;
  AnsiString typeText;
  try {
    name = reg.ReadString(AnsiString(GS::RegName));
    path = reg.ReadString(AnsiString(GS::RegPath));
    remotePath = reg.ReadString(AnsiString(GS::RegRemotePath));
    typeText = reg.ReadString(AnsiString(GS::RegType));
  } catch (const Exception&) {
    ok = false;  // a value of another registry type: the entry is damaged
  }
  reg.CloseKey();
  // "2" gives 2, while an empty or non-numeric text gives 0, a local task, instead of losing the
  // entry.
  if (ok) type = StrToIntDef(Trim(typeText), 0);
  return ok;
}

namespace {

// The tasks of one list: the machine's (HKEY_LOCAL_MACHINE of the machine
// store alone) or the user's own (HKEY_CURRENT_USER).
std::vector<TCompanyItem> ReadList(HKEY root) {
  std::vector<TCompanyItem> items;
  TRegistry reg;
  reg.SetRootKey(root);
  reg.SetUserLayer(false);
  int count = 0;
  TCompanyList::ReadCount(reg, count);
  // A bad entry leaves no gap: with a count of 3 and a damaged Company2, the result holds the
  // tasks of Company1 and Company3. If the list is later rewritten, they become numbers 1 and 2.
  for (int i = 1; i <= count; ++i) {
    TCompanyItem item;
    // The flag is not stored as a value; the root the entry was read from decides it.
    item.ForAllUsers = root == HKEY_LOCAL_MACHINE;
    if (TCompanyList::ReadEntry(reg, i, item.Name, item.Path, item.RemotePath, item.Type))
      items.push_back(std::move(item));
  }
  return items;
}

// ForAllUsers is left out because the compared lists are already split by it. Names are compared
// exactly here, unlike in the hiding rule, so a change of letter case alone is still saved.
bool SameEntry(const TCompanyItem& a, const TCompanyItem& b) {
  return a.Name == b.Name && a.Path == b.Path && a.RemotePath == b.RemotePath && a.Type == b.Type;
}

// Position counts: two tasks that merely swapped places make the lists differ and cause a rewrite.
bool SameEntries(const std::vector<const TCompanyItem*>& a, const std::vector<const TCompanyItem*>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameEntry(*a[i], *b[i])) return false;
  return true;
}

// A non-null `text` makes a string value, a null one makes an integer from `number`.
void SetValue(os::TRegKey& key, const AnsiString& name, const AnsiString* text, std::uint32_t number) {
  os::TRegValue* v = key.Find(name);
  if (v == nullptr) {
    key.Values.push_back(os::TRegValue{name, os::TRegValueType::String, {}, 0});
    v = &key.Values.back();
  }
  // Type and both contents are set anew, so a value that existed with the other type keeps nothing
  // of its old content.
  v->Type = text ? os::TRegValueType::String : os::TRegValueType::Integer;
  v->Text = text ? *text : AnsiString();
  v->Number = text ? 0 : number;
}

// The old "CompCount" as the reader takes it: an integer value, else 0.
int StoredCount(const os::TRegData& d, const AnsiString& companies) {
  const os::TRegKey* key = d.Key(companies);
  const os::TRegValue* v = key ? key->Find(AnsiString(GS::RegCompCount)) : nullptr;
  if (v == nullptr || v->Type != os::TRegValueType::Integer) return 0;
  return static_cast<int>(v->Number);
}

// Writes `items` as the list under the root `root` of `store` in one locked
// rewrite; false when the store could not be written.
bool WriteList(os::TRegStore& store, std::string_view root, const std::vector<const TCompanyItem*>& items) {
  const AnsiString companies = os::TRegData::JoinPath(root, GS::RegCompanies);
  const int count = static_cast<int>(items.size());
  // Notes a key that could not be created inside the callback, so that the failure is reported
  // whatever Modify answers.
  bool valid = true;
  const bool written = store.Modify([&](os::TRegData& d) {
    // Old entries go first, so a list that shrank leaves no stale keys.
    const int old = StoredCount(d, companies);
    // Going from 5 tasks to 3 deletes Company1 to Company5 and then writes 1 to 3. Taking the
    // larger number also clears keys about to be rewritten when the old count was unreadable and
    // taken as 0.
    for (int n = 1; n <= std::max(old, count); ++n) d.DeleteKey(companies + "\\" + "Company" + IntToStr(n));
    for (int n = 1; n <= count; ++n) {
      const TCompanyItem* c = items[static_cast<std::size_t>(n - 1)];
      const AnsiString path = companies + "\\" + "Company" + IntToStr(n);
      if (!d.CreateKey(path)) {
        valid = false;
        return false;
      }
      os::TRegKey& key = *d.Key(path);
      // Written as text because ReadEntry fetches it with ReadString; the count below is an
      // integer, as ReadCount and StoredCount expect.
      const AnsiString type = IntToStr(c->Type);
      SetValue(key, AnsiString(GS::RegName), &c->Name, 0);
      SetValue(key, AnsiString(GS::RegPath), &c->Path, 0);
      SetValue(key, AnsiString(GS::RegRemotePath), &c->RemotePath, 0);
      SetValue(key, AnsiString(GS::RegType), &type, 0);
    }
    // For an empty list the loop has created nothing, so the parent key is made here to hold the
    // count of 0.
    if (!d.CreateKey(companies)) {
      valid = false;
      return false;
    }
    SetValue(*d.Key(companies), AnsiString(GS::RegCompCount), nullptr, static_cast<std::uint32_t>(count));
    return true;
  });
  return written && valid;
}

AnsiString WriteFailedText(const os::TRegStore& store) {
  return AnsiString(CP1251("Не удалось записать список задач в реестр: ")) + AnsiFromUtf8(store.Path());
}

}  // namespace

void TCompanyList::LoadFromRegistry() {
  Clear();
  const std::vector<TCompanyItem> machine = ReadList(HKEY_LOCAL_MACHINE);
  const std::vector<TCompanyItem> own = ReadList(HKEY_CURRENT_USER);
  for (const TCompanyItem& m : machine) {
    const bool hidden =
        std::any_of(own.begin(), own.end(), [&](const TCompanyItem& o) { return AnsiCompareText(o.Name, m.Name) == 0; });
    // Kept aside instead of dropped, because SaveToRegistry needs these tasks when it rewrites the
    // machine's list. A user's "Demo" hides a machine's "DEMO".
    if (hidden) hidden_.push_back(std::make_unique<TCompanyItem>(m));
    else items_.push_back(std::make_unique<TCompanyItem>(m));
  }
  for (const TCompanyItem& o : own) items_.push_back(std::make_unique<TCompanyItem>(o));
}

// Splits the tasks by owner and compares each part with a fresh read of the registry, not with
// what this object once loaded. An unchanged part is not written. The vectors hold bare pointers
// into this list and `stored`, so both must live until WriteList returns.
void TCompanyList::SaveToRegistry() const {
  std::vector<const TCompanyItem*> machine, own;
  for (const auto& item : items_) (item->ForAllUsers ? machine : own).push_back(item.get());
  TCompanyList stored;
  stored.LoadFromRegistry();
  std::vector<const TCompanyItem*> storedMachine, storedOwn;
  for (int i = 0; i < stored.Count(); ++i)
    (stored.GetItem(i)->ForAllUsers ? storedMachine : storedOwn).push_back(stored.GetItem(i));
  if (!SameEntries(machine, storedMachine)) {
    os::TRegStore& store = os::TRegStore::Open(os::TRegStore::MachinePath());
    // Raised before the user's own part is looked at, so a refused change to the machine's list
    // leaves both stores as they were.
    if (!store.Writable()) throw ETaskListError(MachineTaskListRefusedText());
    // Tasks this user's own list hides stay in the machine's list.
    for (const auto& h : stored.hidden_) machine.push_back(h.get());
    if (!WriteList(store, "HKEY_LOCAL_MACHINE", machine)) throw ETaskListError(WriteFailedText(store));
  }
  if (!SameEntries(own, storedOwn)) {
    os::TRegStore& store = os::TRegStore::Open(os::TRegStore::DefaultPath());
    // The machine's part is finished by now, so a failure here does not undo it.
    if (!WriteList(store, "HKEY_CURRENT_USER", own)) throw ETaskListError(WriteFailedText(store));
  }
}

bool MayWriteMachineTaskList() { return os::TRegStore::Open(os::TRegStore::MachinePath()).Writable(); }

AnsiString MachineTaskListPath() { return AnsiFromUtf8(os::TRegStore::MachinePath()); }

AnsiString MachineTaskListRefusedText() {
  return AnsiString(CP1251("Список задач для всех пользователей компьютера (")) + MachineTaskListPath() +
         AnsiString(CP1251(") может изменить только администратор."));
}

AnsiString MachineTaskRefusedText(const TCompanyItem& item) {
  return AnsiString(CP1251("Задача \"")) + item.Name +
         AnsiString(CP1251("\" установлена для всех пользователей компьютера: изменить или удалить ее может только "
                           "администратор (список задач ")) +
         MachineTaskListPath() + ").";
}

AnsiString CompanyTypeText(const TCompanyItem& item) {
  switch (item.Type) {
    case ctNetwork: return AnsiString(Zk_res::SNetworkEdition);
    case ctFileServer: return AnsiString(Zk_res::SFileServerEdition) + ShortenPath(ShownPath(item.RemotePath), 50);
    // Covers ctLocal and any unknown number alike.
    default: return AnsiString(Zk_res::SLocalEdition);
  }
}

std::vector<TDescParagraph> DescribeCompany(const TCompanyItem& item, std::string_view intro) {
  return {
      {AnsiString(intro), 0, 2},
      {AnsiString(CP1251("Название задачи")), 2, 0},
      {item.Name, 0, 2},
      {AnsiString(CP1251("Тип функциональности задачи")), 2, 0},
      {CompanyTypeText(item), 0, 2},
      {AnsiString(CP1251("Путь к данным задачи")), 2, 0},
      {ShortenPath(ShownPath(item.Path), 50), 0, 2},
  };
}

// The user sees the path as this system names it ("/home/..."), the letter
// case found on disk; the task list keeps the stored form.
AnsiString ShownPath(std::string_view path) { return os::ShownPath(path); }

AnsiString MissingPageText(std::string_view text, std::string_view path) {
  AnsiString out(text);
  // Replaces the first "%s" only and leaves a text without one unchanged. This is plain
  // replacement, not formatting, so a percent sign in the path is kept as it is.
  const std::size_t at = out.find("%s");
  if (at != AnsiString::npos) out.replace(at, 2, ShownPath(path));
  return out;
}

AnsiString ShortenPath(std::string_view text, int maxLen) {
  int len = static_cast<int>(text.size());
  if (len <= maxLen) return AnsiString(text);
  // `from` is a 1-based position, hence the -1 when the tail is cut. For 100 characters and a
  // limit of 50 it is 47, so the tail starts at index 46.
  int from = len - maxLen - 3;
  // Keeps the tail clear of the three leading characters, which would otherwise be repeated when
  // the text is barely over the limit.
  if (from < 6) from = 6;
  // With a small limit the text can be shorter than 6; "abcd" with a limit of 2 gives "abc..." and
  // no tail. The check keeps substr from being called past the end, where it throws.
  AnsiString tail = from <= len ? AnsiString(text.substr(static_cast<std::size_t>(from - 1))) : AnsiString();
  return AnsiString(text.substr(0, 3)) + "..." + tail;
}

void TCompanyChoice::Begin() {
  list_.LoadFromRegistry();
  AnsiString last = RegReadString(GS::RegCompanies, GS::RegLastCompanyName, "");
  preselected_ = list_.Count() > 0 ? 0 : -1;
  // The loop runs on after a match, so of tasks 1 and 3 with the remembered name, 3 is
  // preselected.
  for (int i = 0; i < list_.Count(); ++i)
    if (AnsiCompareText(list_.GetItem(i)->Name, last) == 0) preselected_ = i;
}

void TCompanyChoice::Confirm(int index, TCompanyItem& target) {
  // An index outside the list raises here, before `target` is changed or a name is remembered.
  const TCompanyItem* chosen = list_.GetItem(index);
  target.Path = chosen->Path;
  target.Name = chosen->Name;
  target.Type = chosen->Type;
  target.RemotePath = chosen->RemotePath;
  // With this the whole task is copied, so `target` stays valid after Finish has cleared the list.
  target.ForAllUsers = chosen->ForAllUsers;
  RegWriteString(GS::RegCompanies, GS::RegLastCompanyName, chosen->Name);
}
