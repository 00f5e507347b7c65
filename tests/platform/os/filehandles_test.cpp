// File handles: open modes, share modes emulated with locks (between handles
// of one process and of two processes), and what open handles forbid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/files.h"
#include "tests/platform/os/testdir.h"

namespace {
// Opens one file through several handles and checks which combinations of access and share mode
// are refused, first within one process and then between a parent and a forked child. Handles are
// positive numbers and a failed open gives -1, so the tests compare results with those. A refusal
// lasts as long as the other handle is open, which makes the order of opening, trying and closing
// part of each test.
constexpr unsigned kCreate = 0xFFFFu;  // the row's first handle comes from FileCreate
}

TEST(FileHandles, ShareModes) {
  // The first mode is held while the second is tried, and both directions count. A read-write
  // handle that denies writers admits a plain reader, but refuses a reader that itself denies
  // writers, because the first handle already writes.
  struct Row {
    unsigned first, second;
    bool secondOpens;
  } rows[] = {
      {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {fmOpenReadWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {fmOpenReadWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, false},
      {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},  // compat is exclusive
      {fmOpenRead | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
      {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
      {fmOpenWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
      {kCreate, fmOpenRead | fmShareDenyNone, false},
  };
  TTestDir dir;
  dir.Write("f.dat", "content");
  for (const Row& r : rows) {
    int a = r.first == kCreate ? FileCreate(dir.Sys() + "\\F.DAT") : FileOpen(dir.Sys() + "\\f.dat", r.first);
    // Without the first handle the second result would say nothing about sharing.
    ASSERT_GT(a, 0) << r.first;
    int b = FileOpen(dir.Sys() + "\\f.dat", r.second);
    EXPECT_EQ(b > 0, r.secondOpens) << std::hex << r.first << " then " << r.second;
    if (b > 0) FileClose(b);
    FileClose(a);
    // Opening the same mode once the first handle is closed shows that the refusal came from that
    // handle and not from the mode.
    int c = FileOpen(dir.Sys() + "\\f.dat", r.second);  // free again once closed
    EXPECT_GT(c, 0);
    FileClose(c);
  }
}

TEST(FileHandles, ReadWriteSeek) {
  TTestDir dir;
  int h = FileCreate(dir.Sys() + "\\new.dat");
  ASSERT_GT(h, 0);
  EXPECT_EQ(FileWrite(h, "hello world", 11), 11);
  EXPECT_EQ(FileSeek(h, 6, 0), 6);
  char buf[16] = {};
  // Sixteen bytes are asked for, but only 5 of the 11 remain after offset 6. The zeroed buffer
  // ends the string.
  EXPECT_EQ(FileRead(h, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  // Origin 2 counts from the end: 11 - 5 = 6. An unknown origin, as below, gives -1.
  EXPECT_EQ(FileSeek(h, -5, 2), 6);
  EXPECT_EQ(FileSeek(h, 0, 7), -1);
  FileClose(h);
  EXPECT_EQ(FileOpen(dir.Sys() + "\\missing", fmOpenRead), -1);
  EXPECT_EQ(FileOpen(dir.Sys() + "\\new.dat", 3), -1);  // no such access mode
  dir.MakeDir("d");
  EXPECT_EQ(FileOpen(dir.Sys() + "\\d", fmOpenRead | fmShareDenyNone), -1);
  ASSERT_EQ(FileSetAttr(dir.Sys() + "\\new.dat", faReadOnly), 0);
  EXPECT_EQ(FileOpen(dir.Sys() + "\\new.dat", fmOpenReadWrite | fmShareDenyNone), -1);
  EXPECT_EQ(FileCreate(dir.Sys() + "\\new.dat"), -1);
  int r = FileOpen(dir.Sys() + "\\new.dat", fmOpenRead | fmShareDenyNone);
  EXPECT_GT(r, 0);
  FileClose(r);
}

// The file-server lock pattern: one process holds update.lck open with
// writers denied; another can neither delete nor re-create it until it is
// closed, and the holder's content survives the attempts.
TEST(FileHandles, HeldFileBetweenProcesses) {
  TTestDir dir;
  AnsiString lck = dir.Sys() + "\\update.lck";
  dir.Write("update.lck", "");
  // One pipe tells the parent that the file is held, the other tells the child to let go.
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int h = FileOpen(lck, fmOpenReadWrite | fmShareDenyWrite);
    FileWrite(h, "holder", 6);
    char c = h > 0 ? 'y' : 'n';
    (void)!::write(toParent[1], &c, 1);
    (void)!::read(toChild[0], &c, 1);  // hold until told to go
    // The child leaves by _exit so that it doesn't run on into the parent's checks; its open
    // handle is closed by the system at that moment.
    _exit(0);
  }
  char c = 0;
  // This read blocks until the child has opened and written the file, so the attempts below cannot
  // run too early.
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  EXPECT_FALSE(DeleteFile(lck));
  EXPECT_EQ(FileCreate(lck), -1);
  EXPECT_EQ(FileOpen(lck, fmOpenReadWrite | fmShareDenyWrite), -1);
  EXPECT_FALSE(RenameFile(lck, dir.Sys() + "\\moved.lck"));
  dir.Write("other", "other");
  EXPECT_FALSE(CopyFile(dir.Sys() + "\\other", lck));  // the target is held open
  // The holder denies writers only, so a reader that denies nothing gets in.
  int reader = FileOpen(lck, fmOpenRead | fmShareDenyNone);
  EXPECT_GT(reader, 0);
  FileClose(reader);
  EXPECT_EQ(dir.Read("update.lck"), "holder");

  (void)!::write(toChild[1], "g", 1);
  // The child must have ended before the delete below, since its exit is what releases the file.
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(DeleteFile(lck));
  int h = FileCreate(lck);
  EXPECT_GT(h, 0);
  FileClose(h);
}

TEST(FileHandles, NotInheritedAcrossExec) {
  TTestDir dir;
  dir.Write("f", "x");
  int h = FileOpen(dir.Sys() + "\\f", fmOpenRead | fmShareExclusive);
  ASSERT_GT(h, 2);
  // Without this flag a program started by exec would keep the file open even after FileClose
  // here.
  EXPECT_NE(::fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
  FileClose(h);
}
