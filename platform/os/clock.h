// The system's clocks: the millisecond tick counter (GetTickCount) and the
// local date and time with milliseconds (GetLocalTime), both replaceable so
// that tests can drive time-outs, waits and time stamps.
#pragma once

#include <cstdint>
#include <functional>

// The local date and time broken down, as the Windows SYSTEMTIME record.
struct TSystemTime {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;      // 1..12
  std::uint16_t wDayOfWeek = 0;  // 0 Sunday .. 6 Saturday
  std::uint16_t wDay = 0;        // 1..31
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
  // Hundredths of a second (milliseconds divided by 10).
  int Hundredths() const noexcept { return wMilliseconds / 10; }
};

// Milliseconds since the machine started (sleep included), as a 32-bit
// counter that wraps after about 49.7 days like the Windows one.
std::uint32_t GetTickCount();

// The local date and time now.
void GetLocalTime(TSystemTime& time);

namespace os {

using TickCountSource = std::function<std::uint32_t()>;
using LocalTimeSource = std::function<TSystemTime()>;

// Replace the clocks (an empty function restores the system's); each returns
// the previous source. Meant for tests, on the main thread.
TickCountSource SetTickCountSource(TickCountSource source);
LocalTimeSource SetLocalTimeSource(LocalTimeSource source);

// Replaces a clock for the life of the object.
class TScopedTickCount {
 public:
  explicit TScopedTickCount(TickCountSource source) : previous_(SetTickCountSource(std::move(source))) {}
  ~TScopedTickCount() { SetTickCountSource(std::move(previous_)); }
  TScopedTickCount(const TScopedTickCount&) = delete;
  TScopedTickCount& operator=(const TScopedTickCount&) = delete;

 private:
  TickCountSource previous_;
};

class TScopedLocalTime {
 public:
  explicit TScopedLocalTime(LocalTimeSource source) : previous_(SetLocalTimeSource(std::move(source))) {}
  ~TScopedLocalTime() { SetLocalTimeSource(std::move(previous_)); }
  TScopedLocalTime(const TScopedLocalTime&) = delete;
  TScopedLocalTime& operator=(const TScopedLocalTime&) = delete;

 private:
  LocalTimeSource previous_;
};

}  // namespace os
