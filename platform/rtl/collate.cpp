// The cp1251 case tables and the one Russian-locale collation shared by the
// compiler's tables, the run time and the definitions files
// (AnsiCompareStr / AnsiCompareText). The order is documented in
// docs/collation.md; changing it changes stored built-in numbers.
#include <array>
#include <cstdint>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/collatekey.h"
#include "platform/rtl/sysutils.h"

namespace {

using Byte = unsigned char;

// Upper/lower pairs of cp1251 beyond ASCII: Russian, Ukrainian, Belarusian
// and the Serbian and Macedonian letters of the code page.
constexpr Byte kHighPairs[][2] = {
    {0x80, 0x90},  // Ђ ђ
    {0x81, 0x83},  // Ѓ ѓ
    {0x8A, 0x9A},  // Љ љ
    {0x8C, 0x9C},  // Њ њ
    {0x8D, 0x9D},  // Ќ ќ
    {0x8E, 0x9E},  // Ћ ћ
    {0x8F, 0x9F},  // Џ џ
    {0xA1, 0xA2},  // Ў ў
    {0xA3, 0xBC},  // Ј ј
    {0xA5, 0xB4},  // Ґ ґ
    {0xA8, 0xB8},  // Ё ё
    {0xAA, 0xBA},  // Є є
    {0xAF, 0xBF},  // Ї ї
    {0xB2, 0xB3},  // І і
    {0xBD, 0xBE},  // Ѕ ѕ
};

struct CaseTables {
  std::array<Byte, 256> upper{};
  std::array<Byte, 256> lower{};
  std::array<bool, 256> letter{};
  std::array<bool, 256> isUpper{};
  std::array<bool, 256> isLower{};
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t;
  for (int i = 0; i < 256; ++i) {
    t.upper[i] = static_cast<Byte>(i);
    t.lower[i] = static_cast<Byte>(i);
  }
  auto pair = [&t](Byte up, Byte low) {
    t.upper[low] = up;
    t.lower[up] = low;
    t.letter[up] = t.letter[low] = true;
    t.isUpper[up] = true;
    t.isLower[low] = true;
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(static_cast<Byte>(c), static_cast<Byte>(c + 32));
  for (int c = 0xC0; c <= 0xDF; ++c) pair(static_cast<Byte>(c), static_cast<Byte>(c + 32));
  for (const auto& p : kHighPairs) pair(p[0], p[1]);
  return t;
}

constexpr CaseTables kCase = MakeCaseTables();

// ---------------------------------------------------------------------------
// Collation order: every byte in ascending order. A letter appears once, as
// its capital; its small letter shares the weight and sorts first on a tie of
// case. Bytes marked ignorable have no weight at the first level.

constexpr Byte kControls[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0E, 0x0F,
                              0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,
                              0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x7F, 0x98};
constexpr Byte kBlanks[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0};
// Apostrophe, hyphen, soft hyphen come first among the punctuation and are
// the ignorable ones.
constexpr Byte kIgnorable[] = {0x27, 0x2D, 0xAD};
constexpr Byte kPunctuation[] = {
    '!', '"', '#', '$', '%', '&', '(', ')', '*', ',', '.', '/', ':', ';', '?', '@', '[', '\\', ']', '^', '_', '`',
    '{', '|', '}', '~',
    0x91, 0x92, 0x82, 0x93, 0x94, 0x84, 0x8B, 0x9B, 0xAB, 0xBB,  // ‘ ’ ‚ “ ” „ ‹ › « »
    0x96, 0x97, 0x85, 0x86, 0x87, 0x95, 0xB7,                    // – — … † ‡ • ·
    0xA6, 0xA7, 0xB6, 0xA9, 0xAE, 0x99, 0xB0, 0x89, 0xB9,        // ¦ § ¶ © ® ™ ° ‰ №
    '+', 0xB1, '<', '=', '>', 0xAC,                              // + ± < = > ¬
    0xA4, 0x88, 0xB5,                                            // ¤ € µ
};
constexpr Byte kDigits[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
constexpr std::string_view kLatin = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The Russian alphabet with Ё right after Е, the Ukrainian, Belarusian,
// Serbian and Macedonian letters each after the letter it follows in its own
// alphabet.
constexpr std::string_view kCyrillic = CP1251("АБВГҐЃДЂЕЁЄЖЗЅИІЇЙЈКЌЛЉМНЊОПРСТЋУЎФХЦЧЏШЩЪЫЬЭЮЯ");

struct CollationTables {
  std::array<std::uint16_t, 256> primary{};  // 0 = ignorable at the first level
  std::array<std::uint16_t, 256> full{};     // the second level: ignorables weighed too
  int assigned = 0;
};

constexpr CollationTables MakeCollation() {
  CollationTables t;
  std::array<bool, 256> seen{};
  std::uint16_t weight = 0;
  auto put = [&](Byte b, bool ignorable) {
    ++weight;
    auto give = [&](Byte x) {
      if (seen[x]) throw "collation: byte listed twice";
      seen[x] = true;
      ++t.assigned;
      t.full[x] = weight;
      t.primary[x] = ignorable ? 0 : weight;
    };
    give(b);
    if (kCase.letter[b] && kCase.lower[b] != b) give(kCase.lower[b]);
  };
  for (Byte b : kControls) put(b, false);
  for (Byte b : kBlanks) put(b, false);
  for (Byte b : kIgnorable) put(b, true);
  for (Byte b : kPunctuation) put(b, false);
  for (Byte b : kDigits) put(b, false);
  for (char c : kLatin) put(static_cast<Byte>(c), false);
  for (char c : kCyrillic) put(static_cast<Byte>(c), false);
  return t;
}

constexpr CollationTables kCollation = MakeCollation();
static_assert(kCollation.assigned == 256, "every cp1251 byte has exactly one place in the collation");

constexpr bool WeightsFitAByte() {
  for (auto w : kCollation.full)
    if (w == 0 || w > 255) return false;
  return true;
}
static_assert(WeightsFitAByte(), "sort keys hold one weight per byte");

// The shared comparator. Level 1: the texts' weights without ignorables and
// without case. Level 2: all characters, still without case. Level 3 (only
// when case counts): the first case difference, small before capital.
int Collate(std::string_view a, std::string_view b, bool caseSensitive) {
  // A common prefix weighs the same at every level: start after it.
  {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t k = 0;
    while (k < n && a[k] == b[k]) ++k;
    a.remove_prefix(k);
    b.remove_prefix(k);
  }
  const auto* pa = reinterpret_cast<const Byte*>(a.data());
  const auto* ea = pa + a.size();
  const auto* pb = reinterpret_cast<const Byte*>(b.data());
  const auto* eb = pb + b.size();
  const auto& P = kCollation.primary;
  for (;;) {
    while (pa != ea && P[*pa] == 0) ++pa;
    while (pb != eb && P[*pb] == 0) ++pb;
    if (pa == ea || pb == eb) break;
    if (P[*pa] != P[*pb]) return P[*pa] < P[*pb] ? -1 : 1;
    ++pa;
    ++pb;
  }
  if (pa != ea) return 1;
  if (pb != eb) return -1;

  const auto* ua = reinterpret_cast<const Byte*>(a.data());
  const auto* ub = reinterpret_cast<const Byte*>(b.data());
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const auto& F = kCollation.full;
  for (std::size_t i = 0; i < n; ++i)
    if (F[ua[i]] != F[ub[i]]) return F[ua[i]] < F[ub[i]] ? -1 : 1;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  if (!caseSensitive) return 0;
  for (std::size_t i = 0; i < n; ++i)
    if (ua[i] != ub[i]) return kCase.isLower[ua[i]] ? -1 : 1;
  return 0;
}

AnsiString MapBytes(std::string_view s, const std::array<Byte, 256>& table) {
  AnsiString r(s);
  for (char& c : r) c = static_cast<char>(table[static_cast<Byte>(c)]);
  return r;
}

}  // namespace

AnsiString AnsiUpperCase(std::string_view s) { return MapBytes(s, kCase.upper); }
AnsiString AnsiLowerCase(std::string_view s) { return MapBytes(s, kCase.lower); }
char AnsiUpperChar(char c) { return static_cast<char>(kCase.upper[static_cast<Byte>(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(kCase.lower[static_cast<Byte>(c)]); }
bool IsCharAlpha(char c) { return kCase.letter[static_cast<Byte>(c)]; }
bool IsCharAlphaNumeric(char c) { return kCase.letter[static_cast<Byte>(c)] || (c >= '0' && c <= '9'); }
bool IsCharUpper(char c) { return kCase.isUpper[static_cast<Byte>(c)]; }
bool IsCharLower(char c) { return kCase.isLower[static_cast<Byte>(c)]; }

const std::uint16_t* AnsiCollationPrimaryWeights() { return kCollation.primary.data(); }

int AnsiCompareStr(std::string_view a, std::string_view b) { return Collate(a, b, true); }

// Mirrors Collate's three levels. Every weight lies in 1..255 (the bytes
// of a case pair share one), so 0 ends a level: a text that is a prefix of
// another at some level sorts first, as in Collate.
AnsiString CollationKey(std::string_view text) {
  AnsiString key(text.size() * 3 + 2, '\0');
  char* out = key.data();
  for (char c : text)
    if (const auto w = kCollation.primary[static_cast<Byte>(c)]; w != 0) *out++ = static_cast<char>(w);
  *out++ = '\0';
  for (char c : text) *out++ = static_cast<char>(kCollation.full[static_cast<Byte>(c)]);
  *out++ = '\0';
  for (char c : text) *out++ = kCase.isLower[static_cast<Byte>(c)] ? '\0' : '\1';
  key.resize(static_cast<std::size_t>(out - key.data()));
  return key;
}
int AnsiCompareText(std::string_view a, std::string_view b) { return Collate(a, b, false); }
bool AnsiSameStr(std::string_view a, std::string_view b) { return a == b; }
bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (kCase.upper[static_cast<Byte>(a[i])] != kCase.upper[static_cast<Byte>(b[i])]) return false;
  return true;
}
