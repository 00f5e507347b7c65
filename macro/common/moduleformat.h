// The compiled macro module file (.WZN): byte layout, section tags and the
// check sum, shared by the compiler's module writer and the run time's loader.
// Byte format: every number is little-endian, nothing is aligned or padded.
// docs/module-file.md describes the whole file byte by byte; this header is
// the single source of truth for the constants it names.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace macro {

// --- Prefix -------------------------------------------------------------
// "ZOT", int32 check sum, int32 0. Files of an older writer begin with the
// int32 kOldPrefixMark and carry a 12-byte prefix; their check sum also sits
// at bytes 3..6. The prefix never takes part in the check sum.
inline constexpr char kModuleMagic[3] = {'Z', 'O', 'T'};
inline constexpr std::size_t kPrefixSize = 11;
inline constexpr std::size_t kOldPrefixSize = 12;
inline constexpr std::int32_t kOldPrefixMark = 2746;
inline constexpr std::size_t kPrefixCrcOffset = 3;

// --- Header (308 bytes right after the prefix) ---------------------------
inline constexpr std::size_t kHeaderSize = 308;
inline constexpr std::int32_t kModuleVersion = 600221;      // written by the compiler
inline constexpr std::int32_t kOldestRejectedVersion = 600220;  // this and below: bad format
// The older header of those versions, which only the compiler program reads.
inline constexpr std::size_t kOldHeaderSize = 285;

inline constexpr std::size_t kNoticeSize = 64;
inline constexpr std::size_t kModuleNameSize = 128;
inline constexpr std::string_view kNoticeText = "WindowsBinaryMacroFile.ZOT compiled macro module";

// Field offsets inside the header.
namespace hdr {
inline constexpr std::size_t Version = 0;
inline constexpr std::size_t FunctionCount = 4;
inline constexpr std::size_t Notice = 8;
inline constexpr std::size_t ModuleName = 72;
inline constexpr std::size_t Flags = 200;
inline constexpr std::size_t PageMask = 204;
inline constexpr std::size_t ExportCount = 208;
inline constexpr std::size_t ImportCount = 212;
inline constexpr std::size_t EventCount = 216;
inline constexpr std::size_t ConstCount = 220;
inline constexpr std::size_t LabelCount = 224;
inline constexpr std::size_t GlobalCount = 228;
inline constexpr std::size_t InstructionCount = 232;
inline constexpr std::size_t CodeSize = 236;
inline constexpr std::size_t Reserved1 = 240;  // int32, not interpreted
inline constexpr std::size_t Reserved2 = 244;  // 64 zero bytes
}  // namespace hdr
static_assert(hdr::Reserved2 + 64 == kHeaderSize);

// Header flag bits.
inline constexpr std::int32_t kFlagLibrary = 1;  // source began with "module": no main
inline constexpr std::int32_t kFlagDebug = 2;    // a debug section follows the code

inline constexpr std::int32_t kAllPages = 255;        // page mask of every launcher page
inline constexpr std::int32_t kPageMaskUnread = 256;  // a module whose header was not read

// --- Section tags ----------------------------------------------------------
namespace tag {
inline constexpr std::string_view FormNameStart = "[FormNameStart]";
inline constexpr std::string_view FormNameEnd = "[FormNameEnd]";
inline constexpr std::string_view KeywordStart = "[KeywordStart]";  // read only, never written
inline constexpr std::string_view KeywordEnd = "[KeywordEnd]";
inline constexpr std::string_view MiscStart = "[MiscStart]";
inline constexpr std::string_view MiscEnd = "[MiscEnd]";
inline constexpr std::string_view ExportStart = "[ExportStart]";
inline constexpr std::string_view ExportEnd = "[ExportEnd]";
inline constexpr std::string_view ImportStart = "[ImportStart]";
inline constexpr std::string_view ImportEnd = "[ImportEnd]";
inline constexpr std::string_view LabelStart = "[LabelStart]";
inline constexpr std::string_view LabelEnd = "[LabelEnd]";
inline constexpr std::string_view EventStart = "[EventStart]";
inline constexpr std::string_view EventEnd = "[EventEnd]";
inline constexpr std::string_view ConstStart = "[ConstStart]";
inline constexpr std::string_view ConstEnd = "[ConstEnd]";
inline constexpr std::string_view GVarStart = "[GVarStart]";
inline constexpr std::string_view GVarEnd = "[GVarEnd]";
inline constexpr std::string_view BinCodeStart = "[BinCodeStart]";
inline constexpr std::string_view BinCodeEnd = "[BinCodeEnd]";
inline constexpr std::string_view DebugStart = "[DebugStart]";
inline constexpr std::string_view DebugEnd = "[DebugEnd]";
}  // namespace tag

// The misc section's three pairs, in the order the compiler writes them.
inline constexpr std::string_view kMiscKeywords = "_keywords";
inline constexpr std::string_view kMiscDocument = "_document";
inline constexpr std::string_view kMiscMenu = "_menu";

// Type codes of the constant section.
inline constexpr std::int32_t kConstInt16 = 2;
inline constexpr std::int32_t kConstInt32 = 3;
inline constexpr std::int32_t kConstDouble = 5;
inline constexpr std::int32_t kConstBool = 11;
inline constexpr std::int32_t kConstString = 256;

// Passing modes of export and import arguments.
inline constexpr std::int32_t kByValue = 1;
inline constexpr std::int32_t kByRef = 2;

// Global variable entries store the ELEMENT COUNT of an array variable: 0 means
// "not an array", n >= 1 an array with elements 0..n-1 (so a one-element array
// is representable). A negative count is a corrupt file. The compiler rejects
// arrays declared with 0 elements.
inline constexpr std::int32_t kGlobalNotArray = 0;

