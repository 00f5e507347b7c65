// Form events: binding a component's published events to a module's macro
// handlers through TCompEvent, firing each of the six event types into the
// Runner, the by-reference boolean coming back (also when the handler fails),
// and the binding errors. A non-visual component stands in for a control.
#include "macro/compiler/eventlist.h"
#include "macro/runtime/comp_ev.h"
#include "macro/runtime/s_events.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/component.h"
#include "tests/macro/runtime/vmfixture.h"

using namespace macro;
using testasm::ModuleAsm;

namespace {

ZOT_EVENT(TCloseQueryEvent, (TObject * Sender, bool& CanClose));
ZOT_EVENT(TDBEditShowEvent, (TObject * Sender, TComponent* Field, bool& AllowEdit));
ZOT_EVENT(TDataSetNotifyEvent, (TComponent * DataSet));
ZOT_EVENT(TFlashFSCommand, (TObject * Sender, AnsiString command, AnsiString args));
ZOT_EVENT(TZGridHeaderEvent, (int Header));
ZOT_EVENT(TWheelEvent, (TObject * Sender, int Delta));  // no macro event type of this name

// A component with one event of every kind, raised by the test.
class TGadget : public TComponent {
  ZOT_CLASS(TGadget, TComponent)
 public:
  explicit TGadget(TComponent* owner) : TComponent(owner) {}
  TNotifyEvent OnClick;
  TCloseQueryEvent OnCloseQuery;
  TDBEditShowEvent OnEditShow;
  TDataSetNotifyEvent OnDataChange;
  TFlashFSCommand OnFSCommand;
  TZGridHeaderEvent OnHeaderClick;
  TWheelEvent OnWheel;

