// Module forms: a compiled module's form loaded with it (components bound to
// their variables, events bound to the handlers, two buttons sharing one
// handler, OnClose taken over, the help file moved beside the module), the
// load errors of a form that does not fit its module, and the form's life
// with the module.
#include <fstream>

#include "macro/runtime/comp_ev.h"
#include "platform/rtl/object.h"
#include "platform/vcl/stdctrls.h"
#include "tests/macro/runtime/compilerun.h"

using namespace compilerun;

namespace {

const char* const kButtonsForm = R"(object ButtonsForm: TForm
  Caption = 'Buttons'
  HelpFile = 'C:\Help\Buttons.hlp'
  OnCloseQuery = AskClose
  object OkButton: TButton
    Caption = 'OK'
    OnClick = ButtonClick
  end
  object CancelButton: TButton
    Caption = 'Cancel'
    OnClick = ButtonClick
  end
  object Title: TLabel
    Caption = 'Title'
  end
end
)";

const char* const kButtonsSource = R"(program("Buttons", 1)
{
uses form;
var integer clicks;
var bool allowClose;

event TNotifyEvent ButtonClick(TObject Sender)
{
  clicks++;
}

event TCloseQueryEvent AskClose(TObject Sender, bool ref CanClose)
{
  CanClose = allowClose;
}

main
{
  clicks = 0;
}
}
)";

// Slots of the buttons module: the form and its components come first.
enum { gForm = 1, gOk, gCancel, gTitle, gClicks, gAllowClose };

class Notified : public MModuleNotifyTarget {
 public:
  void ModuleFormClosed(MModule*) override { ++closed; }
  void ModuleShutdown(MModule*, TForm*) override {}
  int closed = 0;
};

class ModuleFormTest : public CompileRunTest {
 protected:
  // The buttons module compiled with its form; returns the module file.
  std::string Buttons() {
    PutForm("Buttons.DFM", kButtonsForm);
    const std::string source = Put("Buttons.z", kButtonsSource);
    EXPECT_EQ(Compile(source), "");
    return ModuleFileFor(source);
  }
  int ApplicationComponents() const { return Application->ComponentCount(); }
};

TEST_F(ModuleFormTest, FormLoadsBoundToItsModule) {
  const std::string module = Buttons();
  std::vector<TObject*> notified;
  NewRunner().ModuleNotifyClosure = [&](MModule*, TObject* o) { notified.push_back(o); };
  MModule* m = Load(module);
  ASSERT_NE(m->Form, nullptr);
  TForm* form = m->Form;
  EXPECT_EQ(m->FormName, "ButtonsForm");
  EXPECT_EQ(form->Owner(), Application);
  // The help file moves beside the module.
  EXPECT_EQ(form->HelpFile(), ModuleDirOfPath(module) + "Buttons.hlp");

  // Component variables hold the form and its components.
  auto* ok = ObjectAs<TButton>(form->FindComponent("OkButton"));
  auto* cancel = ObjectAs<TButton>(form->FindComponent("CancelButton"));
  ASSERT_TRUE(ok && cancel);
  EXPECT_EQ(VariantToObject(m->Globals[gForm]), form);
  EXPECT_EQ(VariantToObject(m->Globals[gOk]), ok);
  EXPECT_EQ(VariantToObject(m->Globals[gCancel]), cancel);
  EXPECT_EQ(VariantToObject(m->Globals[gTitle]), form->FindComponent("Title"));
  EXPECT_EQ(m->GlobalObjects[gOk], ok);

  // The host hears of the form, then of each component of the file, in order.
  ASSERT_EQ(notified.size(), 4u);
  EXPECT_EQ(notified[0], form);
  EXPECT_EQ(notified[1], ok);
  EXPECT_EQ(notified[2], cancel);
  EXPECT_EQ(notified[3], form->FindComponent("Title"));

  // One handler name per event reference, in reading order.
  EXPECT_EQ(m->Methods, (std::vector<AnsiString>{"AskClose", "ButtonClick", "ButtonClick"}));
}

TEST_F(ModuleFormTest, TwoButtonsShareOneHandler) {
  MModule* m = Load(Buttons());
  TForm* form = m->Form;
  // Each button has its own adapter, both at the handler's label.
  std::vector<TCompEvent*> adapters;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* e = ObjectAs<TCompEvent>(form->Components(i))) adapters.push_back(e);
  ASSERT_EQ(adapters.size(), 3u);  // AskClose and twice ButtonClick
  EXPECT_EQ(adapters[1]->EntryLabel, adapters[2]->EntryLabel);
  EXPECT_NE(adapters[0]->EntryLabel, adapters[1]->EntryLabel);
  EXPECT_EQ(adapters[1]->ModuleName, "Buttons");

  ObjectAs<TButton>(form->FindComponent("OkButton"))->Click();
  ObjectAs<TButton>(form->FindComponent("CancelButton"))->Click();
  ObjectAs<TButton>(form->FindComponent("OkButton"))->Click();
  EXPECT_EQ(m->Globals[gClicks].AsInteger(), 3);
  EXPECT_EQ(runner_->SP, 0);
  EXPECT_EQ(runner_->CallDepth, 0);
}

