// Fuzz target for the registry store reader: any bytes parse (damaged lines
// are skipped), and what the store writes back reads again without damage
// and writes the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/regstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  os::TRegData store;
  store.Parse(bytes);
  std::string text = store.Serialize();
  os::TRegData again;
  again.Parse(text);
  if (again.DamagedLines() != 0 || again.Serialize() != text) __builtin_trap();
  store.SubKeyNames("HKEY_LOCAL_MACHINE");
  store.SubKeyNames(bytes.substr(0, 64));
  store.KeyExists(bytes.substr(0, 64));
  store.DeleteKey(bytes.substr(0, 64));
  return 0;
}
