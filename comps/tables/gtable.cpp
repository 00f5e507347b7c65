// The grouped tables' common base: field lists at open, the level filter and
// column visibility, level stepping, and the display of composite group texts.
#include "comps/tables/gtable.h"

#include <algorithm>

#include "comps/tables/resstrs.h"
#include "platform/db/bde.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/mask.h"

// Keeps the parsed state of a grouped table in step with its cursor and turns a level and
// sub-level into a record filter and column visibility. OpenCursor parses the settings into field
// lists and entries, then DoAfterOpen shows the deepest level; later level changes and steps end
// in setLevel. CreateEntryList measures the parts of composite fields from the right end of the
// text, and the text handlers use those offsets to cut group rows. The lists and entries point to
// fields of the open table, so CloseCursor frees them before the inherited close.
ZOT_CLASS_INFO(TGTableProps) {}

ZOT_CLASS_INFO(TGTable) {}

// ---------------------------------------------------------------------------
// Settings

TGTableProps::TGTableProps() : composite_(std::make_unique<TStringList>()) {}
TGTableProps::~TGTableProps() = default;

// A null value counts as an empty list. Equal text returns before BeginUpdate, so it causes no
// change notice.
void TGTableProps::SetCompositeFields(TStrings* value) {
  AnsiString text = value ? value->Text() : AnsiString();
  if (text == composite_->Text()) return;
  composite_->BeginUpdate();
  try {
    if (value) composite_->Assign(value);
    else composite_->Clear();
  } catch (...) {
    // EndUpdate has to match BeginUpdate on the error path too, or the list would stay in its
    // update state.
    composite_->EndUpdate();
    throw;
  }
  composite_->EndUpdate();
}

// The composite lines are copied into this object's own list, so the two settings objects stay
// independent. A new shared setting has to be added here to be copied by Assign.
void TGTableProps::AssignCommon(const TGTableProps& s) {
  GroupByFields = s.GroupByFields;
  AggregateFields = s.AggregateFields;
  VisibleFields = s.VisibleFields;
  UnVisibleFields = s.UnVisibleFields;
  GrpLevelField = s.GrpLevelField;
  GrpSubLevelField = s.GrpSubLevelField;
  HideGroupByFields = s.HideGroupByFields;
  HideOtherFields = s.HideOtherFields;
  SetCompositeFields(s.composite_.get());
  GroupDisplayFormat = s.GroupDisplayFormat;
  FillSymbol = s.FillSymbol;
  EmptyGroupStr = s.EmptyGroupStr;
  NotCompositeGroupFields = s.NotCompositeGroupFields;
}

// ---------------------------------------------------------------------------
// Construction, open and close

TGTable::TGTable(TComponent* owner) : TListTable(owner) {}

// The descendants close the table in their own destructors, while their
// settings and lists still exist.
TGTable::~TGTable() = default;

// The definitions are rebuilt from empty, so a second call does not add the level fields twice.
void TGTable::BuildStructure(TDataSet* source, const char* defaultName) {
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  TFieldDefs& from = source->FieldDefs();
  if (from.Count() == 0) source->InitFieldDefs();
  for (int i = 0; i < from.Count(); ++i) defs.AddFieldDef()->Assign(from.Items(i));
  if (Props()->GrpLevelField.empty()) DatabaseError(SNoGrpFieldName, ErrorComponent());
  defs.Add(Props()->GrpLevelField, ftSmallint);
  defs.Add(Props()->GrpSubLevelField, ftSmallint);
  // Level 7 goes with the defaulted Paradox type; a type chosen beforehand keeps its own table
  // level.
  if (TableType() == ttDefault) {
    SetTableType(ttParadox);
    SetTableLevel(7);
  }
  if (TableName().empty()) SetTableName(defaultName);
  CreateTable();
}

