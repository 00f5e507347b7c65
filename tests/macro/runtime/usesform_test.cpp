// The compiler's uses clause served by the run time: used modules found
// beside the source, in the user's and the system's module directory (in that
// order, names without regard to case), their failures framed with the file
// name; the form element: form file read, style checked, handler labels,
// form and component variables, and the form event check after parsing.
#include <fstream>

#include "macro/compiler/formdecl.h"
#include "platform/rtl/classinfo.h"
#include "platform/vcl/stdctrls.h"
#include "tests/macro/runtime/compilerun.h"

using namespace compilerun;

namespace {

// Expected messages, built in cp1251 as the compiler frames them.
AnsiString Syntax(int line, std::string_view text) {
  // The nested text starts on a new line, and AnsiString joins it in cp1251. Frames can be nested,
  // so a module's own syntax error may appear inside another one.
  return Mres::Fmt(Mres::synt_err, {std::to_string(line), "\r\n" + AnsiString(text)});
}
AnsiString ModuleError(const char* file, std::string_view reason) {
  return Mres::Fmt(Mres::module_error, {file, reason});
}
// Frame for failures found after parsing. It has no line number, unlike Syntax.
AnsiString Build(std::string_view text) { return Mres::Fmt(Mres::build_err, {"\r\n" + AnsiString(text)}); }

class UsesTest : public CompileRunTest {
 protected:
  // A library module exporting `function` (integer, no parameters), compiled
  // into `dir` under the file name `file`.
  void PutLibrary(const std::string& dir, const std::string& file, const std::string& function) {
    // The library is compiled in "build", which is not one of the searched directories, and then
    // copied. The compiler can therefore find only the copy, and the file's name and case are free
    // to choose.
    const std::string src = Put("build/Lib.z", "module {\nextfunc integer " + function + "() { return 1; }\n}\n");
    ASSERT_EQ(Compile(src), "");
    std::filesystem::create_directories(dir_ / dir);
    std::filesystem::copy_file(ModuleFileFor(src), dir_ / dir / file,
                               std::filesystem::copy_options::overwrite_existing);
  }
};

// Every directory's library exports a different function, so whether the call compiles tells which
// file was taken. The "hides" rows show that the search ends at the first file found: a function
// missing there is not looked for in the next directory.
TEST_F(UsesTest, ModulesAreFoundInOrder) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> libraries;  // {dir, exported function}
    const char* call;
    bool compiles;
  } rows[] = {
      {"source directory", {{"src", "InSource"}}, "InSource", true},
      {"user directory", {{"user", "InUser"}}, "InUser", true},
      {"system directory", {{"sys", "InSystem"}}, "InSystem", true},
      {"source before system", {{"src", "InSource"}, {"sys", "InSystem"}}, "InSource", true},
      {"source hides system", {{"src", "InSource"}, {"sys", "InSystem"}}, "InSystem", false},
      {"user before system", {{"user", "InUser"}, {"sys", "InSystem"}}, "InUser", true},
      {"user hides system", {{"user", "InUser"}, {"sys", "InSystem"}}, "InSystem", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Libraries of the previous row would still be found, so all three directories are emptied
    // first.
    for (const char* d : {"src", "user", "sys"}) std::filesystem::remove_all(dir_ / d);
    for (const auto& [dir, function] : row.libraries) PutLibrary(dir, "Lib.WZN", function);
    // The program always lies in "src", which makes that the source directory even in rows that
    // put no library there.
    const std::string src = Put("src/Prog.z", std::string("program(\"P\", 1) {\nuses Lib;\nvar integer x;\nmain { x = ") +
                                                  row.call + "(); }\n}\n");
    const std::string error = Compile(src, (dir_ / "user").string(), (dir_ / "sys").string());
    if (row.compiles) EXPECT_EQ(error, "");
    else EXPECT_NE(error, "");
  }
}

TEST_F(UsesTest, NamesWithoutRegardToCase) {
  // The file is "lib.wzn" and the clause says LIB, so neither the name nor the extension matches
  // letter for letter. This matters where the file system itself distinguishes case.
  PutLibrary("src", "lib.wzn", "Twice");
  const std::string src = Put("src/Prog.z", "program(\"P\", 1) {\nuses LIB;\nvar integer x;\nmain { x = Twice(); }\n}\n");
  EXPECT_EQ(Compile(src), "");
}

