// The archive component: round trips of trees with Cyrillic names, refused
// entry names, failures, stops and kills that must leave archives and target
// directories as they were, deleting, listing, single entries and the
// component's place in form files.
#include "platform/packs/compress/compress.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/filer.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;

namespace {

AnsiString A(const std::string& utf8) { return AnsiFromUtf8(utf8); }

// The message of the ECompressError that `op` raises, in UTF-8.
template <class Op>
std::string CompressErrorText(Op op) {
  try {
    op();
  } catch (const ECompressError& e) {
    return Utf8FromAnsi(e.Message);
  }
  return "(no error)";
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every regular file under a directory, by relative path, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() || e.is_symlink()) files[fs::relative(e.path(), root).string()] = Read(e.path());
  return files;
}

// A stored-only ZIP file built byte by byte, for names and damage that the
// component itself never writes.
std::uint32_t Crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct RawEntry {
  std::string name;  // bytes as stored (UTF-8 flag set)
  std::string data;
  bool badCrc = false;
};

std::string RawZip(const std::vector<RawEntry>& entries) {
  std::string out, central;
  auto u16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  for (const RawEntry& e : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = Crc32(e.data) ^ (e.badCrc ? 1u : 0u);
    const auto size = static_cast<std::uint32_t>(e.data.size());
    u32(out, 0x04034b50);
    u16(out, 20), u16(out, 0x0800), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, size), u32(out, size);
    u16(out, static_cast<unsigned>(e.name.size())), u16(out, 0);
    out += e.name;
    out += e.data;
    u32(central, 0x02014b50);
    u16(central, 20), u16(central, 20), u16(central, 0x0800), u16(central, 0), u16(central, 0), u16(central, 0x21);
    u32(central, crc), u32(central, size), u32(central, size);
    u16(central, static_cast<unsigned>(e.name.size())), u16(central, 0), u16(central, 0), u16(central, 0),
        u16(central, 0);
    u32(central, 0), u32(central, offset);
    central += e.name;
  }
  const auto cdOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0), u16(out, 0), u16(out, static_cast<unsigned>(entries.size())),
      u16(out, static_cast<unsigned>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size())), u32(out, cdOffset);
  u16(out, 0);
  return out;
}

class Compress : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot_compress");
    root = tmp_->path();
  }
  void TearDown() override { tmp_.reset(); }
  AnsiString Sys(const fs::path& p) const { return os::PathFromNative(p.string()); }
  std::unique_ptr<TStringList> List(std::initializer_list<std::string> names) const {
    auto l = std::make_unique<TStringList>();
    for (const auto& n : names) l->Add(A(n));
    return l;
  }

  std::optional<zottest::TempDir> tmp_;
  fs::path root;
  TCompress c{nullptr};
};

