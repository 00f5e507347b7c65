// The layers of the source folders: every #include "..." of a source file in
// one folder names a header of the same folder or of a folder its row in the
// table of docs/architecture.md ("## Layers") allows, and every row allows
// only folders of the rows above it, so that every arrow points down. A header
// named *_p.h is private to its folder: no other folder includes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

struct Layers {
  std::vector<std::string> order;                        // folders, lowest first
  std::map<std::string, std::set<std::string>> allowed;  // folder -> folders it may include
  std::vector<std::string> errors;                       // faults of the table itself
};

std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> names;
  static const std::regex name("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), name); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  return names;
}

// The table rows of the section "## Layers": | `folder` | `below`, ... | text |
Layers ReadLayers(std::istream& doc) {
  Layers layers;
  std::string line;
  bool inSection = false;
  while (std::getline(doc, line)) {
    if (line.rfind("## ", 0) == 0) {
      inSection = line == "## Layers";
      continue;
    }
    if (!inSection || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    if (cells.size() < 2) continue;
    const std::vector<std::string> folder = Quoted(cells[0]);
    if (folder.size() != 1) {
      layers.errors.push_back("row without one folder: " + line);
      continue;
    }
    std::set<std::string>& may = layers.allowed[folder[0]];
    for (const std::string& below : Quoted(cells[1])) {
      if (std::find(layers.order.begin(), layers.order.end(), below) == layers.order.end())
        layers.errors.push_back(folder[0] + " -> " + below + ": not a folder of a row above");
      may.insert(below);
    }
    layers.order.push_back(folder[0]);
  }
  if (layers.order.empty()) layers.errors.push_back("no table in the section \"## Layers\"");
  return layers;
}

// The folder of the table a path belongs to (the longest one that holds it).
std::string FolderOf(const Layers& layers, const std::string& path) {
  std::string best;
  for (const std::string& f : layers.order)
    if ((path.rfind(f + "/", 0) == 0) && f.size() > best.size()) best = f;
  return best;
}

// Every include that the table does not allow, as "file:line: from -> to (#include ...)",
// for the source files under the top folders of the table's folders below `root`.
std::vector<std::string> ForbiddenIncludes(const fs::path& root, const Layers& layers) {
  std::set<std::string> tops;
  for (const std::string& f : layers.order) tops.insert(f.substr(0, f.find('/')));
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> found;
  for (const std::string& top : tops) {
    if (!fs::is_directory(root / top)) continue;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".hh" || ext == ".cc"))
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string rel = fs::relative(file, root).generic_string();
      const std::string from = FolderOf(layers, rel);
      if (from.empty()) {
        found.push_back(rel + ": in no folder of the table");
        continue;
      }
      std::ifstream in(file);
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1].str();
        // A header beside the file without a folder (generated ones) stays in the folder.
        if (target.find('/') == std::string::npos) continue;
        const std::string to = FolderOf(layers, target);
        if (to == from) continue;
        if (target.ends_with("_p.h")) {
          found.push_back(rel + ":" + std::to_string(n) + ": " + from + " -> " + target + ": private to " +
                          (to.empty() ? "its folder" : to));
          continue;
        }
        if (to.empty() || !layers.allowed.at(from).count(to))
          found.push_back(rel + ":" + std::to_string(n) + ": " + from + " -> " + (to.empty() ? target : to) +
                          " (#include \"" + target + "\")");
      }
    }
  }
  return found;
}

// Every "file:line" under the folders `tops` of `root` outside the folder
// of `header` that includes it (tests and benchmarks too).
std::vector<std::string> OutsideIncluders(const fs::path& root, const std::vector<std::string>& tops,
                                          const std::string& header) {
  const std::string folder = header.substr(0, header.rfind('/') + 1);
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> found;
  for (const std::string& top : tops) {
    if (!fs::is_directory(root / top)) continue;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root / top))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string rel = fs::relative(file, root).generic_string();
      if (rel.rfind(folder, 0) == 0) continue;
      std::ifstream in(file);
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (std::regex_search(line, m, include) && m[1].str() == header) found.push_back(rel + ":" + std::to_string(n));
      }
    }
  }
  return found;
}

std::string Lines(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + "\n";
  return s;
}

TEST(Layers, EveryIncludeOfTheSourcesFollowsTheTable) {
  std::ifstream doc(ZOT_SOURCE_DIR "/docs/architecture.md");
  ASSERT_TRUE(doc) << "docs/architecture.md cannot be read";
  const Layers layers = ReadLayers(doc);
  EXPECT_EQ(layers.errors, std::vector<std::string>{}) << Lines(layers.errors);
  // Each folder of the table exists.
  for (const std::string& f : layers.order) EXPECT_TRUE(fs::is_directory(fs::path(ZOT_SOURCE_DIR) / f)) << f;
  const std::vector<std::string> forbidden = ForbiddenIncludes(ZOT_SOURCE_DIR, layers);
  EXPECT_TRUE(forbidden.empty()) << Lines(forbidden);
}

