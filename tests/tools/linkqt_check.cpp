// The window-free layers link no widget toolkit: the run-time library, the
// compiler, the main program's code without windows and the headless tools
// over them name no Qt library, directly or through the libraries they link
// (the closures CMake writes, tests/tools/CMakeLists.txt), and zrun's own
// link command names none either.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// target -> every library it links, as the link properties name them.
std::map<std::string, std::vector<std::string>> ReadClosures(const std::string& path) {
  std::map<std::string, std::vector<std::string>> closures;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::vector<std::string>& libs = closures[line.substr(0, colon)];
    std::istringstream words(line.substr(colon + 1));
    for (std::string lib; words >> lib;) libs.push_back(lib);
  }
  return closures;
}

// A Qt library: an imported target (Qt6::Widgets) or a library file (libQt6Gui.so.6).
bool IsQt(const std::string& name) {
  static const std::regex qt(R"((^|[^A-Za-z0-9_])(lib)?Qt[0-9]*(::|Core|Gui|Widgets|PrintSupport|Charts|Test))");
  return std::regex_search(name, qt);
}

std::vector<std::string> QtOf(const std::vector<std::string>& names) {
  std::vector<std::string> qt;
  for (const std::string& n : names)
    if (IsQt(n)) qt.push_back(n);
  return qt;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(QtFreeLayers, TheWindowFreeTargetsLinkNoQt) {
  const auto closures = ReadClosures(ZOT_LINK_CLOSURE);
  ASSERT_FALSE(closures.empty()) << ZOT_LINK_CLOSURE << " cannot be read";
  for (const char* target : {"rtl", "os", "xml", "macrocompiler", "macroruntime", "zotcore", "zrun", "zcompile"}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(closures.count(target));
    const std::vector<std::string>& libs = closures.at(target);
    EXPECT_EQ(QtOf(libs), std::vector<std::string>{});
    EXPECT_FALSE(Has(libs, "vcl"));
    EXPECT_FALSE(Has(libs, "macroforms"));
  }
  // What the layers below build on, so that an empty closure passes nothing.
  EXPECT_TRUE(Has(closures.at("zotcore"), "macroruntime"));
  EXPECT_TRUE(Has(closures.at("zrun"), "zotcore"));
  EXPECT_TRUE(Has(closures.at("macroruntime"), "macrocompiler"));
  // The closures see a static library's private Qt: the widget layer's, and
  // the forms' and the full tool's through it.
  for (const char* target : {"vcl", "macroforms", "zrun_full"}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(Has(closures.at(target), "Qt6::Widgets"));
  }
  EXPECT_TRUE(Has(closures.at("macroforms"), "macroruntime"));
}

// The link command of a program as the build system holds it: Ninja's
// LINK_LIBRARIES of the program's build statement, or the Makefiles' link.txt.
std::string LinkCommand(const fs::path& binaryDir, const std::string& program, const std::string& folder) {
  std::ifstream linkTxt(binaryDir / folder / "CMakeFiles" / (program + ".dir") / "link.txt");
  if (linkTxt) return std::string(std::istreambuf_iterator<char>(linkTxt), {});
  std::ifstream ninja(binaryDir / "build.ninja");
  std::string line, command;
  bool inProgram = false;
  while (std::getline(ninja, line)) {
    if (line.rfind("build ", 0) == 0) {
      inProgram = line.find("_EXECUTABLE_LINKER__" + program + "_") != std::string::npos;
      if (inProgram) command = line + "\n";
    } else if (inProgram && line.rfind("  ", 0) == 0) {
      command += line + "\n";
    } else {
      inProgram = false;
    }
  }
  return command;
}

TEST(QtFreeLayers, ZrunsLinkCommandNamesNoQt) {
  const std::string zrun = LinkCommand(ZOT_BINARY_DIR, "zrun", "tests/tools");
  const std::string full = LinkCommand(ZOT_BINARY_DIR, "zrun_full", "tests/tools");
  if (zrun.empty() && full.empty()) GTEST_SKIP() << "no link command of Ninja or Makefiles in " << ZOT_BINARY_DIR;
  ASSERT_NE(zrun.find("libzotcore.a"), std::string::npos) << zrun;
  EXPECT_FALSE(IsQt(zrun)) << zrun;
  EXPECT_TRUE(IsQt(full)) << full;  // the same reading finds Qt where it is
}

}  // namespace
