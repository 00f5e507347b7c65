// The conflict dialog's decision table: automatic decisions without
// differences, the choices offered per category and kind, the action of
// each choice, closing without OK, and apply-to-all within one batch.
#include <memory>

#include "platform/db/fields.h"
#include "platform/db/memtable.h"
#include "shell/core/zk_res.h"
#include "sync/flshared.h"
#include "sync/reconcile.h"
#include "tests/common/tempdirtest.h"

namespace {

// Runs the conflict decider on rows in memory tables, with a lambda in place of the form. SetUp
// prepares the local record and an empty conflict table. Decide appends a conflict through Row,
// hands both tables to the decider and reads back the action left in RecAction. One decider serves
// a whole test, so a remembered answer carries from one Decide call to the next until
// BeginReconcile. The plan, the kind text and the compare rows are also checked directly, without
// the decider.
class DecideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = std::make_unique<TMemoryTable>(nullptr);
    record_->FieldDefs().Add("NOTE", ftString, 20);
    record_->FieldDefs().Add("HIDDEN", ftString, 20);
    record_->Open();
    // Only the local table hides the field. Row stores "y" against the "x" below, so a row counts
    // as equal only if hidden fields are left out of the comparison.
    record_->FieldByName("HIDDEN")->SetVisible(false);
    record_->Append();
    record_->FieldByName("NOTE")->SetAsString("local");
    record_->FieldByName("HIDDEN")->SetAsString("x");
    record_->Post();
    rec_ = std::make_unique<TMemoryTable>(nullptr);
    rec_->FieldDefs().Add("NOTE", ftString, 20);
    rec_->FieldDefs().Add("HIDDEN", ftString, 20);
    rec_->FieldDefs().Add("RecErrMsg", ftString, 150);
    rec_->FieldDefs().Add("RecKind", ftSmallint);
    rec_->FieldDefs().Add("RecCategory", ftSmallint);
    rec_->FieldDefs().Add("RecValues", ftSmallint);
    rec_->FieldDefs().Add("RecAction", ftSmallint);
    rec_->Open();
  }
  // One conflict row; the server's NOTE equals the local one when `same`.
  void Row(int category, int kind, bool same) {
    // Rows of earlier calls stay in the table; the decider and the read of RecAction both work on
    // the row appended last.
    rec_->Append();
    rec_->FieldByName("NOTE")->SetAsString(same ? "local" : "server");
    rec_->FieldByName("HIDDEN")->SetAsString("y");  // differs, but is not shown
    rec_->FieldByName("RecErrMsg")->SetAsString("why");
    rec_->FieldByName("RecKind")->SetAsInteger(kind);
    rec_->FieldByName("RecCategory")->SetAsInteger(category);
    rec_->FieldByName("RecValues")->SetAsInteger(1);
    rec_->FieldByName("RecAction")->SetAsInteger(1);
    rec_->Post();
  }
  int Decide(int category, int kind, bool same, TConflictAnswer answer, int* shown = nullptr) {
    Row(category, kind, same);
    // The third argument tells whether the local record was found; NotFoundIsDecidedWithoutTheForm
    // passes false.
    decider_.ReconcileRecord(record_.get(), rec_.get(), true,
                             [&](const TConflictPlan&, const std::vector<TCompareRow>&, const AnsiString&) {
                               // Counted inside the callback, so an unchanged count proves that
                               // the form was not asked.
                               if (shown) ++*shown;
                               return answer;
                             });
    return rec_->FieldByName("RecAction")->AsInteger();
  }
  std::unique_ptr<TMemoryTable> record_, rec_;
  TReconcileDecider decider_;
};

TEST_F(DecideTest, DecisionTable) {
  struct Case {
    int category, kind;
    bool same;
    TConflictAnswer answer;
    int action;
    bool shown;
  };
  // The members are OK pressed, the index of the choice, and the apply-to-all tick.
  const TConflictAnswer closed{false, 0, false};
  // The same index can mean different actions: choice 1 in category 0 gives qaSendServer for a
  // modified record but qaRestore for an inserted one, and in category 38 it gives qaRestore for a
  // modified one.
  const Case cases[] = {
      // nothing differs among the shown fields: decided without the form
      {0, pvModified, true, closed, qaFetchServer, false},
      {40, pvModified, true, closed, qaSkip, false},
      {38, pvDeleted, true, closed, qaSkip, false},
      // category 0: server values / local values (delete for an insert) / skip
      {0, pvModified, false, {true, 0, false}, qaFetchServer, true},
      {0, pvModified, false, {true, 1, false}, qaSendServer, true},
      {0, pvInserted, false, {true, 1, false}, qaRestore, true},
      {0, pvDeleted, false, {true, 1, false}, qaSendServer, true},
      {0, pvModified, false, {true, 2, false}, qaSkip, true},
      {0, pvInserted, false, closed, qaSkip, true},
      // other categories: skip / restore
      {38, pvModified, false, {true, 1, false}, qaRestore, true},
      {40, pvInserted, false, {true, 0, false}, qaSkip, true},
      {40, pvModified, false, closed, qaSkip, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << "/" << c.kind << "/" << c.answer.Choice);
    // Each case is a batch of its own, so no answer can reach the next case.
    decider_.BeginReconcile();
    int shown = 0;
    EXPECT_EQ(Decide(c.category, c.kind, c.same, c.answer, &shown), c.action);
    EXPECT_EQ(shown > 0, c.shown);
  }
}