// Every folder `folder` may include, directly or through the rows it names.
std::set<std::string> Reach(const Layers& layers, const std::string& folder) {
  std::set<std::string> reached;
  std::vector<std::string> todo{folder};
  while (!todo.empty()) {
    const std::string f = todo.back();
    todo.pop_back();
    const auto row = layers.allowed.find(f);
    if (row == layers.allowed.end()) continue;
    for (const std::string& below : row->second)
      if (reached.insert(below).second) todo.push_back(below);
  }
  return reached;
}

// The compiler, the run time and the main program's code without windows
// reach neither the widget layer nor the module forms above the run time,
// however the table's rows chain.
TEST(Layers, TheWindowFreeFoldersReachNoWidgets) {
  std::ifstream doc(ZOT_SOURCE_DIR "/docs/architecture.md");
  ASSERT_TRUE(doc) << "docs/architecture.md cannot be read";
  const Layers layers = ReadLayers(doc);
  for (const char* folder : {"macro/common", "macro/compiler", "macro/runtime", "shell/core"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(layers.allowed.count(folder));
    const std::set<std::string> reached = Reach(layers, folder);
    EXPECT_FALSE(reached.count("platform/vcl"));
    EXPECT_FALSE(reached.count("macro/forms"));
  }
  const std::set<std::string> forms = Reach(layers, "macro/forms");
  EXPECT_TRUE(forms.count("macro/runtime") && forms.count("platform/vcl"));
}

// The storage engine's internals (the cursor's batches and plans, the
// table's connection, statements and write state, the engine's shared
// statements) are the db layer's own: no other folder, test or benchmark
// includes them.
TEST(Layers, TheEngineInternalsStayInTheDbLayer) {
  std::ifstream doc(ZOT_SOURCE_DIR "/docs/architecture.md");
  ASSERT_TRUE(doc) << "docs/architecture.md cannot be read";
  const Layers layers = ReadLayers(doc);
  std::set<std::string> topSet = {"tests", "bench"};
  for (const std::string& f : layers.order) topSet.insert(f.substr(0, f.find('/')));
  const std::vector<std::string> tops(topSet.begin(), topSet.end());
  for (const char* header : {"platform/db/engine_p.h", "platform/db/cursor_p.h", "platform/db/enginetable_p.h"}) {
    ASSERT_TRUE(fs::exists(fs::path(ZOT_SOURCE_DIR) / header)) << header;
    const std::vector<std::string> outside = OutsideIncluders(ZOT_SOURCE_DIR, tops, header);
    EXPECT_TRUE(outside.empty()) << header << " included outside its folder:\n" << Lines(outside);
  }
}

// A small tree: the checker names the file, the line and the edge, and a
// table whose row names a folder that is not below it is refused.
TEST(Layers, TheCheckerNamesFileLineAndEdge) {
  const zottest::TempDir dir("layers");
  const fs::path& root = dir.path();
  const auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  };
  write("low/a.h", "#include \"low/b.h\"\n#include \"gen.hh\"\n");
  write("mid/m.cpp", "// uses the low layer\n#include \"low/a.h\"\n#include <vector>\n#include \"low/c_p.h\"\n");
  write("low/c.cpp", "#include \"low/c_p.h\"\n");
  write("mid/sub/s.h", "#include \"mid/m.h\"\n#include \"top/t.h\"\n");
  write("top/t.cpp", "#include \"mid/sub/s.h\"\n  #  include \"low/a.h\"\n#include \"other/x.h\"\n");
  write("pkg/two/y.h", "");

  std::istringstream table(
      "# notes\n| `low` | | x |\n## Layers\n| folder | may include |\n|---|---|\n"
      "| `low` | | base |\n| `pkg/one` | |\n| `mid` | `low` | |\n| `mid/sub` | `mid` | |\n| `top` | `mid/sub` | "
      "|\n## Next\n| `x` | `y` |\n");
  const Layers layers = ReadLayers(table);
  EXPECT_EQ(layers.order, (std::vector<std::string>{"low", "pkg/one", "mid", "mid/sub", "top"}));
  EXPECT_EQ(layers.errors, std::vector<std::string>{});
  EXPECT_EQ(ForbiddenIncludes(root, layers), (std::vector<std::string>{
                                                 "mid/m.cpp:4: mid -> low/c_p.h: private to low",
                                                 "mid/sub/s.h:2: mid/sub -> top (#include \"top/t.h\")",
                                                 "pkg/two/y.h: in no folder of the table",
                                                 "top/t.cpp:2: top -> low (#include \"low/a.h\")",
                                                 "top/t.cpp:3: top -> other/x.h (#include \"other/x.h\")",
                                             }));

  EXPECT_EQ(OutsideIncluders(root, {"low", "mid", "top", "tests"}, "low/c_p.h"),
            (std::vector<std::string>{"mid/m.cpp:4"}));

  std::istringstream upward("## Layers\n| `low` | `top` |\n| `top` | `low` |\n| `x` | `` |\n|`bad`|\n");
  const Layers bad = ReadLayers(upward);
  EXPECT_EQ(bad.errors, (std::vector<std::string>{"low -> top: not a folder of a row above"}));
}

}  // namespace
