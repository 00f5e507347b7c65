// Fuzz target for reading archives: any bytes as an archive file are listed,
// read entry by entry and expanded without a crash, and nothing is ever
// written outside the target directory. With file errors raised, a failed
// expansion leaves the target directory empty.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/paths.h"
#include "platform/packs/compress/compress.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

static bool Empty(const fs::path& dir) { return fs::is_empty(dir); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zottest::TempDir scratch("zot_fuzz_archive");
  static const fs::path base = scratch / "run";
  fs::remove_all(base);
  const fs::path target = base / "target" / "inner";
  const fs::path beside = base / "target" / "beside";
  fs::create_directories(target);
  fs::create_directories(beside);
  const fs::path archive = base / "in.zip";
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const AnsiString name = os::PathFromNative(archive.string());

  TCompress c(nullptr);
  c.TargetPath = os::PathFromNative(target.string());
  c.MakeDirectories = true;
  TStringList list;
  try {
    c.ScanCompressedFile(name, &list);
    for (int i = 0; i < list.Count() && i < 8; ++i) {
      TMemoryStream stream;
      try {
        c.ExpandStreamFromArchive(name, &stream, list[i]);
      } catch (const ECompressError&) {
      }
    }
    TCompress::FreeFileList(&list);
  } catch (const Exception&) {
    TCompress::FreeFileList(&list);
  }

  c.ExceptionOnFileError = true;
  try {
    c.ExpandFiles(name, nullptr);
  } catch (const Exception&) {
    if (!Empty(target)) __builtin_trap();  // a failed expansion left something behind
  }
  c.ExceptionOnFileError = false;
  try {
    c.ExpandFiles(name, nullptr);
  } catch (const Exception&) {
  }
  if (!Empty(beside)) __builtin_trap();
  for (const auto& e : fs::directory_iterator(base))
    if (e.path() != archive && e.path() != base / "target") __builtin_trap();  // written outside the target
  for (const auto& e : fs::directory_iterator(base / "target"))
    if (e.path() != target && e.path() != beside) __builtin_trap();
  fs::remove_all(base);
  return 0;
}