TEST_F(DecideTest, ChoicesOffered) {
  // The position in Items is the index that an answer's Choice refers to, so the order matters as
  // much as the texts.
  TConflictPlan p = PlanConflict(0, pvInserted);
  ASSERT_EQ(p.Items.size(), 3u);
  EXPECT_EQ(p.Items[1], AnsiString(Zk_res::SDeleteRecord));
  EXPECT_EQ(p.KindText, AnsiString(Zk_res::SInsertProblem));
  EXPECT_TRUE(p.ApplyToAllVisible);
  p = PlanConflict(0, pvModified);
  EXPECT_EQ(p.Items[1], AnsiString(Zk_res::SLocalValues));
  EXPECT_NE(p.Advice.find("\r\n\r\n"), std::string::npos);
  p = PlanConflict(38, pvModified);
  ASSERT_EQ(p.Items.size(), 2u);
  EXPECT_EQ(p.Items[0], AnsiString(Zk_res::SSkipConflict));
  EXPECT_FALSE(p.ApplyToAllVisible);
  EXPECT_TRUE(PlanConflict(40, pvDeleted).ApplyToAllVisible);
  // A kind outside the known ones still gets a text.
  EXPECT_EQ(KindText(9), AnsiString(Zk_res::SUnknownProblem));
}

TEST_F(DecideTest, ApplyToAllAnswersLaterConflictsOfTheSameCategoryAndKind) {
  decider_.BeginReconcile();
  // The count runs 1, 1, 2, 2, 3, 4 within the first batch and reaches 5 in the second.
  int shown = 0;
  EXPECT_EQ(Decide(40, pvModified, false, {true, 1, true}, &shown), qaRestore);
  // The lambda would answer skip here, so qaRestore can only come from the remembered choice.
  EXPECT_EQ(Decide(40, pvModified, false, {true, 0, false}, &shown), qaRestore);
  EXPECT_EQ(shown, 1);
  // Another kind still asks; a row without differences still decides itself.
  EXPECT_EQ(Decide(40, pvDeleted, false, {true, 0, false}, &shown), qaSkip);
  EXPECT_EQ(shown, 2);
  // Restore is remembered for this category and kind, yet the result is skip: the check for
  // differences comes before the remembered answer.
  EXPECT_EQ(Decide(40, pvModified, true, {true, 0, false}, &shown), qaSkip);
  // Category 38 is never remembered.
  EXPECT_EQ(Decide(38, pvModified, false, {true, 1, true}, &shown), qaRestore);
  // Had the tick of the call before been kept, this would give qaRestore.
  EXPECT_EQ(Decide(38, pvModified, false, {true, 0, false}, &shown), qaSkip);
  EXPECT_EQ(shown, 4);
  // A new batch forgets.
  decider_.BeginReconcile();
  EXPECT_EQ(Decide(40, pvModified, false, {true, 0, false}, &shown), qaSkip);
  EXPECT_EQ(shown, 5);
}

TEST_F(DecideTest, NotFoundIsDecidedWithoutTheForm) {
  // The row differs and the lambda would pick choice 1, which means qaSendServer here, so
  // qaFetchServer shows that the decision was made without it.
  Row(0, pvModified, false);
  int shown = 0;
  decider_.ReconcileRecord(record_.get(), rec_.get(), false,
                           [&](const TConflictPlan&, const std::vector<TCompareRow>&, const AnsiString&) {
                             ++shown;
                             return TConflictAnswer{true, 1, false};
                           });
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(rec_->FieldByName("RecAction")->AsInteger(), qaFetchServer);
}

TEST_F(DecideTest, ValueListsShowVisibleFieldsOnly) {
  Row(0, pvModified, false);
  std::vector<TCompareRow> rows = FillValueLists(record_.get(), rec_.get(), true, pvModified);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "NOTE");
  EXPECT_EQ(rows[0].Server, "server");
  EXPECT_EQ(rows[0].Local, "local");
  // With kind 3 the row is still listed but its local value is empty, although the local record
  // holds "local".
  EXPECT_TRUE(FillValueLists(record_.get(), rec_.get(), true, 3)[0].Local.empty());
}

}  // namespace
