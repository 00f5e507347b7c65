// The form reader of module forms: handler names numbered in reading order
// (a name used twice gets two entries), events keeping their positions as
// method codes, the class library's errors, and the root name when a form of
// that name is already on the screen.
#include "macro/compiler/formdecl.h"
#include "macro/forms/formreader.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/stdctrls.h"
#include "tests/macro/runtime/compilerun.h"

using namespace compilerun;

namespace {

class FormReaderTest : public CompileRunTest {};

int CodeOf(TObject* object, const char* event) { return object->ClassType()->FindEvent(event)->GetCode(object); }

TEST_F(FormReaderTest, HandlerNamesInReadingOrder) {
  const std::string path = PutForm("F.DFM",
                                   "object F: TForm\n  OnShow = Shown\n"
                                   "  object A: TButton\n    OnClick = Pressed\n    OnEnter = Shown\n  end\n"
                                   "  object B: TButton\n    OnClick = Pressed\n  end\n"
                                   "  object C: TLabel\n  end\nend\n");
  TForm form(nullptr);
  std::vector<AnsiString> names;
  EXPECT_EQ(ReadFormFile(path, &form, names), &form);
  EXPECT_EQ(form.Name(), "F");
  EXPECT_EQ(names, (std::vector<AnsiString>{"Shown", "Pressed", "Shown", "Pressed"}));
  TComponent* a = form.FindComponent("A");
  TComponent* b = form.FindComponent("B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Owner(), &form);
  EXPECT_EQ(CodeOf(&form, "OnShow"), 1);
  EXPECT_EQ(CodeOf(a, "OnClick"), 2);
  EXPECT_EQ(CodeOf(a, "OnEnter"), 3);
  EXPECT_EQ(CodeOf(b, "OnClick"), 4);
  EXPECT_EQ(CodeOf(b, "OnEnter"), 0);

  // The compiler's list of holders numbers alike.
  TForm again(nullptr);
  TObjectList holders;
  ReadFormFile(path, &again, holders);
  ASSERT_EQ(holders.Count(), 4);
  EXPECT_EQ(ObjectAs<TMethodNameHolder>(holders.Items(3))->Name, "Pressed");
  EXPECT_EQ(CodeOf(again.FindComponent("B"), "OnClick"), 4);
}

TEST_F(FormReaderTest, NoHandlersNoNames) {
  const std::string path = PutForm("F.DFM", "object F: TForm\n  object A: TButton\n  end\nend\n");
  TForm form(nullptr);
  std::vector<AnsiString> names;
  ReadFormFile(path, &form, names);
  EXPECT_TRUE(names.empty());
  EXPECT_NE(form.FindComponent("A"), nullptr);
}

TEST_F(FormReaderTest, ClassLibraryErrors) {
  const struct {
    const char* name;
    std::string path;
    const char* error;
  } rows[] = {
      {"missing file", (dir_ / "none.DFM").string(), "Cannot open file "},
      {"text form", Put("T.DFM", "object F: TForm\nend\n"), "Invalid stream format"},
      {"unregistered class", PutForm("U.DFM", "object F: TForm\n  object A: TNoSuchButton\n  end\nend\n"),
       "Class TNoSuchButton not found"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TForm form(nullptr);
    std::vector<AnsiString> names;
    try {
      ReadFormFile(row.path, &form, names);
      ADD_FAILURE() << "read without error";
    } catch (const Exception& e) {
      EXPECT_EQ(U8(e.Message).rfind(row.error, 0), 0u) << U8(e.Message);
    }
  }
}

TEST_F(FormReaderTest, RootNameBesideAFormOfThatName) {
  const std::string path = PutForm("F.DFM", "object Dialog: TForm\nend\n");
  TForm open(Application);
  open.SetName("Dialog");
  // A second module form of the name gets a name of its own...
  TForm second(Application);
  std::vector<AnsiString> names;
  ReadFormFile(path, &second, names);
  EXPECT_EQ(second.Name(), "Dialog_1");
  // ...while the compiler's form keeps the name its variable is declared by.
  TForm compiled(nullptr);
  TObjectList holders;
  ReadFormFile(path, &compiled, holders);
  EXPECT_EQ(compiled.Name(), "Dialog");
}

}  // namespace