  bool CloseQuery(bool canClose = true) {
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
  }
};

ZOT_CLASS_INFO(TGadget) {
  c.Event("OnClick", &TGadget::OnClick);
  c.Event("OnCloseQuery", &TGadget::OnCloseQuery);
  c.Event("OnEditShow", &TGadget::OnEditShow);
  c.Event("OnDataChange", &TGadget::OnDataChange);
  c.Event("OnFSCommand", &TGadget::OnFSCommand);
  c.Event("OnHeaderClick", &TGadget::OnHeaderClick);
  c.Event("OnWheel", &TGadget::OnWheel);
}

// Globals of the handler module.
enum { gClicks = 1, gSender, gAllow, gSeen, gHeader, gText };

class FormEventTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    RegisterEventTypes(R().EventTypes.get());
    ModuleAsm a;
    a.Global("clicks", "integer");
    a.Global("sender", "variant");
    a.Global("allow", "bool");
    a.Global("seen", "variant");
    a.Global("header", "integer");
    a.Global("text", "string");
    auto assign = [&](int global, auto pushValue) {
      a.Op(opRefGlobal, global);
      pushValue();
      a.Op(opAssign).Op(opPop);
    };
    // Click(Sender): clicks++, sender := Sender
    const int click = a.Here();
    a.Op(opRefGlobal, gClicks).Op(opIncRef).Op(opPop);
    assign(gSender, [&] { a.Op(opLoadLocal, 0); });
    a.Op(opReturn);
    // AskClose(Sender, ref CanClose): CanClose := allow
    const int ask = a.Here();
    a.Op(opLoadByRefArg, 0);
    a.Op(opRefLocal, 1).Op(opLoadGlobal, gAllow).Op(opAssign).Op(opPop);
    a.Op(opStoreByRefArg, 1, 0).Op(opReturn);
    // AskKeep(Sender, ref CanClose): leaves it alone
    const int keep = a.Here();
    a.Op(opLoadByRefArg, 0).Op(opStoreByRefArg, 1, 0).Op(opReturn);
    // AskFail(Sender, ref CanClose): CanClose := false, then fails before returning
    const int fail = a.Here();
    a.Op(opLoadByRefArg, 0);
    a.Op(opRefLocal, 1).Op(opPushConst, a.ConstBool(false)).Op(opAssign).Op(opPop);
    a.Op(opPushConst, a.ConstInt(1)).Op(opPushConst, a.ConstInt(0)).Op(opIntDiv);
    a.Op(opStoreByRefArg, 1, 0).Op(opReturn);
    // StoreThenFail(Sender, ref CanClose): stores false, then fails
    const int storeFail = a.Here();
    a.Op(opLoadByRefArg, 0);
    a.Op(opRefLocal, 1).Op(opPushConst, a.ConstBool(false)).Op(opAssign).Op(opPop);
    a.Op(opStoreByRefArg, 1, 0);
    a.Op(opPushConst, a.ConstInt(1)).Op(opPushConst, a.ConstInt(0)).Op(opIntDiv).Op(opReturn);
    // EditShow(Sender, Field, ref AllowEdit): seen := Field, AllowEdit := false
    const int edit = a.Here();
    assign(gSeen, [&] { a.Op(opLoadLocal, -1); });
    a.Op(opLoadByRefArg, 0);
    a.Op(opRefLocal, 1).Op(opPushConst, a.ConstBool(false)).Op(opAssign).Op(opPop);
    a.Op(opStoreByRefArg, 1, 0).Op(opReturn);
    // DataChange(DataSet): seen := DataSet
    const int data = a.Here();
    assign(gSeen, [&] { a.Op(opLoadLocal, 0); });
    a.Op(opReturn);
    // FSCommand(Sender, command, args): text := command + "|" + args
    const int flash = a.Here();
    assign(gText, [&] {
      a.Op(opLoadLocal, -1).Op(opPushConst, a.ConstString("|")).Op(opAdd).Op(opLoadLocal, 0).Op(opAdd);
    });
    a.Op(opReturn);
    // Header(n): header := n
    const int header = a.Here();
    assign(gHeader, [&] { a.Op(opLoadLocal, 0); });
    a.Op(opReturn);
    // Stop(Sender): halts
    const int stop = a.Here();
    a.Op(opHalt);
    a.Event("Click", "TNotifyEvent", click);
    a.Event("AskClose", "TCloseQueryEvent", ask);
    a.Event("AskKeep", "TCloseQueryEvent", keep);
    a.Event("AskFail", "TCloseQueryEvent", fail);
    a.Event("StoreThenFail", "TCloseQueryEvent", storeFail);
    a.Event("EditShow", "TDBEditShowEvent", edit);
    a.Event("DataChange", "TDataSetNotifyEvent", data);
    a.Event("FSCommand", "TFlashFSCommand", flash);
    a.Event("Header", "TZGridHeaderEvent", header);
    a.Event("Stop", "TNotifyEvent", stop);
    labels_ = {{"Click", click}, {"AskClose", ask}, {"AskKeep", keep}, {"AskFail", fail},
               {"StoreThenFail", storeFail}};
    m_ = Load(a, "Events");
    form_ = std::make_unique<TComponent>(nullptr);
  }
  void TearDown() override {
    form_.reset();
    VmTest::TearDown();
  }

  // Gives the gadget's event the handler name as the form reader would: the
  // event's code is the name's 1-based position in the module's Methods.
  void Name(TGadget* g, const char* event, const char* handler) {
    m_->Methods.push_back(handler);
    g->ClassType()->FindEvent(event)->SetCode(g, static_cast<int>(m_->Methods.size()));
  }
  TGadget* Gadget() { return new TGadget(form_.get()); }
  Variant G(int slot) { return m_->Globals[static_cast<std::size_t>(slot)]; }
  void ExpectAtRest() {
    EXPECT_EQ(R().CallDepth, 0);
    EXPECT_EQ(R().SP, 0);
  }

  MModule* m_ = nullptr;
  std::unique_ptr<TComponent> form_;
  std::map<std::string, int> labels_;
};