// The filter of the previous run and the group-only flag are dropped first, so each open starts
// unfiltered. An open for information only stops before parsing, so it needs neither valid
// settings nor level fields.
void TGTable::OpenCursor(bool infoQuery) {
  SetFiltered(false);
  show_group_only_ = false;
  TListTable::OpenCursor(infoQuery);
  if (infoQuery) return;
  try {
    ParseFieldLists();
    grp_field_ = FieldByName(Props()->GrpLevelField);
    grp_field_->SetVisible(false);
    grp_sub_field_ = FieldByName(Props()->GrpSubLevelField);
    grp_sub_field_->SetVisible(false);
    // With three group-by fields the levels run from 0 (total) to 3. The table starts at the
    // deepest level with the full part count of its last field, or 0 parts when that field is
    // plain.
    max_grp_level_ = GetGrpFieldCount();
    grp_level_ = max_grp_level_;
    TGroupFieldEntry* last = entry_refs_.empty() ? nullptr : entry_refs_.back();
    sub_level_ = last ? last->PartCount() : 0;
  } catch (...) {
    // Closing here also frees whatever lists the failed parse had already built.
    CloseCursor();
    throw;
  }
}

// setLevel needs an active table, so the first filter is set here and not in OpenCursor. The -1
// asks for all parts of a composite level.
void TGTable::DoAfterOpen() {
  TListTable::DoAfterOpen();
  if (Active()) setLevel(max_grp_level_, -1);
}

// Can run again on a table already freed: the resets and clears then do nothing. With the level
// fields null, the record level methods return 0.
void TGTable::FreeAll() {
  grp_fields_.reset();
  not_composite_.reset();
  agg_fields_.reset();
  visible_.reset();
  unvisible_.reset();
  FreeOwnLists();
  freeEntries();
  grp_field_ = nullptr;
  grp_sub_field_ = nullptr;
}

void TGTable::CloseCursor() {
  FreeAll();
  TListTable::CloseCursor();
  // A failed open closes twice; the file goes once.
  if (DeleteAfterClose && Exists()) DeleteTable();
}

// CloseCursor reads DeleteAfterClose during the close, so the flag is off just for that call and
// gets its old value back on success and on error.
void CloseKeepingFile(TGTable* table) {
  bool deleteAfterClose = table->DeleteAfterClose;
  table->DeleteAfterClose = false;
  try {
    table->Close();
  } catch (...) {
    table->DeleteAfterClose = deleteAfterClose;
    throw;
  }
  table->DeleteAfterClose = deleteAfterClose;
}

// entry_refs_ holds plain pointers into entries_, so both have to be emptied together.
void TGTable::freeEntries() {
  entry_refs_.clear();
  entries_.reset();
}

// ---------------------------------------------------------------------------
// Field lists

void TGTable::GetStringList(TStrings* target, const AnsiString& text) {
  // Empty items in the middle are kept, a trailing separator adds none: "A; B;" gives "A" and "B",
  // while "A;;B" gives three items. Empty text adds nothing.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == AnsiString::npos) end = text.size();
    target->Add(Trim(std::string_view(text).substr(pos, end - pos)));
    pos = end + 1;
  }
}

// The new list is filled aside and stored once every name is found, so after a failure the member
// stays null. Empty names give an existing list with no fields, which is not the same as a null
// one.
void TGTable::BuildFieldList(const AnsiString& names, FieldList& list, const char* error,
                             const TComponent* component) {
  list.reset();
  auto fields = std::make_unique<std::vector<TField*>>();
  TStringList items;
  GetStringList(&items, names);
  if (!error) {
    for (int i = 0; i < items.Count(); ++i) fields->push_back(FieldByName(items.Strings(i)));
  } else {
    try {
      for (int i = 0; i < items.Count(); ++i) fields->push_back(FieldByName(items.Strings(i)));
    } catch (...) {
      DatabaseError(error, component);
    }
  }
  list = std::move(fields);
}

// The entries come before entry_refs_, which copies their order, so one index serves grp_fields_,
// entries_ and entry_refs_. SetupFieldHandler comes last because it reads entry_refs_ and
// not_composite_. Any error inside the block, even a bad composite line, is replaced by the
// general group field error.
void TGTable::parseGroupByFields() {
  const TGTableProps* p = Props();
  if (p->GroupByFields.empty()) DatabaseError(SNoGrpByFields, ErrorComponent());
  try {
    BuildFieldList(p->GroupByFields, grp_fields_, nullptr, nullptr);
    entries_ = std::make_unique<std::vector<std::unique_ptr<TGroupFieldEntry>>>();
    CreateEntryList(*entries_, *grp_fields_);
    for (auto& e : *entries_) entry_refs_.push_back(e.get());
    BuildFieldList(p->NotCompositeGroupFields, not_composite_, nullptr, nullptr);
    SetupFieldHandler();
  } catch (...) {
    grp_fields_.reset();
    not_composite_.reset();
    freeEntries();
    DatabaseError(SGrpFieldError, ErrorComponent());
  }
}

