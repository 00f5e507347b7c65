// Streams: memory, string and file streams round trips, CopyFrom, the checked
// reads and writes, file modes and their errors.
#include "platform/rtl/streams.h"
#include "tests/common/tempdir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

// Checks the memory, string and file streams through their shared calls: plain reads and writes
// return a count, the checked ones throw. Each test gets a fresh directory from SetUp, which
// TearDown releases, and PathOf turns a UTF-8 name in it into the ANSI name the streams take. File
// tests keep streams in inner blocks, so that one is gone before the same path is opened again.
class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("streams");
    dir_ = tmp_->path();
  }
  void TearDown() override { tmp_.reset(); }
  AnsiString PathOf(const std::string& name) { return AnsiFromUtf8((dir_ / name).string()); }
  std::optional<zottest::TempDir> tmp_;
  std::filesystem::path dir_;
};

TEST_F(StreamsTest, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream m;
  m.WriteBytes("hello");
  EXPECT_EQ(m.Position(), 5);
  EXPECT_EQ(m.Size(), 5);
  // Position becomes 5 - 3 = 2, so the request for 8 bytes returns only the 3 that remain. The
  // zeroed buffer supplies the terminator for the string comparison.
  m.Seek(-3, soEnd);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 3);
  EXPECT_STREQ(buf, "llo");
  EXPECT_EQ(m.Read(buf, 1), 0);
  m.SetPosition(7);  // writing past the end fills the gap with zeros
  m.WriteBytes("!");
  // The explicit length 8 (5 + 2 + 1) keeps the embedded zero bytes, at which a plain literal
  // would end.
  EXPECT_EQ(m.DataString(), std::string("hello\0\0!", 8));
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  EXPECT_EQ(m.DataString(), "he");
  m.SetPosition(0);
  try {
    // Only 2 bytes are left, so the checked read throws where Read would return a short count.
    m.ReadBytes(3);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Stream read error");
  }
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
}

TEST_F(StreamsTest, StringStreamAndCopyFrom) {
  TStringStream s("abcdef");
  s.SetPosition(2);
  EXPECT_EQ(s.ReadString(3), "cde");
  EXPECT_EQ(s.ReadString(10), "f");
  // The reads left the position at 6, the end, so this write appends.
  s.WriteString("XY");
  EXPECT_EQ(s.DataString(), "abcdefXY");

  TMemoryStream m;
  s.SetPosition(1);
  // A nonzero count copies from the source's current position, here 1, which gives bcd.
  EXPECT_EQ(m.CopyFrom(&s, 3), 3);
  EXPECT_EQ(m.DataString(), "bcd");
  EXPECT_EQ(m.CopyFrom(&s, 0), 8);  // 0: the whole source from its start
  EXPECT_EQ(m.DataString(), "bcdabcdefXY");
  s.SetPosition(7);
  // Position 7 of 8 leaves one byte, so a count of 5 cannot be met.
  EXPECT_THROW(m.CopyFrom(&s, 5), EReadError);
}

TEST_F(StreamsTest, FileStreamRoundTripAndModes) {
  AnsiString path = PathOf("файл.bin");
  std::string bytes;
  // Steps of 7 modulo 256 run through each byte value, zeros and line breaks included, so a change
  // to the data on its way to disk would show.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  {
    TFileStream f(path, fmCreate);
    f.WriteBytes(bytes);
    EXPECT_EQ(f.Size(), 200000);
  }
  {
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.ReadAll(), bytes);
    EXPECT_EQ(f.Write("x", 1), 0);  // read-only
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  }
  {
    TFileStream f(path, fmOpenReadWrite);
    f.Seek(10, soBeginning);
    f.WriteBytes("ZZ");
    // The two bytes went to offsets 10 and 11, so size 12 cuts the file right behind them.
    f.SetSize(12);
  }
  TMemoryStream m;
  m.LoadFromFile(path);
  EXPECT_EQ(m.DataString(), bytes.substr(0, 10) + "ZZ");
  m.SaveToFile(PathOf("copy.bin"));
  TFileStream copy(PathOf("copy.bin"), fmOpenRead);
  EXPECT_EQ(copy.ReadAll(), m.DataString());
  {
    TFileStream again(path, fmCreate);  // truncates
  }
  EXPECT_EQ(std::filesystem::file_size(dir_ / "файл.bin"), 0u);
}

TEST_F(StreamsTest, FileErrorsNameTheFile) {
  AnsiString missing = PathOf("missing.txt");
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message, "Cannot open file " + missing);
  }
  AnsiString bad = PathOf("no/such/dir/x.txt");
  try {
    TFileStream f(bad, fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message, "Cannot create file " + bad);
  }
  // On POSIX systems a directory can be opened for reading, so a successful open alone does not
  // prove that the name is a file.
  EXPECT_THROW(TFileStream(AnsiFromUtf8(dir_.string()), fmOpenRead), EFOpenError);  // a directory
}

TEST_F(StreamsTest, SavesReplaceFilesWhole) {
  AnsiString path = PathOf("list.txt");
  {
    TFileStream f(path, fmCreate);
    f.WriteBytes("old contents that are longer");
  }
  // Owner-only rights differ from the usual defaults, so the check below shows whether the save
  // carried them over.
  std::filesystem::permissions(dir_ / "list.txt",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  TMemoryStream m;
  m.WriteBytes("new");
  m.SaveToFile(path);
  TFileStream f(path, fmOpenRead);
  // The old text had 28 bytes; a save that only overwrote the start would leave its tail here.
  EXPECT_EQ(f.ReadAll(), "new");
  EXPECT_EQ(std::filesystem::status(dir_ / "list.txt").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind
  EXPECT_THROW(m.SaveToFile(PathOf("no/such/dir/x.txt")), EFCreateError);
  EXPECT_THROW(m.SaveToFile(AnsiFromUtf8(dir_.string())), EFCreateError);  // a directory stays one
  EXPECT_TRUE(std::filesystem::is_directory(dir_));
}

TEST_F(StreamsTest, FileNameMapperResolvesNames) {
  std::string target = (dir_ / "mapped.txt").string();
  // The call returns the previous mapper, kept for restoring. The lambda holds target by
  // reference, so it must not stay installed after this test ends.
  TFileNameMapper old = SetFileNameMapper(
      [&](const AnsiString& name) { return name == "\\Windows\\Style.txt" ? target : Utf8FromAnsi(name); });
  {
    TFileStream f("\\Windows\\Style.txt", fmCreate);
    f.WriteBytes("ok");
  }
  SetFileNameMapper(std::move(old));
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(MapFileName("plain"), "plain");
}

}  // namespace