TEST_F(FormEventTest, ClickRunsTheBoundHandler) {
  TGadget* b1 = Gadget();
  TGadget* b2 = Gadget();
  Name(b1, "OnClick", "Click");
  Name(b2, "OnClick", "Click");
  const int before = form_->ComponentCount();
  m_->BindFormEvents(b1, form_.get());
  m_->BindFormEvents(b2, form_.get());
  // Two adapters, owned by the form, for the same handler.
  ASSERT_EQ(form_->ComponentCount(), before + 2);
  auto* e1 = ObjectAs<TCompEvent>(form_->Components(before));
  auto* e2 = ObjectAs<TCompEvent>(form_->Components(before + 1));
  ASSERT_TRUE(e1 && e2);
  EXPECT_EQ(e1->EntryLabel, labels_["Click"]);
  EXPECT_EQ(e2->EntryLabel, labels_["Click"]);
  EXPECT_EQ(e1->ModuleName, "Events");
  EXPECT_EQ(e1->runner, &R());

  b1->OnClick(b1);
  b2->OnClick(b2);
  EXPECT_EQ(G(gClicks).AsInteger(), 2);
  EXPECT_EQ(VariantToObject(G(gSender)), b2);
  ExpectAtRest();
}

TEST_F(FormEventTest, CloseQueryWritesTheBooleanBack) {
  TGadget* g = Gadget();
  const struct {
    const char* handler;
    bool allow;     // the module's "allow" global
    bool initial;   // CanClose when the event fires
    bool expected;  // CanClose afterwards
    bool fails;
  } rows[] = {
      {"AskClose", false, true, false, false},  // the handler refuses closing
      {"AskClose", true, false, true, false},
      {"AskKeep", false, true, true, false},    // not assigned: the value comes back as it went in
      {"AskKeep", false, false, false, false},
      {"AskFail", false, true, true, true},     // assigned, but the handler failed before returning
  };
  for (const auto& row : rows) {
    m_->Methods.clear();
    Name(g, "OnCloseQuery", row.handler);
    m_->BindFormEvents(g, form_.get());
    m_->Globals[gAllow] = Variant(row.allow);
    bool canClose = row.initial;
    if (row.fails) {
      EXPECT_THROW(canClose = g->CloseQuery(row.initial), ERunError) << row.handler;
    } else {
      canClose = g->CloseQuery(row.initial);
    }
    EXPECT_EQ(canClose, row.expected) << row.handler << " " << row.initial;
    ExpectAtRest();
  }
}

TEST_F(FormEventTest, DispatcherWritesBackAlsoOnFailure) {
  // The boolean's slot is read back before the failure leaves the dispatcher.
  bool canClose = true;
  EXPECT_EQ(RunError([&] { R().FireCloseQueryEvent("Events", labels_["StoreThenFail"], nullptr, canClose); }),
            "Ошибка выполнения: Division by zero, Модуль: Events.WZN, Строка: -1");
  EXPECT_FALSE(canClose);
  ExpectAtRest();
  // The module current before the event is current again.
  EXPECT_EQ(R().CurrentModule, m_);
}

TEST_F(FormEventTest, EveryEventTypeCarriesItsArguments) {
  TGadget* g = Gadget();
  TComponent field(nullptr);
  Name(g, "OnEditShow", "EditShow");
  Name(g, "OnFSCommand", "FSCommand");
  Name(g, "OnHeaderClick", "Header");
  Name(g, "OnDataChange", "DataChange");
  m_->BindFormEvents(g, form_.get());

  bool allow = true;
  g->OnEditShow(g, &field, allow);
  EXPECT_FALSE(allow);
  EXPECT_EQ(VariantToObject(G(gSeen)), &field);
  g->OnFSCommand(g, AnsiString("play"), AnsiString(CP1251("кадр 2")));
  EXPECT_EQ(G(gText).AsString(), CP1251("play|кадр 2"));
  g->OnHeaderClick(3);
  EXPECT_EQ(G(gHeader).AsInteger(), 3);
  g->OnDataChange(g);
  EXPECT_EQ(VariantToObject(G(gSeen)), g);
  ExpectAtRest();
}

