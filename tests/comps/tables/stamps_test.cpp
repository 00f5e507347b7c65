// Record stamps and date literals: the worked examples, counters, and
// stamps that never repeat across writers.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "comps/tables/back_rec.h"
#include "comps/tables/st_tools.h"
#include "platform/db/bde.h"
#include "platform/db/dbierrors.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "tests/common/tempdirtest.h"

namespace {
TSystemTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  TSystemTime t;
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = ms;
  return t;
}
}  // namespace

TEST(Stamps, WorkedExamples) {
  os::TScopedLocalTime clock([] { return At(2004, 3, 15, 14, 25, 36, 470); });
  char buf[13] = {};
  {
    os::TScopedTickCount tick([] { return 123456789u; });
    stampToolsInitStampBuffer(buf);
    EXPECT_EQ(std::string(buf, 8), "K3FEParz");
    long counter = 0;
    stampToolsGenerateStampInc(buf, counter);
    EXPECT_STREQ(buf, "K3FEParz0001");
    EXPECT_EQ(counter, 1);
  }
  os::TScopedTickCount tick([] { return 11000u; });
  stampToolsInitStampBufferEx(buf, 5);
  EXPECT_EQ(std::string(buf, 8), "KFkcPa8p");
  stampToolsInitStampBufferEx(buf, 0);
  EXPECT_EQ(std::string(buf, 8), "KFkcPaTn");
  // Day 31 with bit 3 of the tick seconds: 62 mod 62.
  os::TScopedLocalTime last([] { return At(2066, 1, 31, 0, 0, 0, 0); });
  stampToolsInitStampBufferEx(buf, 1);
  EXPECT_EQ(buf[0], 'K');
  EXPECT_EQ(buf[2], '0');
}

TEST(Stamps, Counters) {
  struct Row {
    long value;
    const char* digits;
  };
  char buf[13] = "XXXXXXXX____";
  for (Row r : {Row{1, "0001"}, Row{61, "000z"}, Row{62, "0010"}, Row{3844, "0100"}, Row{238328, "1000"},
                Row{14776335, "zzzz"}}) {
    stampToolsGenerateStamp(buf, r.value);
    EXPECT_EQ(std::string(buf + 8), r.digits);
    long back = 0;
    stampToolsGetStampValue(buf, back);
    EXPECT_EQ(back, r.value);
  }
  stampToolsGenerateStamp(buf, 61L);
  stampToolsGenerateStamp(buf);
  EXPECT_EQ(std::string(buf + 8), "0010");
  stampToolsGenerateStamp2ch(buf, 100);
  EXPECT_STREQ(buf, "1c");
  EXPECT_EQ(_stampToolsDivident(62), '\0');
  EXPECT_EQ(_stampToolsDecodedivident('#'), 0);
  // A fresh prefix keeps the old counter until the counter is written.
  std::memcpy(buf, "000000000ABC", 13);
  stampToolsInitStampBuffer(buf);
  EXPECT_EQ(std::string(buf + 8), "0ABC");
}

TEST(Stamps, DateLiterals) {
  FMTDate saved;
  DbiGetDateFormat(saved);
  struct Row {
    int mode;
    const char* sep;
    const char* text;
  };
  for (Row r : {Row{0, ".", "03/15/2004"}, Row{1, ".", "15.03.2004"}, Row{2, "-", "2004-03-15"}}) {
    FMTDate f = saved;
    f.iDateMode = r.mode;
    f.szDateSeparator = r.sep;
    DbiSetDateFormat(f);
    EXPECT_EQ(EncodeDateBdeString(2004, 3, 15), r.text);
  }
  FMTDate f = saved;
  f.iDateMode = 0;
  DbiSetDateFormat(f);
  EXPECT_EQ(EncodeDateBdeStringQuote(2004, 3, 15), "'03/15/2004'");
  EXPECT_ANY_THROW(EncodeDateBdeString(2004, 2, 30));
  DbiSetDateFormat(saved);
}

