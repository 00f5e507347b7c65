// Expanding over table files and what lies beside them: a failed expansion
// puts every table back whole with its latest commits, holds keep no
// descriptor for files that are no tables, and an install journal that is
// no plain file is set aside rather than blocking every later expansion.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/engine.h"
#include "platform/os/paths.h"
#include "platform/packs/compress/compress.h"
#include "platform/rtl/stringlist.h"
#include "tests/common/tempdir.h"

namespace fs = std::filesystem;
using namespace dbe;

namespace {

TableInfo Items() {
  TableInfo info;
  info.Kind = TableKind::DBase;
  info.Level = 7;
  info.Fields = {{0, "ID", ftInteger}, {0, "NAME", ftString, 20}};
  return info;
}

void Insert(Cursor& c, int id) {
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  c.Layout().InitRecord(rec.data());
  c.Layout().PutInt(rec.data(), 0, id);
  c.Layout().PutString(rec.data(), 1, "item");
  c.Insert(rec.data());
}

int Count(const std::string& path) {
  Cursor c(Table::Open(path, OpenMode::Shared, false), OpenMode::Shared);
  return static_cast<int>(c.GetTable().PhysicalCount());
}

int WaitChild(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stored-only ZIP archive with one entry whose checksum is wrong (the
// last), so an expansion of it fails after its plan and holds are made.
void WriteArchive(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out, central;
  auto u16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  auto crc32 = [](const std::string& d) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : d) {
      crc ^= ch;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [name, data] = entries[i];
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(data) ^ (i + 1 == entries.size() ? 1u : 0u);
    const auto size = static_cast<std::uint32_t>(data.size());
    u32(out, 0x04034b50);
    u16(out, 20), u16(out, 0x0800), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, size), u32(out, size);
    u16(out, static_cast<unsigned>(name.size())), u16(out, 0);
    out += name;
    out += data;
    u32(central, 0x02014b50);
    u16(central, 20), u16(central, 20), u16(central, 0x0800), u16(central, 0), u16(central, 0), u16(central, 0x21);
    u32(central, crc), u32(central, size), u32(central, size);
    u16(central, static_cast<unsigned>(name.size())), u16(central, 0), u16(central, 0), u16(central, 0),
        u16(central, 0);
    u32(central, 0), u32(central, offset);
    central += name;
  }
  const auto cdOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0), u16(out, 0), u16(out, static_cast<unsigned>(entries.size())),
      u16(out, static_cast<unsigned>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size())), u32(out, cdOffset);
  u16(out, 0);
  std::ofstream(zip, std::ios::binary) << out;
}

class TableExpand : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("zot_tableexpand");
    root = tmp_->path();
    target = root / "task";
    fs::create_directories(target);
    c.TargetPath = os::PathFromNative(target.string());
    c.OnReplaceFile = ReplaceTableFileHold;
  }
  void TearDown() override { tmp_.reset(); }
  std::string At(const char* name) const { return (target / name).string(); }

  std::optional<zottest::TempDir> tmp_;
  fs::path root, target;
  TCompress c{nullptr};
};

}  // namespace

