// The binding kit on a real Runner stack: the class test before anything is
// done, results written or left alone, by-reference read and write-back, the
// guarded style reporting through host service 1006, property templates, and
// registration rows with their descriptions.
#include <gtest/gtest.h>

#include <vector>

#include "bindings/bindkit.h"
#include "macro/runtime/refs.h"
#include "macro/runtime/rres.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/variant_p.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The callbacks under test, built from the kit's templates.
int AddLine(TStrings* s, const AnsiString& text) { return s->Add(text); }
constexpr TFunCallback kAdd = bind::Method<TStrings, [](TStrings* s, const AnsiString& t) { return AddLine(s, t); }>;
constexpr TFunCallback kClear = bind::Action<TStrings, [](TStrings* s) { s->Clear(); }>;
constexpr TFunCallback kSortedGet = bind::Get<TStringList, &TStringList::Sorted>;
constexpr TFunCallback kSortedSet = bind::Set<TStringList, &TStringList::SetSorted>;
constexpr TFunCallback kStringsGet = bind::GetIdx<TStrings, [](TStrings* s, int i) { return s->Strings(i); }>;

// bool Find(string, ref integer): by-reference in and out.
void FindCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  bind::Call c(stack, sp, x, 2);
  auto* list = c.Self<TStringList>();
  int index = c.GetRef(1).AsInteger();
  const bool found = list->Find(c.Str(0), index);
  c.SetRef(1, Variant(index));
  c.Return(found);
}

// bool Fail(string): guarded; raises with its argument as the message.
void FailCb(Variant* stack, std::int32_t* sp, TExtraParams* x) {
  bind::Call c(stack, sp, x, 1);
  const AnsiString text = c.Str(0);
  c.Guard(
      [&] {
        if (!text.empty()) throw Exception(text);
        c.Return(true);
      },
      Variant(false));
}

class BindKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runner_.Reset();
    runner_.HostClosure = [this](std::int32_t code, Variant* v) { host_.push_back({code, v->AsString()}); };
    x_ = &runner_.ExtraParams;
    x_->pRunner = &runner_;
  }
  // Lays out `values` from slot 1 upward and calls `cb` with sp on the last.
  void CallWith(TFunCallback cb, std::initializer_list<Variant> values) {
    int i = 1;
    for (const Variant& v : values) runner_.Stack[i++] = v;
    runner_.SP = i - 1;
    cb(runner_.Stack, &runner_.SP, x_);
  }
  Variant& S(int i) { return runner_.Stack[i]; }

  Runner runner_{"", "", ""};
  TExtraParams* x_ = nullptr;
  std::vector<std::pair<int, AnsiString>> host_;
  TStringList list_;
};

TEST_F(BindKitTest, MethodResultsAndActionsThatWriteNothing) {
  CallWith(kAdd, {ObjectToVariant(&list_), Variant("one")});
  EXPECT_EQ(S(1).AsInteger(), 0);
  EXPECT_EQ(list_.Count(), 1);
  const Variant self = ObjectToVariant(&list_);
  CallWith(kClear, {self});
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(S(1).AsInteger(), self.AsInteger());  // the slot keeps the object reference
  EXPECT_EQ(runner_.SP, 1);
}

TEST_F(BindKitTest, ClassTestFailsBeforeAnythingIsDone) {
  TEdit* edit = new TEdit(nullptr);
  const Variant editRef = ObjectToVariant(edit);
  auto* gone = new TStringList;
  const Variant stale = ObjectToVariant(gone);
  delete gone;
  for (const Variant& bad : {Variant(0), editRef, stale}) {
    runner_.Stack[2] = Variant("x");
    try {
      CallWith(kAdd, {bad, Variant("x")});
      ADD_FAILURE() << "no cast error";
    } catch (const EInvalidCast& e) {
      EXPECT_EQ(e.Message, AnsiString(Rres::ABadCast));
    }
    EXPECT_EQ(S(1).AsInteger(), bad.AsInteger());
  }
  EXPECT_EQ(list_.Count(), 0);
  // A descendant passes: a TStringList for TStrings.
  EXPECT_TRUE(bind::Passes<TStrings>(ObjectToVariant(&list_)));
  EXPECT_FALSE(bind::Passes<TStrings>(editRef));
  EXPECT_EQ(bind::CastOrNil<TStrings>(editRef), nullptr);
  EXPECT_TRUE(bind::ClassChainHas(edit, "TWinControl"));
  EXPECT_FALSE(bind::ClassChainHas(edit, "twincontrol"));
  // A value that is not a number raises the conversion error, not the cast error.
  EXPECT_THROW(CallWith(kAdd, {Variant("abc"), Variant("x")}), EVariantError);
  delete edit;
}