TEST_F(Compress, RoundTripOfACyrillicTree) {
  const fs::path task = root / "Задача";
  Write(task / "Макро" / "Касса.WZN", std::string(5000, 'k') + "конец");
  Write(task / "Макро" / "Отчеты" / "Баланс.rvf", "баланс");
  Write(task / "zcfg.txt", "Базовая конфигурация\r\n");
  Write(task / "Пустой.txt", "");
  const fs::path archive = root / "zotxm.zcf";

  c.TargetPath = Sys(task) + "\\";
  auto files = List({"Макро\\Касса.WZN", "Макро\\Отчеты\\Баланс.rvf", "zcfg.txt", "Пустой.txt"});
  // Names may also come as full paths (the backup builds them so).
  files->SetStrings(2, Sys(task / "zcfg.txt"));
  std::vector<std::string> seen;
  c.OnCheckFile = [&](AnsiString& name, TCProcessMode mode) {
    EXPECT_EQ(mode, cmCompress);
    seen.push_back(Utf8FromAnsi(name));
  };
  int lastPercent = -1;
  c.OnShowProgress = [&](int& percent) { lastPercent = percent; };
  c.CompressFiles(Sys(archive), files.get(), coLZH);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(lastPercent, 100);
  EXPECT_GT(c.CompressedPercentage(), 50);

  TStringList list;
  c.ScanCompressedFile(Sys(archive), &list);
  ASSERT_EQ(list.Count(), 4);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(Utf8FromAnsi(list[i]));
  EXPECT_EQ(names,
            (std::vector<std::string>{"Макро\\Касса.WZN", "Макро\\Отчеты\\Баланс.rvf", "zcfg.txt", "Пустой.txt"}));
  auto* info = dynamic_cast<TCompressedFileInfo*>(list.Objects(0));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FullSize, 5010);
  EXPECT_LT(info->CompressedSize, 200);
  EXPECT_EQ(info->Method, coLZH);
  TCompress::FreeFileList(&list);
  EXPECT_EQ(list.Count(), 0);

  // Expanded with directories into a tree whose folder differs in case: the
  // existing folder is used.
  const fs::path out = root / "Новая";
  fs::create_directories(out / "макро");
  c.TargetPath = Sys(out);
  c.MakeDirectories = true;
  c.OnCheckFile = nullptr;
  c.ExpandFiles(Sys(archive), nullptr);
  auto expected = Snapshot(task);
  std::map<std::string, std::string> relocated;
  for (auto& [k, v] : expected) relocated[k.rfind("Макро", 0) == 0 ? "макро" + k.substr(10) : k] = v;
  EXPECT_EQ(Snapshot(out), relocated);
  // The stored times come back (the report build record compares them).
  // (ZIP keeps them to two seconds.)
  const auto drift = fs::last_write_time(out / "zcfg.txt") - fs::last_write_time(task / "zcfg.txt");
  EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(drift)).count(), 2);
  EXPECT_EQ(fs::status(out / "zcfg.txt").permissions() & fs::perms::owner_write, fs::perms::owner_write);

  // Without directories the files land flat in the target; a listed name is
  // matched without regard to case or separator.
  const fs::path flat = root / "flat";
  fs::create_directories(flat);
  c.TargetPath = Sys(flat);
  c.MakeDirectories = false;
  c.ExpandFiles(Sys(archive), List({"макро/отчеты/баланс.RVF"}).get());
  EXPECT_EQ(Snapshot(flat), (std::map<std::string, std::string>{{"Баланс.rvf", "баланс"}}));

  // One entry into memory, as the description of a configuration archive.
  TMemoryStream stream;
  EXPECT_TRUE(c.ExpandStreamFromArchive(Sys(archive), &stream, "ZCFG.TXT"));
  EXPECT_EQ(stream.DataString(), "Базовая конфигурация\r\n");
  TMemoryStream none;
  EXPECT_FALSE(c.ExpandStreamFromArchive(Sys(archive), &none, "missing.txt"));
}

// Every unsafe stored name is refused before anything is written; with file
// errors passed over, the safe entries still expand.
TEST_F(Compress, UnsafeEntryNamesAreRefused) {
  const fs::path target = root / "target";
  const fs::path outside = root / "outside";
  fs::create_directories(target);
  fs::create_directories(outside);
  fs::create_symlink(outside, target / "link");
  const struct {
    const char* name;
  } rows[] = {{"/etc/zot_evil"},    {"\\zot_evil"},          {"C:evil.txt"}, {"c:\\evil.txt"},  {"../evil.txt"},
              {"a/../../evil.txt"}, {"a\\..\\..\\evil.txt"}, {".."},         {"link/evil.txt"}, {"."}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(row.name == std::string("link/evil.txt") || TCompress::SafeEntryPath(row.name).empty());
    Write(root / "bad.zip", RawZip({{"good.txt", "good"}, {row.name, "evil"}}));
    c.TargetPath = Sys(target);
    c.MakeDirectories = true;
    c.ExceptionOnFileError = true;
    EXPECT_THROW(c.ExpandFiles(Sys(root / "bad.zip"), nullptr), ECompressError);
    EXPECT_FALSE(fs::exists(target / "good.txt"));
    EXPECT_TRUE(fs::is_empty(outside));
    c.ExceptionOnFileError = false;
    c.ExpandFiles(Sys(root / "bad.zip"), nullptr);
    EXPECT_EQ(Read(target / "good.txt"), "good");
    EXPECT_TRUE(fs::is_empty(outside));
    fs::remove(target / "good.txt");
    // Only the link and nothing else is left in the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
  }
  EXPECT_EQ(TCompress::SafeEntryPath("a/./b//c.txt"), "a/b/c.txt");
  EXPECT_EQ(TCompress::SafeEntryPath("a\\b.txt"), "a/b.txt");
  EXPECT_EQ(TCompress::SafeEntryPath("..a/b..c"), "..a/b..c");
}

