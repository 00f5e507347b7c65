// Identifier and auxiliary tables: look-up and de-duplication rules of the
// name, constant and literal tables, labels, switch cases, imports, the
// instruction list's counters and the debug line map.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "macro/compiler/constlist.h"
#include "macro/compiler/debuginfolist.h"
#include "macro/compiler/droppedlocals.h"
#include "macro/compiler/identlist.h"
#include "macro/compiler/idlabellist.h"
#include "macro/compiler/impexplist.h"
#include "macro/compiler/mres.h"
#include "macro/compiler/nameindex.h"
#include "macro/compiler/progcollect.h"
#include "macro/compiler/resconstlist.h"
#include "macro/compiler/switchlist.h"
#include "platform/rtl/csstringlist.h"

// Each Add call files one kind of entry under its own key. Fields the call has no argument for
// must come out with fixed defaults, and several of the checks below are about those defaults.
TEST(IdentList, EntryKinds) {
  TIdentList list;
  list.Add("while", 1019);
  list.AddVariable("_total_vr", 3, "integer", true, false);
  list.AddVariable("Button1", 4, "TButton", true, true);
  list.AddArray("_calc_a_vr", 2, "string", 9, false);
  list.AddFunction("_calc_fn", 7, "float", fnDeclared, "calc");
  list.AddEventHandler("_OnClick_ev", 8, "TNotifyEvent", "OnClick");

  // Left unset on purpose: each look-up is under ASSERT_TRUE, so a miss ends the test before the
  // pointer is read.
  TIdentListItem* it;
  ASSERT_TRUE(list.FindItem("while", it));
  EXPECT_EQ(it->IdKind, ikPlain);
  EXPECT_EQ(it->Number, 1019);
  // An entry without a type reads "NoType", not an empty name.
  EXPECT_EQ(it->TypeDesc.TypeName, "NoType");

  ASSERT_TRUE(list.FindItem("_total_vr", it));
  EXPECT_EQ(it->IdKind, ikVariable);
  EXPECT_EQ(it->Number, 3);
  EXPECT_EQ(it->TypeDesc.TypeName, "integer");
  // Variables and arrays carry Mode 2, functions and event handlers Mode 1.
  EXPECT_EQ(it->TypeDesc.Mode, 2);
  EXPECT_EQ(it->IsGlobal, 1);
  EXPECT_EQ(it->IsFormComponent, 0);

  ASSERT_TRUE(list.FindItem("Button1", it));
  EXPECT_EQ(it->IsFormComponent, 1);

  ASSERT_TRUE(list.FindItem("_calc_a_vr", it));
  EXPECT_EQ(it->IdKind, ikArray);
  EXPECT_EQ(it->ArraySize, 9);
  EXPECT_EQ(it->TypeDesc.Mode, 2);
  EXPECT_EQ(it->IsGlobal, 0);

  ASSERT_TRUE(list.FindItem("_calc_fn", it));
  EXPECT_EQ(it->IdKind, ikFunction);
  EXPECT_EQ(it->FuncKind, fnDeclared);
  EXPECT_EQ(it->TypeDesc.TypeName, "float");
  EXPECT_EQ(it->TypeDesc.Mode, 1);
  EXPECT_EQ(it->FullName, "calc");
  // No parameters were given to AddFunction, so even a slot as high as 19 must already read
  // "NoType".
  EXPECT_EQ(it->Params[19].TypeName, "NoType");

  ASSERT_TRUE(list.FindItem("_OnClick_ev", it));
  EXPECT_EQ(it->IdKind, ikEventHandler);
  EXPECT_EQ(it->FuncKind, 1);
  // The handler's own type is "integer". The event type passed to AddEventHandler goes to
  // EventTypeName instead.
  EXPECT_EQ(it->TypeDesc.TypeName, "integer");
  EXPECT_EQ(it->TypeDesc.Mode, 1);
  EXPECT_EQ(it->EventTypeName, "TNotifyEvent");
  EXPECT_EQ(it->FullName, "OnClick");
}