// The class test remembers the type that passed, never the object: after
// a pass, a freed object's handle, an object of another class and another
// value kind still fail, in turns with objects that pass, and a type that
// derives from the passing one is tested on its own.
TEST_F(BindKitTest, ClassTestAfterAPassStillRefusesWhatFails) {
  struct Derived : TStringList {};
  auto* edit = new TEdit(nullptr);
  const Variant editRef = ObjectToVariant(edit);
  const Variant good = ObjectToVariant(&list_);
  auto refused = [&](const Variant& self) {
    try {
      CallWith(kAdd, {self, Variant("x")});
      return false;
    } catch (const EInvalidCast& e) {
      return e.Message == AnsiString(Rres::ABadCast);
    }
  };
  for (int round = 0; round < 3; ++round) {
    auto* gone = new TStringList;
    const Variant stale = ObjectToVariant(gone);
    CallWith(kAdd, {stale, Variant("gone")});
    EXPECT_EQ(gone->Count(), 1);
    delete gone;
    // Most likely at the freed object's address, under a new handle.
    auto* next = new TStringList;
    EXPECT_TRUE(refused(stale)) << round;
    EXPECT_TRUE(refused(editRef)) << round;
    EXPECT_TRUE(refused(Variant(0))) << round;
    CallWith(kAdd, {ObjectToVariant(next), Variant("next")});
    EXPECT_EQ(next->Count(), 1);
    CallWith(kAdd, {good, Variant("y")});
    delete next;
  }
  EXPECT_EQ(list_.Count(), 3);
  Derived derived;
  CallWith(kAdd, {ObjectToVariant(&derived), Variant("d")});
  EXPECT_EQ(derived.Count(), 1);
  EXPECT_TRUE(refused(editRef));
  // The property templates share the memo of their class.
  x_->ObjectSlot = x_->ValueSlot = 1;
  CallWith(kSortedGet, {ObjectToVariant(&derived)});
  EXPECT_EQ(S(1).Type(), varBoolean);
  EXPECT_THROW(CallWith(kSortedGet, {editRef}), EInvalidCast);
  delete edit;
}

TEST_F(BindKitTest, ByReferenceReadAndWriteBack) {
  list_.SetSorted(true);
  list_.Add("b");
  list_.Add("d");
  // Slot 5 is a local variable of the current frame (base 0), referenced as {22, 5}.
  runner_.Frames[runner_.CallDepth].SavedSP = 0;
  runner_.Stack[5] = Variant(77);
  CallWith(FindCb, {ObjectToVariant(&list_), Variant("c"), vmref::Make(vmref::kLocal, 5)});
  EXPECT_FALSE(S(1).AsBoolean());
  EXPECT_EQ(runner_.Stack[5].AsInteger(), 1);  // insertion position
  CallWith(FindCb, {ObjectToVariant(&list_), Variant("d"), vmref::Make(vmref::kLocal, 5)});
  EXPECT_TRUE(S(1).AsBoolean());
  EXPECT_EQ(runner_.Stack[5].AsInteger(), 1);
}

TEST_F(BindKitTest, GuardReportsThroughHostServiceAndWritesTheFailureValue) {
  CallWith(FailCb, {Variant(true), Variant("disk is gone")});
  EXPECT_EQ(S(1).Type(), varBoolean);
  EXPECT_FALSE(S(1).AsBoolean());
  ASSERT_EQ(host_.size(), 1u);
  EXPECT_EQ(host_[0].first, 1006);
  EXPECT_EQ(host_[0].second, AnsiString("disk is gone"));
  CallWith(FailCb, {Variant(false), Variant("")});
  EXPECT_TRUE(S(1).AsBoolean());
  EXPECT_EQ(host_.size(), 1u);
}