// Most array elements a module's global variables may declare together (2^24,
// at most 16 bytes each: 256 MB). The loader refuses a file beyond it before
// it allocates anything, so a corrupt count cannot exhaust memory; no real
// module comes near it.
inline constexpr std::int64_t kMaxGlobalElements = 16 * 1024 * 1024;

// Longest text a string item can carry (its length is a signed int16).
inline constexpr std::size_t kMaxStringBytes = 32767;

// --- Check sum --------------------------------------------------------------
// Reflected CRC-32 of polynomial 0xEDB88320 over every byte after the prefix,
// in file order. The register starts at kModuleCrcSeed (deliberately not the
// customary all-ones value) and is stored without a final inversion.
inline constexpr std::uint32_t kModuleCrcSeed = 0x5A4F5431u;  // "ZOT1" read big-endian

namespace detail {
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
}  // namespace detail
inline constexpr std::array<std::uint32_t, 256> kCrcTable = detail::MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u, "standard reflected CRC-32 table");

// Feeds bytes through the check-sum register and returns the new register.
constexpr std::uint32_t CrcUpdate(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) reg = kCrcTable[(reg ^ data[i]) & 0xFFu] ^ (reg >> 8);
  return reg;
}
inline std::uint32_t CrcUpdate(std::uint32_t reg, const void* data, std::size_t size) {
  return CrcUpdate(reg, static_cast<const std::uint8_t*>(data), size);
}

// --- Little-endian helpers ---------------------------------------------------
inline std::int32_t GetInt32LE(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}
inline std::int16_t GetInt16LE(const std::uint8_t* p) {
  return static_cast<std::int16_t>(std::uint16_t(p[0] | p[1] << 8));
}
inline void PutInt32LE(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = std::uint8_t(u);
  p[1] = std::uint8_t(u >> 8);
  p[2] = std::uint8_t(u >> 16);
  p[3] = std::uint8_t(u >> 24);
}
inline void PutInt16LE(std::uint8_t* p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = std::uint8_t(u);
  p[1] = std::uint8_t(u >> 8);
}

// The header as fields. Encode/Decode convert to and from the 308-byte block;
// Notice and ModuleName are zero-padded and always end with a zero byte.
struct ModuleHeader {
  std::int32_t Version = kModuleVersion;
  std::int32_t FunctionCount = 0;
  std::string_view Notice = kNoticeText;  // Encode only; Decode leaves it pointing into the block
  std::string_view ModuleName;            // likewise
  std::int32_t Flags = 0;
  std::int32_t PageMask = kAllPages;
  std::int32_t ExportCount = 0;
  std::int32_t ImportCount = 0;
  std::int32_t EventCount = 0;
  std::int32_t ConstCount = 0;
  std::int32_t LabelCount = 0;
  std::int32_t GlobalCount = 0;
  std::int32_t InstructionCount = 0;
  std::int32_t CodeSize = 0;

  using Block = std::array<std::uint8_t, kHeaderSize>;

  Block Encode() const {
    Block b{};
    PutInt32LE(&b[hdr::Version], Version);
    PutInt32LE(&b[hdr::FunctionCount], FunctionCount);
    std::memcpy(&b[hdr::Notice], Notice.data(), std::min(Notice.size(), kNoticeSize - 1));
    std::memcpy(&b[hdr::ModuleName], ModuleName.data(),
                std::min(ModuleName.size(), kModuleNameSize - 1));
    PutInt32LE(&b[hdr::Flags], Flags);
    PutInt32LE(&b[hdr::PageMask], PageMask);
    PutInt32LE(&b[hdr::ExportCount], ExportCount);
    PutInt32LE(&b[hdr::ImportCount], ImportCount);
    PutInt32LE(&b[hdr::EventCount], EventCount);
    PutInt32LE(&b[hdr::ConstCount], ConstCount);
    PutInt32LE(&b[hdr::LabelCount], LabelCount);
    PutInt32LE(&b[hdr::GlobalCount], GlobalCount);
    PutInt32LE(&b[hdr::InstructionCount], InstructionCount);
    PutInt32LE(&b[hdr::CodeSize], CodeSize);
    return b;
  }

  // The text fields view into `b`, which must outlive the result.
  static ModuleHeader Decode(const Block& b) {
    ModuleHeader h;
    h.Version = GetInt32LE(&b[hdr::Version]);
    h.FunctionCount = GetInt32LE(&b[hdr::FunctionCount]);
    h.Notice = ZeroPadded(&b[hdr::Notice], kNoticeSize);
    h.ModuleName = ZeroPadded(&b[hdr::ModuleName], kModuleNameSize);
    h.Flags = GetInt32LE(&b[hdr::Flags]);
    h.PageMask = GetInt32LE(&b[hdr::PageMask]);
    h.ExportCount = GetInt32LE(&b[hdr::ExportCount]);
    h.ImportCount = GetInt32LE(&b[hdr::ImportCount]);
    h.EventCount = GetInt32LE(&b[hdr::EventCount]);
    h.ConstCount = GetInt32LE(&b[hdr::ConstCount]);
    h.LabelCount = GetInt32LE(&b[hdr::LabelCount]);
    h.GlobalCount = GetInt32LE(&b[hdr::GlobalCount]);
    h.InstructionCount = GetInt32LE(&b[hdr::InstructionCount]);
    h.CodeSize = GetInt32LE(&b[hdr::CodeSize]);
    return h;
  }

 private:
  static std::string_view ZeroPadded(const std::uint8_t* p, std::size_t size) {
    std::size_t n = 0;
    while (n < size && p[n] != 0) ++n;
    return {reinterpret_cast<const char*>(p), n};
  }
};

}  // namespace macro