TEST(IdentList, LookupIsCaseSensitive) {
  TIdentList list;
  list.Add("_total_vr", 1);
  // A value no entry has, to show whether a look-up wrote to n. The two look-ups differ on a miss:
  // FindPosition leaves its output as it was, FindItem sets its output to null.
  std::int32_t n = -5;
  EXPECT_TRUE(list.FindPosition("_total_vr", n));
  // The result is the Number given to Add, not the place in the list: the sole entry stands at
  // index 0.
  EXPECT_EQ(n, 1);
  n = -5;
  EXPECT_FALSE(list.FindPosition("_Total_vr", n));
  EXPECT_EQ(n, -5);
  // Any non-null pointer will do here. It is not dereferenced, it only proves that the miss below
  // overwrites it with null.
  TIdentListItem* it = reinterpret_cast<TIdentListItem*>(&list);
  EXPECT_FALSE(list.FindItem("_TOTAL_VR", it));
  EXPECT_EQ(it, nullptr);
}

TEST(IdentList, KeyAddedTwiceTakesTheNewItemInPlace) {
  TIdentList list;
  list.Add("b", 1);
  // An index returned by an Add call holds until the next insertion: "c" goes in at 1 after "b",
  // then "a" enters at 0 and pushes it to 2.
  const int first = list.AddVariable("c", 5, "integer", true, false);
  list.Add("a", 0);
  const int again = list.AddFunction("c", 9, "string", fnModule, "c");
  // Filing "c" again replaced the variable by a function, kind and number both, so three keys
  // remain after four calls.
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(again, first + 1);  // "a" moved it; still one entry
  TIdentListItem* it;
  ASSERT_TRUE(list.FindItem("c", it));
  EXPECT_EQ(it->IdKind, ikFunction);
  EXPECT_EQ(it->Number, 9);
}

TEST(IdentList, NameOfNumber) {
  TIdentList list;
  // Numbers need not be unique. "zeta" is filed before "alpha" with the same number, so the result
  // tells sorted order from order of filing.
  list.Add("zeta", 7);
  list.Add("alpha", 7);
  list.Add("mid", 3);
  AnsiString key;
  ASSERT_TRUE(list.NameOfNumber(7, key));
  EXPECT_EQ(key, "alpha");  // the first in sorted order
  EXPECT_EQ(list.NameOfNumberOrFail(3), "mid");
  EXPECT_FALSE(list.NameOfNumber(4, key));
  try {
    list.NameOfNumberOrFail(4);
    // Reached only when nothing was thrown; without it a missing exception would let the test
    // pass.
    ADD_FAILURE();
  } catch (const ECompilerError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message), "Внутреняя ошибка/Internal error (base type missed)");
    // -1 means the error carries no place in the source text.
    EXPECT_EQ(e.SourcePos, -1);
  }
}

TEST(ResConstList, DuplicateRefusedAndIndexIsSortedPosition) {
  TResConstList list;
  // The returned index is the place at the time of the call: "mrOk" gets 0, then "clRed" sorts
  // before it, also gets 0 and moves "mrOk" to 1.
  EXPECT_EQ(list.AddConst("mrOk", 1032, 1), 0);
  EXPECT_EQ(list.AddConst("clRed", 1032, 255), 0);
  // Plain byte order would put the capital "S" ahead of both lower-case names and give 0 here.
  EXPECT_EQ(list.AddConst("SDefault", 1034, Variant("x")), 2);  // after "mrOk" in the collation
  try {
    list.AddConst("clRed", 1034, Variant("again"));
    ADD_FAILURE();
  } catch (const ECompilerError& e) {
    EXPECT_EQ(Utf8FromAnsi(e.Message),
              "Константа ресурсов уже определена/Resource const is already defined: <clRed>");
    EXPECT_EQ(e.SourcePos, -1);
  }
  // The refused constant must leave the table untouched: the count stays 3 and "clRed" below still
  // has its first type and value, 1032 and 255.
  EXPECT_EQ(list.Count(), 3);
  int index;
  ASSERT_TRUE(list.Find("clRed", index));
  EXPECT_EQ(list.Items(index)->ConstType, 1032);
  EXPECT_EQ(list.Items(index)->ConstValue.AsInteger(), 255);
  EXPECT_FALSE(list.Find("clred", index));
  // "clred" differs in case only: a separate constant.
  list.AddConst("clred", 1032, 1);
  EXPECT_EQ(list.Count(), 4);
}

