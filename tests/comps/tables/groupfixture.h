// Small source tables for the grouping engines and a reader that lists the
// rows of a grouped table as text.
#pragma once

#include <string>
#include <vector>

#include "comps/tables/gtable.h"
#include "tests/comps/tables/tablefixture.h"

class GroupTest : public TablesTest {
 protected:
  struct Col {
    const char* name;
    TFieldType type;
    int size = 0;
  };

  // A dBASE source table with the columns and rows given (Null: blank).
  void MakeSource(const char* name, const std::vector<Col>& cols, const std::vector<std::vector<Variant>>& rows) {
    TTable t(nullptr);
    t.SetDatabaseName(alias_);
    t.SetTableName(name);
    t.SetTableType(ttDBase);
    for (const Col& c : cols) {
      TFieldDef* d = t.FieldDefs().AddFieldDef();
      d->Name = c.name;
      d->DataType = c.type;
      d->Size = c.size;
    }
    t.CreateTable();
    t.Open();
    for (const auto& r : rows) {
      t.Append();
      for (std::size_t i = 0; i < r.size(); ++i) t.Fields().Fields(static_cast<int>(i))->SetAsVariant(r[i]);
      t.Post();
    }
    t.Close();
  }

  TTable* Source(const char* name) {
    auto* t = new TTable(owner_.get());
    t->SetDatabaseName(alias_);
    t->SetTableName(name);
    return t;
  }

  // Every row (unfiltered) as "v1|v2|...", the named fields' texts in order.
  static std::vector<std::string> Rows(TGTable* t, const std::vector<const char*>& fields) {
    bool open = t->Active();
    if (!open) t->Open();
    t->SetFiltered(false);
    std::vector<std::string> out;
    for (t->First(); !t->Eof(); t->Next()) {
      std::string line;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += "|";
        line += t->FieldByName(fields[i])->AsString();
      }
      out.push_back(line);
    }
    if (!open) t->Close();
    return out;
  }

  // The rows the current filter lets through, as Rows gives them.
  static std::vector<std::string> Visible(TGTable* t, const std::vector<const char*>& fields) {
    std::vector<std::string> out;
    for (t->First(); !t->Eof(); t->Next()) {
      std::string line;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += "|";
        line += t->FieldByName(fields[i])->AsString();
      }
      out.push_back(line);
    }
    return out;
  }
};
