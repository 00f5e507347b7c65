// Backups: the round trip through an archive, the names handed to the
// archive, the clean-up after a failed compress or expand, the stop request
// and the progress shown; table files archived with every commit and
// replaced only while no one has them open.
#include <gtest/gtest.h>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "comps/tables/backup.h"
#include "platform/db/engine.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "tests/common/tempdirtest.h"

namespace fs = std::filesystem;

class BackUpTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    docs_ = Path("docs");
    fs::create_directories(docs_);
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) Write(docs_ + "/" + n, std::string("text of ") + n);
    archive_ = Path("backup.zip");
    backup_.TargetPath = docs_ + "/";
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  struct Names : TStringList {
    Names(std::initializer_list<const char*> names) {
      for (const char* n : names) Add(n);
    }
  };
  std::vector<std::string> Listed() {
    TStringList l;
    backup_.ListCompressedFile(archive_, &l);
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l.Strings(i));
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string docs_, archive_;
  TBackUp backup_{nullptr};
};

TEST_F(BackUpTest, RoundTrip) {
  EXPECT_TRUE(backup_.OverWrite());
  EXPECT_EQ(backup_.CompressionMode(), coNone);
  backup_.SetCompressionMode(coLZH);
  // A name with a directory still names the file of the target directory.
  Names files({"a.txt", "elsewhere/b.txt", "c.txt"});
  EXPECT_EQ(backup_.CompressFiles(archive_, &files), 3);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  // OverWrite: the archive is replaced, not added to.
  Names one({"c.txt"});
  EXPECT_EQ(backup_.CompressFiles(archive_, &one), 1);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"c.txt"}));
  // Without it the files are added.
  backup_.SetOverWrite(false);
  Names two({"a.txt", "b.txt"});
  EXPECT_EQ(backup_.CompressFiles(archive_, &two), 2);
  EXPECT_EQ(Listed().size(), 3u);

  for (const char* n : {"a.txt", "b.txt", "c.txt"}) fs::remove(docs_ + "/" + n);
  Names back({"a.txt", "c.txt"});
  EXPECT_EQ(backup_.ExpandFiles(archive_, &back), 2);
  EXPECT_EQ(Read(docs_ + "/a.txt"), "text of a.txt");
  EXPECT_EQ(Read(docs_ + "/c.txt"), "text of c.txt");
  EXPECT_FALSE(fs::exists(docs_ + "/b.txt"));

  Names gone({"a.txt"});
  EXPECT_EQ(backup_.DeleteFiles(archive_, &gone), 1);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"b.txt", "c.txt"}));

  // An empty list expands every entry.
  TStringList all;
  EXPECT_EQ(backup_.ExpandFiles(archive_, &all), 0);
  EXPECT_EQ(Read(docs_ + "/b.txt"), "text of b.txt");
}

namespace {

// The IDs of a one-field table's records.
std::vector<int> Ids(dbe::Cursor& c) {
  std::vector<int> ids;
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  c.SetToBegin();
  while (c.Next(rec.data()) == DBIERR_NONE) ids.push_back(static_cast<int>(c.Layout().GetInt(rec.data(), 0)));
  return ids;
}

void Add(dbe::Cursor& c, int id) {
  std::vector<std::uint8_t> rec(c.Layout().RecordSize());
  c.Layout().InitRecord(rec.data());
  c.Layout().PutInt(rec.data(), 0, id);
  c.Insert(rec.data());
}

}  // namespace

// A table open while it is archived goes in with every committed record
// (its latest ones are in the log beside it until then); expanded over a
// table that is open, the archive is refused and the table left as it is.
TEST_F(BackUpTest, TablesGoInWholeAndComeBackOnlyOverClosedTables) {
  const std::string path = docs_ + "/t.dbf";
  dbe::TableInfo info;
  info.Kind = dbe::TableKind::DBase;
  info.Level = 7;
  info.Fields = {{0, "ID", ftInteger}};
  dbe::Table::Create(path, info);
  {
    dbe::Cursor c(dbe::Table::Open(path, dbe::OpenMode::Shared, false), dbe::OpenMode::Shared);
    Add(c, 1);
    Add(c, 2);
    Names files({"t.dbf"});
    EXPECT_EQ(backup_.CompressFiles(archive_, &files), 1);
    Add(c, 3);
    EXPECT_THROW(backup_.ExpandFiles(archive_, &files), EDBEngineError);
    EXPECT_EQ(Ids(c), (std::vector<int>{1, 2, 3}));
  }
  Names files({"t.dbf"});
  EXPECT_EQ(backup_.ExpandFiles(archive_, &files), 1);
  dbe::Cursor c(dbe::Table::Open(path, dbe::OpenMode::Shared, false), dbe::OpenMode::Shared);
  EXPECT_EQ(Ids(c), (std::vector<int>{1, 2}));
}

