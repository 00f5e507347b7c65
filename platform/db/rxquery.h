// TRxQuery: a query whose SQL may hold macros, "%NAME" in the text, each
// replaced by the text of the macro of that name before the statement runs
// (a condition, a column list, an ORDER BY). Macro values are pasted into
// the SQL as text by design: they are written by the program, never taken
// from what a user types; values from users go in parameters, which stay
// bound. A macro that was never given a value expands to "0=0" (true as a
// condition). Parameters are found in the SQL as written (":name").
//
// Also the dataset helpers of the same library: DataSetShowDeleted,
// PackTable and ReindexTable.
#pragma once

#include <memory>
#include <string_view>

#include "platform/db/query.h"

class TRxQuery : public TQuery {
  ZOT_CLASS(TRxQuery, TQuery)
 public:
  explicit TRxQuery(TComponent* owner);
  ~TRxQuery() override;

  // The macros found in SQL (created when the SQL changes; values of macros
  // of the same names are kept). Their values are the strings to paste.
  TParams* Macros() const { return macros_.get(); }
  void SetMacros(TParams* value) { macros_->AssignValues(value); }
  int MacroCount() const { return macros_->Count(); }
  // Raises "Parameter '%s' not found" for an unknown name.
  TParam* MacroByName(std::string_view name) const { return macros_->ParamByName(name); }
  TParam* FindMacro(std::string_view name) const { return macros_->FindParam(name); }
  // The character that starts a macro ('%').
  char MacroChar() const { return macro_char_; }
  void SetMacroChar(char value);
  // Whether macros are expanded (true); false runs the SQL as written.
  bool MacrosEnabled() const { return macros_enabled_; }
  void SetMacrosEnabled(bool value);
  // The SQL with every macro replaced by its value.
  AnsiString ExpandMacros() const;
  // The same: the statement as it runs.
  AnsiString RealSQL() const { return ExpandMacros(); }

 protected:
  AnsiString RunText() const override { return macros_enabled_ ? ExpandMacros() : SQL()->Text(); }
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }

 private:
  void ParseMacros();
  std::unique_ptr<TParams> macros_;
  TNotifyEvent query_changed_;  // TQuery's own reaction to SQL changes
  char macro_char_ = '%';
  bool macros_enabled_ = true;
};

// Shows (true) or hides the soft-deleted records of a dBASE table's dataset
// and refreshes it.
void DataSetShowDeleted(TBDEDataSet* dataSet, bool show);
// Removes the soft-deleted records of an open table: a dBASE table must be
// open exclusively (DBIERR_NEEDEXCLACCESS otherwise); a Paradox table is
// closed, packed and opened again. The table stands on its first record.
void PackTable(TTable* table);
// Rebuilds the indexes of an open table; it must be open exclusively.
void ReindexTable(TTable* table);