TEST_F(UsesTest, FailuresAreFramedWithTheFileName) {
  PutLibrary("src", "Lib.WZN", "Twice");
  PutLibrary("src", "Other.WZN", "Twice");
  // Forty bytes that are no module, so the loader already fails at the header's prefix.
  Put("src/Broken.WZN", std::string(40, 'x'));
  const struct {
    const char* name;
    const char* uses;
    AnsiString error;
  } rows[] = {
      {"named twice", "Lib, Lib", Syntax(2, ModuleError("Lib.WZN", Mres::module_uses))},
      {"named twice in another case", "Lib, lib", Syntax(2, ModuleError("lib.WZN", Mres::module_uses))},
      {"nowhere", "Nowhere", Syntax(2, ModuleError("Nowhere.WZN", Mres::module_notexists))},
      {"two modules export one name", "Lib, Other",
       Syntax(2, ModuleError("Other.WZN", Syntax(2, Mres::Fmt(Mres::var_already, {"Twice"}))))},
      // A damaged file keeps the loader's message, in a plain syntax frame.
      {"damaged", "Broken",
       Syntax(2, AnsiFromUtf8("Невозможно загрузить Модуль.ЗОТ <Broken.WZN>, причина: Неверные заголовок (префикс)"))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string src =
        Put("src/Prog.z", std::string("program(\"P\", 1) {\nuses ") + row.uses + ";\nmain { }\n}\n");
    // The expected text was built in cp1251 and Compile returns UTF-8, so it is converted before
    // comparing.
    EXPECT_EQ(Compile(src), U8(row.error));
  }
}

TEST_F(UsesTest, ImportedFunctionsKeepTheirSignature) {
  const std::string lib = Put("Lib.z",
                              "module {\n"
                              "extfunc integer Add(integer a, integer ref b) { b = b + a; return b; }\n"
                              "extfunc string Name() { return \"lib\"; }\n"
                              "}\n");
  // Compiling puts the module beside Lib.z, the directory Prog.z is written to as well, so no
  // other directory has to be passed.
  ASSERT_EQ(Compile(lib), "");
  const struct {
    const char* body;
    bool compiles;
  } rows[] = {
      {"x = Add(1, x);", true},
      {"s = Name();", true},
      {"x = Add(1, 2);", false},  // the second argument is by reference
      {"x = Name();", false},     // a string result
      {"x = Add(1);", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    const std::string src = Put("Prog.z", std::string("program(\"P\", 1) {\nuses Lib;\nvar integer x;\nvar string s;\n"
                                                      "main { ") + row.body + " }\n}\n");
    if (row.compiles) EXPECT_EQ(Compile(src), "");
    else EXPECT_NE(Compile(src), "");
  }
}

// ---------------------------------------------------------------------------
// The form element.

const char* const kForm = R"(object MainForm: TForm
  FormStyle = %STYLE%
  OnShow = Shown
  object OkButton: TButton
    OnClick = Pressed
  end
  object NoButton: TButton
    OnClick = Pressed
  end
end
)";

const char* const kSource = R"(program("F", 1)
{
uses form;
var integer n;
event TNotifyEvent Pressed(TObject Sender) { n++; }
event TNotifyEvent Shown(TObject Sender) { n = 0; }
main { }
}
)";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Replaces the first occurrence only. If `from` does not occur, find gives npos and replace
  // throws, so a row whose pattern no longer fits kSource fails loudly.
  text.replace(text.find(from), from.size(), to);
  return text;
}

std::string FormText(const char* style = "fsNormal") {
  std::string text = kForm;
  // 7 is the length of "%STYLE%".
  text.replace(text.find("%STYLE%"), 7, style);
  return text;
}

class FormDeclTest : public CompileRunTest {
 protected:
  // Compiles `source` with the form file `Prog.DFM` in process and keeps the
  // compiler for inspection; "" on success, else the message. `registered`
  // runs between the registration and the compile.
  std::string CompileHere(const std::string& source, const std::function<void()>& registered = {}) {
    source_ = std::make_unique<TStringStream>(AnsiFromUtf8(source));
    compiler_ = std::make_unique<Compiler>(source_.get(), &output_, (dir_ / "Prog.DFM").string(), "", "",
                                           dir_.string() + "/");
    Register(*compiler_);
    // Runs after Register so that a test can still change what the registration set up, and before
    // any of the source is parsed.
    if (registered) registered();
    try {
      compiler_->Compile();
    } catch (const Exception& e) {
      return U8(e.Message);
    }
    // The compiler is kept on failure as well as on success, so tests can inspect its state after
    // either.
    return "";
  }
  const TIdentListItem* Ident(const char* key) const {
    TIdentListItem* item = nullptr;
    compiler_->Idents->FindItem(key, item);
    return item;
  }