TEST(ConstList, EqualLiteralsShareAnEntry) {
  // One pool serves all rows, so their order matters: a new literal takes the next free index, and
  // a known one returns the index it got first. Entries do not move, unlike those of the sorted
  // tables above.
  TConstList pool;
  const struct {
    Variant value;
    int index;
  } rows[] = {
      {Variant(5), 0},
      {Variant(5), 0},            // same type and value
      {Variant("5"), 1},          // another type
      {Variant(5.0), 2},
      {Variant(5.0), 2},
      {Variant(true), 3},
      {Variant(false), 4},
      {Variant(true), 3},
      {Variant(-0.0), 5},         // apart from 0.0
      {Variant(0.0), 6},
      {Variant(""), 7},
      {Variant("5"), 1},
      {Variant::FromDate(5.0), 8},  // a date is not a float
      {Variant(6), 9},
  };
  // Equality needs type and value together: 5, "5", 5.0 and the date 5.0 take four entries.
  // Comparing doubles with == would merge -0.0 and 0.0, which must stay apart at 5 and 6.
  for (const auto& r : rows) EXPECT_EQ(pool.AddValue(r.value), r.index) << VarToStr(r.value);
  EXPECT_EQ(pool.Count(), 10);
  EXPECT_EQ(pool.Items(1).ConstValue.Type(), varString);
  // Ten entries have indexes 0 to 9, so 10 is the first one refused.
  EXPECT_THROW(pool.Items(10), Exception);
}

TEST(IDLabelList, PlacementAndUse) {
  TIDLabelList labels;
  // Asking about a label that does not exist is allowed and answers false, for a negative number
  // as for one past the end. PlaceLabel and MarkUsed throw for such numbers.
  EXPECT_FALSE(labels.IsPlaced(-1));
  EXPECT_FALSE(labels.IsPlaced(0));
  EXPECT_EQ(labels.NewLabel(), 0);
  EXPECT_EQ(labels.NewLabel(), 1);
  EXPECT_FALSE(labels.IsPlaced(0));
  EXPECT_FALSE(labels.IsPlaced(labels.Count()));
  // Position stays -1 until the label is placed.
  EXPECT_EQ(labels.Items(0).Position, -1);
  EXPECT_EQ(labels.Items(0).Used, 0);
  // Position 0 is a real place, the start of the code, so being placed cannot be judged from a
  // non-zero position.
  labels.PlaceLabel(0, 0);
  EXPECT_TRUE(labels.IsPlaced(0));
  EXPECT_EQ(labels.Items(0).Placed, 1);
  // Use and placement are independent: a forward jump uses its label before the label has a place.
  labels.MarkUsed(1);
  EXPECT_EQ(labels.Items(1).Used, 1);
  EXPECT_FALSE(labels.IsPlaced(1));
  // Labels 0 and 1 exist, so 2 is one past the last.
  EXPECT_THROW(labels.PlaceLabel(2, 4), Exception);
  EXPECT_THROW(labels.MarkUsed(-1), Exception);
}

