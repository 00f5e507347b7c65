// Record stamps, their counter reservations and the engine's date literals.
#include "comps/tables/st_tools.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <sstream>
#include <utility>

#include "platform/db/bde.h"
#include "platform/db/dbierrors.h"
#include "platform/os/atomicfile.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/os/regstore.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"

// Writes 12-digit base-62 stamps into caller buffers and keeps parallel writers from repeating
// one. WritePrefix fills bytes 0-7 from the clock, and the generate functions put the counter into
// bytes 8-11. TStampWriter joins the two: Init draws a prefix, and Next counts up, going through
// Reserve to ReserveCounters whenever its block is used up. The new block is on disk before a
// stamp from it leaves Next. The date functions stand apart and borrow the global FormatSettings
// while they format.
char _stampToolsDivident(char value) {
  int v = static_cast<unsigned char>(value);
  if (v < 10) return static_cast<char>('0' + v);
  if (v < 36) return static_cast<char>('A' + v - 10);
  if (v < 62) return static_cast<char>('a' + v - 36);
  return '\0';
}

char _stampToolsDecodedivident(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<char>(digit - '0');
  if (digit >= 'A' && digit <= 'Z') return static_cast<char>(digit - 'A' + 10);
  if (digit >= 'a' && digit <= 'z') return static_cast<char>(digit - 'a' + 36);
  return 0;
}

namespace {

// Callers may pass a number that is too large, as just its last base-62 digit is kept: the year
// 2024 gives 2024 % 62 = 40, the digit 'e'.
char Digit(long value) { return _stampToolsDivident(static_cast<char>(value % 62)); }

void WritePrefix(char* buffer, bool spread, int number) {
  TSystemTime st;
  GetLocalTime(st);
  std::uint32_t tick = GetTickCount();
  std::uint32_t t = (spread && number != 0) ? static_cast<std::uint32_t>(number) : tick;
  std::uint32_t secs = tick / 1000;
  long month = st.wMonth, day = st.wDay, hour = st.wHour;
  // The low four bits of the tick seconds go into fields with room to spare. With secs = 13, month
  // grows by 24, day by 31 and hour by 24; month reaches at most 48 and hour 47, both below 62.
  if (spread) {
    month += 12 * ((secs >> 1) & 3);
    if (secs & 8) day += 31;
    if (secs & 1) hour += 24;
  }
  // At most 37 * 100 + 99 = 3799, which is below 62 * 62 = 3844 and so fits the two digits of
  // bytes 6 and 7.
  long v = static_cast<long>(t % 38) * 100 + st.Hundredths();
  std::memset(buffer, 0, 8);
  buffer[0] = Digit(st.wYear);
  buffer[1] = Digit(month);
  buffer[2] = Digit(day);
  buffer[3] = Digit(hour);
  buffer[4] = Digit(st.wMinute);
  buffer[5] = Digit(st.wSecond);
  buffer[6] = Digit(v / 62);
  buffer[7] = Digit(v);
}

}  // namespace

void stampToolsInitStampBuffer(char* buffer) { WritePrefix(buffer, false, 0); }

void stampToolsInitStampBufferEx(char* buffer, int number) { WritePrefix(buffer, true, number); }

// The divisors are 62^3 and 62^2; 3845 becomes "0101". One past kStampCounterLimit comes out as
// "0000" again.
void stampToolsGenerateStamp(char* buffer, long value) {
  buffer[8] = Digit(value / 238328);
  buffer[9] = Digit(value % 238328 / 3844);
  buffer[10] = Digit(value % 3844 / 62);
  buffer[11] = Digit(value);
  buffer[12] = '\0';
}

void stampToolsGenerateStampInc(char* buffer, long& counter) {
  ++counter;
  stampToolsGenerateStamp(buffer, counter);
}

void stampToolsGetStampValue(const char* buffer, long& value) {
  value = _stampToolsDecodedivident(buffer[8]) * 238328L + _stampToolsDecodedivident(buffer[9]) * 3844L +
          _stampToolsDecodedivident(buffer[10]) * 62L + _stampToolsDecodedivident(buffer[11]);
}

void stampToolsGenerateStamp(char* buffer) {
  long value;
  stampToolsGetStampValue(buffer, value);
  stampToolsGenerateStamp(buffer, value + 1);
}

void stampToolsGenerateStamp2ch(char* buffer, int value) {
  buffer[0] = Digit(value / 62 % 62);
  buffer[1] = Digit(value % 62);
  buffer[2] = '\0';
}