TEST_F(FormEventTest, HaltInAHandlerEndsItsRun) {
  TGadget* g = Gadget();
  Name(g, "OnClick", "Stop");
  m_->BindFormEvents(g, form_.get());
  g->OnClick(g);
  EXPECT_TRUE(R().Halted);
  ExpectAtRest();
}

TEST_F(FormEventTest, BindingErrors) {
  const struct {
    const char* event;
    const char* handler;
    std::string message;
  } rows[] = {
      {"OnWheel", "Click", "Недопустимый тип события <TWheelEvent>"},
      {"OnClick", "NoSuchHandler", "Неверный обработчик события <NoSuchHandler>"},
      {"OnClick", "AskClose", "Несоответствующий тип события <AskClose>"},
  };
  for (const auto& row : rows) {
    TGadget* g = Gadget();
    m_->Methods.clear();
    Name(g, row.event, row.handler);
    const int before = form_->ComponentCount();
    try {
      m_->BindFormEvents(g, form_.get());
      ADD_FAILURE() << row.event;
    } catch (const ELoadError& e) {
      EXPECT_EQ(U8(e.Message), row.message);
    }
    EXPECT_EQ(form_->ComponentCount(), before) << "no adapter is left behind";
  }
  // Codes outside the handler names are left alone.
  TGadget* g = Gadget();
  m_->Methods = {"Click"};
  g->ClassType()->FindEvent("OnClick")->SetCode(g, 2);
  EXPECT_NO_THROW(m_->BindFormEvents(g, form_.get()));
  EXPECT_FALSE(g->OnClick);
  EXPECT_EQ(g->OnClick.Code, 2);
}

TEST_F(FormEventTest, FiringAfterTheModuleLeftFails) {
  TGadget* g = Gadget();
  Name(g, "OnClick", "Click");
  m_->BindFormEvents(g, form_.get());
  m_->Temporary = true;
  R().Modules->UnloadTemporary();
  R().CurrentModule = nullptr;
  EXPECT_EQ(RunError([&] { g->OnClick(g); }), "Немозможно переключится на Модуль.ЗОТ <Events>");
  ExpectAtRest();
}

TEST_F(FormEventTest, EventTypesAsRegistered) {
  TEventList list;
  RegisterEventTypes(&list);
  const struct {
    const char* name;
    std::vector<std::pair<std::string, int>> args;
  } rows[] = {
      {"TNotifyEvent", {{"TObject", 1}}},
      {"TCloseQueryEvent", {{"TObject", 1}, {"bool", 2}}},
      {"TDataSetNotifyEvent", {{"TDataSet", 1}}},
      {"TDBEditShowEvent", {{"TObject", 1}, {"TField", 1}, {"bool", 2}}},
      {"TFlashFSCommand", {{"TObject", 1}, {"string", 1}, {"string", 1}}},
      {"TZGridHeaderEvent", {{"integer", 1}}},
  };
  EXPECT_EQ(list.Count(), 6);
  for (const auto& row : rows) {
    TEventListItem* item = nullptr;
    ASSERT_TRUE(list.FindEvent(row.name, item)) << row.name;
    EXPECT_EQ(item->Result.TypeName, "integer");
    EXPECT_EQ(item->AdapterClass, TCompEvent::StaticClass());
    ASSERT_EQ(item->ArgCount, static_cast<int>(row.args.size())) << row.name;
    for (std::size_t i = 0; i < row.args.size(); ++i) {
      EXPECT_EQ(item->Args[i].TypeName, row.args[i].first) << row.name;
      EXPECT_EQ(item->Args[i].Mode, row.args[i].second) << row.name;
    }
  }
  try {
    RegisterEventTypes(&list);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(U8(e.Message).find("TNotifyEvent"), std::string::npos);
  }
}

}  // namespace