// Cases are compared by the text of the token's value and the token code is ignored: named
// constant 3 and number "3" count as equal. Letter case does matter, so 'a' and 'A' are two cases.
TEST(SwitchList, DuplicateCaseByTextForm) {
  auto token = [](std::int32_t code, const Variant& v) { return TToken{code, v, {}}; };
  const struct {
    std::vector<TToken> cases;
    bool duplicate;  // the last one is refused
  } rows[] = {
      {{token(tokNumber, "1"), token(tokNumber, "1")}, true},
      {{token(tokNumber, "1"), token(tokNumber, "2")}, false},
      {{token(tokString, "1"), token(tokNumber, "1")}, true},        // same text, other type
      {{token(kwTrue, "true"), token(tokString, "true")}, true},     // a keyword keeps its word
      {{token(tokNamedConst, 3), token(tokNumber, "3")}, true},
      {{token(tokString, "a"), token(tokString, "A")}, false},
  };
  for (const auto& r : rows) {
    TSwitchList list;
    // Files every token but the last, with labels from 10 up. Writing i + 1 < size() rather than i
    // < size() - 1 keeps the unsigned size from wrapping on an empty row.
    for (std::size_t i = 0; i + 1 < r.cases.size(); ++i) list.AddCase(r.cases[i], 18, 10 + static_cast<int>(i), 0);
    const int before = list.Count();
    try {
      // Label 99 and constant index 1 differ from the values used in the loop, so the checks below
      // cannot be met by an earlier case.
      list.AddCase(r.cases.back(), 18, 99, 1);
      EXPECT_FALSE(r.duplicate);
      EXPECT_EQ(list.Count(), before + 1);
      EXPECT_EQ(list.Items(before).CaseLabel, 99);
      EXPECT_EQ(list.Items(before).CaseConstIndex, 1);
      EXPECT_EQ(list.Items(before).CasePushOpcode, 18);
    } catch (const ECompilerError& e) {
      EXPECT_TRUE(r.duplicate);
      EXPECT_EQ(Utf8FromAnsi(e.Message), "Две одинаковые константы в switch/Duplicate case constants");
      EXPECT_EQ(e.HelpContext, 1);
      EXPECT_EQ(e.SourcePos, -1);
      // The duplicate is detected before anything is stored.
      EXPECT_EQ(list.Count(), before);
    }
  }
}

TEST(ImpExpList, ImportsAreKeyedByFullName) {
  TImpExpList list;
  TIdentListItem f;
  f.FullName = "Calc";
  f.ModuleName = "Lib";
  f.TypeDesc = ArgType("float");
  f.ParamCount = 2;
  f.Params[0] = ArgType("integer", 1, "_Calc_a_vr");
  f.Params[1] = ArgType("string", 2, "_Calc_b_vr");
  EXPECT_EQ(list.AddImport(f), 0);
  // Importing the same function again returns the existing entry; the final count of 2 confirms
  // that no second one was made.
  EXPECT_EQ(list.AddImport(f), 0);
  TImpExpItem* item = nullptr;
  EXPECT_EQ(list.Find("Calc", item), 0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ModuleName, "Lib");
  EXPECT_EQ(item->ResultDesc.TypeName, "float");
  EXPECT_EQ(item->ParamCount, 2);
  EXPECT_EQ(item->Params[1].Mode, 2);
  EXPECT_EQ(item->Params[1].VarName, "_Calc_b_vr");
  // An import has no address when it is filed; -1 marks that.
  EXPECT_EQ(item->Address, -1);

  item = reinterpret_cast<TImpExpItem*>(&list);
  EXPECT_EQ(list.Find("calc", item), -1);  // exact names
  EXPECT_EQ(item, nullptr);
  // The failed Find above added nothing, so the new name gets index 1, right after "Calc".
  EXPECT_EQ(list.FindOrAdd("Other", item), 1);
  EXPECT_EQ(item->FuncName, "Other");
  TImpExpItem* again;
  EXPECT_EQ(list.FindOrAdd("Other", again), 1);
  // The second call must return the very same item, not an equal copy.
  EXPECT_EQ(again, item);
  EXPECT_EQ(list.Count(), 2);
}

