// Focus: the macro form's event component on a compiled module's form: the
// program's component closure keeps it with the module, closing the form
// runs the module's OnClose handler and notifying the modules at task close
// runs its OnExit handler.
#include "comps/controls/fmmacro.h"
#include "tests/macro/runtime/compilerun.h"

using namespace compilerun;

namespace {

const char* const kForm = R"(object EventsForm: TForm
  Caption = 'Events'
  object MacroEvents: TFmMacro
    OnClose = FormClosed
    OnExit = TaskExit
  end
end
)";

const char* const kSource = R"(program("FmEvents", 1)
{
uses form;
var integer closes;
var integer exits;

event TNotifyEvent FormClosed(TObject Sender)
{
  closes++;
}

event TNotifyEvent TaskExit(TObject Sender)
{
  exits++;
}

main
{
  closes = 0;
}
}
)";

enum { gForm = 1, gEvents, gCloses, gExits };

struct FmMacroRunTest : CompileRunTest {};

}  // namespace

TEST_F(FmMacroRunTest, ModuleHandlersRunOnFormCloseAndTaskClose) {
  PutForm("FmEvents.DFM", kForm);
  const std::string source = Put("FmEvents.z", kSource);
  ASSERT_EQ(Compile(source), "");
  Runner& runner = NewRunner();
  // What the program's component closure does with a module's components.
  runner.ModuleNotifyClosure = [](MModule* module, TObject* object) {
    if (auto* target = dynamic_cast<MModuleNotifyTarget*>(object)) module->NotifyTarget = target;
  };
  MModule* m = Load(ModuleFileFor(source));
  ASSERT_NE(m->Form, nullptr);
  auto* events = dynamic_cast<TFmMacro*>(m->Form->FindComponent("MacroEvents"));
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(m->NotifyTarget, events);
  m->Form->Show();
  m->Form->Close();
  EXPECT_FALSE(m->Form->Visible());
  EXPECT_EQ(m->Globals[gCloses].AsInteger(), 1);
  EXPECT_EQ(m->Globals[gExits].AsInteger(), 0);
  runner.NotifyModules();
  EXPECT_EQ(m->Globals[gExits].AsInteger(), 1);
  EXPECT_EQ(runner.SP, 0);
}