TEST_F(ModuleFormTest, CloseAsksTheModuleAndOnlyHides) {
  MModule* m = Load(Buttons());
  Notified target;
  m->NotifyTarget = &target;
  TForm* form = m->Form;
  form->Show();
  // The close query handler answers with the module's allowClose.
  form->Close();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(target.closed, 0);
  m->Globals[gAllowClose] = Variant(true);
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(target.closed, 1);
  // Hidden, not freed.
  EXPECT_EQ(m->Form, form);
  EXPECT_TRUE(m->HasForm());
}

TEST_F(ModuleFormTest, FormFileVisibilityShowsTheFormOnLoad) {
  // A form file that says Visible = True shows its form once loaded; the
  // buttons form says nothing and stays hidden.
  std::string shown = kButtonsForm;
  shown.insert(shown.find("  OnCloseQuery"), "  Visible = True\n");
  PutForm("Shown.DFM", shown);
  std::string source = kButtonsSource;
  source.replace(source.find("\"Buttons\""), 9, "\"Shown\"");
  const std::string path = Put("Shown.z", source);
  ASSERT_EQ(Compile(path), "");
  MModule* m = Load(ModuleFileFor(path));
  ASSERT_NE(m->Form, nullptr);
  EXPECT_TRUE(m->Form->Visible());
  EXPECT_FALSE(Load(Buttons())->Form->Visible());
}

TEST_F(ModuleFormTest, FormGoesWithItsModule) {
  const std::string module = Buttons();
  const int before = ApplicationComponents();
  Load(module);
  EXPECT_EQ(ApplicationComponents(), before + 1);
  runner_.reset();
  EXPECT_EQ(ApplicationComponents(), before);
}

TEST_F(ModuleFormTest, FormFreedElsewhereIsForgotten) {
  MModule* m = Load(Buttons());
  delete m->Form;
  EXPECT_EQ(m->Form, nullptr);
  EXPECT_EQ(m->HasForm(), true);  // loads a new one on demand
  ASSERT_NE(m->Form, nullptr);
  EXPECT_EQ(m->FormName, "ButtonsForm");
  runner_.reset();  // frees the second form without touching the first
}

TEST_F(ModuleFormTest, FormThatDoesNotFitItsModuleFailsTheLoad) {
  const std::string module = Buttons();
  const int before = ApplicationComponents();
  const struct {
    const char* name;
    const char* form;
    const char* error;
  } rows[] = {
      {"component variable without component",
       "object ButtonsForm: TForm\n  object OkButton: TButton\n  end\n  object Title: TLabel\n  end\nend\n",
       "Внутренняя ошибка (невозможно разрешить переменую <CancelButton>)"},
      {"handler the module lacks",
       "object ButtonsForm: TForm\n  OnShow = Shown\n  object OkButton: TButton\n  end\n"
       "  object CancelButton: TButton\n  end\n  object Title: TLabel\n  end\nend\n",
       "Неверный обработчик события <Shown>"},
      {"handler of another event type",
       "object ButtonsForm: TForm\n  OnShow = AskClose\n  object OkButton: TButton\n  end\n"
       "  object CancelButton: TButton\n  end\n  object Title: TLabel\n  end\nend\n",
       "Несоответствующий тип события <AskClose>"},
      {"event type the run time does not know",
       "object ButtonsForm: TForm\n  object OkButton: TButton\n    OnEnter = ButtonClick\n  end\n"
       "  object CancelButton: TButton\n    OnKeyPress = ButtonClick\n  end\n"
       "  object Title: TLabel\n  end\nend\n",
       "Недопустимый тип события <TKeyPressEvent>"},
      {"component class not registered",
       "object ButtonsForm: TForm\n  object OkButton: TNoSuchButton\n  end\nend\n", "Class TNoSuchButton not found"},
      {"text form file", nullptr, "Invalid stream format"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.form) {
      PutForm("Buttons.DFM", row.form);
    } else {
      Put("Buttons.DFM", "object ButtonsForm: TForm\nend\n");
    }
    NewRunner();
    const std::string error = LoadError(module);
    EXPECT_EQ(error, "Невозможно загрузить Модуль.ЗОТ <Buttons.WZN>, причина: " + std::string(row.error));
    EXPECT_EQ(runner_->Modules->Count(), 0);
    // Nothing of the failed module stays with the application.
    EXPECT_EQ(ApplicationComponents(), before);
  }
  // OnClose named in the form file is taken over by the module, never bound.
  PutForm("Buttons.DFM",
          "object ButtonsForm: TForm\n  OnClose = ButtonClick\n  object OkButton: TButton\n  end\n"
          "  object CancelButton: TButton\n  end\n  object Title: TLabel\n  end\nend\n");
  NewRunner();
  MModule* m = Load(module);
  ASSERT_NE(m->Form, nullptr);
  m->Form->Show();
  m->Form->Close();
  EXPECT_FALSE(m->Form->Visible());
  EXPECT_EQ(m->Globals[gClicks].AsInteger(), 0);
}

TEST_F(ModuleFormTest, MissingFormFile) {
  const std::string module = Buttons();
  MModule* m = Load(module);
  // HasForm answers false when the form is gone and cannot be read again.
  delete m->Form;
  std::filesystem::remove(dir_ / "Buttons.DFM");
  EXPECT_FALSE(m->HasForm());
  EXPECT_EQ(m->Form, nullptr);
  // A module whose form file is missing does not load.
  NewRunner();
  const std::string error = LoadError(module);
  EXPECT_EQ(error, "Невозможно загрузить Модуль.ЗОТ <Buttons.WZN>, причина: Cannot open file " +
                       (dir_ / "Buttons.DFM").string());
}

}  // namespace
