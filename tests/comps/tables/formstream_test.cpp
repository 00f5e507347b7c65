// The calculated lookup fields, the backup and the form size hook as a form
// file holds them: published properties, nested collections and the
// reference to the glossary resolved after the whole form is read.
#include <gtest/gtest.h>

#include "comps/tables/backup.h"
#include "comps/tables/calcfields.h"
#include "comps/tables/fmminmax.h"
#include "comps/tables/listtbl.h"
#include "comps/tables/tables.h"
#include "platform/db/table.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/forms.h"

TEST(TablesFormFile, CalcFieldsBackupAndSizeHookStream) {
  RegisterVclClasses();
  RegisterTableClasses();
  RegisterClass(TTable::StaticClass());
  std::string text =
      "object F: TForm\r\n"
      "  object Docs: TListTable\r\n"
      "    DBCalcFields = <\r\n"
      "      item\r\n"
      "        EmptyString = '-'\r\n"
      "        FieldName = 'ACCNAME'\r\n"
      "        Size = 30\r\n"
      "        GlosDefs = <\r\n"
      "          item\r\n"
      "            GlosDataSet = Acc\r\n"
      "            LookupFields = 'ID'\r\n"
      "            KeyFields = 'ACC'\r\n"
      "            LookupResultField = 'NAME'\r\n"
      "            Expression = 'KIND = ''D'''\r\n"
      "          end>\r\n"
      "      end>\r\n"
      "  end\r\n"
      "  object Acc: TTable\r\n"
      "  end\r\n"
      "  object Backup: TBackUp\r\n"
      "    CompressionMode = coLZH\r\n"
      "    OverWrite = False\r\n"
      "  end\r\n"
      "  object MinMax: TFmMinMax\r\n"
      "  end\r\n"
      "end\r\n";
  auto* form = new TForm(nullptr);
  ReadFormData(text, form);
  auto* docs = ObjectAs<TListTable>(form->FindComponent("Docs"));
  ASSERT_TRUE(docs);
  ASSERT_EQ(docs->DBCalcFields()->Count(), 1);
  TDBCalcField* f = docs->DBCalcFields()->Items(0);
  EXPECT_EQ(f->FieldName, "ACCNAME");
  EXPECT_EQ(f->EmptyString, "-");
  EXPECT_EQ(f->Size, 30);
  ASSERT_EQ(f->GlosDefs()->Count(), 1);
  TCFGlosDef* d = f->GlosDefs()->Items(0);
  EXPECT_EQ(d->GlosDataSet(), form->FindComponent("Acc"));
  EXPECT_EQ(d->KeyFields, "ACC");
  EXPECT_EQ(d->LookupFields, "ID");
  EXPECT_EQ(d->LookupResultField, "NAME");
  EXPECT_EQ(d->Expression, "KIND = 'D'");

  auto* backup = ObjectAs<TBackUp>(form->FindComponent("Backup"));
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->CompressionMode(), coLZH);
  EXPECT_FALSE(backup->OverWrite());

  auto* mm = ObjectAs<TFmMinMax>(form->FindComponent("MinMax"));
  ASSERT_TRUE(mm);
  EXPECT_TRUE(mm->Active());
  EXPECT_TRUE(mm->Hooked());  // attached once the form was read

  // Freeing the glossary first leaves no dangling reference behind.
  delete form->FindComponent("Acc");
  EXPECT_EQ(d->GlosDataSet(), nullptr);
  delete form;
}