TEST_F(BackUpTest, NamesGivenToTheArchive) {
  struct Row {
    const char* target;
    const char* name;
    std::string expected;
  } rows[] = {
      {"", "x\\a.txt", "x\\a.txt"},
      {"", "a.txt", "a.txt"},
      {"\\data\\docs", "other\\a.txt", "\\data\\docs\\a.txt"},
      {"\\data\\docs\\", "a.txt", "\\data\\docs\\a.txt"},
      {"/data/docs/", "c:\\x\\y\\a.txt", "/data/docs/a.txt"},
  };
  for (const Row& r : rows) {
    backup_.TargetPath = r.target;
    TStringList src, dest;
    src.Add(r.name);
    dest.Add("kept");
    backup_.AddStrings(&dest, &src);
    ASSERT_EQ(dest.Count(), 2) << r.name;
    EXPECT_EQ(dest.Strings(0), "kept");
    EXPECT_EQ(dest.Strings(1), r.expected) << r.target << " + " << r.name;
  }
}

TEST_F(BackUpTest, AFailedCompressKeepsAnExistingArchive) {
  Names files({"a.txt", "b.txt"});
  backup_.CompressFiles(archive_, &files);
  const std::string before = Read(archive_);
  Names bad({"c.txt", "missing.txt"});
  for (bool overwrite : {true, false}) {
    backup_.SetOverWrite(overwrite);
    EXPECT_THROW(backup_.CompressFiles(archive_, &bad), ECompressError) << overwrite;
    EXPECT_EQ(Read(archive_), before) << overwrite;
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a.txt", "b.txt"})) << overwrite;
  }
  // No half-built archive stays beside it.
  int entries = 0;
  for (auto& e : fs::directory_iterator(Path(""))) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
  // Without an archive before, a failure leaves none.
  fs::remove(archive_);
  EXPECT_THROW(backup_.CompressFiles(archive_, &bad), ECompressError);
  EXPECT_FALSE(fs::exists(archive_));
}

// An archive built beside the old one that cannot take its place says so in
// the system's language and leaves nothing of the new one behind.
TEST_F(BackUpTest, AnArchiveThatCannotBePutInPlaceSaysSo) {
  std::mt19937 gen(3);
  std::string big(1 << 20, '\0');
  for (char& ch : big) ch = static_cast<char>(gen());
  Write(docs_ + "/big.bin", big);
  Names files({"a.txt"});
  backup_.CompressFiles(archive_, &files);
  // While the bar moves, the old archive turns into a folder with a file in it.
  TProgressBar bar(nullptr);
  backup_.SetProgressBar(&bar);
  bool fired = false;
  QTimer::singleShot(0, [&] {
    fired = true;
    fs::remove(archive_);
    fs::create_directories(archive_);
    Write(archive_ + "/keep.txt", "keep");
  });
  Names bigs({"big.bin"});
  try {
    backup_.CompressFiles(archive_, &bigs);
    ADD_FAILURE() << "no error";
  } catch (const ECompressError& e) {
    const std::string text = Utf8FromAnsi(e.Message);
    EXPECT_EQ(text.substr(0, text.find(": ", text.find(archive_))), "Не удается заменить архив " + archive_);
  }
  EXPECT_TRUE(fired);
  backup_.SetProgressBar(nullptr);
  int entries = 0;
  for (auto& e : fs::directory_iterator(Path(""))) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 0);
}