// A failed compress leaves the existing archive byte for byte.
TEST_F(Compress, FailedCompressKeepsTheArchive) {
  Write(root / "src" / "a.txt", "first");
  Write(root / "src" / "b.txt", "second");
  const fs::path archive = root / "backup.zip";
  c.TargetPath = Sys(root / "src");
  c.CompressFiles(Sys(archive), List({"a.txt"}).get(), coNone);
  const std::string before = Read(archive);

  EXPECT_THROW(c.CompressFiles(Sys(archive), List({"b.txt", "missing.txt"}).get(), coLZH), ECompressError);
  EXPECT_EQ(Read(archive), before);
  // A file that is a directory, and a link out of the target directory.
  fs::create_directories(root / "src" / "dir");
  Write(root / "secret.txt", "secret");
  fs::create_symlink(root / "secret.txt", root / "src" / "out.txt");
  EXPECT_THROW(c.CompressFiles(Sys(archive), List({"dir"}).get(), coLZH), ECompressError);
  EXPECT_EQ(CompressErrorText([&] { c.CompressFiles(Sys(archive), List({"out.txt"}).get(), coLZH); }),
            "Файл out.txt является ссылкой на файл вне целевого каталога");
  EXPECT_EQ(Read(archive), before);
  // A file that is not an archive is refused as such and kept.
  Write(root / "not.zip", "plain text, no archive");
  EXPECT_THROW(c.CompressFiles(Sys(root / "not.zip"), List({"a.txt"}).get(), coLZH), EInvalidArchive);
  EXPECT_EQ(Read(root / "not.zip"), "plain text, no archive");
  TStringList list;
  EXPECT_THROW(c.ScanCompressedFile(Sys(root / "not.zip"), &list), EInvalidArchive);
  EXPECT_THROW(c.ScanCompressedFile(Sys(root / "none.zip"), &list), EFOpenError);

  // With file errors passed over, the files that exist are added.
  c.ExceptionOnFileError = false;
  c.CompressFiles(Sys(archive), List({"b.txt", "missing.txt"}).get(), coLZH);
  c.ScanCompressedFile(Sys(archive), &list);
  EXPECT_EQ(list.Count(), 2);
  TCompress::FreeFileList(&list);
}

// A failed expand leaves the target as it was: files that were there keep
// their bytes, files and directories it created are gone, no temporary file
// stays behind.
namespace {
std::vector<std::string> g_syncedDirs;
void NoteSyncedDir(const std::string& dir) { g_syncedDirs.push_back(dir); }
}  // namespace

// The install journal is on the disk with its name before the first file
// changes: its directory, the target's, is synced after the journal is
// written.
TEST_F(Compress, ExpandSyncsTheJournalsDirectory) {
  const fs::path target = root / "target";
  fs::create_directories(target);
  Write(root / "one.zip", RawZip({{"a.txt", "a"}, {"sub/b.txt", "b"}}));
  c.TargetPath = Sys(target);
  c.MakeDirectories = true;
  g_syncedDirs.clear();
  os::DirectorySyncObserver previous = os::SetDirectorySyncObserver(NoteSyncedDir);
  c.ExpandFiles(Sys(root / "one.zip"), nullptr);
  os::SetDirectorySyncObserver(previous);
  EXPECT_EQ(Snapshot(target), (std::map<std::string, std::string>{{"a.txt", "a"}, {"sub/b.txt", "b"}}));
  const fs::path real = fs::canonical(target);
  bool synced = false;
  for (const std::string& d : g_syncedDirs) synced = synced || fs::path(d) == real;
  EXPECT_TRUE(synced) << ::testing::PrintToString(g_syncedDirs);
}