TEST(ProgCollect, SizesAndLastInstruction) {
  TProgCollect prog;
  // On an empty list the opcode reads 0 and the operand -1, so callers may look at the last
  // instruction without checking the count.
  EXPECT_EQ(prog.LastOpcode(), 0);
  EXPECT_EQ(prog.LastOperand(), -1);
  prog.SetLastOpcode(9);  // nothing on an empty list
  EXPECT_EQ(prog.Count(), 0);
  EXPECT_EQ(prog.CodeSize(), 0);

  prog.Append(4);  // opPushInt
  EXPECT_EQ(prog.LastAddress(), 0);
  // -1 also stands for an instruction without an operand, so LastOperand alone cannot tell that
  // from a real operand of -1.
  EXPECT_EQ(prog.LastOperand(), -1);
  prog.Append1(1, 3);  // opJump 3
  EXPECT_EQ(prog.LastAddress(), 1);
  prog.Append2(56, 4, -1);  // opStoreByRefArg 4 -1
  // An opcode takes one byte and each operand two: 1 + 3 + 5 = 9. The last instruction therefore
  // starts at 9 - 5 = 4.
  EXPECT_EQ(prog.CodeSize(), 9);
  EXPECT_EQ(prog.LastSize(), 5);
  EXPECT_EQ(prog.LastAddress(), 4);
  EXPECT_EQ(prog.LastOpcode(), 56);
  // With two operands LastOperand gives the first; the second, -1, is read through Items.
  EXPECT_EQ(prog.LastOperand(), 4);
  EXPECT_EQ(prog.Items(2).Operand2, -1);
  EXPECT_EQ(prog.Items(2).PartCount, 3);
  prog.Append1(19, 2);
  // SetLastOpcode rewrites the opcode byte alone. The operand 2 stays and the size grows just by
  // this Append1, from 9 to 12.
  prog.SetLastOpcode(21);  // a load turned into a reference
  EXPECT_EQ(prog.LastOpcode(), 21);
  EXPECT_EQ(prog.LastOperand(), 2);
  EXPECT_EQ(prog.CodeSize(), 12);
}

// The list is kept as encoded code: operands read back with their sign, in
// any order of reading, and the bytes are the file's (little-endian).
TEST(ProgCollect, EncodedCodeReadsBackInAnyOrder) {
  TProgCollect prog;
  prog.Append1(19, -2);
  prog.Append(4);
  prog.Append2(56, 300, -32768);
  prog.Append1(1, 32767);
  prog.Append(7);
  // The length 13 is given because the text holds a zero byte, where a plain C string would end.
  // Sample operands: -2 is FE FF, 300 is 2C 01, -32768 is 00 80.
  EXPECT_EQ(prog.Code(), std::string("\x13\xFE\xFF\x04\x38\x2C\x01\x00\x80\x01\xFF\x7F\x07", 13));
  // Fields are opcode, two operands and part count. Through Items an absent operand reads 0,
  // whereas LastOperand reports -1 for it.
  const TProgItem expected[] = {{19, -2, 0, 2}, {4, 0, 0, 1}, {56, 300, -32768, 3}, {1, 32767, 0, 2}, {7, 0, 0, 1}};
  // Instructions differ in length, so the place of the n-th cannot be computed from n. The order
  // steps forward, jumps back and repeats an index, to catch a reader that relies on where it last
  // stopped.
  for (int i : {0, 1, 2, 3, 4, 2, 4, 0, 3, 3, 1}) {
    const TProgItem item = prog.Items(i);
    const TProgItem& want = expected[i];
    EXPECT_EQ(item.Opcode, want.Opcode) << i;
    EXPECT_EQ(item.PartCount, want.PartCount) << i;
    EXPECT_EQ(item.Operand1, want.Operand1) << i;
    EXPECT_EQ(item.Operand2, want.Operand2) << i;
  }
  EXPECT_THROW(prog.Items(5), EListError);
  // Appending after reads in mixed order must still go to the end of the code.
  prog.Append1(20, -7);
  EXPECT_EQ(prog.LastOperand(), -7);
  prog.SetLastOpcode(22);
  EXPECT_EQ(prog.Items(5).Opcode, 22);
  EXPECT_EQ(prog.Items(5).Operand1, -7);
}

