// Version blocks and the command line of the running program.
#include "platform/os/versioninfo.h"

#include <gtest/gtest.h>

#include "platform/os/paths.h"
#include "platform/os/process.h"

// Registers a version block for the running program and reads it back, then checks the command
// line helpers against the program's own path. The registration is process-wide, so the first
// check holds only while no earlier test in the same run has registered a block.
TEST(VersionInfo, TheProgramsOwnBlock) {
  EXPECT_FALSE(TVersionInfo().Valid());  // nothing registered yet
  TVersionBlock b;
  b.ProductName = "ZOT";
  b.FileVersion = "7.0.12.3";
  b.CompanyName = "Ordwin Systems";
  RegisterProgramVersion(b);
  TVersionInfo self;
  ASSERT_TRUE(self.Valid());
  EXPECT_EQ(self.FileName(), ParamStr(0));
  EXPECT_EQ(self.ProductName(), "ZOT");
  EXPECT_EQ(self.GetVerValue("companyname"), "Ordwin Systems");
  EXPECT_EQ(self.GetVerValue("Nothing"), "");
  EXPECT_EQ(self.FileLongVersion(), (std::uint64_t{7} << 48) | (std::uint64_t{12} << 16) | 3);
  EXPECT_TRUE(TVersionInfo(ParamStr(0)).Valid());
  EXPECT_FALSE(TVersionInfo("\\bin\\sh").Valid());  // another program's file
}

TEST(VersionInfo, CommandLineAndShortNames) {
  EXPECT_EQ(ParamStr(0), os::ProgramFileName());
  ASSERT_GE(ParamCount(), 0);
  EXPECT_EQ(ParamStr(ParamCount() + 1), "");
  EXPECT_EQ(ParamStr(-1), "");
  EXPECT_EQ(ExtractShortPathName("\\no\\such\\file.txt"), "\\no\\such\\file.txt");
  // For a missing file this call gives an empty string, while ExtractShortPathName hands the name
  // back unchanged.
  EXPECT_EQ(GetShortPathName("\\no\\such\\file.txt"), "");
  EXPECT_EQ(GetShortPathName(ParamStr(0)), ParamStr(0));
}