TEST_F(Compress, FailedExpandKeepsTheTarget) {
  const fs::path target = root / "target";
  Write(target / "a.txt", "old a");
  Write(target / "keep.txt", "keep");
  const auto before = Snapshot(target);
  Write(root / "damaged.zip",
        RawZip({{"a.txt", "new a"}, {"sub/b.txt", "new b"}, {"c.txt", "damaged", /*badCrc=*/true}}));
  c.TargetPath = Sys(target);
  c.MakeDirectories = true;
  EXPECT_THROW(c.ExpandFiles(Sys(root / "damaged.zip"), nullptr), ECompressError);
  EXPECT_EQ(Snapshot(target), before);
  EXPECT_FALSE(fs::exists(target / "sub"));

  // A listed name that the archive lacks fails the same way.
  EXPECT_THROW(c.ExpandFiles(Sys(root / "damaged.zip"), List({"a.txt", "nothere.txt"}).get()), ECompressError);
  EXPECT_EQ(Snapshot(target), before);

  // Passing file errors over, the sound entries replace and create.
  c.ExceptionOnFileError = false;
  c.ExpandFiles(Sys(root / "damaged.zip"), nullptr);
  EXPECT_EQ(Snapshot(target),
            (std::map<std::string, std::string>{{"a.txt", "new a"}, {"keep.txt", "keep"}, {"sub/b.txt", "new b"}}));

  // With the room check on, an expand that fits goes through.
  c.CheckSpaceBeforeExpand = true;
  c.ExpandFiles(Sys(root / "damaged.zip"), List({"a.txt"}).get());
  // A missing target directory: refused without MakeDirectories; with it,
  // created, and removed again when the expansion fails.
  c.TargetPath = Sys(root / "nowhere" / "deeper");
  c.MakeDirectories = false;
  EXPECT_THROW(c.ExpandFiles(Sys(root / "damaged.zip"), nullptr), ECompressError);
  c.MakeDirectories = true;
  c.ExceptionOnFileError = true;
  EXPECT_THROW(c.ExpandFiles(Sys(root / "damaged.zip"), nullptr), ECompressError);
  EXPECT_FALSE(fs::exists(root / "nowhere"));
  c.ExpandFiles(Sys(root / "damaged.zip"), List({"sub/b.txt"}).get());
  EXPECT_EQ(Read(root / "nowhere" / "deeper" / "sub" / "b.txt"), "new b");
}

// A stop asked for through the progress event ends the operation with
// ECompressAborted and undoes it.
TEST_F(Compress, AbortMidway) {
  std::string big;
  for (unsigned i = 0; i < 300000; ++i) big += static_cast<char>('a' + (i * 7919u) % 26u);
  Write(root / "src" / "one.dat", big);
  Write(root / "src" / "two.dat", big + big);
  Write(root / "src" / "three.dat", big);
  const fs::path archive = root / "arc.zip";
  c.TargetPath = Sys(root / "src");
  c.CompressFiles(Sys(archive), List({"one.dat"}).get(), coNone);
  const std::string before = Read(archive);

  int reports = 0;
  c.OnShowProgress = [&](int& percent) {
    ++reports;
    if (percent >= 30) percent = -1;
  };
  EXPECT_THROW(c.CompressFiles(Sys(archive), List({"two.dat", "three.dat"}).get(), coLZH), ECompressAborted);
  EXPECT_EQ(Read(archive), before);
  EXPECT_GE(reports, 2);

  c.OnShowProgress = nullptr;
  c.CompressFiles(Sys(archive), List({"two.dat", "three.dat"}).get(), coNone);
  const fs::path target = root / "target";
  Write(target / "two.dat", "old two");
  const auto targetBefore = Snapshot(target);
  reports = 0;
  c.OnShowProgress = [&](int& percent) {
    ++reports;
    if (percent >= 50) percent = -1;
  };
  c.TargetPath = Sys(target);
  EXPECT_THROW(c.ExpandFiles(Sys(archive), nullptr), ECompressAborted);
  EXPECT_EQ(Snapshot(target), targetBefore);
  EXPECT_GT(reports, 2);
}

