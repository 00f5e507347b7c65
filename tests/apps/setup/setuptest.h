// Fixture of the settings program's tests: a temporary directory with the
// registry store redirected into it (the machine-wide store follows it),
// compiled modules, archives made by the archive component, and an archive
// written byte by byte for entry names the component would never store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/packs/compress/compress.h"
#include "platform/rtl/stringlist.h"
#include "shell/core/global.h"
#include "shell/demotask.h"
#include "tests/shell/shelltest.h"

class SetupTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    unsetenv("ZOT_MACHINE_REGISTRY");
    LocalConfig.Directories = {};
    LocalConfig.User = {};
  }
  void TearDown() override {
    LocalConfig.Directories = {};
    LocalConfig.User = {};
    ShellTest::TearDown();
  }

  // Compiles macro source text (UTF-8) into the module file `relative`.
  void CompileModule(const std::string& relative, const std::string& source) {
    const std::string name = std::filesystem::path(relative).stem().string();
    WriteText("build/" + name + ".z", source);
    AnsiString error;
    MakeDirs(std::filesystem::path(relative).parent_path().string());
    ASSERT_TRUE(CompileMacroSource(Sys("build/" + name + ".z"), Sys(relative), error)) << Utf8FromAnsi(error);
  }
  // A program module with that title (UTF-8) and page digits.
  static std::string Program(const std::string& title, int pages) {
    return "program(\"" + title + "\", " + std::to_string(pages) + ")\n{\nvar integer x;\nmain { x = 1; }\n}\n";
  }

  // Puts the files under `dir` (relative paths below it) into `archive`.
  void MakeArchive(const std::string& archive, const std::string& dir, const std::vector<std::string>& files) {
    MakeDirs(std::filesystem::path(archive).parent_path().string());
    TCompress c(nullptr);
    c.TargetPath = Sys(dir) + "\\";
    TStringList list;
    for (const std::string& f : files) list.Add(AnsiFromUtf8(f));
    c.CompressFiles(Sys(archive), &list, coLZH);
  }

  // A ZIP archive of stored entries with exactly these names and contents.
  void WriteRawZip(const std::string& relative, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out, central;
    auto u16 = [](std::string& s, std::uint16_t v) { s.push_back(char(v & 0xFF)), s.push_back(char(v >> 8)); };
    auto u32 = [&](std::string& s, std::uint32_t v) {
      u16(s, std::uint16_t(v & 0xFFFF)), u16(s, std::uint16_t(v >> 16));
    };
    for (const auto& [name, data] : entries) {
      const std::uint32_t crc = Crc32(data);
      const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
      u32(out, 0x04034b50), u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
      u32(out, crc), u32(out, std::uint32_t(data.size())), u32(out, std::uint32_t(data.size()));
      u16(out, std::uint16_t(name.size())), u16(out, 0);
      out += name + data;
      u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0);
      u16(central, 0), u16(central, 0x21), u32(central, crc), u32(central, std::uint32_t(data.size()));
      u32(central, std::uint32_t(data.size())), u16(central, std::uint16_t(name.size())), u16(central, 0);
      u16(central, 0), u16(central, 0), u16(central, 0), u32(central, 0), u32(central, offset);
      central += name;
    }
    const std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, std::uint16_t(entries.size()));
    u16(out, std::uint16_t(entries.size())), u32(out, std::uint32_t(central.size())), u32(out, cdOffset), u16(out, 0);
    MakeDirs(std::filesystem::path(relative).parent_path().string());
    std::ofstream f(Native(relative), std::ios::binary);
    f.write(out.data(), std::streamsize(out.size()));
  }

 private:
  static std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : data) {
      crc ^= ch;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  }
};
