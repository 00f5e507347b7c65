// The module loader: what a good file loads into, one damaged file per check
// with the check's message, truncation at every byte, and the order of work
// (nothing is built from a file that fails its check sum).
#include <algorithm>
#include <functional>

#include "macro/compiler/debuginfolist.h"
#include "macro/compiler/eventlist.h"
#include "macro/runtime/funcmap.h"
#include "platform/rtl/stringlist.h"
#include "tests/macro/runtime/vmfixture.h"

using namespace macro;
using testasm::ModuleAsm;

namespace {

// A module that uses every section.
ModuleAsm Sample() {
  ModuleAsm a;
  a.ModuleName = "Sample module";
  a.PageMask = 5;
  a.KeywordSection = "";
  // GoodFileLoadsEveryTable expects Keywords to come from the "_keywords" entry of this misc
  // section.
  a.Misc = {{"_keywords", "kw1,kw2"}, {"_document", "doc"}, {"_menu", "menu"}};
  // Global() hands out slots from 1, so count, names and v take slots 1, 2 and 3. The damage rows
  // that edit Globals()[0] and Globals()[1] depend on this order.
  a.Global("count", "integer");
  a.Global("names", "string", 3);
  a.Global("v", "variant");
  // Here() returns a label number, not a code offset. This label is 0 and f below is 1, which is
  // how the label rows index Labels().
  const int main = a.Here();
  a.Line(1);
  // In a chained call the object expression is evaluated before the arguments of the next call
  // (guaranteed since C++17), so the six constants get the indexes 0 to 5 from left to right.
  // GoodFileLoadsEveryTable checks them by these indexes.
  a.Op(opPushConst, a.ConstInt(5)).Op(opPushConst, a.ConstString("s")).Op(opPushConst, a.ConstDouble(2.5));
  a.Op(opPushConst, a.ConstBool(true)).Op(opPushConst, a.ConstInt16(-3)).Op(opPushConst, a.ConstOther(99));
  a.Line(2);
  a.Op(opHalt);
  const int f = a.Here();
  a.Op(opReturn);
  a.Export("f", "integer", {{"string", kByValue}, {"variant", kByRef}}, f);
  a.Import("g", "Other", "string", {{"integer", kByValue}});
  a.Event("Button1Click", "TNotifyEvent", f);
  (void)main;
  return a;
}

// Compares failures as whole UTF-8 messages. LoadError() by default saves the file under the name
// "Bad" and Reason() has Bad.WZN built in, so a test that passes another name cannot use Reason().
class LoaderTest : public VmTest {
 protected:
  // The load's failure message, "" when it loads.
  std::string LoadError(const std::vector<std::uint8_t>& bytes, const std::string& name = "Bad") {
    const std::string path = Write(name + ".WZN", bytes);
    try {
      // ELoadError is the one type caught here. Another exception type leaves the helper and fails
      // the test, so the checks also prove that the loader turns its errors into ELoadError.
      R().Modules->LoadModule(path, false);
    } catch (const ELoadError& e) {
      EXPECT_EQ(e.FileName, path);
      return U8(e.Message);
    }
    return "";
  }
  // The full message for a UTF-8 reason.
  static std::string Reason(const std::string& reason) {
    return "Невозможно загрузить Модуль.ЗОТ <Bad.WZN>, причина: " + reason;
  }
};

TEST_F(LoaderTest, GoodFileLoadsEveryTable) {
  MModule* m = Load(Sample(), "Sample");
  EXPECT_EQ(m->HeaderName, "Sample module");
  EXPECT_EQ(m->PageMask, 5);
  EXPECT_FALSE(m->IsLibrary);
  EXPECT_EQ(m->Keywords, "kw1,kw2");
  EXPECT_EQ(m->FunList, R().FunList.get());
  // Six constants are declared in Sample(). The last one has the type code 99 and no value bytes,
  // and it is expected as an empty variant instead of a load failure.
  ASSERT_EQ(m->Constants.size(), 6u);
  EXPECT_EQ(m->Constants[0].Type(), varInteger);
  EXPECT_EQ(m->Constants[1].Type(), varString);
  EXPECT_EQ(m->Constants[2].VDouble(), 2.5);
  EXPECT_EQ(m->Constants[3].Type(), varBoolean);
  EXPECT_EQ(m->Constants[4].Type(), varSmallint);
  EXPECT_EQ(m->Constants[4].VSmallint(), -3);
  EXPECT_TRUE(m->Constants[5].IsEmpty());
  // Three globals give four elements, because slot numbers start at 1 and element 0 stays empty.
  ASSERT_EQ(m->Globals.size(), 4u);
  EXPECT_TRUE(m->Globals[0].IsEmpty());
  EXPECT_EQ(m->Globals[1].Type(), varInteger);
  EXPECT_EQ(m->Globals[2].Type(), varArray | varOleStr);
  EXPECT_EQ(VarArrayHighBound(m->Globals[2], 1), 2);  // three elements 0..2
  EXPECT_TRUE(m->Globals[3].IsEmpty());
  EXPECT_EQ(m->Exports->Count(), 1);
  EXPECT_EQ(m->Exports->Items(0)->ParamCount, 2);
  EXPECT_EQ(m->Exports->Items(0)->Params[1].Mode, kByRef);
  EXPECT_EQ(m->Imports->Items(0)->ModuleName, "Other");
  // No module "Other" is loaded in this test, and the import is expected to have the address -1
  // after the load.
  EXPECT_EQ(m->Imports->Items(0)->Address, -1);
  TEventListItem* h = nullptr;
  ASSERT_TRUE(m->Handlers->FindEvent("Button1Click", h));
  EXPECT_EQ(h->HandlerEventType, "TNotifyEvent");
  // One label for each of the two Here() calls in Sample().
  EXPECT_EQ(m->Labels.size(), 2u);
  ASSERT_NE(m->DebugLines, nullptr);
  EXPECT_EQ(m->DebugLines->Count(), 2);
  m->PC = 0;
  EXPECT_EQ(m->GetCurrentLine(), 1);
  EXPECT_EQ(m->GetFileName(), "Sample.WZN");
}

TEST_F(LoaderTest, GlobalArraysStoreTheirElementCount) {
  // The element count decides the shape: 0 gives a plain value, and n gives an array with the
  // bounds 0 to n - 1. So 4 dates have the high bound 3, and a count of 1 is still an array, with
  // the high bound 0.
  const struct {
    const char* type;
    std::int32_t elements;
    TVarType expected;
    int high;  // -1: not an array
  } rows[] = {
      {"integer", 1, varArray | varInteger, 0},  // one element is an array, not a plain value
      {"date", 4, varArray | varDate, 3},
      {"bool", 2, varArray | varBoolean, 1},
      {"float", 0, varDouble, -1},
      {"variant", 5, varArray | varVariant, 4},
      {"TStringList", 3, varEmpty, -1},  // arrays of classes stay empty
  };
  for (const auto& r : rows) {
    Fresh();
    ModuleAsm a;
    a.Global("x", r.type, r.elements);
    a.Here();
    a.Op(opHalt);
    MModule* m = Load(a);
    // The row's variable is the first global, so it is in slot 1.
    EXPECT_EQ(m->Globals[1].Type(), r.expected) << r.type;
    if (r.high >= 0) {
      EXPECT_EQ(VarArrayHighBound(m->Globals[1], 1), r.high) << r.type;
    }
  }
}

// Arrays of classes stay empty, so the limit itself loads without allocating it.
TEST_F(LoaderTest, GlobalArraysUpToTheLimitLoad) {
  ModuleAsm a;
  // The limit applies to the sum over the globals, not to one array: kMaxGlobalElements - 1 here
  // plus 1 below is exactly the limit and has to load.
  a.Global("a", "TStringList", static_cast<std::int32_t>(kMaxGlobalElements) - 1);
  a.Global("b", "TStringList", 1);
  a.Here();
  a.Op(opHalt);
  MModule* m = Load(a);
  EXPECT_EQ(m->Globals.size(), 3u);
}

TEST_F(LoaderTest, OneDamagedFilePerCheck) {
  using Damage = std::function<void(ModuleAsm&)>;
  using Bytes = std::function<void(std::vector<std::uint8_t>&)>;
  // The key has to be the exact tag text that ModuleAsm writes. With a misspelt key the file stays
  // undamaged and loads, and the row fails with an empty message.
  const auto tag = [](const char* t) { return [t](ModuleAsm& a) { a.TagReplace[t] = "[Wrong]"; }; };
  // CountDelta changes the count in the body while the header keeps the true one, so the two
  // disagree by d.
  const auto count = [](const char* s, int d) { return [s, d](ModuleAsm& a) { a.CountDelta[s] = d; }; };
  // `damage` edits the assembler before Bytes(), so the file gets a check sum that fits the damage
  // and the check meant by the row has to catch it. `bytes` edits the finished file, whose sum
  // stays as it was unless the row calls FixCrc().
  const struct {
    const char* what;
    Damage damage;
    Bytes bytes;
    std::string reason;
  } rows[] = {
      {"magic", nullptr, [](auto& b) { b[0] = 'X'; }, U8(Rres::inval_sign)},
      {"version too old", [](ModuleAsm& a) { a.Version = 600220; }, nullptr, U8(Rres::inval_headerformat)},
      {"version newer", [](ModuleAsm& a) { a.Version = 600222; }, nullptr, U8(Rres::inval_version2)},
      {"function count", [](ModuleAsm& a) { a.FunctionCount = 17; }, nullptr,
       "Отсутствует таблица переадресации для данного Модуля.ЗОТ (17)"},
      {"form start", tag("[FormNameStart]"), nullptr, U8(Rres::inval_form)},
      {"form end", tag("[FormNameEnd]"), nullptr, U8(Rres::inval_form)},
      {"keywords end", [](ModuleAsm& a) { a.KeywordSection = "k"; a.TagReplace["[KeywordEnd]"] = "x"; }, nullptr,
       U8(Rres::inval_keywords)},
      {"misc end", [](ModuleAsm& a) { a.Misc = {{"_keywords", "k"}}; a.TagReplace["[MiscEnd]"] = "x"; }, nullptr,
       U8(Rres::inval_misc)},
      {"export start", tag("[ExportStart]"), nullptr, U8(Rres::inval_exports)},
      {"export count", count("exports", 1), nullptr, U8(Rres::inval_exports)},
      {"export end", tag("[ExportEnd]"), nullptr, U8(Rres::inval_exports)},
      {"export args", [](ModuleAsm& a) { a.Export("h", "integer", std::vector<testasm::Arg>(21, {"integer"}), 0); },
       nullptr, U8(Rres::inval_exports)},
      {"import start", tag("[ImportStart]"), nullptr, U8(Rres::inval_imports)},
      {"import count", count("imports", -1), nullptr, U8(Rres::inval_imports)},
      {"import end", tag("[ImportEnd]"), nullptr, U8(Rres::inval_imports)},
      {"label start", tag("[LabelStart]"), nullptr, U8(Rres::inval_labels)},
      {"label count", count("labels", 1), nullptr, U8(Rres::inval_labels)},
      {"label end", tag("[LabelEnd]"), nullptr, U8(Rres::inval_labels)},
      {"negative label offset", [](ModuleAsm& a) { a.Labels()[1] = -4; }, nullptr, U8(Rres::inval_labels)},
      {"label past the code", [](ModuleAsm& a) { a.Labels()[0] = a.Offset() + 1; }, nullptr,
       U8(Rres::inval_labels)},
      {"event start", tag("[EventStart]"), nullptr, U8(Rres::inval_events)},
      {"event count", count("events", 2), nullptr, U8(Rres::inval_events)},
      {"event end", tag("[EventEnd]"), nullptr, U8(Rres::inval_events)},
      {"const start", tag("[ConstStart]"), nullptr, U8(Rres::inval_consts)},
      {"const count", count("consts", 1), nullptr, U8(Rres::inval_consts)},
      {"const end", tag("[ConstEnd]"), nullptr, U8(Rres::inval_consts)},
      {"globals start", tag("[GVarStart]"), nullptr, U8(Rres::inval_vars)},
      {"globals count", count("globals", 1), nullptr, U8(Rres::inval_vars)},
      {"globals end", tag("[GVarEnd]"), nullptr, U8(Rres::inval_vars)},
      {"global slot 0", [](ModuleAsm& a) { a.Globals()[0].Slot = 0; }, nullptr, U8(Rres::inval_vars)},
      {"global slot too high", [](ModuleAsm& a) { a.Globals()[0].Slot = 9; }, nullptr, U8(Rres::inval_vars)},
      {"global slot twice", [](ModuleAsm& a) { a.Globals()[1].Slot = 1; }, nullptr, U8(Rres::inval_vars)},
      {"negative element count", [](ModuleAsm& a) { a.Globals()[1].Elements = -1; }, nullptr, U8(Rres::inval_vars)},
      {"element count beyond the limit", [](ModuleAsm& a) { a.Globals()[1].Elements = INT32_MAX; }, nullptr,
       U8(Rres::inval_vars)},
      {"arrays together beyond the limit",
       [](ModuleAsm& a) {
         // Either array alone is below the limit. For an even limit L the sum is L / 2 + 1 + L / 2
         // = L + 1, one element too many.
         a.Globals()[1].Elements = static_cast<std::int32_t>(kMaxGlobalElements / 2) + 1;
         a.Global("more", "string", static_cast<std::int32_t>(kMaxGlobalElements / 2));
       },
       nullptr, U8(Rres::inval_vars)},
      {"code start", tag("[BinCodeStart]"), nullptr, U8(Rres::inval_code)},
      {"instruction count", count("instructions", 1), nullptr, U8(Rres::inval_code)},
      {"code size", count("codesize", 1), nullptr, U8(Rres::inval_code)},
      {"code end", tag("[BinCodeEnd]"), nullptr, U8(Rres::inval_code)},
      {"debug start", tag("[DebugStart]"), nullptr, U8(Rres::inval_debug)},
      {"debug end", tag("[DebugEnd]"), nullptr, U8(Rres::inval_debug)},
      {"debug flag without section", nullptr,
       [](auto& b) {
         // Cut the debug section off; the flag still announces it.
         const std::string tagText = "[DebugStart]";
         auto it = std::search(b.begin(), b.end(), tagText.begin(), tagText.end());
         // The tag is stored behind its int16 length, so the cut starts two bytes before the text.
         // Otherwise a stray length would remain at the end of the file.
         b.erase(it - 2, b.end());
         // With a matching sum, the missing section is the sole damage in this file.
         testasm::ModuleAsm::FixCrc(b);
       },
       U8(SReadError)},
      {"check sum", nullptr, [](auto& b) { b[b.size() - 20] ^= 1; }, U8(Rres::inval_macro_crc)},
      {"trailing bytes", [](ModuleAsm& a) { a.Trailer = {1, 2, 3}; }, [](auto& b) {
         // The three trailer bytes were summed as part of the body. Cutting them leaves complete
         // sections under a sum made for a longer file.
         b.resize(b.size() - 3);  // CRC over the trailer, bytes gone: the sum fails
       },
       U8(Rres::inval_macro_crc)},
      {"duplicate handler", [](ModuleAsm& a) { a.Event("Button1Click", "TNotifyEvent", 0); }, nullptr,
       "Обработчик события уже определен/Event handler is already defined: <Button1Click>"},
      {"negative string length", nullptr,
       [](auto& b) {
         // The form section's end tag length is the int16 after the flag byte.
         const std::size_t at = kPrefixSize + kHeaderSize + 2 + 15 + 1;
         // Two 0xFF bytes read as the int16 length -1. The offset passes the start tag (2 length
         // bytes and 15 characters) and one flag byte; if Sample() had a form name, its length
         // would be at this place instead. The sum is not recomputed, so the row also shows that a
         // failed read is reported ahead of a wrong sum.
         b[at] = 0xFF;
         b[at + 1] = 0xFF;
       },
       U8(SReadError)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Fresh();
    ModuleAsm a = Sample();
    // This entry is also what the check sum row damages. The file ends with 8 bytes of line entry
    // and 12 bytes of "[DebugEnd]" with its length, so b.size() - 20 is the low byte of the line
    // number: 3 becomes 2, which leaves the layout intact.
    a.Line(3);  // ensure a debug section exists for the debug rows
    a.Op(opNop);
    // Runs after the last instruction is emitted, so Offset() + 1 in the label row lies one byte
    // past the final code.
    if (r.damage) r.damage(a);
    auto bytes = a.Bytes();
    if (r.bytes) r.bytes(bytes);
    EXPECT_EQ(LoadError(bytes), Reason(r.reason));
    // A failed load must not leave a module in the list.
    EXPECT_EQ(R().Modules->Count(), 0);
  }
}

TEST_F(LoaderTest, OldPrefixAndRedirectTables) {
  // The older 12-byte prefix: its mark overlaps the sum's low byte, so pick a
  // module name whose sum has a zero low byte.
  ModuleAsm a = Sample();
  a.OldPrefix = true;
  // Tries names until the sum fits. The sum covers the body, which contains the module name, so
  // each name gives a new sum, and about one in 256 has a zero low byte.
  for (int i = 0;; ++i) {
    a.ModuleName = "Old" + std::to_string(i);
    // The probe needs the newer prefix, where the sum's low byte can be seen. In the older one the
    // mark is written over it. The sum itself is the same for both, since the prefix is not part
    // of it.
    a.OldPrefix = false;
    const auto plain = a.Bytes();
    a.OldPrefix = true;
    if (plain[kPrefixCrcOffset] == 0) break;
  }
  EXPECT_EQ(LoadError(a.Bytes(), "Old"), "");

  // A module compiled against another table size loads through a redirect
  // table of its version and size.
  Fresh();
  auto table = std::make_unique<TFunList>();
  table->RegisterFunction("A", nullptr, PropArgType("integer"));
  table->RegisterFunction("B", nullptr, PropArgType("integer"));
  // Kept for the comparison below, because AddMap() takes over the table.
  TFunList* raw = table.get();
  R().FuncMaps->AddMap(kModuleVersion, std::move(table));
  ModuleAsm b = Sample();
  // Matches the two functions registered above. The version is the assembler's default,
  // kModuleVersion, under which the table was added.
  b.FunctionCount = 2;
  MModule* m = Load(b);
  EXPECT_EQ(m->FunList, raw);
}

TEST_F(LoaderTest, EveryTruncationFailsCleanly) {
  const auto bytes = Sample().Bytes();
  // Runs from the empty file to the file without its last byte. The whole file is left out, since
  // it loads.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Fresh();
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    const std::string err = LoadError(cut);
    // The reason differs with the place of the cut, so just the start is compared. A cut file that
    // loads gives "", which fails here too.
    EXPECT_TRUE(err.starts_with("Невозможно загрузить Модуль.ЗОТ <Bad.WZN>, причина: ")) << n << ": " << err;
  }
}

TEST_F(LoaderTest, MissingFile) {
  // For a missing file LoadModule() returns -1, while the MModule constructor below throws.
  // Damaged files do throw out of LoadModule(), as LoadError() relies on.
  EXPECT_EQ(R().Modules->LoadModule((dir_ / "None.WZN").string(), false), -1);
  try {
    MModule m((dir_ / "None.WZN").string(), false, &R());
    FAIL();
  } catch (const ELoadError& e) {
    EXPECT_TRUE(U8(e.Message).starts_with("Невозможно загрузить Модуль.ЗОТ <None.WZN>, причина: Cannot open file"))
        << U8(e.Message);
    EXPECT_EQ(e.PageMask, 256);
  }
}

TEST_F(LoaderTest, ClassGlobalsAreBuiltOnlyFromACheckedFile) {
  // Needed before the load: a class global is looked up by its class name, and an unknown name
  // fails the load, as the end of this test shows.
  RegisterClass(TStringList::StaticClass());
  std::vector<TObject*> notified;
  R().ModuleNotifyClosure = [&](MModule*, TObject* o) { notified.push_back(o); };
  ModuleAsm a;
  a.Global("list", "TStringList");
  // The last argument marks a component. The two component globals take the slots 2 and 3, and the
  // load is expected to give no notification for them.
  a.Global("Form1", "TForm", 0, true);
  a.Global("Button1", "TButton", 0, true);
  a.Here();
  a.Op(opHalt);

  // A damaged byte in the code: the check sum fails, nothing was created.
  auto bytes = a.Bytes();
  // The file ends with "[BinCodeEnd]", 12 characters after a 2-byte length, so the byte at size -
  // 15 is the last code byte. This holds while the module has no Line() call, which would add a
  // debug section behind the code.
  bytes[bytes.size() - 15] ^= 0x55;  // the opHalt byte
  EXPECT_EQ(LoadError(bytes), Reason(U8(Rres::inval_macro_crc)));
  EXPECT_TRUE(notified.empty());

  // There is no Fresh() before this load, so it also shows that the same runtime still loads
  // modules after a failure.
  MModule* m = Load(a);
  ASSERT_EQ(notified.size(), 1u);
  // The object has to be reachable both as a pointer in GlobalObjects and through the variant in
  // Globals, under the same slot number.
  EXPECT_EQ(m->GlobalObjects[1], notified[0]);
  EXPECT_EQ(VariantToObject(m->Globals[1]), notified[0]);
  EXPECT_TRUE(notified[0]->ClassNameIs("TStringList"));
  EXPECT_EQ(m->FormSlot, 2);
  EXPECT_TRUE(m->ComponentFlags[3]);
  EXPECT_EQ(m->ComponentNames[3], "Button1");

  // An unregistered class fails with the class library's message.
  Fresh();
  ModuleAsm c;
  c.Global("x", "TNoSuchClass");
  c.Here();
  c.Op(opHalt);
  EXPECT_EQ(LoadError(c.Bytes()), "Невозможно загрузить Модуль.ЗОТ <Bad.WZN>, причина: Class TNoSuchClass not found");
}

TEST_F(LoaderTest, InterfaceOnlyKeepsExportsAndImports) {
  const std::string path = Write("Iface.WZN", Sample().Bytes());
  // Sample() fills every section, so the empty tables below come from this way of loading and not
  // from an empty file.
  auto m = MModule::MModuleForImport(path);
  EXPECT_TRUE(m->InterfaceOnly);
  EXPECT_EQ(m->Exports->Count(), 1);
  EXPECT_EQ(m->Imports->Count(), 1);
  EXPECT_TRUE(m->Globals.empty());
  EXPECT_TRUE(m->Labels.empty());
  EXPECT_TRUE(m->Constants.empty());
  EXPECT_EQ(m->DebugLines, nullptr);
  EXPECT_EQ(m->FunList, nullptr);

  ModuleAsm old = Sample();
  // The version check applies to this way of loading too.
  old.Version = 600222;
  const std::string oldPath = Write("Old.WZN", old.Bytes());
  EXPECT_THROW(MModule::MModuleForImport(oldPath), ELoadError);
}

}  // namespace
