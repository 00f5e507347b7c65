// TGTable: the base of the grouped tables (TGrpTable, TAnlTable). A table
// whose rows carry their group level in a small-integer field (-1 detail,
// 0 total, i a group of the i-th group-by field) and, for composite group
// fields, a sub-level in a second one. It parses the field lists of its
// settings when it opens, shows a chosen number of levels through a filter
// on the level field, shows and hides columns to match, and displays the
// group texts of composite fields cut to the sub-level of the row.
// TGTableProps holds the settings both kinds share.
#pragma once

#include <memory>
#include <vector>

#include "comps/tables/grp_agg.h"
#include "comps/tables/listtbl.h"
#include "platform/rtl/stringlist.h"

// How composite group texts are displayed (one byte).
ZOT_ENUM(_GrpDisplayFormat, gfShowAsIs, gfRightAndCut, gfRightAndFill, gfLeftAndCut);

// The settings of a grouped table that both kinds have. Field lists are
// names separated by ";". Each kind publishes them in its own class.
class TGTableProps : public TPersistent {
  ZOT_CLASS(TGTableProps, TPersistent)
 public:
  TGTableProps();
  ~TGTableProps() override;
  AnsiString GroupByFields;
  AnsiString AggregateFields;
  AnsiString VisibleFields;
  AnsiString UnVisibleFields;
  AnsiString GrpLevelField = "GrpLevel";
  AnsiString GrpSubLevelField = "GrpSLevel";
  bool HideGroupByFields = true;
  bool HideOtherFields = true;
  // One line per composite field: name;width;width... (rightmost part first).
  TStrings* CompositeFields() const { return composite_.get(); }
  // Replaces the lines when their text differs (one change notice).
  void SetCompositeFields(TStrings* value);
  _GrpDisplayFormat GroupDisplayFormat = gfShowAsIs;
  AnsiString FillSymbol;
  AnsiString EmptyGroupStr = "0";
  AnsiString NotCompositeGroupFields;

 protected:
  void AssignCommon(const TGTableProps& source);

 private:
  std::unique_ptr<TStringList> composite_;
};

class TGTable : public TListTable {
 protected:
  // Its data fields read the record through the dataset's read plan.
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  ZOT_CLASS(TGTable, TListTable)
 public:
  explicit TGTable(TComponent* owner);
  ~TGTable() override;

  // --- level state (the macro bindings reach these on both kinds)
  bool ShowGroupOnly() const { return show_group_only_; }
  void SetShowGroupOnly(bool value) { SetGroupOnly(value); }
  int GrpLevel() const { return grp_level_; }
  int MaxGrpLevel() const { return max_grp_level_; }
  // The sub-level shown now (meaningful at a composite level only).
  int GrpSubLevel() const { return sub_level_; }
  // Deletes the table's file at every close (not at the close that ends a
  // grouping engine's run, whose result is still to be shown).
  bool DeleteAfterClose = false;

  // Shows level L: ignored when L is the current level or out of range.
  virtual void SetGrpLevel(int level);
  virtual void SetGroupOnly(bool value);
  // Level and sub-level of the current record (0 when closed or blank).
  virtual int GetRecordGrpLevel();
  virtual int GetRecordGrpSubLevel();
  // One step through the levels and the sub-levels of composite levels.
  virtual void DecreaseGrpLevel();
  virtual void IncreaseGrpLevel();
  // Shows `level` levels (and `subLevel` parts of a composite level).
  virtual void setLevel(int level, int subLevel);

  // --- settings (read and written in the settings object only; each takes
  // effect at the moment its description gives)
  virtual TGTableProps* Props() const = 0;
  AnsiString GetGroupByFields() const { return Props()->GroupByFields; }
  void SetGroupByFields(const AnsiString& v) { Props()->GroupByFields = v; }
  AnsiString GetAggregateFields() const { return Props()->AggregateFields; }
  void SetAggregateFields(const AnsiString& v) { Props()->AggregateFields = v; }
  AnsiString GetVisibleFields() const { return Props()->VisibleFields; }
  void SetVisibleFields(const AnsiString& v) { Props()->VisibleFields = v; }
  AnsiString GetUnVisibleFields() const { return Props()->UnVisibleFields; }
  void SetUnVisibleFields(const AnsiString& v) { Props()->UnVisibleFields = v; }
  AnsiString GetGrpLevelField() const { return Props()->GrpLevelField; }
  void SetGrpLevelField(const AnsiString& v) { Props()->GrpLevelField = v; }
  AnsiString GetGrpSubLevelField() const { return Props()->GrpSubLevelField; }
  void SetGrpSubLevelField(const AnsiString& v) { Props()->GrpSubLevelField = v; }
  bool GetHideGroupByFields() const { return Props()->HideGroupByFields; }
  void SetHideGroupByFields(bool v) { Props()->HideGroupByFields = v; }
  bool GetHideOtherFields() const { return Props()->HideOtherFields; }
  void SetHideOtherFields(bool v) { Props()->HideOtherFields = v; }
  TStrings* GetCompositeFields() const { return Props()->CompositeFields(); }
  AnsiString GetNotCompositeGroupFields() const { return Props()->NotCompositeGroupFields; }
  void SetNotCompositeGroupFields(const AnsiString& v) { Props()->NotCompositeGroupFields = v; }
  AnsiString GetEmptyGroupStr() const { return Props()->EmptyGroupStr; }
  void SetEmptyGroupStr(const AnsiString& v) { Props()->EmptyGroupStr = v; }
  AnsiString GetFillSymbol() const { return Props()->FillSymbol; }
  void SetFillSymbol(const AnsiString& v) { Props()->FillSymbol = v; }
  _GrpDisplayFormat GetGroupDisplayFormat() const { return Props()->GroupDisplayFormat; }
  void SetGroupDisplayFormat(_GrpDisplayFormat v) { Props()->GroupDisplayFormat = v; }