AnsiString EncodeDateBdeString(short year, short month, short day) {
  FMTDate fmt;
  DbiGetDateFormat(fmt);
  char saved = FormatSettings.DateSeparator;
  // A '/' in a FormatDateTime pattern stands for this global separator, so it is swapped for the
  // call and put back on both the normal and the failing path, such as an impossible date raising
  // in EncodeDate.
  FormatSettings.DateSeparator = fmt.szDateSeparator.empty() ? '\0' : fmt.szDateSeparator[0];
  AnsiString result;
  try {
    TDateTime date = EncodeDate(static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                                static_cast<std::uint16_t>(day));
    switch (fmt.iDateMode) {
      case 0:
        FormatSettings.DateSeparator = '/';
        result = FormatDateTime("mm/dd/yyyy", date);
        break;
      case 1: result = FormatDateTime("dd/mm/yyyy", date); break;
      case 2: result = FormatDateTime("yyyy/mm/dd", date); break;
      default: break;
    }
  } catch (...) {
    FormatSettings.DateSeparator = saved;
    throw;
  }
  FormatSettings.DateSeparator = saved;
  return result;
}

AnsiString EncodeDateBdeStringQuote(short year, short month, short day) {
  AnsiString s = EncodeDateBdeString(year, month, day);
  // An unknown date mode stays an empty string rather than a pair of quotes.
  return s.empty() ? s : "'" + s + "'";
}

// ---------------------------------------------------------------------------
// Counter reservations

std::string StampCounterFile() {
  const char* env = std::getenv("ZOT_STAMP_COUNTERS");
  if (env && env[0]) return env;
  return os::TRegStore::DefaultPath() + ".stamps";
}

namespace {

constexpr long kBlock = 4096;
// Rows are kept in order of their latest reservation, so the one trimmed is the one longest
// without a new block.
constexpr std::size_t kKeptPrefixes = 256;

[[noreturn]] void CounterFileError(const std::string& path, int err) {
  DatabaseError("Cannot keep the record stamp counters in " + os::PathFromNative(path) + ": " + std::strerror(err));
}

// Reserves (first, last] counters of `prefix` in the counter file; the file
// holds one "prefix next" line per recent prefix, rewritten atomically under
// a lock file so that a killed writer never leaves it half written. A block
// whose reservation cannot be kept is never handed out: stamps given out
// again after a failed write would repeat, and pending changes are kept by
// stamp.
std::pair<long, long> ReserveCounters(const std::string& prefix, long block) {
  std::string path = StampCounterFile();
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) CounterFileError(path, ec.value());
  }
  // The lock has a file of its own, which is not rewritten here, so waiting writers meet on the
  // same file while the counter file is replaced.
  std::string lockPath = path + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) CounterFileError(path, errno);
  ::flock(fd, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() {
      ::flock(fd, LOCK_UN);
      ::close(fd);
    }
  } unlock{fd};
  std::deque<std::pair<std::string, long>> rows;
  {
    std::string bytes;
    // A missing file is the normal first run and counts as no rows.
    if (!os::ReadNativeFile(path, bytes) && errno != ENOENT) CounterFileError(path, errno);
    std::istringstream in(bytes);
    std::string p;
    long next;
    while (in >> p >> next) rows.emplace_back(p, next);
  }
  long first = 0;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (it->first == prefix) {
      first = it->second;
      rows.erase(it);
      break;
    }
  }
  long last = first + block;
  // The last block may be short: from 14774272 it holds 2063 counters. After that first equals
  // last, the empty range by which Reserve sees that the prefix is exhausted.
  if (last > kStampCounterLimit) last = kStampCounterLimit;
  rows.emplace_back(prefix, last);
  while (rows.size() > kKeptPrefixes) rows.pop_front();
  std::string out;
  for (auto& [p, n] : rows) out += p + ' ' + std::to_string(n) + '\n';
  if (!os::AtomicWriteNative(path, out)) CounterFileError(path, errno);
  return {first, last};
}

}  // namespace

TStampWriter::TStampWriter() { std::memset(buffer_, 0, sizeof buffer_); }

void TStampWriter::Init(int number) {
  number_ = number;
  stampToolsInitStampBufferEx(buffer_, number);
  stampToolsGenerateStamp(buffer_, 0L);
  counter_ = limit_ = 0;
  initialised_ = true;
}

void TStampWriter::Reserve() {
  for (;;) {
    auto [first, last] = ReserveCounters(std::string(buffer_, 8), kBlock);
    if (first < last) {
      counter_ = first;
      limit_ = last;
      return;
    }
    // This prefix has used up its counters: draw another one (the clock has
    // moved on by then, or will after a short wait).
    char old[8];
    std::memcpy(old, buffer_, 8);
    // With a fixed number_ the finest part of the prefix is the hundredths, hence a wait of 10 ms
    // per try.
    do {
      ::usleep(10000);
      stampToolsInitStampBufferEx(buffer_, number_);
    } while (std::memcmp(old, buffer_, 8) == 0);
  }
}

const char* TStampWriter::Next() {
  // counter_ is the last value given out: a block (0, 4096] yields the stamps 1 to 4096, and the
  // next call reserves again.
  if (counter_ >= limit_) Reserve();
  stampToolsGenerateStampInc(buffer_, counter_);
  return buffer_;
}