  // The compiler holds pointers to both streams. Members are destroyed in reverse order, so it
  // goes before them as long as it is declared last.
  std::unique_ptr<TStringStream> source_;
  TMemoryStream output_;
  std::unique_ptr<Compiler> compiler_;
};

// Slots follow the order of declaration: the form is 1, its buttons are 2 and 3 in file order, and
// the program's own n comes after them at 4 because the uses clause precedes it.
TEST_F(FormDeclTest, FormAndComponentsBecomeVariables) {
  PutForm("Prog.DFM", FormText());
  ASSERT_EQ(CompileHere(kSource), "");
  const struct {
    const char* key;
    int slot;
    const char* type;
    int component;
  } rows[] = {
      {"MainForm", 1, "TForm", 1},
      {"OkButton", 2, "TButton", 1},
      {"NoButton", 3, "TButton", 1},
      {"_n_vr", 4, "integer", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const TIdentListItem* item = Ident(row.key);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Number, row.slot);
    EXPECT_EQ(item->TypeDesc.TypeName, row.type);
    EXPECT_EQ(item->IsFormComponent, row.component);
    EXPECT_EQ(item->IsGlobal, 1);
  }
  // One holder per event reference; one label per handler, placed by its event.
  ASSERT_EQ(compiler_->Methods->Count(), 3);
  EXPECT_EQ(ObjectAs<TMethodNameHolder>(compiler_->Methods->Items(1))->Name, "Pressed");
  std::int32_t pressed = -1, shown = -1;
  EXPECT_TRUE(compiler_->LabelNames->FindPosition("_Pressed_lb", pressed));
  EXPECT_TRUE(compiler_->LabelNames->FindPosition("_Shown_lb", shown));
  // The event's identifier must carry the position of the label the form refers to, since this is
  // what connects the two.
  EXPECT_EQ(Ident("_Pressed_ev")->Number, pressed);
  EXPECT_EQ(Ident("_Shown_ev")->Number, shown);
}

