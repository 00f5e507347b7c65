// zrun: compiles (and, once the run time provides it, runs) macro sources
// headlessly for integration tests. Not installed; not part of the product.
//   zrun compile SOURCE.z [-o OUT.WZN] [--debug]
// Paths are taken in the terminal's UTF-8; messages are printed in UTF-8.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "macro/compiler/compilefile.h"
#include "macro/compiler/compiler.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCompileError = 1;
constexpr int kExitUsage = 2;

int Usage() {
  std::fputs("usage: zrun compile SOURCE.z [-o OUT.WZN] [--debug]\n", stderr);
  return kExitUsage;
}

// The libraries registered so far: the compiler's own class tables. The
// libraries' registration hub takes this place once it exists.
void RegisterLibraries(Compiler& compiler) {
  RegisterTypeTree(compiler.TypeTree.get());
  RegisterBuilderClasses(compiler.Builders.get());
}

// One line: the message as the compiler framed it, line breaks made spaces.
std::string OneLine(std::string_view ansi) {
  const std::string text = Utf8FromAnsi(ansi);
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += ' ';
    } else {
      line += text[i];
    }
  }
  return line;
}

void PrintError(int line, int column, std::string_view ansiMessage) {
  std::printf("error: %d:%d: %s\n", line, column, OneLine(ansiMessage).c_str());
  std::fflush(stdout);
}

// zrun compile SOURCE.z [-o OUT.WZN] [--debug]
int CompileCommand(const std::vector<std::string>& args) {
  std::string source, output;
  bool debug = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--debug") {
      debug = true;
    } else if (args[i] == "-o") {
      if (++i >= args.size() || !output.empty()) return Usage();
      output = args[i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return Usage();
    } else if (source.empty()) {
      source = args[i];
    } else {
      return Usage();
    }
  }
  if (source.empty()) return Usage();

  const AnsiString sourcePath = AnsiFromUtf8(source);
  const AnsiString modulePath = output.empty() ? ModuleFileFor(sourcePath) : AnsiFromUtf8(output);
  TCompileFileOptions options;
  options.Debug = debug;
  options.Register = RegisterLibraries;
  try {
    if (!CompileSourceFile(sourcePath, modulePath, options))
      std::fputs("zrun: the source compiled to no instructions; no module written\n", stderr);
    return kExitOk;
  } catch (const ECompilerError& e) {
    PrintError(e.Line, e.Column, e.Message);
  } catch (const Exception& e) {
    PrintError(0, 0, e.Message);
  }
  return kExitCompileError;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "compile") return CompileCommand(args);
  return Usage();
}
