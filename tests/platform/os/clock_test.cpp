// The clocks: the real tick counter and local time, and their replacement
// for tests.
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(Clock, TickCountAdvances) {
  std::uint32_t a = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::uint32_t b = GetTickCount();
  EXPECT_GE(static_cast<std::uint32_t>(b - a), 25u);
  EXPECT_LT(static_cast<std::uint32_t>(b - a), 5000u);
}

TEST(Clock, LocalTimeFields) {
  TSystemTime t;
  GetLocalTime(t);
  EXPECT_GE(t.wYear, 2024);
  EXPECT_TRUE(t.wMonth >= 1 && t.wMonth <= 12);
  EXPECT_TRUE(t.wDay >= 1 && t.wDay <= 31);
  EXPECT_LE(t.wDayOfWeek, 6);
  EXPECT_LE(t.wHour, 23);
  EXPECT_LE(t.wMilliseconds, 999);
  EXPECT_EQ(t.Hundredths(), t.wMilliseconds / 10);
}

TEST(Clock, SourcesCanBeReplaced) {
  {
    std::uint32_t now = 0xFFFFFFF0u;  // just before the counter wraps
    os::TScopedTickCount ticks([&] { return now; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    now += 0x20;
    EXPECT_EQ(GetTickCount(), 0x10u);
    TSystemTime fixed;
    fixed.wYear = 2004;
    fixed.wMonth = 2;
    fixed.wDay = 29;
    fixed.wHour = 23;
    fixed.wMinute = 59;
    fixed.wSecond = 58;
    fixed.wMilliseconds = 987;
    os::TScopedLocalTime time([&] { return fixed; });
    TSystemTime t;
    GetLocalTime(t);
    EXPECT_EQ(t.wYear, 2004);
    EXPECT_EQ(t.wSecond, 58);
    EXPECT_EQ(t.Hundredths(), 98);
  }
  // Restored: the real counter is nowhere near the replaced value twice in a row.
  EXPECT_NE(GetTickCount(), 0x10u);
  TSystemTime t;
  GetLocalTime(t);
  EXPECT_NE(t.wYear, 2004);
}