TEST_F(FormDeclTest, FormErrors) {
  // The form file's problem, with the file named in its native form.
  const auto problem = [&](std::string_view reason) {
    // The message contains the full path, so it can only be built once the test's directory is
    // known.
    return Mres::Fmt(Mres::bad_fm_format_in, {AnsiFromUtf8((dir_ / "Prog.DFM").string()), reason});
  };
  const struct {
    const char* name;
    std::string form;  // "" : no form file; "text:" prefix: a text form file
    std::string source;
    AnsiString error;
  } rows[] = {
      {"style normal", FormText("fsNormal"), kSource, ""},
      {"style stay on top", FormText("fsStayOnTop"), kSource, ""},
      {"style MDI child", FormText("fsMDIChild"), kSource, Syntax(3, Mres::bad_form)},
      {"style MDI form", FormText("fsMDIForm"), kSource, Syntax(3, Mres::bad_form)},
      {"no form file", "", kSource, Syntax(3, problem(Mres::fm_missing))},
      {"text form file", "text:" + FormText(), kSource, Syntax(3, problem(Mres::fm_text))},
      {"unregistered class", "object MainForm: TForm\n  object X: TNoSuchThing\n  end\nend\n", kSource,
       Syntax(3, problem(Mres::Fmt(Mres::fm_damaged, {"Class TNoSuchThing not found"})))},
      {"damaged binary form", "binary:TPF0\x07", kSource,
       Syntax(3, problem(Mres::Fmt(Mres::fm_damaged, {"Invalid stream format"})))},
      {"form twice", FormText(), Replace(kSource, "uses form;", "uses form, form;"),
       Syntax(3, Mres::Fmt(Mres::var_already, {"OkButton"}))},
      {"handler not defined", FormText(), Replace(kSource, "event TNotifyEvent Shown(TObject Sender) { n = 0; }\n", ""),
       Build(Mres::Fmt(Mres::linker_error2, {"_Shown_lb"}))},
      {"handler of another type", FormText(),
       Replace(kSource, "TNotifyEvent Shown(TObject Sender)", "TCloseQueryEvent Shown(TObject Sender, bool ref CanClose)"),
       Build(Mres::Fmt(Mres::wrong_eventtype, {"Shown"}))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this the "no form file" row would find the form of the row before it.
    std::filesystem::remove(dir_ / "Prog.DFM");
    // The prefixes choose how the file is written: "text:" and "binary:" put the remaining
    // characters there unchanged, while an unprefixed form goes through PutForm. An empty string
    // writes nothing.
    if (row.form.rfind("text:", 0) == 0) Put("Prog.DFM", row.form.substr(5));
    else if (row.form.rfind("binary:", 0) == 0) Put("Prog.DFM", row.form.substr(7));
    else if (!row.form.empty()) PutForm("Prog.DFM", row.form);
    EXPECT_EQ(CompileHere(row.source), U8(row.error));
  }
}

// The run time reads no forms: its form hook hands the element to the reader
// the forms layer installed, looked up when the element is met, and without
// one the element fails as in a compiler without hooks.
TEST_F(FormDeclTest, TheFormElementGoesToTheInstalledReader) {
  PutForm("Prog.DFM", FormText());
  // The reader is a global pointer shared with other tests, so it is saved here and put back at
  // the end.
  const auto installed = CompilerFormDeclarer;
  CompilerFormDeclarer = nullptr;
  EXPECT_EQ(CompileHere(kSource), U8(Syntax(3, Mres::bad_fm_format)));
  EXPECT_EQ(compiler_->Form, nullptr);
  // The reader is installed only after Register has run. The compile succeeds because the pointer
  // is read when the element is met, not when the hooks are registered.
  EXPECT_EQ(CompileHere(kSource, [] { InstallModuleFormLoader(); }), "");
  EXPECT_NE(Ident("MainForm"), nullptr);
  CompilerFormDeclarer = installed;
}

TEST_F(FormDeclTest, ComponentsWithoutNames) {
  // Forms a designer could not save but a file can hold: written from live
  // components.
  const struct {
    const char* name;
    bool formNamed, buttonNamed;
    const char* error;
  } rows[] = {
      {"nameless form", false, true, "TForm"},
      {"nameless component", true, false, "TButton"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      // The inner block destroys the form, and with it the button it owns, before the compiler
      // reads the file.
      TForm form(nullptr);
      if (row.formNamed) form.SetName("MainForm");
      auto* button = new TButton(&form);
      button->SetParent(&form);
      if (row.buttonNamed) button->SetName("OkButton");
      WriteComponentResFile((dir_ / "Prog.DFM").string(), &form);
    }
    EXPECT_EQ(CompileHere("program(\"F\", 1) {\nuses form;\nmain { }\n}\n"),
              U8(Syntax(2, Mres::Fmt(Mres::var_has_noname, {row.error}))));
  }
}

// An event type with a name of its own keeps it. A nameless one is recognised by its parameter
// list, where the classes and by-reference marks count: "bool& CanClose" gives TCloseQueryEvent,
// but "bool CanClose" gives an empty string.
TEST_F(FormDeclTest, EventTypeOfAProperty) {
  const TMethodTypeInfo named("TSomethingEvent", "(TObject* Sender)");
  const TMethodTypeInfo notify("", "(TObject* Sender)");
  const TMethodTypeInfo dataset("", "(TDataSet* DataSet)");
  const TMethodTypeInfo close("", "(TObject* Sender, bool& CanClose)");
  const TMethodTypeInfo edit("", "(TObject* Sender, TField* Field, bool& AllowEdit)");
  // The third argument is a result type. The parameters equal those of TNotifyEvent, yet a
  // function must not be taken for one.
  const TMethodTypeInfo function("", "(TObject* Sender)", "int");
  const TMethodTypeInfo four("", "(TObject* A, TObject* B, TObject* C, TObject* D)");
  const TMethodTypeInfo byValue("", "(TObject* Sender, bool CanClose)");
  const struct {
    const TMethodTypeInfo* type;
    const char* expected;
  } rows[] = {
      {&named, "TSomethingEvent"}, {&notify, "TNotifyEvent"}, {&dataset, "TDataSetNotifyEvent"},
      {&close, "TCloseQueryEvent"}, {&edit, "TDBEditShowEvent"}, {&function, ""},
      {&four, ""}, {&byValue, ""}, {nullptr, ""},
  };
  for (const auto& row : rows) {
    TEventInfo event;
    event.Type = row.type;
    // On failure the parameter count identifies the row. The last row has no type, so the pointer
    // is tested before it is used.
    EXPECT_EQ(PropTypeToMacroType(event), row.expected) << (row.type ? row.type->Params.size() : 0);
  }
}

}  // namespace
