// Record stamps and the engine's date literals. A stamp is 12 base-62
// characters: an 8-character prefix from the writer's clock (date, time to
// hundredths, a tick- or caller-derived number), then a 4-character counter.
// The free functions work on caller-owned 13-byte buffers. TStampWriter is
// what the tables use: it reserves its counters from a per-workstation
// counter file, so that writers (also in other processes) that draw the same
// prefix never hand out the same stamp.
#pragma once

#include <string>

#include "platform/rtl/ansistring.h"

inline constexpr int kStampLength = 12;
inline constexpr long kStampCounterLimit = 14776335;  // 62^4 - 1

// The digit of a value 0-61 ('0'-'9', 'A'-'Z', 'a'-'z'); other values: '\0'.
char _stampToolsDivident(char value);
// The value of a digit; 0 for a byte that is not one.
char _stampToolsDecodedivident(char digit);

// The plain prefix from the local time and the tick count into bytes 0-7;
// bytes 8-12 stay as they are.
void stampToolsInitStampBuffer(char* buffer);
// The spread form: t is `number` when it is not 0 (else the tick count), and
// the month, day and hour positions take the tick-count seconds' bits.
void stampToolsInitStampBufferEx(char* buffer, int number);
// Increments the counter, then writes it into positions 8-11 and the NUL.
void stampToolsGenerateStampInc(char* buffer, long& counter);
void stampToolsGenerateStamp(char* buffer, long value);
// Reads the counter from positions 8-11, adds one and writes it back.
void stampToolsGenerateStamp(char* buffer);
void stampToolsGetStampValue(const char* buffer, long& value);
// Two digits (value / 62) mod 62 and value mod 62, then a NUL.
void stampToolsGenerateStamp2ch(char* buffer, int value);

// The date in the engine's date order ("" for an unknown mode).
AnsiString EncodeDateBdeString(short year, short month, short day);
AnsiString EncodeDateBdeStringQuote(short year, short month, short day);

// The file that keeps the counters handed out per prefix on this workstation:
// $ZOT_STAMP_COUNTERS, else beside the registry store ("<store>.stamps").
// Its folder is created when missing.
std::string StampCounterFile();

// One writer's stamps: a prefix drawn once (spread form with the caller's
// number) and counters reserved in blocks from the counter file, so that no
// two writers of the workstation give out one stamp. The stamps keep the
// stored length and alphabet; within one writer they ascend.
class TStampWriter {
 public:
  TStampWriter();
  // Draws a new prefix; the first counter block is reserved by the first
  // Next.
  void Init(int number);
  // The next stamp (NUL-terminated 12 characters), valid until the next call.
  // Raises EDatabaseError naming the counter file when a new block is due and
  // its reservation cannot be written (no stamp is then given out).
  const char* Next();
  const char* Buffer() const { return buffer_; }
  long Counter() const { return counter_; }
  bool Initialised() const { return initialised_; }

 private:
  void Reserve();
  char buffer_[kStampLength + 1];
  int number_ = 0;
  long counter_ = 0;
  long limit_ = 0;
  bool initialised_ = false;
};