void TGTable::parseAggregateFields() {
  if (Props()->AggregateFields.empty()) DatabaseError(SNoAggFields, ErrorComponent());
  BuildFieldList(Props()->AggregateFields, agg_fields_, SAggFieldError, ErrorComponent());
}

bool TGTable::Contains(const FieldList& list, const TField* field) {
  return list && std::find(list->begin(), list->end(), field) != list->end();
}

// The result counts from 0, so the field's level is the result plus 1; -1 means not a group-by
// field or no list.
int TGTable::GroupFieldIndex(const TField* field) const {
  if (!grp_fields_) return -1;
  auto it = std::find(grp_fields_->begin(), grp_fields_->end(), field);
  return it == grp_fields_->end() ? -1 : static_cast<int>(it - grp_fields_->begin());
}

TField* TGTable::Listed(const FieldList& list, int i, const char* none) const {
  if (!list) DatabaseError(none, ErrorComponent());
  if (i < 0 || i >= static_cast<int>(list->size())) throw EListError(Format(SListIndexError, {i}));
  return (*list)[static_cast<std::size_t>(i)];
}

TField* TGTable::GetGrpFieldList(int i) const { return Listed(grp_fields_, i, SGrpFieldArray); }
TField* TGTable::GetAggFieldList(int i) const { return Listed(agg_fields_, i, SAggFieldArray); }

// The static empty vector lets a reference be returned while the table is closed.
const std::vector<TField*>& TGTable::AggregateFieldList() const {
  static const std::vector<TField*> none;
  return agg_fields_ ? *agg_fields_ : none;
}

// ---------------------------------------------------------------------------
// Levels

int TGTable::GetRecordGrpLevel() {
  // 0 is also the level of the total row, so a caller that must tell a closed table from a total
  // has to check Active itself.
  if (!Active() || !grp_field_) return 0;
  return grp_field_->AsInteger();
}

int TGTable::GetRecordGrpSubLevel() {
  if (!Active() || !grp_sub_field_) return 0;
  return grp_sub_field_->AsInteger();
}

namespace {
// The entry of a 1-based level; "There is no grp entry (TGrpTable)" when the
// table holds no entries (closed).
TGroupFieldEntry* EntryOf(const std::vector<TGroupFieldEntry*>& entries, int level,
                          const TComponent* component = nullptr) {
  // Level 0 has no entry, so callers test for it first. The index error reports the 0-based index:
  // level 4 of 3 gives index 3.
  if (entries.empty()) DatabaseError(SGrpEntryArray, component);
  if (level < 1 || level > static_cast<int>(entries.size()))
    throw EListError(Format(SListIndexError, {level - 1}));
  return entries[static_cast<std::size_t>(level - 1)];
}
}  // namespace

