// zotcomp, the compiler program: one window with the source editor, the
// compile commands and the definitions file writer. Several copies may run.
//   zotcomp [SOURCE.z]   opens the source (a path in the terminal's UTF-8)
//   zotcomp --demo SOURCES [WORKDIR]
//                        copies the UTF-8 macro sources of SOURCES (the
//                        repository's examples/demo) into WORKDIR (default
//                        ~/zotcomp-demo) as the program's cp1251 sources,
//                        with each text form ("NAME.txt") as its binary
//                        form file (NAME.DFM), makes WORKDIR the working
//                        directory and opens the first source
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/compiler/mainwindow.h"
#include "bindings/registration.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"
#include "platform/vcl/forms.h"

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Stages the demo sources; returns the first source's path (UTF-8), "" when none.
std::string StageDemo(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  std::vector<fs::path> sources;
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file() && e.path().extension() == ".z") sources.push_back(e.path());
  std::sort(sources.begin(), sources.end());
  for (const fs::path& src : sources) {
    const std::string name = src.stem().string();
    std::ofstream(to / (name + ".z"), std::ios::binary) << AnsiFromUtf8(ReadAll(src));
    const fs::path textForm = from / (name + ".txt");
    if (fs::exists(textForm)) {
      TStringStream text(AnsiFromUtf8(ReadAll(textForm)));
      TMemoryStream binary;
      ObjectTextToResource(text, binary);
      std::ofstream(to / (name + ".DFM"), std::ios::binary)
          .write(static_cast<const char*>(binary.Memory()), static_cast<std::streamsize>(binary.Size()));
    }
  }
  return sources.empty() ? std::string() : (to / (sources.front().stem().string() + ".z")).string();
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fputs("zotcomp needs a desktop (DISPLAY is not set)\n", stderr);
    return 1;
  }
  InitApplication(argc, argv);
  os::InstallFileNameMapper();
  RegisterVclClasses();
  RegisterStreamableClasses();
  Application->SetTitle(AnsiString(zotcomp::kAppTitle));
  int rc = 0;
  try {
    TfmCompiler* main = nullptr;
    Application->CreateForm(main);
    main->SettingsFile = zotcomp::SettingsFileFor(Application->ExeName());
    if (argc >= 3 && std::strcmp(argv[1], "--demo") == 0) {
      const char* home = std::getenv("HOME");
      const std::filesystem::path work =
          argc >= 4 ? std::filesystem::path(argv[3]) : std::filesystem::path(home ? home : ".") / "zotcomp-demo";
      const std::string first = StageDemo(argv[2], work);
      main->OnShow(main);  // the settings first, so the demo folder wins
      main->OnShow = nullptr;
      zotcomp::TCompSettings s = main->Settings();
      s.WorkDir = AnsiFromUtf8(std::filesystem::absolute(work).string());
      main->Options->SetValues(s);
      if (!first.empty()) main->Open(AnsiFromUtf8(std::filesystem::absolute(first).string()));
    } else if (argc > 1) {
      main->Open(AnsiFromUtf8(argv[1]));
    }
    Application->Run();
  } catch (Exception& e) {
    Application->ShowException(&e);
    rc = 1;
  }
  DoneApplication();
  return rc;
}