TEST(ChangeCacheRecords, ValueRules) {
  TBakRecord r(4, "abcd");
  r.SetRecordStatus(rsModified);
  r.SetRecordStatus(rsDeleted);
  r.SetRecordStatus(rsDeleted);
  EXPECT_EQ(r.PrevRecordStatus, rsModified);
  TBakRecord copy(r);
  EXPECT_EQ(std::memcmp(copy.getData(), "abcd", 4), 0);
  r.setSize(4);
  EXPECT_EQ(std::memcmp(r.getData(), "abcd", 4), 0);
  r.clear();
  EXPECT_EQ(r.getData(), nullptr);
  EXPECT_EQ(r.RecordStatus, rsUnmodified);
  EXPECT_EQ(r.PrevRecordStatus, rsUnmodified);
  TBakRecord noImage;
  noImage.Size = 8;
  noImage.SetRecordStatus(rsInserted);
  TBakRecord c2(noImage);
  EXPECT_EQ(c2.getData(), nullptr);
  EXPECT_EQ(c2.RecordStatus, rsInserted);
  TBakRecord empty;
  empty.setData("x");
  EXPECT_EQ(empty.getData(), nullptr);
  TRecordKey a(2), b(2);
  a.CopyKey("\x01\x7F");
  b.CopyKey("\x01\x80");
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
}

// Two processes draw stamps with one frozen clock (the same prefix) and
// never give out the same stamp.
class StampWriters : public TempDirTest {};

TEST_F(StampWriters, UniqueAcrossProcessesInOneSecond) {
  setenv("ZOT_STAMP_COUNTERS", Path("stamps.cnt").c_str(), 1);
  os::TScopedLocalTime clock([] { return At(2026, 12, 14, 10, 0, 0, 0); });
  os::TScopedTickCount tick([] { return 5000u; });
  auto write = [&](const std::string& file) {
    std::ofstream out(file);
    for (int w = 0; w < 10; ++w) {  // writers opened one after another
      TStampWriter s;
      s.Init(7);
      for (int i = 0; i < 1000; ++i) out << s.Next() << '\n';
    }
  };
  pid_t pid = fork();
  if (pid == 0) {
    write(Path("child.txt"));
    _exit(0);
  }
  write(Path("parent.txt"));
  int status = 0;
  waitpid(pid, &status, 0);
  std::set<std::string> all;
  std::size_t lines = 0;
  for (const char* f : {"child.txt", "parent.txt"}) {
    std::ifstream in(Path(f));
    std::string s;
    while (std::getline(in, s)) {
      ++lines;
      EXPECT_EQ(s.size(), 12u);
      all.insert(s);
    }
  }
  EXPECT_EQ(lines, 20000u);
  EXPECT_EQ(all.size(), 20000u);
  EXPECT_EQ(all.begin()->substr(0, 8), all.rbegin()->substr(0, 8));  // one prefix throughout
}

// A block whose reservation cannot be written is refused: the writer raises
// naming the counter file instead of counting from 0 again (which gave
// record 4,097 the stamp of record 1). The counter's folder is created.
TEST_F(StampWriters, UnwritableCounterFileRefusesTheNextBlock) {
  std::string file = Path("missing/folder/stamps.cnt");
  setenv("ZOT_STAMP_COUNTERS", file.c_str(), 1);
  os::TScopedLocalTime clock([] { return At(2026, 12, 14, 10, 0, 0, 0); });
  os::TScopedTickCount tick([] { return 5000u; });
  TStampWriter s;
  s.Init(7);
  std::set<std::string> seen;
  for (int i = 0; i < 4096; ++i) seen.insert(s.Next());
  EXPECT_EQ(seen.size(), 4096u);
  ASSERT_TRUE(std::filesystem::exists(file));
  // The counter file turns into something that cannot be read or replaced.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      std::string stamp = s.Next();
      ADD_FAILURE() << "stamp " << stamp << " given out, repeated: " << seen.count(stamp);
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.Message.c_str()).find(os::PathFromNative(file).c_str()), std::string::npos)
          << e.Message.c_str();
    }
  }
  // Once the file can be written again, counting goes on past the block.
  std::filesystem::remove(file);
  std::ofstream(file) << std::string(s.Buffer(), 8) << " 4096\n";
  std::string next = s.Next();
  EXPECT_EQ(seen.count(next), 0u);
  EXPECT_EQ(next.substr(8), "0145");  // 4097 in base 62
}