TEST_F(BackUpTest, AFailedExpandRemovesOnlyWhatItBroughtIn) {
  Names files({"a.txt", "b.txt", "c.txt"});
  backup_.CompressFiles(archive_, &files);
  fs::remove(docs_ + "/a.txt");
  fs::remove(docs_ + "/c.txt");
  Write(docs_ + "/b.txt", "newer b");  // there before: must survive
  Names wanted({"a.txt", "b.txt", "missing.txt", "c.txt"});
  EXPECT_THROW(backup_.ExpandFiles(archive_, &wanted), ECompressError);
  EXPECT_FALSE(fs::exists(docs_ + "/a.txt"));
  EXPECT_FALSE(fs::exists(docs_ + "/c.txt"));
  EXPECT_EQ(Read(docs_ + "/b.txt"), "newer b");
  // A damaged archive: nothing in the target changes either.
  Write(Path("bad.zip"), "not an archive");
  Names some({"b.txt"});
  EXPECT_THROW(backup_.ExpandFiles(Path("bad.zip"), &some), ECompressError);
  EXPECT_EQ(Read(docs_ + "/b.txt"), "newer b");
  // Listing a damaged archive leaves the caller's list as it was.
  Names list({"unchanged"});
  EXPECT_THROW(backup_.ListCompressedFile(Path("bad.zip"), &list), ECompressError);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Strings(0), "unchanged");
}

TEST_F(BackUpTest, ProgressFollowsInStepsOfTwoAndStopsOnRequest) {
  TProgressBar bar(nullptr);
  backup_.SetProgressBar(&bar);
  backup_.initHandlers();
  EXPECT_EQ(bar.Max(), 100);
  struct Step {
    int reported, position;
  } steps[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {50, 50}, {49, 50}};
  for (const Step& s : steps) {
    int p = s.reported;
    backup_.ShowProgressEvent(p);
    EXPECT_EQ(p, s.reported);
    EXPECT_EQ(bar.Position(), s.position) << s.reported;
  }
  backup_.AbortProcess = true;
  int p = 80;
  backup_.ShowProgressEvent(p);
  EXPECT_EQ(p, -1);
  EXPECT_EQ(bar.Position(), 50);
  // A new operation clears the request.
  backup_.initHandlers();
  EXPECT_FALSE(backup_.AbortProcess);
  EXPECT_EQ(bar.Position(), 0);
  backup_.SetProgressBar(nullptr);
}

TEST_F(BackUpTest, AbortFromAnEventHandlerStopsTheCompress) {
  // Files large enough for several progress reports; random bytes do not
  // compress, so the writing takes its time.
  std::mt19937 gen(7);
  std::string big(1 << 20, '\0');
  for (int i = 0; i < 6; ++i) {
    for (char& ch : big) ch = static_cast<char>(gen());
    Write(docs_ + "/big" + std::to_string(i) + ".bin", big);
  }
  Names files({"a.txt"});
  backup_.CompressFiles(archive_, &files);
  const std::string before = Read(archive_);

  TProgressBar bar(nullptr);
  TLabel label(nullptr);
  backup_.SetProgressBar(&bar);
  backup_.SetProgressLabel(&label);
  // A request made before the operation has no effect.
  backup_.AbortProcess = true;
  Names c({"c.txt"});
  backup_.SetOverWrite(false);
  EXPECT_EQ(backup_.CompressFiles(archive_, &c), 1);
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_EQ(label.Caption(), "");
  const std::string withC = Read(archive_);

  // A window event handled while the bar moves sets the request.
  bool fired = false;
  QTimer::singleShot(0, [&] {
    fired = true;
    backup_.AbortProcess = true;
  });
  Names bigs({"big0.bin", "big1.bin", "big2.bin", "big3.bin", "big4.bin", "big5.bin"});
  for (bool overwrite : {false, true}) {
    backup_.SetOverWrite(overwrite);
    if (overwrite) {
      fired = false;
      QTimer::singleShot(0, [&] {
        fired = true;
        backup_.AbortProcess = true;
      });
    }
    EXPECT_THROW(backup_.CompressFiles(archive_, &bigs), ECompressAborted) << overwrite;
    EXPECT_TRUE(fired);
    EXPECT_EQ(Read(archive_), withC) << overwrite;
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(label.Caption(), "");
  }
  EXPECT_NE(before, withC);
}

TEST_F(BackUpTest, ProgressControlsAreForgottenWhenFreed) {
  auto* bar = new TProgressBar(nullptr);
  auto* label = new TLabel(nullptr);
  backup_.SetProgressBar(bar);
  backup_.SetProgressLabel(label);
  AnsiString name = "a.txt";
  backup_.CheckFileEvent(name, cmCompress);
  EXPECT_EQ(label->Caption(), "a.txt");
  delete bar;
  delete label;
  EXPECT_EQ(backup_.ProgressBar(), nullptr);
  EXPECT_EQ(backup_.ProgressLabel(), nullptr);
  Names files({"a.txt"});
  EXPECT_EQ(backup_.CompressFiles(archive_, &files), 1);
}
