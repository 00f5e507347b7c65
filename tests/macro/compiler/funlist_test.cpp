// Built-in table: numbering by sorted position, the duplicate error, the
// registration kinds and their argument slots, look-ups, objects in Variants.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "macro/compiler/funlist.h"
#include "macro/compiler/mres.h"
#include "platform/rtl/sysutils.h"

namespace {

// The tests here compare these pointers but never call through them, so empty bodies are enough.
// Separate functions let a test tell which registration an entry came from.
void CallbackA(Variant*, std::int32_t*, TExtraParams*) {}
void CallbackB(Variant*, std::int32_t*, TExtraParams*) {}
void SetterA(Variant*, std::int32_t*, TExtraParams*) {}

// FindItem also sets the index on a miss, to the place where the name would be inserted, so its
// return value has to decide. A miss becomes -1 here, which no real position can equal.
int IndexOf(const TFunList& list, const AnsiString& name) {
  TFunListItem* item;
  int index;
  return list.FindItem(name, item, index) ? index : -1;
}

}  // namespace

// A number taken before a later registration can go stale: SectionExistsG is 0 while alone and 1
// once AddDays is in. Numbers are therefore looked up again after each change.
TEST(FunList, NumberIsSortedPosition) {
  TFunList list;
  list.RegisterFunction("SectionExistsG", CallbackA, PropArgType("bool"));
  EXPECT_EQ(IndexOf(list, "SectionExistsG"), 0);
  // A name sorting before moves the existing entry up by one.
  list.RegisterFunction("AddDays", CallbackA, PropArgType("date"));
  EXPECT_EQ(IndexOf(list, "AddDays"), 0);
  EXPECT_EQ(IndexOf(list, "SectionExistsG"), 1);

  // Names differing only in case, or only in punctuation, are separate entries.
  const char* names[] = {"TStrings.Strings", "TStrings.strings", "TStrings.Add", "date.DateString",
                         "Date.DateString", "a_b",  "ab", "a.b", "Trim", "trim", "TPicture.Graphic"};
  // Were any two of these names treated as equal, the second registration would raise the
  // duplicate error and end the test here. The count below then confirms 2 + 11 = 13 entries.
  for (const char* n : names) list.RegisterMethod(n, CallbackB, PropArgType("integer"));
  ASSERT_EQ(list.Count(), 2 + static_cast<int>(std::size(names)));
  for (const char* n : names) EXPECT_GE(IndexOf(list, n), 0) << n;

  // The order is the program-wide locale comparison, so the run time and
  // the tools that share it number every built-in alike.
  for (int i = 0; i + 1 < list.Count(); ++i)
    EXPECT_LT(AnsiCompareStr(list.Strings(i), list.Strings(i + 1)), 0)
        << list.Strings(i) << " / " << list.Strings(i + 1);
  // The same registrations in another order give the same numbering.
  TFunList other;
  // Walking down from the last name makes every insertion land at position 0, the opposite extreme
  // from appending. The entries also get another kind and callback than most had in the first
  // table, and neither may affect the order.
  for (int i = list.Count() - 1; i >= 0; --i)
    other.RegisterFunction(list.Strings(i), CallbackA, PropArgType("integer"));
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(other.Strings(i), list.Strings(i));
}

TEST(FunList, DuplicateNameKeepsTheFirst) {
  TFunList list;
  list.RegisterProperty("TStrings.Strings", CallbackA, PropArgType("string"), SetterA);
  // This differs from the line above only in the case of one letter, so it is accepted as a second
  // entry. That is why the count at the end is 2 and not 1.
  list.RegisterProperty("TStrings.strings", CallbackA, PropArgType("string"), nullptr);
  // Every registration routine refuses a name already present.
  const std::vector<std::function<void()>> again = {
      [&] { list.RegisterFunction("TStrings.Strings", CallbackB, PropArgType("integer")); },
      [&] { list.RegisterMethod("TStrings.Strings", CallbackB, PropArgType("integer")); },
      [&] { list.RegisterProperty("TStrings.Strings", CallbackB, PropArgType("integer"), nullptr); },
      [&] {
        list.RegisterIndexedProperty("TStrings.Strings", CallbackB, PropArgType("integer"),
                                     PropArgType("integer"), nullptr);
      },
      [&] {
        list.RegisterIndexedProperty2("TStrings.Strings", CallbackB, PropArgType("integer"),
                                      PropArgType("integer"), PropArgType("integer"), nullptr);
      },
      [&] { list.AddItemCopy("TStrings.Strings", *list.Items(0)); },
  };
  for (const auto& call : again) {
    try {
      call();
      // Reached only when the call returned normally. It records the failure and lets the loop go
      // on to the remaining routines.
      ADD_FAILURE() << "no duplicate error";
    } catch (const ECompilerError& e) {
      // The message is held in the ANSI code page, while the literal here is UTF-8, so it is
      // converted before comparing.
      EXPECT_EQ(Utf8FromAnsi(e.Message),
                "Функция (метод, своейство) уже определена/Function (method, property) already defined: "
                "<TStrings.Strings>");
      // A registration has no script text behind it, so the error carries -1 in place of a source
      // position.
      EXPECT_EQ(e.SourcePos, -1);
    }
  }
  EXPECT_EQ(list.Count(), 2);
  TFunListItem* item;
  int index;
  ASSERT_TRUE(list.FindItem("TStrings.Strings", item, index));
  // The refused calls passed CallbackB, and other kinds or a null setter. Finding CallbackA,
  // SetterA and fkProperty shows that none of them overwrote part of the entry before raising the
  // error.
  EXPECT_EQ(item->Callback, &CallbackA);
  EXPECT_EQ(item->Setter, &SetterA);
  EXPECT_EQ(item->Kind, fkProperty);
}

