// Demo window of the data controls for screenshots: a people table shown in
// a grid with an edit, a combo box, a check box, a status label and a
// navigator. Runs for the given milliseconds (default 3000) and, when a
// path is given, saves the window's picture there.
//   dbctrls_demo [milliseconds] [picture.png]
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/table.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbctrlsreg.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/dbctrls/rxdbctrl.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/vcl/forms.h"
#include "tests/common/tempdir.h"

// Builds a table in a scratch directory, fills it with ten records and binds the navigator, status
// label, grid and field controls to one TDataSource, so they all follow the same current record.
// Control then passes to the event loop, where a single-shot timer takes the optional picture and
// closes the form. The class registrations and format settings come before any table or control
// exists.
int main(int argc, char** argv) {
  InitApplication(argc, argv);
  RegisterVclClasses();
  RegisterDBControlClasses();
  // Fixed formats keep the picture independent of the machine's locale: the second record's date
  // reads 03.02.2024.
  FormatSettings.DecimalSeparator = '.';
  FormatSettings.DateSeparator = '.';
  FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  const zottest::TempDir scratch("zotdemo");
  const std::string& dir = scratch.str();
  Session->AddStandardAlias("DEMO", dir, "PARADOX");
  // atoi gives 0 for text that is not a number, so the timer then fires as soon as events are
  // processed.
  int ms = argc > 1 ? std::atoi(argv[1]) : 3000;
  std::string shot = argc > 2 ? argv[2] : "";
  {
    // The inner block destroys the form, and the components it owns, before DoneApplication runs
    // and while the scratch directory object still exists.
    TForm form(nullptr);
    form.SetCaption("Accounts");
    form.SetClientWidth(560);
    form.SetClientHeight(330);
    auto* table = new TTable(&form);
    table->SetDatabaseName("DEMO");
    table->SetTableName("accounts.db");
    table->FieldDefs().Add("CODE", ftInteger, 0, true);
    table->FieldDefs().Add("NAME", ftString, 24);
    table->FieldDefs().Add("CITY", ftString, 12);
    table->FieldDefs().Add("BALANCE", ftFloat);
    table->FieldDefs().Add("OPENED", ftDate);
    table->FieldDefs().Add("ACTIVE", ftBoolean);
    table->IndexDefs().Add("", "CODE", {ixPrimary});
    // The table is created from the definitions above, so they must be complete by this point.
    table->CreateTable();
    table->Open();
    const char* names[] = {"Cash",          "Bank account", "Suppliers",    "Customers", "Salaries",
                           "Taxes payable", "Fixed assets", "Depreciation", "Inventory", "Capital"};
    const char* cities[] = {"Kiev", "Minsk", "Riga"};
    // The bound must match the number of entries in names.
    for (int i = 0; i < 10; ++i) {
      table->Append();
      table->FieldByName("CODE")->SetAsInteger(1000 + i * 10);
      table->FieldByName("NAME")->SetAsString(names[i]);
      table->FieldByName("CITY")->SetAsString(cities[i % 3]);
      // Gives both signs: -1749.5 for i = 0, -499 for i = 1, 751.5 for i = 2.
      table->FieldByName("BALANCE")->SetAsFloat(1250.5 * (i + 1) - 3000);
      // Month and day both grow with i, ending at 19 October for i = 9; more than twelve rows
      // would run past December.
      table->FieldByName("OPENED")->SetAsDateTime(EncodeDate(2024, 1 + i, 1 + 2 * i));
      // False for i = 3 and 7 only, so codes 1030 and 1070 show an unchecked box.
      table->FieldByName("ACTIVE")->SetAsBoolean(i % 4 != 3);
      table->Post();
    }
    // Ends on the second record, code 1010, so there are records to move to in both directions.
    table->First();
    table->Next();
    auto* source = new TDataSource(&form);
    source->SetDataSet(table);

    auto* nav = new TDBNavigator(&form);
    nav->SetParent(&form);
    nav->SetBounds(8, 8, 300, 25);
    nav->SetDataSource(source);
    auto* status = new TDBStatusLabel(&form);
    status->SetParent(&form);
    status->SetBounds(320, 12, 120, 18);
    status->SetDataSource(source);

    auto* grid = new TDBGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(8, 40, 544, 200);
    grid->SetDataSource(source);
    grid->SetSelectedIndex(1);

    auto* edit = new TDBEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(8, 252, 200, 24);
    edit->SetDataSource(source);
    edit->SetDataField("NAME");
    auto* combo = new TDBComboBox(&form);
    combo->SetParent(&form);
    combo->SetBounds(216, 252, 140, 24);
    for (const char* c : cities) combo->Items()->Add(c);
    combo->SetDataSource(source);
    combo->SetDataField("CITY");
    auto* check = new TDBCheckBox(&form);
    check->SetParent(&form);
    check->SetBounds(368, 254, 120, 20);
    check->SetCaption("Active");
    check->SetDataSource(source);
    check->SetDataField("ACTIVE");
    auto* date = new TDBDateEdit(&form);
    date->SetParent(&form);
    date->SetBounds(8, 290, 140, 24);
    date->SetDataSource(source);
    date->SetDataField("OPENED");

    form.Show();
    grid->SetFocus();
    // The lambda holds form and shot by reference; both outlive the Run call below.
    QTimer::singleShot(ms, [&] {
      // The picture has to be taken before Close, while the window is still showing.
      if (!shot.empty()) form.Widget()->grab().save(QString::fromStdString(shot));
      form.Close();
    });
    Application->Run();
  }
  DoneApplication();
  return 0;
}