// Every level change ends here. For a composite level a sub-level of 0, below 0 or above the part
// count becomes the full count; for a plain level it is stored as given. A level out of range is
// ignored without an error.
void TGTable::setLevel(int level, int subLevel) {
  if (level > 0 && level <= max_grp_level_) {
    TGroupFieldEntry* e = EntryOf(entry_refs_, level, ErrorComponent());
    if (e->IsComposite()) {
      int parts = e->PartCount();
      if (subLevel <= 0 || subLevel > parts) subLevel = parts;
    }
  }
  if (level < 0 || level > max_grp_level_) return;
  CheckActive();
  grp_level_ = level;
  sub_level_ = subLevel;

  const AnsiString& gl = Props()->GrpLevelField;
  const AnsiString& gs = Props()->GrpSubLevelField;
  bool composite = level > 0 && EntryOf(entry_refs_, level, ErrorComponent())->IsComposite();
  AnsiString filter;
  // With the default names, plain level 2 of 3 gives "GrpLevel<=2". Composite level 2 with
  // sub-level 1 gives "( GrpLevel<2 or ( GrpLevel=2 and GrpSLevel<=1 ) )". The deepest level needs
  // a filter too when it is composite, since some of its parts may be hidden.
  if (level < max_grp_level_ || composite) {
    if (composite)
      filter = "( " + gl + "<" + IntToStr(level) + " or ( " + gl + "=" + IntToStr(level) + " and " + gs +
               "<=" + IntToStr(subLevel) + " ) )";
    else
      filter = gl + "<=" + IntToStr(level);
    // Detail rows carry -1 and pass the upper bound, so this lower bound is what hides them. It
    // relies on the outer parentheses of the composite form, because "and" binds tighter than
    // "or".
    if (show_group_only_) filter += " and " + gl + ">=0";
  } else if (show_group_only_) {
    filter = gl + ">=0";
  }

  // Attached controls stay quiet while filter and columns change. EnableControls has to follow on
  // both paths, or they would stay frozen.
  DisableControls();
  bool paradox = TableType() == ttParadox;
  int recNo = 0;
  try {
    if (paradox) recNo = RecNo();
    if (filter.empty()) {
      SetFiltered(false);
    } else {
      SetFilter(filter);
      SetFiltered(true);
    }
    const TGTableProps* p = Props();
    for (std::size_t i = 0; grp_fields_ && i < grp_fields_->size(); ++i)
      (*grp_fields_)[i]->SetVisible(!p->HideGroupByFields || static_cast<int>(i) + 1 <= level);
    for (int i = 0; i < FieldCount(); ++i) {
      TField* f = Fields().Fields(i);
      if (Contains(grp_fields_, f) || Contains(agg_fields_, f) || f == grp_field_ || f == grp_sub_field_ ||
          KeepsOwnVisibility(f))
        continue;
      // UnVisibleFields wins over VisibleFields. With HideOtherFields on and an empty
      // VisibleFields, every field that reaches this line is hidden.
      bool hide = (p->HideOtherFields && !Contains(visible_, f)) || Contains(unvisible_, f);
      f->SetVisible(!hide);
    }
    // Aggregate fields were skipped above: this loop can hide one but does not show it again.
    for (std::size_t i = 0; agg_fields_ && i < agg_fields_->size(); ++i)
      if (Contains(unvisible_, (*agg_fields_)[i])) (*agg_fields_)[i]->SetVisible(false);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  // The position is restored after the filter is in place. A record number of 0 or below means
  // there is none to go back to.
  if (paradox && recNo > 0) SetRecNo(recNo);
}

// Level 0 is handled before EntryOf, which would raise an error for it. Because the current level
// is ignored, this call does not bring back parts hidden by DecreaseGrpLevel.
void TGTable::SetGrpLevel(int level) {
  if (level == grp_level_ || level < 0 || level > max_grp_level_) return;
  if (level == 0) {
    setLevel(0, -1);
    return;
  }
  TGroupFieldEntry* e = EntryOf(entry_refs_, level, ErrorComponent());
  setLevel(level, e->IsComposite() ? e->PartCount() : 0);
}

// From level 2 with three parts the steps are 2/3, 2/2, 2/1, then level 1 with all its parts. At
// level 0 the step asks for -1, which setLevel ignores.
void TGTable::DecreaseGrpLevel() {
  if (grp_level_ < 0) return;
  if (grp_level_ > 0 && EntryOf(entry_refs_, grp_level_, ErrorComponent())->IsComposite() && sub_level_ > 1) {
    setLevel(grp_level_, sub_level_ - 1);
    return;
  }
  setLevel(grp_level_ - 1, -1);
}

// Hidden parts of the current level come back one by one before the next level is entered.
// Entering a composite level shows all its parts at once, because of the -1.
void TGTable::IncreaseGrpLevel() {
  if (grp_level_ > max_grp_level_) return;
  if (grp_level_ > 0) {
    TGroupFieldEntry* e = EntryOf(entry_refs_, grp_level_, ErrorComponent());
    if (e->IsComposite() && sub_level_ < e->PartCount()) {
      setLevel(grp_level_, sub_level_ + 1);
      return;
    }
  }
  if (grp_level_ < max_grp_level_) setLevel(grp_level_ + 1, -1);
}

// Applying the flag also brings back all parts of a composite level. OpenCursor clears the flag,
// so it has to be set on an open table to have an effect.
void TGTable::SetGroupOnly(bool value) {
  if (value == show_group_only_) return;
  show_group_only_ = value;
  if (Active()) setLevel(grp_level_, -1);
}

// ---------------------------------------------------------------------------
// Composite group fields

void TGTable::CreateEntryList(std::vector<std::unique_ptr<TGroupFieldEntry>>& entries,
                              const std::vector<TField*>& fields) {
  // The list may already hold entries, so positions found in `fields` are shifted by its old size.
  std::size_t first = entries.size();
  for (TField* f : fields) entries.push_back(std::make_unique<TGroupFieldEntry>(f));
  TStrings* lines = Props()->CompositeFields();
  for (int l = 0; l < lines->Count(); ++l) {
    TStringList items;
    GetStringList(&items, lines->Strings(l));
    if (items.Count() < 2) DatabaseError(SBadCompositeList, ErrorComponent());
    TField* field = FieldByName(items.Strings(0));
    auto at = std::find(fields.begin(), fields.end(), field);
    if (at == fields.end()) DatabaseError(SGrpFieldArray, ErrorComponent());
    TGroupFieldEntry& entry = *entries[first + static_cast<std::size_t>(at - fields.begin())];
    int total = GetFieldWidth(field);
    int m = items.Count() - 1;
    std::vector<int> widths;
    int sum = 0;
    for (int i = 1; i <= m; ++i) {
      widths.push_back(StrToInt(items.Strings(i)));
      sum += widths.back();
    }
    // Widths that do not fill the field leave a leftmost part 0 for the rest. A field of width 9
    // with widths 2 and 3 gets part 2 (start 0, end 2), part 1 (start 2, end 5) and part 0 (width
    // 4, start 5, end 9). Parts thus run left to right although the widths are listed from the
    // right.
    bool remainder = sum < total;
    entry.SetPartCount(remainder ? m + 1 : m);
    int start = 0;
    for (int i = 1; i <= m; ++i) {
      int w = widths[static_cast<std::size_t>(i - 1)];
      entry.SetPart(entry.PartCount() - i, w, start, start + w);
      start += w;
    }
    if (remainder) entry.SetPart(0, total - sum, sum, total);
  }
}

// Reads the descriptors of the open cursor, so the table has to be open. When the result is the
// fallback 100, widths adding up to less than 100 give the field an extra leftmost part.
int TGTable::GetFieldWidth(TField* field) {
  CURProps props;
  Check(DbiGetCursorProps(Handle(), props));
  std::vector<FLDDesc> descs;
  Check(DbiGetFieldDescs(Handle(), descs));
  for (const FLDDesc& d : descs) {
    if (d.iFldNum != field->FieldNo()) continue;
    if (props.szTableType == "PARADOX") {
      switch (d.iLen) {
        case 2: return 4;
        case 4: return 9;
        case 8: return 19;
        default: return 100;
      }
    }
    if (props.szTableType == "DBASE") return d.iUnits1;
    return 100;
  }
  return 100;
}

// Fields of other types, plain fields and those in NotCompositeGroupFields keep their normal text.
// The handlers are installed at open, so leaving gfShowAsIs later does not install them by itself.
void TGTable::SetupFieldHandler() {
  if (Props()->GroupDisplayFormat == gfShowAsIs || !entries_) return;
  for (TGroupFieldEntry* e : entry_refs_) {
    TField* f = e->Field;
    if (!e->IsComposite() || Contains(not_composite_, f)) continue;
    if (dynamic_cast<TStringField*>(f))
      f->OnGetText = [this](TField* s, AnsiString& t, bool d) { OnStringField(s, t, d); };
    else if (dynamic_cast<TIntegerField*>(f))
      f->OnGetText = [this](TField* s, AnsiString& t, bool d) { OnIntegerField(s, t, d); };
    else if (dynamic_cast<TFloatField*>(f))
      f->OnGetText = [this](TField* s, AnsiString& t, bool d) { OnFloatField(s, t, d); };
    else
      continue;
    SetupAlign(f);
  }
}

void TGTable::SetupAlign(TField* field) {
  switch (Props()->GroupDisplayFormat) {
    case gfRightAndCut: case gfRightAndFill: field->SetAlignment(taRightJustify); break;
    case gfLeftAndCut: field->SetAlignment(taLeftJustify); break;
    default: break;
  }
}

void TGTable::OnStringField(TField* sender, AnsiString& text, bool displayText) {
  if (sender->IsNull()) {
    text.clear();
    return;
  }
  text = displayText && !sender->EditMask.empty() ? FormatMaskText(sender->EditMask, sender->AsString())
                                                  : sender->AsString();
  // The cut applies to displayed text alone, so an editor gets the whole value. It follows the
  // mask, so the part's start counts characters of the masked text.
  if (displayText) GetTextForGroup(sender, text);
}

void TGTable::OnIntegerField(TField* sender, AnsiString& text, bool displayText) {
  if (sender->IsNull()) {
    text.clear();
    return;
  }
  auto* f = static_cast<TNumericField*>(sender);
  // Editing uses EditFormat when there is one; otherwise DisplayFormat serves both cases.
  const AnsiString& fmt = displayText || f->EditFormat.empty() ? f->DisplayFormat : f->EditFormat;
  std::int32_t v = sender->AsInteger();
  text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, static_cast<double>(v));
  if (displayText) GetTextForGroup(sender, text);
}