TEST(FunList, RegistrationKindsAndSlots) {
  TFunList list;
  // The types all differ except the first and last, and the last has mode 2 where the others keep
  // the default, so a shifted slot or a lost mode shows up in the comparison below.
  const PropArgType nine[9] = {{"integer"}, {"float"}, {"string"}, {"bool"}, {"date"},
                               {"variant"}, {"TObject"}, {"TStrings"}, {"integer", 2}};
  // The last argument is the highest index in the array, not the count: 8 registers nine
  // arguments. In the next call -1 means none, which is why a null array is accepted there.
  list.RegisterFunction("Nine", CallbackA, PropArgType("integer"), nine, 8);
  list.RegisterFunction("None", CallbackA, PropArgType("__VOID__"), nullptr, -1);
  list.RegisterMethod("date.DateString", CallbackB, PropArgType("string"), {PropArgType("string")});
  list.RegisterProperty("TPicture.Graphic", CallbackA, PropArgType("TGraphic"), nullptr);
  list.RegisterIndexedProperty("TStrings.Strings", CallbackA, PropArgType("string"), PropArgType("integer"),
                               SetterA);
  list.RegisterIndexedProperty2("TGrid.Cells", CallbackB, PropArgType("string"), PropArgType("integer"),
                                PropArgType("float"), SetterA);

  struct Expect {
    const char* name;
    // Kinds are compared as plain numbers, so a change in the value of a kind constant fails here
    // even if the code still compiles.
    int kind;
    const char* result;
    int argCount;
    bool hasSetter;
  } rows[] = {
      {"Nine", 5, "integer", 9, false},
      {"None", 5, "__VOID__", 0, false},
      {"date.DateString", 1, "string", 1, false},
      {"TPicture.Graphic", 2, "TGraphic", 0, false},
      {"TStrings.Strings", 3, "string", 1, true},
      {"TGrid.Cells", 4, "string", 2, true},
  };
  for (const Expect& r : rows) {
    TFunListItem* item;
    int index;
    ASSERT_TRUE(list.FindItem(r.name, item, index)) << r.name;
    EXPECT_EQ(item->Kind, r.kind) << r.name;
    EXPECT_EQ(item->Result.TypeName, r.result) << r.name;
    EXPECT_EQ(item->ArgCount, r.argCount) << r.name;
    EXPECT_NE(list.GetCallback(index), nullptr) << r.name;
    EXPECT_EQ(list.GetSetter(index) != nullptr, r.hasSetter) << r.name;
    // Slots past the used ones keep the default descriptor.
    for (int i = r.argCount; i < kMaxBuiltinArgs; ++i) {
      EXPECT_EQ(item->Args[i].TypeName, "NoType");
      EXPECT_EQ(item->Args[i].Mode, 1);
    }
  }
  TFunListItem* item;
  int index;
  ASSERT_TRUE(list.FindItem("Nine", item, index));
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(item->Args[i].TypeName, nine[i].TypeName);
    EXPECT_EQ(item->Args[i].Mode, nine[i].Mode);
  }
  ASSERT_TRUE(list.FindItem("TGrid.Cells", item, index));
  // The two index types fill the slots in the order they were passed; the result type, string,
  // takes no slot.
  EXPECT_EQ(item->Args[0].TypeName, "integer");
  EXPECT_EQ(item->Args[1].TypeName, "float");
}

