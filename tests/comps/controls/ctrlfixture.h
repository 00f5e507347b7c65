// A temporary database (from the tables' fixture) with a form and a data
// source, and a small accounts table: ID, NAME, AMOUNT, LVL, SUB, CLR.
#pragma once

#include <QApplication>

#include "platform/db/datasource.h"
#include "platform/vcl/forms.h"
#include "tests/comps/tables/tablefixture.h"

class ControlsTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    form = new TForm(nullptr);
    form->SetClientWidth(520);
    form->SetClientHeight(300);
    source = new TDataSource(form);
  }
  void TearDown() override {
    delete form;
    TablesTest::TearDown();
  }
  // Rows of (ID, NAME, AMOUNT, LVL, SUB, CLR); LVL/SUB/CLR -99 leave the
  // field null.
  struct Row {
    int id;
    const char* name;
    double amount;
    int lvl = 0, sub = 0, clr = 0;
  };
  TTable* Accounts(std::initializer_list<Row> rows, const char* file = "acc.dbf") {
    auto* t = new TTable(form);
    t->SetDatabaseName(alias_);
    t->SetTableName(file);
    t->SetTableType(ttDBase);
    t->FieldDefs().Add("ID", ftInteger);
    t->FieldDefs().Add("NAME", ftString, 20);
    t->FieldDefs().Add("AMOUNT", ftFloat);
    t->FieldDefs().Add("LVL", ftInteger);
    t->FieldDefs().Add("SUB", ftInteger);
    t->FieldDefs().Add("CLR", ftInteger);
    t->CreateTable();
    t->Open();
    for (const Row& r : rows) {
      t->Append();
      t->FieldByName("ID")->SetAsInteger(r.id);
      t->FieldByName("NAME")->SetAsString(r.name);
      t->FieldByName("AMOUNT")->SetAsFloat(r.amount);
      if (r.lvl != -99) t->FieldByName("LVL")->SetAsInteger(r.lvl);
      if (r.sub != -99) t->FieldByName("SUB")->SetAsInteger(r.sub);
      if (r.clr != -99) t->FieldByName("CLR")->SetAsInteger(r.clr);
      t->Post();
    }
    t->First();
    source->SetDataSet(t);
    return t;
  }
  // Puts a grid on the form over the data source and shows the form.
  template <class G>
  G* Grid() {
    auto* g = new G(form);
    g->SetParent(form);
    g->SetBounds(0, 0, 520, 300);
    g->SetDataSource(source);
    form->Show();
    QApplication::processEvents();
    return g;
  }

  TForm* form = nullptr;
  TDataSource* source = nullptr;
};