TEST_F(Compress, DeleteEntries) {
  Write(root / "src" / "a.txt", "a");
  Write(root / "src" / "Б.txt", "b");
  const fs::path archive = root / "arc.zip";
  c.TargetPath = Sys(root / "src");
  c.CompressFiles(Sys(archive), List({"a.txt", "Б.txt"}).get(), coLZH);
  std::vector<TCProcessMode> modes;
  c.OnCheckFile = [&](AnsiString&, TCProcessMode mode) { modes.push_back(mode); };
  c.DeleteFiles(Sys(archive), List({"б.TXT"}).get());
  EXPECT_EQ(modes, std::vector<TCProcessMode>{cmDelete});
  TStringList list;
  c.ScanCompressedFile(Sys(archive), &list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], "a.txt");
  TCompress::FreeFileList(&list);
  const std::string before = Read(archive);
  EXPECT_THROW(c.DeleteFiles(Sys(archive), List({"gone.txt"}).get()), ECompressError);
  EXPECT_EQ(Read(archive), before);
  // The last entry deleted leaves an empty archive, not no file.
  c.DeleteFiles(Sys(archive), List({"a.txt"}).get());
  c.ScanCompressedFile(Sys(archive), &list);
  EXPECT_EQ(list.Count(), 0);
}

// A non-zero key is refused instead of writing an unprotected archive.
TEST_F(Compress, KeyAndFormFile) {
  Write(root / "src" / "a.txt", "a");
  c.Key = 7;
  EXPECT_EQ(CompressErrorText([&] { c.CompressFiles(Sys(root / "x.zip"), List({"a.txt"}).get(), coLZH); }),
            "Зашифрованные архивы не поддерживаются (ключ Key должен быть равен 0)");
  EXPECT_FALSE(fs::exists(root / "x.zip"));

  RegisterCompressClasses();
  TComponent owner(nullptr);
  ReadFormData(
      "object Owner: TComponent\n"
      "  object Compress1: TCompress\n"
      "    MakeDirectories = True\n"
      "    ExceptionOnFileError = False\n"
      "    CheckSpaceBeforeExpand = False\n"
      "    Key = 0\n"
      "    TargetPath = 'C:\\Task'\n"
      "  end\n"
      "end\n",
      &owner);
  auto* read = dynamic_cast<TCompress*>(owner.FindComponent("Compress1"));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->MakeDirectories);
  EXPECT_FALSE(read->ExceptionOnFileError);
  EXPECT_EQ(read->TargetPath, "C:\\Task");
  const TPropInfo* percentage = TCompress::StaticClass()->FindProperty("CompressedPercentage");
  ASSERT_NE(percentage, nullptr);
  EXPECT_TRUE(percentage->ReadOnly());
}

}  // namespace

// An expand killed at any moment leaves the target as it was or as the
// expand makes it once the next expand, or RecoverExpand, has run: no file
// missing, no old and new side by side, no temporary file left.
TEST_F(Compress, KilledExpandIsFinishedOrUndone) {
  const fs::path src = root / "src", target = root / "target", archive = root / "big.zip";
  std::map<std::string, std::string> before, after;
  auto list = std::make_unique<TStringList>();
  for (int i = 0; i < 1000; ++i) {
    const std::string name = (i % 3 ? "sub/f" : "f") + std::to_string(i) + ".txt";
    const std::string bytes = "new " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'x');
    Write(src / name, bytes);
    list->Add(A(name));
    after[name] = bytes;
    if (i % 2 == 0) before[name] = "old " + std::to_string(i);
  }
  before["keep.txt"] = after["keep.txt"] = "keep";
  c.TargetPath = Sys(src);
  c.CompressFiles(Sys(archive), list.get(), coNone);
  auto reset = [&] {
    fs::remove_all(target);
    for (const auto& [name, bytes] : before) Write(target / name, bytes);
  };
  auto expand = [&] {
    TCompress e(nullptr);
    e.TargetPath = Sys(target);
    e.MakeDirectories = true;
    e.ExceptionOnFileError = false;
    TStringList files;
    e.ScanCompressedFile(Sys(archive), &files);
    e.ExpandFiles(Sys(archive), &files);
    TCompress::FreeFileList(&files);
  };
  auto spawn = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      try {
        expand();
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    return pid;
  };
  reset();
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(spawn(), &status, 0);
  const auto span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(Snapshot(target), after);

  std::mt19937 rng(4711);
  std::uniform_int_distribution<long> at(0, span + span / 10);
  int undone = 0, finished = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    reset();
    const pid_t pid = spawn();
    std::this_thread::sleep_for(std::chrono::microseconds(at(rng)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (run % 4 == 3) {
      // The next install finishes the job in any case.
      expand();
      EXPECT_EQ(Snapshot(target), after);
      continue;
    }
    TCompress::RecoverExpand(Sys(target));
    const auto now = Snapshot(target);
    EXPECT_TRUE(now == before || now == after) << now.size() << " files";
    (now == before ? undone : finished)++;
  }
  std::printf("expand %lld us; killed expands: %d undone, %d finished\n", static_cast<long long>(span), undone,
              finished);
}