// A large list spans several blocks of code; no instruction is split and
// the addresses run on across them.
TEST(ProgCollect, CodeAcrossBlocks) {
  TProgCollect prog;
  // Counted here independently of the list, from the sizes 1, 3 and 5, as the reference for every
  // address.
  std::int32_t address = 0;
  std::vector<std::int32_t> addresses;
  for (int i = 0; i < 60000; ++i) {
    addresses.push_back(address);
    switch (i % 3) {
      case 0: prog.Append(static_cast<std::uint8_t>(i % 200)); address += 1; break;
      case 1: prog.Append1(static_cast<std::uint8_t>(i % 200), static_cast<std::int16_t>(i - 30000)); address += 3; break;
      // The first operand wraps once i passes 32767; the second is a fixed -1, which is what the
      // later check reads.
      default: prog.Append2(static_cast<std::uint8_t>(i % 200), static_cast<std::int16_t>(i), -1); address += 5; break;
    }
    ASSERT_EQ(prog.LastAddress(), addresses.back());
  }
  // Guards the test itself: with fewer blocks the boundaries would hardly be exercised.
  ASSERT_GT(prog.CodeBlockCount(), 2u);
  std::vector<std::size_t> sizes;
  prog.ForEachCodeBlock([&sizes](const char*, std::size_t size) { sizes.push_back(size); });
  std::size_t total = 0;
  // The longest instruction has 5 bytes, so a block is closed with at most 4 bytes free, which is
  // why the lower limit is kBlockBytes - 5, exclusive.
  for (std::size_t b = 0; b < sizes.size(); ++b) {
    EXPECT_LE(sizes[b], TProgCollect::kBlockBytes);
    // Each block but the last is full up to less than one instruction.
    if (b + 1 < sizes.size()) EXPECT_GT(sizes[b], TProgCollect::kBlockBytes - 5);
    total += sizes[b];
  }
  // The blocks hold instructions and no padding, so their sizes add up to the code size.
  EXPECT_EQ(total, static_cast<std::size_t>(prog.CodeSize()));
  const std::string code = prog.Code();
  ASSERT_EQ(static_cast<std::int32_t>(code.size()), prog.CodeSize());
  // Far jumps in both directions mixed with neighbouring indexes, before the plain forward pass
  // below.
  for (int i : {0, 59999, 31, 32000, 32001, 13106, 13107, 13108, 26214, 59998}) {
    const TProgItem item = prog.Items(i);
    const auto at = static_cast<std::size_t>(addresses[static_cast<std::size_t>(i)]);
    // Addresses count through the joined code, so a block boundary must not shift them.
    EXPECT_EQ(item.Opcode, static_cast<std::uint8_t>(code[at])) << i;
    EXPECT_EQ(item.Opcode, i % 200) << i;
    EXPECT_EQ(item.PartCount, i % 3 + 1) << i;
    if (i % 3 == 1) EXPECT_EQ(item.Operand1, i - 30000) << i;
    if (i % 3 == 2) EXPECT_EQ(item.Operand2, -1) << i;
  }
  for (int i = 0; i < prog.Count(); ++i) ASSERT_EQ(prog.Items(i).Opcode, i % 200) << i;
  // The loop used opcodes below 200, so 250 can come only from this call, made here with several
  // blocks filled.
  prog.SetLastOpcode(250);
  EXPECT_EQ(static_cast<std::uint8_t>(prog.Code()[static_cast<std::size_t>(prog.LastAddress())]), 250);
  // 59999 does not fit 16 signed bits and reads back as 59999 - 65536 = -5537.
  EXPECT_EQ(prog.LastOperand(), static_cast<std::int16_t>(59999));  // the last is Append2(.., 59999, -1)
}

TEST(NameIndex, GrowsAndKeepsEveryKey) {
  NameIndex<int> index;
  // A look-up must work before anything was filed.
  EXPECT_EQ(index.Find("a"), nullptr);
  // Keys of every length class the comparison treats apart, across many
  // doublings of the table.
  std::vector<std::string> keys;
  // The number at the end makes each key distinct, and the i % 23 leading letters spread the
  // lengths from 1 to 26.
  for (int i = 0; i < 3000; ++i) keys.push_back(std::string(static_cast<std::size_t>(i % 23), 'k') + std::to_string(i));
  for (int i = 0; i < 3000; ++i) index.Set(keys[static_cast<std::size_t>(i)], i);
  for (int i = 0; i < 3000; i += 2) index.Set(keys[static_cast<std::size_t>(i)], -i);  // replaced in place
  // Setting a known key changes its value and adds no entry.
  EXPECT_EQ(index.Size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    const int* value = index.Find(keys[static_cast<std::size_t>(i)]);
    ASSERT_NE(value, nullptr) << keys[static_cast<std::size_t>(i)];
    EXPECT_EQ(*value, i % 2 == 0 ? -i : i);
  }
  EXPECT_EQ(index.Find("k3000"), nullptr);
  // The empty string is a valid key, so an unfilled place in the table must not pass for it. It is
  // found only after the Set below.
  EXPECT_EQ(index.Find(""), nullptr);
  index.Set("", 5);
  ASSERT_NE(index.Find(""), nullptr);
  EXPECT_EQ(*index.Find(""), 5);
  index.Clear();
  EXPECT_EQ(index.Find(keys[7]), nullptr);
  // The index must be usable again after Clear, including a Reserve on the emptied table.
  index.Reserve(100);
  index.Set("again", 1);
  EXPECT_EQ(*index.Find("again"), 1);
}

