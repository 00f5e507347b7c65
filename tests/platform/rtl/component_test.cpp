// TComponent: ownership and freeing, names with their validation errors,
// FindComponent, free notifications, component state and Loaded.
#include "platform/rtl/component.h"

#include <gtest/gtest.h>

#include "platform/rtl/classinfo.h"

namespace {

// Records the notifications it receives; `log` outlives the components.
class TWatcher : public TComponent {
  ZOT_CLASS(TWatcher, TComponent)
 public:
  // The watcher keeps a bare pointer to the log and appends to it from its destructor. Tests
  // therefore declare the vector before any watcher on the stack: locals die in reverse order, so
  // the log is still alive for the last "freed" entry.
  TWatcher(TComponent* owner, std::vector<std::string>* log, std::string tag)
      : TComponent(owner), log_(log), tag_(std::move(tag)) {}
  ~TWatcher() override { log_->push_back(tag_ + " freed"); }
  void Notification(TComponent* c, TOperation op) override {
    // The base call comes first because it passes the notice on to owned components. An owned
    // sibling therefore logs before its owner does, as in "b -A" followed by "form -A".
    TComponent::Notification(c, op);
    // The component's name is read during the notice, so a removal must be announced while the
    // name is still set.
    if (c != this) log_->push_back(tag_ + (op == opInsert ? " +" : " -") + (c ? std::string(c->Name()) : "?"));
    // Without this reset the pointer would still hold the address of a deleted component. An
    // opInsert notice must leave it alone.
    if (op == opRemove && c == partner) partner = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    log_->push_back(tag_ + " loaded");
  }
  // A plain reference that owns nothing. Tests set it by hand and expect Notification to clear it.
  TComponent* partner = nullptr;

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

}  // namespace

ZOT_CLASS_INFO(TWatcher) {}

namespace {

// Returns the text of an EComponentError, or "no error", so that one table column can hold both
// outcomes. An exception of another type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EComponentError& e) {
    return e.Message;
  }
  return "no error";
}

TEST(Component, OwnerFreesOwnedComponentsLastFirst) {
  std::vector<std::string> log;
  auto* form = new TWatcher(nullptr, &log, "form");
  auto* a = new TWatcher(form, &log, "a");
  a->SetName("A");
  auto* b = new TWatcher(form, &log, "b");
  b->SetName("B");
  // Owned by b, not by form, so the form's count stays at 2 while deleting the form still reaches
  // it through b.
  auto* inner = new TWatcher(b, &log, "inner");
  (void)inner;
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Components(1), b);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(b->Owner(), form);
  // Drops whatever construction and naming logged, so the expected list holds the effects of the
  // delete alone.
  log.clear();
  delete form;
  // Each logs in its own destructor, before TComponent frees what it owns.
  EXPECT_EQ(log, (std::vector<std::string>{"form freed", "b freed", "inner freed", "a freed"}));
}

TEST(Component, FreeingAComponentLeavesItsOwnerAndTellsSiblings) {
  std::vector<std::string> log;
  TWatcher form(nullptr, &log, "form");
  auto* a = new TWatcher(&form, &log, "a");
  a->SetName("A");
  auto* b = new TWatcher(&form, &log, "b");
  b->SetName("B");
  log.clear();
  // Here the owner stays alive, so the removal is announced. When the whole form goes down, as in
  // the test above, no "-" entries appear.
  delete a;
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(form.FindComponent("A"), nullptr);
  // The owner and every owned component hear of the removal.
  EXPECT_EQ(log, (std::vector<std::string>{"a freed", "b -A", "form -A"}));
  // One component is left, at index 0, so index 1 is already out of range.
  EXPECT_THROW(form.Components(1), EListError);
}

TEST(Component, NamesAreIdentifiersUniqueAmongSiblings) {
  TComponent form(nullptr);
  auto* a = new TComponent(&form);
  auto* b = new TComponent(&form);
  a->SetName("Button1");
  struct Row {
    std::string name;
    std::string error;
  };
  const Row rows[] = {
      {"button1", "A component named button1 already exists"},
      {"Button1", "A component named Button1 already exists"},
      {"1Button", "'1Button' is not a valid component name"},
      {"Bad Name", "'Bad Name' is not a valid component name"},
      {"_ok2", "no error"},
      {"", "no error"},
  };
  // The rows run in order on the same component. "_ok2" is accepted, then "" takes the name away
  // again, so b is unnamed in the lookups below.
  for (const Row& r : rows) EXPECT_EQ(ErrorOf([&] { b->SetName(r.name); }), r.error) << r.name;
  a->SetName("BUTTON1");  // a case change of its own name is allowed
  EXPECT_EQ(a->Name(), "BUTTON1");
  EXPECT_EQ(form.FindComponent("button1"), a);
  // At this point b has an empty name, yet a search for "" must not return it.
  EXPECT_EQ(form.FindComponent(""), nullptr);
  EXPECT_EQ(form.FindComponent("none"), nullptr);

  // Components of different owners may share a name.
  TComponent other(nullptr);
  auto* c = new TComponent(&other);
  EXPECT_EQ(ErrorOf([&] { c->SetName("Button1"); }), "no error");
  // Adopting one whose name is taken fails and leaves it where it was.
  EXPECT_EQ(ErrorOf([&] { form.InsertComponent(c); }), "A component named Button1 already exists");
  // The name check has to come before c leaves its old owner. Otherwise a refused insert would
  // leave it with no owner to free it.
  EXPECT_EQ(c->Owner(), &other);
}

