// TRxQuery and the dataset helpers (rxquery.h).
#include "platform/db/rxquery.h"

#include "platform/db/bde.h"
#include "platform/db/dbconsts.h"
#include "platform/db/engine.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"

// Keeps a list of named macros in step with a query's SQL text and pastes their values in when the
// statement is built. A change of the SQL fires the hook set in the constructor, which rescans the
// text and carries over the values of names still there. Expansion walks the text with the same
// scanner, so both agree on what counts as a macro. The free functions at the end work on BDE
// tables; packing and reindexing need an active table and settle a pending edit first.
ZOT_CLASS_INFO(TRxQuery) {
  c.Property("Macros", &TRxQuery::Macros);
  c.Property("MacrosEnabled", &TRxQuery::MacrosEnabled, &TRxQuery::SetMacrosEnabled);
}

namespace {

// The cast matters: where char is signed, bytes above 0x7F are negative and would fail the
// comparison with 0xC0.
bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_' || u >= 0xC0 ||
         u == 0xA8 || u == 0xB8;
}

// Calls `macro(start, end)` for every macro name of `sql` (outside string
// literals and quoted names) and `text(start, end)` for the text between.
template <class Macro, class Text>
void ScanMacros(const AnsiString& sql, char macroChar, Macro macro, Text text) {
  std::size_t i = 0, last = 0, n = sql.size();
  while (i < n) {
    char c = sql[i];
    // A doubled quote, as in 'it''s', ends one literal and starts the next, so it needs no case of
    // its own. An unclosed quote runs to the end. `last` stays put, so the skipped part still
    // reaches `text`.
    if (c == '\'' || c == '"') {
      std::size_t j = i + 1;
      while (j < n && sql[j] != c) ++j;
      i = j < n ? j + 1 : n;
      continue;
    }
    if (c == macroChar && i + 1 < n && IsNameChar(sql[i + 1])) {
      std::size_t j = i + 1;
      while (j < n && IsNameChar(sql[j])) ++j;
      // For "WHERE %C" this gives text(0, 6), then macro(7, 8): the macro character belongs to
      // neither range.
      text(last, i);
      macro(i + 1, j);
      last = i = j;
      continue;
    }
    ++i;
  }
  text(last, n);
}

}  // namespace

TRxQuery::TRxQuery(TComponent* owner) : TQuery(owner), macros_(std::make_unique<TParams>()) {
  // TQuery's own handler runs after ParseMacros, so it already sees the new macro list.
  query_changed_ = static_cast<TStringList*>(SQL())->OnChange;
  static_cast<TStringList*>(SQL())->OnChange = [this](TObject* sender) {
    ParseMacros();
    if (query_changed_) query_changed_(sender);
  };
}

// The hook captures `this` and uses macros_, so it must be gone before the members are destroyed.
TRxQuery::~TRxQuery() { static_cast<TStringList*>(SQL())->OnChange = nullptr; }

void TRxQuery::ParseMacros() {
  TParams list;
  AnsiString sql = SQL()->Text();
  ScanMacros(
      sql, macro_char_,
      [&](std::size_t b, std::size_t e) {
        AnsiString name = sql.substr(b, e - b);
        if (!list.FindParam(name)) list.CreateParam(ftString, name, ptInput)->SetAsString("0=0");
      },
      [](std::size_t, std::size_t) {});
  // Values move over by name before the old list is replaced; the other way round every edit of
  // the SQL would reset them to "0=0".
  list.AssignValues(macros_.get());
  macros_->Assign(&list);
}

void TRxQuery::SetMacroChar(char value) {
  if (value == macro_char_) return;
  macro_char_ = value;
  Close();
  ParseMacros();
}

void TRxQuery::SetMacrosEnabled(bool value) {
  if (value == macros_enabled_) return;
  Close();
  macros_enabled_ = value;
}

AnsiString TRxQuery::ExpandMacros() const {
  AnsiString sql = SQL()->Text();
  AnsiString out;
  ScanMacros(
      sql, macro_char_,
      [&](std::size_t b, std::size_t e) {
        AnsiString name = sql.substr(b, e - b);
        TParam* m = macros_->FindParam(name);
        // Pasted values are not scanned again, so a macro name inside a value stays as it is.
        out += m ? m->AsString() : AnsiString("0=0");
      },
      [&](std::size_t b, std::size_t e) { out += sql.substr(b, e - b); });
  return out;
}

// ---------------------------------------------------------------------------

void DataSetShowDeleted(TBDEDataSet* dataSet, bool show) {
  if (!dataSet) return;
  dataSet->SetShowDeleted(show);
  if (dataSet->Active()) dataSet->Refresh();
}

void PackTable(TTable* table) {
  if (!table->Active()) DatabaseError(dbconsts::SDataSetClosed, table);
  table->CheckBrowseMode();
  if (table->Handle()->GetTable().Kind() == dbe::TableKind::Paradox) {
    // Paradox tables delete at once; packing compacts the file.
    bool exclusive = table->Exclusive();
    // The table is closed before its Exclusive setting changes, here and on the way back.
    table->Close();
    try {
      table->SetExclusive(true);
      table->Open();
      DbiError(DbiPackTable(nullptr, table->Handle(), "", "", true));
    } catch (...) {
      // After a failed pack the table is reopened in its former mode before the error goes on to
      // the caller.
      table->Close();
      table->SetExclusive(exclusive);
      table->Open();
      throw;
    }
    table->Close();
    table->SetExclusive(exclusive);
    table->Open();
    return;
  }
  DBIResult r = DbiPackTable(nullptr, table->Handle(), "", "", true);
  if (r != DBIERR_NONE) DbiError(r, "Table: " + table->TableName());
  table->Refresh();
  table->First();
}

void ReindexTable(TTable* table) {
  if (!table->Active()) DatabaseError(dbconsts::SDataSetClosed, table);
  table->CheckBrowseMode();
  DBIResult r = DbiRegenIndexes(table->Handle());
  if (r != DBIERR_NONE) DbiError(r, "Table: " + table->TableName());
  table->Refresh();
}