// Taking out the last entries leaves the table as before they were filed,
// across doublings of the table, with long and short keys.
TEST(NameIndex, TruncatedToItsFirstEntries) {
  NameIndex<int> index;
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("_f" + std::to_string(i % 97) + std::string(i % 19, 'x') + std::to_string(i));
  struct Step {
    int fill;  // entries filed in all, then
    int keep;  // the first entries kept
  };
  // The cuts cover dropping nothing (100 of 100), a single entry (1000 to 999), nearly all (5000
  // to 700) and everything (5000 to 0).
  const Step steps[] = {{100, 100}, {1000, 40}, {1000, 999}, {5000, 700}, {5000, 0}, {3000, 2047}};
  int filed = 0;
  for (const Step& step : steps) {
    for (; filed < step.fill; ++filed) index.Set(keys[static_cast<std::size_t>(filed)], filed);
    index.TruncateTo(static_cast<std::size_t>(step.keep));
    // The next step files the dropped keys again from here, so leftovers of the earlier filing
    // would show up as wrong finds or a wrong size.
    filed = step.keep;
    ASSERT_EQ(index.Size(), static_cast<std::size_t>(step.keep));
    // Every key is tried after each cut, the ones never filed so far included: a cut must neither
    // lose a kept key nor leave a dropped one reachable.
    for (int i = 0; i < 5000; ++i) {
      const int* value = index.Find(keys[static_cast<std::size_t>(i)]);
      if (i < step.keep) {
        ASSERT_NE(value, nullptr) << step.fill << " " << step.keep << " " << i;
        EXPECT_EQ(*value, i);
      } else {
        ASSERT_EQ(value, nullptr) << step.fill << " " << step.keep << " " << i;
      }
    }
  }
}

// Records of ended routines' locals are found under their whole keys only.
TEST(DroppedLocals, FoundByTheWholeKey) {
  DroppedLocals dropped;
  EXPECT_EQ(dropped.Find("_f_x_vr"), nullptr);
  EXPECT_TRUE(DroppedLocals::Fits("_f_x_vr", "_f_"));
  // The prefix "_f_" and the ending "_vr" leave no name between them, and an empty name does not
  // fit.
  EXPECT_FALSE(DroppedLocals::Fits("_f__vr", "_f_"));
  EXPECT_FALSE(DroppedLocals::Fits("_f_x_fn", "_f_"));
  EXPECT_FALSE(DroppedLocals::Fits("_g_x_vr", "_f_"));
  for (int r = 0; r < 300; ++r) {
    const std::string prefix = "_f" + std::to_string(r) + "_";
    // Opens the scope whose prefix the following Add calls share. Prefixes such as "_f1_" and
    // "_f10_" begin alike, which the look-ups must keep apart.
    dropped.BeginScope(prefix);
    // Scopes hold 1 to 7 variables. Number is r * 10 + v, so scope 12 and variable 3 give 123 and
    // no two records share a number.
    for (int v = 0; v < 1 + r % 7; ++v)
      dropped.Add(prefix + "v" + std::to_string(v) + "_vr",
                  DroppedLocals::Record{r * 10 + v, v, static_cast<std::uint16_t>(r % 3), 1});
  }
  for (int r = 0; r < 300; ++r) {
    const std::string prefix = "_f" + std::to_string(r) + "_";
    // Going up to 7 asks each scope for at least one variable it does not have.
    for (int v = 0; v < 8; ++v) {
      const DroppedLocals::Record* found = dropped.Find(prefix + "v" + std::to_string(v) + "_vr");
      if (v < 1 + r % 7) {
        ASSERT_NE(found, nullptr) << prefix << v;
        EXPECT_EQ(found->Number, r * 10 + v);
        EXPECT_EQ(found->ArraySize, v);
        EXPECT_EQ(found->TypeIndex, r % 3);
      } else {
        EXPECT_EQ(found, nullptr) << prefix << v;
      }
    }
  }
  // The prefix and the name both count: _f1_ + v0 is not _f + 1_v0.
  EXPECT_NE(dropped.Find("_f1_v0_vr"), nullptr);
  EXPECT_EQ(dropped.Find("_f1_v0_fn"), nullptr);
  // A trailing blank makes it another key; the match has to cover the full length.
  EXPECT_EQ(dropped.Find("_f1_v0_vr "), nullptr);
  EXPECT_EQ(dropped.Find("_f1v0_vr"), nullptr);
}