void TGTable::OnFloatField(TField* sender, AnsiString& text, bool displayText) {
  if (sender->IsNull()) {
    text.clear();
    return;
  }
  auto* f = static_cast<TFloatField*>(sender);
  const AnsiString& fmt = displayText || f->EditFormat.empty() ? f->DisplayFormat : f->EditFormat;
  double v = sender->AsFloat();
  // An explicit format wins over the currency setting, and general notation is the last choice.
  if (!fmt.empty())
    text = FormatFloat(fmt, v);
  else if (f->GetCurrency())
    text = FloatToStrF(v, displayText ? ffCurrency : ffFixed, f->Precision(), FormatSettings.CurrencyDecimals);
  else
    text = FloatToStrF(v, ffGeneral, f->Precision(), 0);
  if (displayText) GetTextForGroup(sender, text);
}

// Only a group row of this field's own level is cut; details, totals and other levels keep their
// text. With the parts 4, 3 and 2 wide, sub-level 2 has start 2, so "123456700" becomes "1234567".
// The last part has start 0 and needs no cut. Text no longer than the cut is replaced by
// EmptyGroupStr.
void TGTable::GetTextForGroup(TField* field, AnsiString& text) {
  int i = GroupFieldIndex(field);
  if (i < 0) return;
  int s = GetRecordGrpSubLevel();
  if (GetRecordGrpLevel() != i + 1 || s <= 0) return;
  int c = entry_refs_[static_cast<std::size_t>(i)]->GetPart(s - 1).Start;
  if (c <= 0) return;
  if (static_cast<int>(text.size()) > c)
    text.resize(text.size() - static_cast<std::size_t>(c));
  else
    text = Props()->EmptyGroupStr;
  // As many fill characters as were cut restore the old length, which keeps right-aligned groups
  // in line. An empty FillSymbol means a blank.
  if (Props()->GroupDisplayFormat == gfRightAndFill) {
    char fill = Props()->FillSymbol.empty() ? ' ' : Props()->FillSymbol[0];
    text.append(static_cast<std::size_t>(c), fill);
  }
}

// The format, composite and exclusion tests mirror those in SetupFieldHandler, so a change to one
// belongs in the other. A closed table raises an error here.
bool TGTable::IsOwnerDisplay(TField* field) {
  CheckActive();
  if (Props()->GroupDisplayFormat == gfShowAsIs) return false;
  int i = GroupFieldIndex(field);
  if (i < 0) return false;
  return entry_refs_[static_cast<std::size_t>(i)]->IsComposite() && !Contains(not_composite_, field);
}
