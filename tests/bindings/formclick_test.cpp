// Form events on real widgets: a button clicked through Qt reaches the macro
// handler bound to its OnClick, and a form's close query handler that
// refuses keeps the form open.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>

#include "bindings/registration.h"
#include "macro/compiler/funlist.h"
#include "macro/runtime/comp_ev.h"
#include "macro/runtime/mmodule.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "tests/common/tempdir.h"
#include "tests/macro/runtime/moduleasm.h"

using namespace macro;

namespace {

enum { gClicks = 1, gAllow, gSender };

class FormClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot-click");
    dir_ = tmp_->path();
    runner_.Reset();
    RegisterRunnerLibraries(&runner_, true);

    testasm::ModuleAsm a;
    a.FunctionCount = runner_.FunList->Count();
    a.Global("clicks", "integer");
    a.Global("allow", "bool");
    a.Global("sender", "variant");
    // event Button1Click(TObject Sender) { clicks++; sender = Sender; }
    const int click = a.Here();
    a.Op(opRefGlobal, gClicks).Op(opIncRef).Op(opPop);
    a.Op(opRefGlobal, gSender).Op(opLoadLocal, 0).Op(opAssign).Op(opPop).Op(opReturn);
    // event FormCloseQuery(TObject Sender, ref bool CanClose) { CanClose = allow; }
    const int ask = a.Here();
    a.Op(opLoadByRefArg, 0);
    a.Op(opRefLocal, 1).Op(opLoadGlobal, gAllow).Op(opAssign).Op(opPop);
    a.Op(opStoreByRefArg, 1, 0).Op(opReturn);
    a.Event("Button1Click", "TNotifyEvent", click);
    a.Event("FormCloseQuery", "TCloseQueryEvent", ask);
    const auto path = dir_ / "Dialog.WZN";
    const auto bytes = a.Bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    runner_.Modules->CurrentIndex = runner_.Modules->LoadModule(path.string(), false);
    module_ = runner_.Modules->CurrentModule();

    // The form as the form reader leaves it: handler names in Methods, each
    // event's code their position there.
    form_ = new TForm(nullptr);
    form_->SetClientWidth(200);
    form_->SetClientHeight(100);
    button_ = new TButton(form_);
    button_->SetParent(form_);
    module_->Methods = {"FormCloseQuery", "Button1Click"};
    form_->OnCloseQuery.Code = 1;
    button_->OnClick.Code = 2;
    module_->BindFormEvents(form_, form_);
    module_->BindFormEvents(button_, form_);
  }
  void TearDown() override {
    delete form_;
    tmp_.reset();
  }
  Variant G(int slot) { return module_->Globals[static_cast<std::size_t>(slot)]; }

  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  Runner runner_{"", "", ""};
  MModule* module_ = nullptr;
  TForm* form_ = nullptr;
  TButton* button_ = nullptr;
};

TEST_F(FormClickTest, ButtonClickRunsTheMacroHandler) {
  form_->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->Widget()));
  QTest::mouseClick(button_->Widget(), Qt::LeftButton);
  QTest::mouseClick(button_->Widget(), Qt::LeftButton);
  EXPECT_EQ(G(gClicks).AsInteger(), 2);
  EXPECT_EQ(VariantToObject(G(gSender)), button_);
  EXPECT_EQ(runner_.CallDepth, 0);
  EXPECT_EQ(runner_.SP, 0);
}

TEST_F(FormClickTest, CloseQueryHandlerThatRefusesKeepsTheFormOpen) {
  form_->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->Widget()));
  module_->Globals[gAllow] = Variant(false);
  form_->Close();
  EXPECT_TRUE(form_->Visible());
  form_->Widget()->close();  // the window's close box takes the same road
  EXPECT_TRUE(form_->Visible());
  module_->Globals[gAllow] = Variant(true);
  form_->Close();
  EXPECT_FALSE(form_->Visible());
  EXPECT_EQ(runner_.CallDepth, 0);
  EXPECT_EQ(runner_.SP, 0);
}

TEST_F(FormClickTest, FormClassesAreStreamable) {
  // The hub registered the form classes a module's form file may contain.
  for (const char* name : {"TForm", "TButton", "TLabel", "TEdit", "TPanel", "TTable", "TStringField"})
    EXPECT_NE(GetClass(name), nullptr) << name;
}

}  // namespace