TEST_F(BindKitTest, PropertyTemplatesUseTheContextSlots) {
  list_.Add("zero");
  // obj.Sorted: value slot = object slot = 1.
  S(1) = ObjectToVariant(&list_);
  x_->ValueSlot = x_->ObjectSlot = 1;
  kSortedGet(runner_.Stack, &runner_.SP, x_);
  EXPECT_EQ(S(1).Type(), varBoolean);
  EXPECT_FALSE(S(1).AsBoolean());
  // obj.Sorted = true: object in slot 3, value in slot 2.
  S(2) = Variant(true);
  S(3) = ObjectToVariant(&list_);
  x_->ValueSlot = 2;
  x_->ObjectSlot = 3;
  kSortedSet(runner_.Stack, &runner_.SP, x_);
  EXPECT_TRUE(list_.Sorted());
  // obj.Strings[0]: object/value slot 1, index slot 2.
  S(1) = ObjectToVariant(&list_);
  S(2) = Variant(0);
  x_->ValueSlot = x_->ObjectSlot = 1;
  x_->Index1Slot = 2;
  kStringsGet(runner_.Stack, &runner_.SP, x_);
  EXPECT_EQ(S(1).AsString(), AnsiString("zero"));
}

// A result is written over what its slot holds: usually the object's handle,
// but a text there (an object named by its number as text, a value slot of
// its own) is released, not overwritten.
TEST_F(BindKitTest, ResultsReleaseTheTextTheyReplace) {
  const Variant named = Variant(IntToStr(ObjectToVariant(&list_).AsInteger()));
  ASSERT_EQ(named.StringRep()->refs.load(), 1);
  CallWith(kAdd, {named, Variant("one")});
  EXPECT_EQ(S(1).Type(), varInteger);
  EXPECT_EQ(S(1).AsInteger(), 0);
  EXPECT_EQ(named.StringRep()->refs.load(), 1);
  S(1) = named;
  x_->ValueSlot = x_->ObjectSlot = 1;
  kSortedGet(runner_.Stack, &runner_.SP, x_);
  EXPECT_EQ(S(1).Type(), varBoolean);
  EXPECT_EQ(named.StringRep()->refs.load(), 1);
  S(1) = ObjectToVariant(&list_);
  S(2) = named;
  x_->ObjectSlot = 1;
  x_->ValueSlot = 2;
  kSortedGet(runner_.Stack, &runner_.SP, x_);
  EXPECT_EQ(S(2).Type(), varBoolean);
  EXPECT_EQ(named.StringRep()->refs.load(), 1);
}

void RegisterSample(TFunList* list, bool) {
  static const bind::Row rows[] = {
      bind::MethRow("TStrings.Add", "integer", "string", kAdd),
      bind::MethRow("TStringList.Find", "bool", "string, ref integer", FindCb),
      bind::PropRow("TStringList.Sorted", "bool", kSortedGet, kSortedSet),
      bind::IdxRow("TStrings.Strings", "string", "integer", kStringsGet),
      bind::FuncRow("Fail", "bool", "string", FailCb),
  };
  bind::RegisterRows(list, rows);
}

TEST_F(BindKitTest, RowsRegisterAndDescribe) {
  const std::vector<std::string> want = {
      "F Fail(string):bool",
      "M TStringList.Find(string,ref integer):bool",
      "P TStringList.Sorted:bool rw",
      "M TStrings.Add(string):integer",
      "I TStrings.Strings[integer]:string ro",
  };
  EXPECT_EQ(bind::DescribeRegistration(RegisterSample), want);
  TFunList list;
  RegisterSample(&list, true);
  EXPECT_THROW(RegisterSample(&list, true), Exception);  // duplicate name
}

}  // namespace
