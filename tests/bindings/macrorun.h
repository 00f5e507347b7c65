// A fixture for the binding tests: macro sources (UTF-8 here, cp1251 on disk,
// with an optional form in the text form) compiled by the compiler with the
// compiler's hub and called on a Runner filled by the run time's hub through
// its entry point `integer f(ref variant data)`. Host services are recorded;
// 1007 answers the text 1006 kept last, as the main window does.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bindings/registration.h"
#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/funlist.h"
#include "macro/forms/moduleform.h"
#include "macro/runtime/runner.h"
#include "platform/os/paths.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"
#include "tests/common/tempdir.h"

namespace testmacro {

// Notes a macro makes through the test built-in `Note(variant)`, as text:
// booleans "true"/"false", numbers in decimal, strings as they are, empty
// values "empty".
inline std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

inline void NoteCb(Variant* stack, std::int32_t* sp, TExtraParams*) {
  const Variant& v = stack[*sp];
  std::string text;
  if (v.IsEmpty()) text = "empty";
  else if (v.Type() == varBoolean) text = v.AsBoolean() ? "true" : "false";
  else text = Utf8FromAnsi(v.AsString());
  Notes().push_back(text);
}

inline void RegisterNote(TFunList* list) {
  list->RegisterFunction("Note", NoteCb, PropArgType("integer"), {PropArgType("variant")});
  // NoteObject(TObject): the object's handle as a number.
  list->RegisterFunction("NoteObject", NoteCb, PropArgType("integer"), {PropArgType("TObject")});
}

class MacroRun : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    os::InstallFileNameMapper();
    InstallModuleFormLoader();
    tmp_.emplace("zot-bind");
    dir_ = tmp_->path();
    runner_ = std::make_unique<Runner>("", "", dir_.string());
    runner_->Reset();
    RegisterRunnerLibraries(runner_.get(), true);
    RegisterNote(runner_->FunList.get());
    Notes().clear();
    runner_->HostClosure = [this](std::int32_t code, Variant* v) {
      host_.push_back({code, v && !v->IsEmpty() ? Utf8FromAnsi(v->AsString()) : std::string()});
      if (code == 1006) lastError_ = v->AsString();
      if (code == 1007) *v = Variant(lastError_);
      if (answer_) answer_(code, v);
    };
  }
  void TearDown() override {
    runner_.reset();
    tmp_.reset();
  }

  // Compiles module `name` from UTF-8 source; `formText`, when given, becomes
  // its form file.
  void Compile(const std::string& name, const std::string& source, const std::string& formText = {}) {
    const std::string path = (dir_ / (name + ".z")).string();
    std::ofstream(path, std::ios::binary) << AnsiFromUtf8(source);
    if (!formText.empty()) {
      TStringStream input(AnsiFromUtf8(formText));
      TFileStream output(FormFileFor(path), fmCreate);
      ObjectTextToResource(input, output);
    }
    TCompileFileOptions options;
    options.Debug = true;
    options.Register = [](Compiler& c) {
      // The test built-ins first: the libraries then join them in the
      // compiler's own tables instead of the process's shared ones.
      RegisterNote(c.FunList.get());
      RegisterCompilerLibraries(&c, true);
    };
    try {
      ASSERT_TRUE(CompileSourceFile(path, ModuleFileFor(path), options));
    } catch (const Exception& e) {
      FAIL() << "compile error: " << Utf8FromAnsi(e.Message);
    }
  }

  // Calls `function` of `module` with `data`; returns the data as UTF-8 text.
  std::string Call(const std::string& module, const std::string& function, Variant data = Variant()) {
    result_ = runner_->CallFunction(module, function, data);
    return data.IsEmpty() ? std::string() : Utf8FromAnsi(data.AsString());
  }
  // The run error's message of a call that must fail (UTF-8).
  std::string CallError(const std::string& module, const std::string& function) {
    Variant data;
    try {
      runner_->CallFunction(module, function, data);
    } catch (const Exception& e) {
      return Utf8FromAnsi(e.Message);
    }
    ADD_FAILURE() << function << " did not fail";
    return {};
  }
  // Calls the registered function or method `name` directly with `args`
  // laid out from slot 1 (a method's object first); returns the result slot.
  Variant CallBuiltin(const char* name, std::initializer_list<Variant> args) {
    TFunListItem* item = nullptr;
    int index = 0;
    if (!runner_->FunList->FindItem(name, item, index)) {
      ADD_FAILURE() << name << " is not registered";
      return Variant();
    }
    Runner& r = *runner_;
    int slot = 1;
    for (const Variant& a : args) r.Stack[slot++] = a;
    r.SP = slot - 1;
    if (item->Kind == fkFunction) {
      // The compiled code's default result below the arguments.
      for (int i = r.SP; i >= 1; --i) r.Stack[i + 1] = r.Stack[i];
      r.Stack[1] = Variant();
      ++r.SP;
    }
    item->Callback(r.Stack, &r.SP, &r.ExtraParams);
    return r.Stack[1];
  }
  std::vector<int> HostCodes() const {
    std::vector<int> codes;
    for (const auto& h : host_) codes.push_back(h.first);
    return codes;
  }
  // The texts sent with `code`, in order.
  std::vector<std::string> HostTexts(int code) const {
    std::vector<std::string> texts;
    for (const auto& h : host_)
      if (h.first == code) texts.push_back(h.second);
    return texts;
  }

  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
  std::unique_ptr<Runner> runner_;
  std::vector<std::pair<int, std::string>> host_;
  AnsiString lastError_;
  std::function<void(std::int32_t, Variant*)> answer_;
  int result_ = 0;
};

}  // namespace testmacro