// Stored directories come back also when empty; the expander's own names
// are refused; a full disk says so and leaves the target as it was.
TEST_F(Compress, DirectoriesReservedNamesAndFullDisk) {
  const fs::path target = root / "target";
  Write(root / "dirs.zip", RawZip({{"Users/User1/Macro.sys/", ""}, {"Users/User1/a.txt", "a"}, {"Empty/", ""}}));
  c.TargetPath = Sys(target);
  c.MakeDirectories = true;
  TStringList files;
  c.ScanCompressedFile(Sys(root / "dirs.zip"), &files);
  EXPECT_EQ(files.Count(), 1);
  c.ExpandFiles(Sys(root / "dirs.zip"), &files);
  TCompress::FreeFileList(&files);
  EXPECT_TRUE(fs::is_directory(target / "Users" / "User1" / "Macro.sys"));
  EXPECT_TRUE(fs::is_directory(target / "Empty"));
  EXPECT_EQ(Read(target / "Users" / "User1" / "a.txt"), "a");

  for (const char* name : {".zot-install", "sub/.zot-expand-0123456789abcdef-0", ".ZOT-INSTALL"}) {
    SCOPED_TRACE(name);
    Write(root / "own.zip", RawZip({{name, "ZOTINSTALL1\n"}}));
    try {
      c.ExpandFiles(Sys(root / "own.zip"), nullptr);
      ADD_FAILURE() << "not refused";
    } catch (const ECompressError& e) {
      EXPECT_EQ(e.Message.substr(0, e.Message.find(':')), CP1251("Недопустимое имя файла в архиве отклонено"));
    }
  }

  // The messages are the system's, with "/" paths.
  Write(root / "not.zip", "no archive");
  try {
    c.ExpandFiles(Sys(root / "not.zip"), nullptr);
    ADD_FAILURE() << "not refused";
  } catch (const EInvalidArchive& e) {
    EXPECT_EQ(e.Message, AnsiString(CP1251("Неверный заголовок архива: ")) + (root / "not.zip").string());
  }

  // A small file system of its own (needs the right to mount).
  const fs::path small = root / "small";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs mount here";
  struct Unmount {
    std::string p;
    ~Unmount() { ::umount(p.c_str()); }
  } unmount{small.string()};
  Write(small / "old.txt", "old");
  const auto smallBefore = Snapshot(small);
  Write(root / "full.zip", RawZip({{"old.txt", "new"}, {"big.bin", std::string(200000, 'b')}}));
  c.TargetPath = Sys(small);
  c.ExceptionOnFileError = false;
  try {
    c.ExpandFiles(Sys(root / "full.zip"), nullptr);
    ADD_FAILURE() << "a full disk went unnoticed";
  } catch (const ECompressError& e) {
    EXPECT_EQ(e.Message, AnsiString(CP1251("Недостаточно места на диске для распаковки архива ")) +
                             (root / "full.zip").string());
  }
  EXPECT_EQ(Snapshot(small), smallBefore);
}
