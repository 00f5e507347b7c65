// Demo window of the entries grid for screenshots: an entries table with
// its change cache on, shown in the entries grid with two header lines, a
// totals strip, status colours (modified, inserted) and a row and a cell
// attribute. Runs for the given milliseconds (default 3000) and, when a
// path is given, saves the window's picture there.
//   entriesgrid_demo [milliseconds] [picture.png]
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "comps/controls/controlsreg.h"
#include "comps/controls/pddbgrid.h"
#include "comps/tables/pdtable.h"
#include "platform/db/session.h"
#include "platform/dbctrls/dbctrlsreg.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "tests/common/tempdir.h"

// Builds eight journal entries in a dBASE file through a plain TTable, then opens the same file
// through TPDTable, where one edit and one append give the change cache something to show. The
// grid reads that table through a data source, while the header and totals texts are set by hand.
// A one-shot timer, which fires only once Run is processing events, takes the optional picture and
// ends the loop. The two inner blocks matter: the first table is closed and gone before the second
// opens, and the form is destroyed before DoneApplication.
int main(int argc, char** argv) {
  const zottest::TempDir scratch("zotpdemo");
  const std::string& dir = scratch.str();
  // The last argument 1 overwrites a value inherited from the environment, so the demo's registry
  // and stamp counter paths lie in the scratch directory. Both are set ahead of InitApplication so
  // that startup code already sees them.
  setenv("ZOT_REGISTRY", (dir + "/registry.txt").c_str(), 1);
  setenv("ZOT_STAMP_COUNTERS", (dir + "/stamps.cnt").c_str(), 1);
  InitApplication(argc, argv);
  RegisterVclClasses();
  RegisterDBControlClasses();
  RegisterDataAwareControlClasses();
  // Fixes the point for the FormatFloat call on the total below, whatever the locale.
  FormatSettings.DecimalSeparator = '.';
  Session->AddStandardAlias("PDEMO", dir, "DBASE");
  // Text that is not a number gives 0 from atoi, and the window then closes as soon as the event
  // loop runs.
  int ms = argc > 1 ? std::atoi(argv[1]) : 3000;
  std::string shot = argc > 2 ? argv[2] : "";
  {
    TTable t(nullptr);
    t.SetDatabaseName("PDEMO");
    t.SetTableName("entries.dbf");
    t.SetTableType(ttDBase);
    t.FieldDefs().Add("STAMP", ftString, 12);
    t.FieldDefs().Add("CSTAMP", ftString, 12);
    t.FieldDefs().Add("USERID", ftString, 10);
    t.FieldDefs().Add("OWNER", ftString, 10);
    t.FieldDefs().Add("DB", ftString, 10);
    t.FieldDefs().Add("KR", ftString, 10);
    t.FieldDefs().Add("SUMMA", ftFloat);
    t.FieldDefs().Add("SYNC", ftSmallint);
    t.FieldDefs().Add("NOTE", ftString, 20);
    t.IndexDefs().Add("STAMP", "STAMP", {ixOrdinal});
    t.CreateTable();
    t.Open();
    const char* notes[] = {"Opening balance", "Cash sale", "Bank fee",         "Supplier invoice",
                           "Salary",          "Rent",      "Customer payment", "Stock purchase"};
    const char* db[] = {"50", "50", "91", "41", "70", "26", "51", "41"};
    const char* kr[] = {"80", "90", "51", "60", "51", "76", "62", "60"};
    double sums[] = {10000, 1250.5, 35, 4200, 3100, 900, 2750, 5120};
    for (int i = 0; i < 8; ++i) {
      t.Append();
      // Stamps run from S1 to S8; the record appended later continues with S9. OWNER is the text
      // form of the user ID 7 set on the second table.
      t.FieldByName("STAMP")->SetAsString("S" + std::to_string(i + 1));
      t.FieldByName("OWNER")->SetAsString("7");
      t.FieldByName("NOTE")->SetAsString(notes[i]);
      t.FieldByName("DB")->SetAsString(db[i]);
      t.FieldByName("KR")->SetAsString(kr[i]);
      t.FieldByName("SUMMA")->SetAsFloat(sums[i]);
      t.Post();
    }
    t.Close();
  }
  {
    TForm form(nullptr);
    form.SetCaption("Entries");
    form.SetClientWidth(600);
    form.SetClientHeight(330);
    // The form owns the table, the data source and the grid, so its destructor frees them and
    // nothing here deletes them.
    auto* table = new TPDTable(&form);
    table->SetDatabaseName("PDEMO");
    table->SetTableName("entries.dbf");
    table->SetStampFieldName("STAMP");
    table->SetCopyStampFieldName("CSTAMP");
    table->SetUserFieldName("USERID");
    table->SetOwnerFieldName("OWNER");
    table->SetDbFieldNames("DB");
    table->SetKrFieldNames("KR");
    table->SetSumFieldNames("SUMMA");
    table->SetSyncFieldName("SYNC");
    table->UpdTableName = "upd.dbf";
    table->SetUserID(7);
    // Switched on before the edits below, which have to pass through the cache to be coloured.
    table->SetBackupEnabled(true);
    table->Open();
    // One record changed and one added: the change cache colours them.
    table->First();
    // Moves to the second record, S2, whose amount goes from 1250.5 to 1300.
    table->Next();
    table->Edit();
    table->FieldByName("SUMMA")->SetAsFloat(1300);
    table->Post();
    table->Append();
    table->FieldByName("STAMP")->SetAsString("S9");
    table->FieldByName("OWNER")->SetAsString("7");
    table->FieldByName("NOTE")->SetAsString("Correction");
    table->FieldByName("DB")->SetAsString("91");
    table->FieldByName("KR")->SetAsString("50");
    table->FieldByName("SUMMA")->SetAsFloat(15);
    table->Post();
    table->First();
    auto* source = new TDataSource(&form);
    source->SetDataSet(table);

    auto* grid = new TPdDBGrid(&form);
    grid->SetParent(&form);
    grid->SetAlign(alClient);
    // The order here fixes the column indexes used next: 0 is NOTE and 3 is SUMMA.
    for (const char* f : {"NOTE", "DB", "KR", "SUMMA"}) grid->Columns()->Add()->SetFieldName(f);
    grid->Columns()->Items(0)->SetWidth(170);
    grid->Columns()->Items(3)->SetWidth(110);
    grid->SetDataSource(source);
    TPdDBGridFontsColors* colours = grid->GridFontsColors();
    // Colour numbers hold blue, green, red from the high byte down, so 0xA0F0FF is red FF, green
    // F0, blue A0.
    colours->SetColors(1, 0xA0F0FF);  // modified: light yellow
    colours->SetColors(3, 0xB0F0B0);  // inserted: light green
    // Large amounts in bold red; a cell attribute marks the bank accounts.
    TzDBGridRowAttribute* big = grid->RowAttributes()->Add();
    // Holds for the amounts 10000 and 5120 in the sample data.
    big->Expression = "SUMMA >= 5000";
    big->Font()->SetColor(clRed);
    big->Font()->SetStyle(TFontStyles{fsBold});
    TzDBGridCellAttribute* bank = grid->CellAttributes()->Add();
    bank->FieldName = "DB";
    // DB is a string field, hence the quotes. Only the customer payment is debited to 51; the bank
    // fee and the salary have 51 in KR and stay unmarked.
    bank->Expression = "DB = '51'";
    bank->Color = 0xFFE0C0;
    grid->HeaderFont()->SetColor(clNavy);
    // The two header lines must exist before their texts are set; SetHeaderDisplayText addresses
    // them as 0 and 1.
    grid->AppendHeader(1);
    grid->AppendHeader(2);
    grid->SetHeaderDisplayText(0, "NOTE", "Period: December 2026");
    grid->SetHeaderDisplayText(0, "DB", "Debit");
    grid->SetHeaderDisplayText(0, "KR", "Credit");
    grid->SetHeaderDisplayText(0, "SUMMA", "RUB");
    grid->SetHeaderDisplayText(1, "NOTE", "Journal 1");
    grid->SetHeaderDisplayText(1, "SUMMA", "amount");
    grid->SetTotalEnabled(true);
    grid->SetTotalColor(0xE0E0E0);
    grid->TotalFont()->SetStyle(TFontStyles{fsBold});
    double sum = 0;
    int n = 0;
    // The comma keeps both steps in the loop body. With all nine records visible the sum is
    // 27355.5 + 49.5 for the edit + 15 for the new entry = 27420, shown as "27420.00".
    for (table->First(); !table->Eof(); table->Next()) sum += table->FieldByName("SUMMA")->AsFloat(), ++n;
    table->First();
    grid->BeginTotal();
    // The totals are handed over as finished text, so a later change to the records would need
    // this loop and these calls again.
    grid->SetItemTotal("note", IntToStr(n) + " entries");
    grid->SetItemTotal("SUMMA", FormatFloat("0.00", sum));
    grid->EndTotal();

    form.Show();
    grid->SetFocus();
    // The lambda holds references to locals of this block, which stay alive because Run below
    // returns only after Terminate. The picture is taken before Close, while the window is still
    // showing.
    QTimer::singleShot(ms, [&] {
      if (!shot.empty()) form.Widget()->grab().save(QString::fromStdString(shot));
      form.Close();
      Application->Terminate();
    });
    Application->Run();
  }
  DoneApplication();
  return 0;
}