TEST(Component, InsertAndRemoveMoveOwnership) {
  std::vector<std::string> log;
  TWatcher first(nullptr, &log, "first");
  TWatcher second(nullptr, &log, "second");
  auto* c = new TComponent(&first);
  c->SetName("C");
  log.clear();
  // c still belongs to first here. InsertComponent takes it out of there itself, so first hears
  // "-C" before second hears "+C".
  second.InsertComponent(c);
  EXPECT_EQ(c->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"first -C", "second +C"}));
  second.RemoveComponent(c);
  EXPECT_EQ(c->Owner(), nullptr);
  delete c;  // no owner: the caller frees it
}

TEST(Component, FreeNotificationAcrossOwners) {
  std::vector<std::string> log;
  TWatcher formA(nullptr, &log, "formA");
  TWatcher formB(nullptr, &log, "formB");
  auto* source = new TWatcher(&formA, &log, "source");
  source->SetName("Source");
  auto* user = new TWatcher(&formB, &log, "user");
  user->partner = source;
  // user belongs to another form, so it would not hear of source's end through ownership. The
  // request adds it to those that are told.
  source->FreeNotification(user);
  EXPECT_TRUE(source->ComponentState().Contains(csFreeNotification));
  log.clear();
  delete source;
  EXPECT_EQ(user->partner, nullptr);
  // Searches for the one entry, because the log also holds other entries and their order is not
  // the point here.
  EXPECT_NE(std::find(log.begin(), log.end(), "user -Source"), log.end());

  // Removing the request: no notification any more.
  auto* other = new TWatcher(&formA, &log, "other");
  other->SetName("Other");
  user->partner = other;
  other->FreeNotification(user);
  other->RemoveFreeNotification(user);
  log.clear();
  delete other;
  EXPECT_EQ(user->partner, other);  // formB's user was not told
  EXPECT_EQ(std::find(log.begin(), log.end(), "user -Other"), log.end());
  user->partner = nullptr;

  // The partner dying first leaves no dangling entry behind.
  auto* late = new TWatcher(&formA, &log, "late");
  late->FreeNotification(user);
  // user goes first, so it must also vanish from late's list of requests. No check follows: the
  // delete of late would call into a destroyed object if the entry had stayed.
  delete user;
  delete late;
}

TEST(Component, StateDesigningLoadedAndDestroying) {
  std::vector<std::string> log;
  TWatcher form(nullptr, &log, "form");
  auto* child = new TWatcher(&form, &log, "child");
  form.SetDesigning(true);
  EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
  // Created after SetDesigning, so the flag must come from its owner on insertion, whereas child
  // above got it from the call itself.
  auto* late = new TComponent(&form);
  EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
  form.SetDesigning(false);
  EXPECT_FALSE(child->ComponentState().Contains(csDesigning));

  child->IncludeState(csLoading);
  log.clear();
  // The override adds nothing but a log entry, so it is the base Loaded that must clear csLoading.
  child->Loaded();
  EXPECT_FALSE(child->ComponentState().Contains(csLoading));
  EXPECT_EQ(log, (std::vector<std::string>{"child loaded"}));

  // Marks the owned components without freeing them, so child can still be examined afterwards.
  form.Destroying();
  EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
}

TEST(Component, PublishesNameAndTag) {
  TComponent form(nullptr);
  auto* c = new TComponent(&form);
  TClass cls = c->ClassType();
  // Writing through the published property has to take the same path as SetName, which is why the
  // bad name "1x" below raises EComponentError here too.
  cls->FindProperty("Name")->Set(c, "Edit1");
  cls->FindProperty("Tag")->Set(c, 7);
  EXPECT_EQ(c->Name(), "Edit1");
  EXPECT_EQ(c->Tag(), 7);
  EXPECT_THROW(cls->FindProperty("Name")->Set(c, "1x"), EComponentError);
}

}  // namespace