TEST(FunList, MoreArgumentsThanSlotsAreRefused) {
  TFunList list;
  std::vector<PropArgType> many(21, PropArgType("integer"));
  // Highest index 20 means 21 arguments, one too many; 19 below means 20 and just fits. The vector
  // holds 21 elements so that both calls stay within it.
  EXPECT_THROW(list.RegisterFunction("TooMany", CallbackA, PropArgType("integer"), many.data(), 20),
               ECompilerError);
  // The refusal must leave no half-filled entry behind, since an extra one would shift the numbers
  // of the names sorted after it.
  EXPECT_EQ(list.Count(), 0);
  list.RegisterFunction("Twenty", CallbackA, PropArgType("integer"), many.data(), 19);
  EXPECT_EQ(list.Items(0)->ArgCount, 20);
}

TEST(FunList, LookupsOutsideTheTable) {
  TFunList list;
  list.RegisterFunction("b", CallbackA, PropArgType("integer"));
  list.RegisterFunction("d", CallbackA, PropArgType("integer"));
  // A non-null start value proves that a miss writes null itself. The pointer is only compared,
  // never followed.
  TFunListItem* item = reinterpret_cast<TFunListItem*>(&list);  // must be overwritten
  int index = -7;
  EXPECT_FALSE(list.FindItem("c", item, index));
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(index, 1);  // the insertion position
  // With two entries the valid indexes are 0 and 1, so 2 is the first past the end and -1 the last
  // before the start.
  EXPECT_THROW(list.GetCallback(2), Exception);
  EXPECT_THROW(list.GetSetter(-1), Exception);
}

// What the run time keeps of a table by index is good while the module's
// table still has the stamp it was read under: no other table, and no later
// state of the same one, may carry that stamp, however alike they are.
TEST(FunList, StampsAreNeverShared) {
  TFunList a, b;
  // Even an empty table that was never changed has a nonzero stamp.
  EXPECT_NE(a.Edits(), 0u);
  EXPECT_NE(a.Edits(), b.Edits());
  const auto before = a.Edits();
  a.RegisterFunction("f", CallbackA, PropArgType("integer"));
  // Both tables now hold the same single entry, yet their stamps must differ: equal content does
  // not make two tables interchangeable.
  b.RegisterFunction("f", CallbackA, PropArgType("integer"));
  EXPECT_NE(a.Edits(), before);
  EXPECT_NE(a.Edits(), b.Edits());
  const auto registered = b.Edits();
  // The refused registration must leave the callback of the existing entry as it was. The stamp is
  // compared only after the successful registration of "g".
  EXPECT_THROW(b.RegisterFunction("f", CallbackB, PropArgType("integer")), ECompilerError);
  EXPECT_EQ(b.Items(IndexOf(b, "f"))->Callback, CallbackA);
  b.RegisterFunction("g", CallbackA, PropArgType("integer"));
  EXPECT_NE(b.Edits(), registered);
  EXPECT_NE(b.Edits(), before);
  const auto last = b.Edits();
  {
    TFunList c;  // a table made after others were let go of
    EXPECT_NE(c.Edits(), last);
    EXPECT_NE(c.Edits(), a.Edits());
  }
}

TEST(FunList, ItemCopiesForRedirectTables) {
  TFunList current;
  current.RegisterIndexedProperty("TStrings.Strings", CallbackA, PropArgType("string"), PropArgType("integer"),
                                  SetterA);
  TFunList old;
  // The copy is filed under the name given here, while callback, setter, kind and arguments come
  // from the source entry.
  old.AddItemCopy("TStringList.Strings", *current.Items(0));
  const TFunListItem* copy = old.Items(0);
  // The table keeps a record of its own, not a pointer into the source table.
  EXPECT_NE(copy, current.Items(0));
  EXPECT_EQ(copy->Callback, &CallbackA);
  EXPECT_EQ(copy->Setter, &SetterA);
  EXPECT_EQ(copy->Kind, fkIndexedProperty);
  EXPECT_EQ(copy->ArgCount, 1);
  EXPECT_EQ(copy->Args[0].TypeName, "integer");
}

TEST(FunList, ObjectsTravelAsHandles) {
  // Null travels as integer 0 and comes back from 0 as null, so a live object must get a nonzero
  // handle, as checked below.
  EXPECT_EQ(ObjectToVariant(nullptr).Type(), varInteger);
  EXPECT_EQ(ObjectToVariant(nullptr).AsInteger(), 0);
  EXPECT_EQ(VariantToObject(Variant(0)), nullptr);
  auto object = std::make_unique<TFunListItem>();
  const Variant v = ObjectToVariant(object.get());
  EXPECT_EQ(v.Type(), varInteger);
  EXPECT_NE(v.AsInteger(), 0);
  EXPECT_EQ(VariantToObject(v), object.get());
  // The Variant holds a number and does not own the object, so the reset destroys it while v keeps
  // the old handle.
  object.reset();
  // A destroyed object's handle names nothing.
  EXPECT_EQ(VariantToObject(v), nullptr);
}
