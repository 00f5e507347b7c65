// The tick counter over CLOCK_BOOTTIME and the local time over the C
// library's time zone rules, each behind a replaceable source.
#include "platform/os/clock.h"

#include <time.h>

#include <utility>

namespace {

// A function-local static is built on first use, so a source set during static initialization
// finds it ready. It starts empty, which selects the system clock.
os::TickCountSource& TickSource() {
  static os::TickCountSource source;
  return source;
}

os::LocalTimeSource& TimeSource() {
  static os::LocalTimeSource source;
  return source;
}

}  // namespace

std::uint32_t GetTickCount() {
  if (const auto& source = TickSource()) return source();
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  // The sum is made in 64 bits and only then cut to the low 32: 5 s and 250000000 ns give 5250,
  // and 4294967296 ms gives 0.
  std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

void GetLocalTime(TSystemTime& time) {
  if (const auto& source = TimeSource()) {
    time = source();
    return;
  }
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  ::localtime_r(&ts.tv_sec, &local);
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  time.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  time.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  time.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  time.wDay = static_cast<std::uint16_t>(local.tm_mday);
  time.wHour = static_cast<std::uint16_t>(local.tm_hour);
  time.wMinute = static_cast<std::uint16_t>(local.tm_min);
  time.wSecond = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);  // no leap second
  time.wMilliseconds = static_cast<std::uint16_t>(ts.tv_nsec / 1000000);
}

namespace os {

// Returning the old source lets the scoped classes restore it, so nested scopes must end in
// reverse order.
TickCountSource SetTickCountSource(TickCountSource source) { return std::exchange(TickSource(), std::move(source)); }

LocalTimeSource SetLocalTimeSource(LocalTimeSource source) { return std::exchange(TimeSource(), std::move(source)); }

}  // namespace os
