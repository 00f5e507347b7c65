// Fuzz target for the ini reader: any bytes parse; lookups, the profile
// value rules and rewrites never fail; writing the text back and reading it
// again gives the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  os::TProfileText text(bytes);
  std::string once = text.Serialize();
  if (os::TProfileText(once).Serialize() != once) __builtin_trap();

  // Names taken from the input itself, so that lookups hit now and then;
  // line breaks are taken out, since a name holding one cannot stand in a
  // line of any ini file.
  auto name = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != '\r' && c != '\n') out += c;
    return out;
  };
  std::string a = name(bytes.substr(0, bytes.size() / 3));
  std::string b = name(bytes.substr(bytes.size() / 3, bytes.size() / 3));
  for (const AnsiString& section : text.SectionNames()) {
    for (const AnsiString& key : text.KeyNames(section)) {
      std::string raw;
      if (!text.FindValue(section, key, raw)) __builtin_trap();  // a listed key is found
      if (os::TProfileText::ProfileValue(raw, 4095).size() > 4094) __builtin_trap();
    }
  }
  std::string raw;
  text.FindValue(a, b, raw);
  text.SetValue(a, b, "value");
  text.DeleteKey(a, b);
  text.EraseSection(b);
  std::string after = text.Serialize();
  if (os::TProfileText(after).Serialize() != after) __builtin_trap();
  return 0;
}