// A table filled unsorted and then sorted has the order of the list's own
// sort, every entry still under its key.
TEST(IdentList, SortedOnceInTheListsOrder) {
  std::vector<std::string> keys = {"_b_vr", "_B_vr", "_a_fn", "Button1", "_abc_x_vr", "_ab_vr", "_Ab_vr", "z",
                                   "_f1_acc_vr", "_f10_acc_vr", "_f2_acc_vr", "_f1_i_vr", "_f1_fn", "_f10_fn"};
  for (int i = 0; i < 200; ++i) keys.push_back("_f" + std::to_string(i * 7 % 101) + "_v" + std::to_string(i) + "_vr");
  // A fixed seed keeps the order the same from run to run, so a failure can be repeated.
  std::mt19937 random(7);
  std::shuffle(keys.begin(), keys.end(), random);
  TIdentList list;
  // Sorting is switched off before filling, so entries are appended as they come and put in order
  // once, by SetSorted(true).
  list.SetSorted(false);
  TCSStringList reference;
  // Both settings are needed for the reference to sort as the identifier list does: by locale,
  // with letter case telling keys apart.
  reference.SetCaseSensitive(true);
  reference.SetLocaleSort(true);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The item's Number is its index in keys, a link back to its name that survives sorting.
    // release() gives up ownership, so from here the list alone holds the item.
    list.AddObject(keys[i], TIdentList::NewVariable(static_cast<std::int32_t>(i), "integer", true, false).release());
    reference.Add(keys[i]);
  }
  list.SetSorted(true);
  reference.Sort();
  ASSERT_EQ(list.Count(), reference.Count());
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Strings(i), reference.Strings(i)) << i;
    // Matching strings alone would not show that the items moved along with them; Number leads
    // back to the key each item was filed with.
    EXPECT_EQ(keys[static_cast<std::size_t>(list.Items(i)->Number)], list.Strings(i)) << i;
  }
}

TEST(DebugInfoList, FindLine) {
  TDebugInfoList map;
  std::int32_t line = 99;
  // An empty map is the one case here where FindLine returns false.
  EXPECT_FALSE(map.FindLine(0, line));
  // The arguments are line, then address.
  map.Add(3, 0);
  map.Add(5, 10);
  map.Add(7, 20);
  map.Add(8, 10);  // the address keeps its line
  const std::pair<std::int32_t, std::int32_t> rows[] = {
      {0, 3}, {10, 5}, {15, 5}, {19, 5}, {20, 7}, {25, 7}, {-4, -1}, {1, 3},
  };
  for (const auto& [address, expected] : rows) {
    ASSERT_TRUE(map.FindLine(address, line)) << address;
    EXPECT_EQ(line, expected) << address;
  }
  EXPECT_EQ(map.Count(), 3);
}

TEST(DebugInfoList, AddLineRecordsChangesOfLine) {
  TDebugInfoList map;
  // -1 before any entry, so a first line of 0 or more counts as a change.
  EXPECT_EQ(map.LastLine(), -1);
  map.AddLine(3, 0);
  // Same line as the last entry, so nothing is recorded: address 1 is covered by the entry at 0.
  map.AddLine(3, 1);
  map.AddLine(4, 2);
  map.AddLine(3, 5);  // back to an earlier line: a new entry
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs(map.Pairs().begin(), map.Pairs().end());
  // Pairs are address first, then line, the reverse of AddLine's arguments.
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{0, 3}, {2, 4}, {5, 3}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(map.LastLine(), 3);
}