// A failed expansion puts back the tables it would have replaced with what
// lay beside them taken in: the posts a killed writer left in the log, and
// the rollback of a write a killed process left half done.
TEST_F(TableExpand, FailedExpansionKeepsTablesWhole) {
  const std::string posts = At("posts.dbf"), half = At("half.dbf");
  Table::Create(posts, Items());
  Table::Create(half, Items());
  {
    Cursor c2(Table::Open(half, OpenMode::Shared, false), OpenMode::Shared);
    for (int i = 0; i < 20; ++i) Insert(c2, i);
  }
  pid_t writer = fork();
  if (writer == 0) {
    Cursor c2(Table::Open(posts, OpenMode::Shared, false), OpenMode::Shared);
    for (int i = 0; i < 500; ++i) Insert(c2, i);
    _exit(0);  // killed: the posts are in the log only
  }
  ASSERT_EQ(WaitChild(writer), 0);
  ASSERT_TRUE(fs::exists(posts + "-wal"));
  pid_t halfway = fork();
  if (halfway == 0) {
    // A large write whose pages go into the file before its commit (a small
    // cache), killed before the commit: a hot journal is left.
    sqlite3* db = nullptr;
    sqlite3_open_v2(half.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; DELETE FROM data;"
                     " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                     " INSERT INTO data(ID, NAME) SELECT i, 'half' FROM n;",
                 nullptr, nullptr, nullptr);
    _exit(0);
  }
  ASSERT_EQ(WaitChild(halfway), 0);
  ASSERT_TRUE(fs::exists(half + "-journal"));

  WriteArchive(root / "update.zcf", {{"posts.dbf", "new"}, {"half.dbf", "new"}, {"broken.txt", "damaged"}});
  EXPECT_THROW(c.ExpandFiles(os::PathFromNative((root / "update.zcf").string()), nullptr), ECompressError);
  EXPECT_EQ(Count(posts), 500);
  EXPECT_EQ(Count(half), 20);
  EXPECT_FALSE(fs::exists(posts + "-wal"));
}

// Replacing more files than the process may open at once: files that are no
// tables are held without a descriptor, and a process out of descriptors is
// told so, not that a table is busy.
TEST_F(TableExpand, ManyFilesNeedNoDescriptorEach) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 120; ++i) {
    const std::string name = "text" + std::to_string(i) + ".txt";
    std::ofstream(target / name) << "old";
    entries.push_back({name, "new"});
  }
  entries.push_back({"zzz.txt", "sound"});  // the last entry: the damaged one is not wanted here
  WriteArchive(root / "texts.zcf", entries);
  Table::Create(At("t1.dbf"), Items());
  Table::Create(At("t2.dbf"), Items());
  pid_t child = fork();
  if (child == 0) {
    const rlimit lim{48, 48};
    setrlimit(RLIMIT_NOFILE, &lim);
    auto names = std::make_unique<TStringList>();
    for (int i = 0; i < 120; ++i) names->Add(AnsiString("text" + std::to_string(i) + ".txt"));
    c.ExpandFiles(os::PathFromNative((root / "texts.zcf").string()), names.get());
    // Out of descriptors: a table hold says so.
    std::vector<int> used;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) used.push_back(fd);
    try {
      ReplaceTableFileHold(At("t1.dbf"));
      _exit(2);
    } catch (const EDBEngineError& e) {
      _exit(e.Errors[0].ErrorCode == DBIERR_NOFILEHANDLES ? 0 : 3);
    }
  }
  EXPECT_EQ(WaitChild(child), 0);
  std::ifstream in(target / "text119.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
}

// An install journal that is a link or a directory is set aside, with a
// report, and the expansion goes on.
TEST_F(TableExpand, JournalThatIsNoFileIsSetAside) {
  std::vector<AnsiString> reports;
  TCompress::SetRecoveryReport([&](const AnsiString& what) { reports.push_back(what); });
  WriteArchive(root / "one.zcf", {{"a.txt", "a"}, {"b.txt", "b"}});
  auto names = std::make_unique<TStringList>();
  names->Add("a.txt");
  const fs::path journal = target / ".zot-install";
  fs::create_symlink(root / "elsewhere", journal);
  EXPECT_NO_THROW(c.ExpandFiles(os::PathFromNative((root / "one.zcf").string()), names.get()));
  EXPECT_TRUE(fs::exists(target / "a.txt"));
  fs::create_directory(journal);
  fs::remove(target / "a.txt");
  EXPECT_NO_THROW(c.ExpandFiles(os::PathFromNative((root / "one.zcf").string()), names.get()));
  EXPECT_TRUE(fs::exists(target / "a.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
  EXPECT_EQ(reports.size(), 2u);
  int aside = 0;
  for (const auto& e : fs::directory_iterator(target))
    if (e.path().filename().string().rfind(".zot-install.aside-", 0) == 0) ++aside;
  EXPECT_EQ(aside, 2);
  TCompress::SetRecoveryReport(nullptr);
}
