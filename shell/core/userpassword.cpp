// Stored passwords of the users file: salted hashes through libsodium, and
// the older XOR scrambling that existing users files still carry.

#include "shell/core/userpassword.h"

#include <sodium.h>

#include <mutex>

#include "platform/rtl/exceptions.h"

namespace {

// A throw inside call_once leaves the flag unset, so the next call tries again. sodium_init
// returns 1 when the library is already initialised, which is why just a negative result counts as
// failure.
void EnsureSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw Exception("libsodium cannot be initialised");
  });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

AnsiString HashUserPassword(std::string_view plain) {
  if (plain.empty()) return {};
  EnsureSodium();
  char out[crypto_pwhash_STRBYTES];
  // The library draws a new salt on each call and writes it, with the limits, into the text.
  // Hashing one password twice therefore gives two different texts, and a match can be found
  // through CheckUserPassword but not by comparing stored values.
  if (crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw Exception("password hashing failed (out of memory)");
  return AnsiString(out);
}

bool IsPasswordHash(std::string_view stored) { return stored.starts_with("$argon2"); }

bool CheckUserPassword(std::string_view stored, std::string_view typed, std::string_view legacyKey) {
  if (stored.empty()) return typed.empty();
  if (IsPasswordHash(stored)) {
    EnsureSodium();
    // crypto_pwhash_str_verify wants a terminated hash text.
    AnsiString hash(stored);
    return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
  }
  AnsiString plain = UnscramblePassword(stored, legacyKey);
  // sodium_memcmp takes a single length for both buffers, so the sizes must be found equal first.
  // The result is kept in a variable because plain is wiped before the return.
  bool same =
      plain.size() == typed.size() && (plain.empty() || sodium_memcmp(plain.data(), typed.data(), plain.size()) == 0);
  WipePassword(plain);
  return same;
}

// With key "k" (0x6b) the text "A" (0x41) becomes 0x2a, stored as "2a".
AnsiString ScramblePassword(std::string_view plain, std::string_view key) {
  static constexpr char kHex[] = "0123456789abcdef";
  AnsiString out;
  out.reserve(plain.size() * 2);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(plain[i]);
    if (!key.empty()) b ^= static_cast<unsigned char>(key[i % key.size()]);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

AnsiString UnscramblePassword(std::string_view stored, std::string_view key) {
  AnsiString out;
  out.reserve(stored.size() / 2);
  for (std::size_t j = 0; 2 * j + 1 < stored.size(); ++j) {
    int hi = HexDigit(stored[2 * j]);
    int lo = HexDigit(stored[2 * j + 1]);
    // An unreadable pair still yields one byte, so the pairs after it keep their place in the key.
    unsigned char b = (hi < 0 || lo < 0) ? 32 : static_cast<unsigned char>(hi * 16 + lo);
    if (!key.empty()) b ^= static_cast<unsigned char>(key[j % key.size()]);
    out += static_cast<char>(b);
  }
  return out;
}

// The bytes are zeroed while the text still has its length; clear() alone would leave them in the
// buffer.
void WipePassword(AnsiString& text) {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
  text.shrink_to_fit();
}