  // --- lists built at open (freed at close)
  int GetGrpFieldCount() const { return grp_fields_ ? static_cast<int>(grp_fields_->size()) : 0; }
  int GetAggFieldCount() const { return agg_fields_ ? static_cast<int>(agg_fields_->size()) : 0; }
  // "You have to specify field in GroupByFields list" / "Aggregate Field not
  // specified" without the list; the list's index error outside it.
  TField* GetGrpFieldList(int i) const;
  TField* GetAggFieldList(int i) const;
  // The lists as the grouping engines read them (empty when closed).
  const std::vector<TGroupFieldEntry*>& GroupEntries() const { return entry_refs_; }
  const std::vector<TField*>& AggregateFieldList() const;
  // The level and sub-level fields of the open table (nullptr when closed).
  TField* GrpField() const { return grp_field_; }
  TField* GrpSubField() const { return grp_sub_field_; }

  // --- composite group fields
  // Appends one entry per field and gives the composite ones their parts.
  void CreateEntryList(std::vector<std::unique_ptr<TGroupFieldEntry>>& entries, const std::vector<TField*>& fields);
  // Splits at ";" and appends the trimmed items.
  static void GetStringList(TStrings* target, const AnsiString& text);
  // The width of a field of the open table (dBASE: declared size; Paradox:
  // 4, 9 or 19 for 2-, 4- and 8-byte fields, else 100).
  int GetFieldWidth(TField* field);
  void SetupFieldHandler() override;
  void SetupAlign(TField* field);
  void OnStringField(TField* sender, AnsiString& text, bool displayText);
  void OnIntegerField(TField* sender, AnsiString& text, bool displayText);
  void OnFloatField(TField* sender, AnsiString& text, bool displayText);
  // Cuts a group row's text to its sub-level.
  void GetTextForGroup(TField* field, AnsiString& text);
  // Whether the table formats this field's text itself (grids and report
  // texts then leave its alignment to the table).
  bool IsOwnerDisplay(TField* field);

 protected:
  using FieldList = std::unique_ptr<std::vector<TField*>>;
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void DoAfterOpen() override;
  // The parse steps of the kind, in order (the table is open).
  virtual void ParseFieldLists() = 0;
  // Frees the kind's own lists (at close).
  virtual void FreeOwnLists() {}
  // Fields the level's visibility rule leaves alone besides the group-by,
  // aggregate and level fields.
  virtual bool KeepsOwnVisibility(TField*) const { return false; }
  // The component named in this kind's errors (nullptr: none).
  virtual const TComponent* ErrorComponent() const { return nullptr; }
  // Builds the physical table for a grouping of `source` (table closed).
  void BuildStructure(TDataSet* source, const char* defaultName);

  void parseGroupByFields();
  void parseAggregateFields();
  // Builds a field list from names; a failure raises `error` (nullptr: the
  // platform's own error passes) with `component`.
  void BuildFieldList(const AnsiString& names, FieldList& list, const char* error, const TComponent* component);
  void freeEntries();
  static bool Contains(const FieldList& list, const TField* field);
  // The i-th field of a list built at open: `none` without the list, the
  // list's index error outside it.
  TField* Listed(const FieldList& list, int i, const char* none) const;
  int GroupFieldIndex(const TField* field) const;

  FieldList grp_fields_, not_composite_, agg_fields_, visible_, unvisible_;
  std::unique_ptr<std::vector<std::unique_ptr<TGroupFieldEntry>>> entries_;

 private:
  void FreeAll();

  std::vector<TGroupFieldEntry*> entry_refs_;
  TField* grp_field_ = nullptr;
  TField* grp_sub_field_ = nullptr;
  bool show_group_only_ = false;
  int max_grp_level_ = 0;
  int grp_level_ = 0;
  int sub_level_ = 0;
};

// Closes a grouped table at the end of a grouping run: the file stays even
// when the table deletes it at close, since the run's result is to be shown.
void CloseKeepingFile(TGTable* table);
