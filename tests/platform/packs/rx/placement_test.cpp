// Focus: form placement and stored properties written to an ini section and
// read back into a new form, the registry store variant, and stored values.
#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>

#include "platform/os/inifile.h"
#include "platform/packs/rx/placemnt.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "tests/common/tempdir.h"

namespace {

// Saves a form's bounds, listed properties and named values through a form storage, then restores
// them and compares. MakeForm builds the same named form each time, so a second instance finds
// what the first one wrote. The fixture, and with it the temporary directory, is created anew for
// each test, so a test starts with nothing stored. Saving and restoring happen either through Hide
// and Show or by direct calls.
struct PlacementTest : ::testing::Test {
  zottest::TempDir dir{"placement"};
  AnsiString Ini() const { return AnsiString(dir.File("place.ini")); }

  // A form named fmTest with an edit and a form storage on it.
  TForm* MakeForm(TFormStorage*& storage, TEdit*& edit) {
    auto* form = new TForm(nullptr);
    // The names are part of the stored format: the form name becomes the ini section, and
    // Edit1.Text is written under the key Edit1_Text.
    form->SetName("fmTest");
    edit = new TEdit(form);
    edit->SetName("Edit1");
    edit->SetParent(form);
    storage = new TFormStorage(form);
    storage->SetIniFileName(Ini());
    storage->StoredProps()->Add("Edit1.Text");
    storage->StoredProps()->Add("fmTest.Caption");
    auto* v = static_cast<TStoredValue*>(storage->StoredValues()->Add());
    v->Name = "Total";
    v->Value = Variant(5);
    // The form has no owner, so the caller must free it; the edit and the storage go with it.
    return form;
  }
};

TEST_F(PlacementTest, SavedOnHideAndRestoredOnShow) {
  TFormStorage* storage;
  TEdit* edit;
  int width = 0, height = 0;  // as shown (the window system may add a frame)
  {
    std::unique_ptr<TForm> form(MakeForm(storage, edit));
    form->SetBounds(40, 50, 320, 240);
    edit->SetText("remembered");
    form->SetCaption("Title");
    form->Show();
    width = form->Width();
    height = form->Height();
    // Differs from the 5 that MakeForm sets, so reading 77 later proves that the value was
    // restored.
    storage->StoredValues()->Items(0)->Value = Variant(AnsiString("77"));
    form->Hide();  // closing hides the window: the placement is written
  }
  TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadInteger("fmTest", "Width", 0), width);
  EXPECT_EQ(ini.ReadString("fmTest", "Edit1_Text", ""), "remembered");
  EXPECT_EQ(ini.ReadString("fmTest", "Total", ""), "77");

  // The first form is gone and both pointers dangle until MakeForm sets them again.
  std::unique_ptr<TForm> again(MakeForm(storage, edit));
  again->Show();
  EXPECT_EQ(again->Width(), width);
  EXPECT_EQ(again->Height(), height);
  EXPECT_EQ(again->Left(), 40);
  EXPECT_EQ(edit->Text(), "remembered");
  EXPECT_EQ(again->Caption(), "Title");
  // The lookup ignores case: the value was added as Total.
  EXPECT_EQ(VarToStr(storage->StoredValues()->FindValue("TOTAL")->Value), "77");
  again->Hide();
}

TEST_F(PlacementTest, OtherVersionOrMissingSectionRestoresNothing) {
  TFormStorage* storage;
  TEdit* edit;
  std::unique_ptr<TForm> form(MakeForm(storage, edit));
  form->SetBounds(10, 10, 200, 150);
  storage->RestoreFormPlacement();  // nothing stored yet
  EXPECT_EQ(form->Width(), 200);
  form->SetBounds(10, 10, 300, 150);
  storage->SaveFormPlacement();
  form->SetBounds(10, 10, 200, 150);
  // The placement was saved under version 0, so version 2 must leave the width at 200; going back
  // to 0 brings the 300.
  storage->Version = 2;
  storage->RestoreFormPlacement();
  EXPECT_EQ(form->Width(), 200);
  storage->Version = 0;
  storage->RestoreFormPlacement();
  EXPECT_EQ(form->Width(), 300);
}

TEST_F(PlacementTest, RegistryStore) {
  // Points the registry store into the temporary directory, and has to be set before the first
  // save.
  setenv("ZOT_REGISTRY", dir.File("registry").c_str(), 1);
  TFormStorage* storage;
  TEdit* edit;
  std::unique_ptr<TForm> form(MakeForm(storage, edit));
  storage->UseRegistry = true;
  // Replaces the ini path from MakeForm: with UseRegistry on, this name is a registry path.
  storage->SetIniFileName("Software\\Test\\Placement");
  form->SetBounds(5, 6, 222, 111);
  edit->SetText("in registry");
  storage->SaveFormPlacement();
  form->SetBounds(0, 0, 100, 100);
  edit->SetText("");
  storage->RestoreFormPlacement();
  EXPECT_EQ(form->Width(), 222);
  EXPECT_EQ(edit->Text(), "in registry");
  unsetenv("ZOT_REGISTRY");
}

}  // namespace
