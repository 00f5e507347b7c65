// Fuzz target for the movie header reader: any bytes give a frame count
// between -1 and 65535, never a read outside the data.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/packs/flash/flash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int frames = SwfFrameCountOfBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (frames < -1 || frames > 65535) __builtin_trap();
  return 0;
}
