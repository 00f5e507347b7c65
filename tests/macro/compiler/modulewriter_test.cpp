// Module writer: a golden byte file of a small module with debug
// information, an independent walk of the layout (prefix, header fields at
// their offsets, tagged sections in order, counts, check sum), and the
// writer's edge cases: no instructions, empty sections, names cut to fit,
// the misc section, long strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "macro/common/moduleformat.h"
#include "macro/common/opcodes.h"
#include "macro/compiler/checksum.h"
#include "platform/rtl/streams.h"
#include "tests/macro/compiler/testlib.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads a module file by the format's own rules, without the writer's code,
// and checks what every reader relies on: tags in order, counts equal to
// the header's, the code size, nothing after the last section, the check
// sum. Produces a text summary of what it read.
class Walker {
 public:
  explicit Walker(const std::string& bytes) : b_(bytes) {}

  std::string Walk() {
    EXPECT_EQ(b_.substr(0, 3), "ZOT");
    const std::uint32_t stored = static_cast<std::uint32_t>(Int32At(3));
    EXPECT_EQ(Int32At(7), 0);
    pos_ = 11;
    crc_ = 0x5A4F5431u;
    const std::size_t h = pos_;
    Bytes(308);
    const std::int32_t flags = Int32At(h + 200);
    std::ostringstream out;
    out << "version " << Int32At(h) << " functions " << Int32At(h + 4) << " notice " << Text(h + 8, 64) << " name "
        << Text(h + 72, 128) << " flags " << flags << " pages " << Int32At(h + 204) << "\n";
    EXPECT_EQ(b_[h + 8 + 63], '\0');
    EXPECT_EQ(b_[h + 72 + 127], '\0');
    for (std::size_t k = 244; k < 308; ++k) EXPECT_EQ(b_[h + k], '\0');

    Tag("[FormNameStart]");
    out << "form " << (Byte() ? Str() : std::string("-")) << "\n";
    Tag("[FormNameEnd]");
    if (Peek() == "[MiscStart]") {
      Tag("[MiscStart]");
      const int n = Int32();
      out << "misc";
      for (int k = 0; k < n; ++k) {
        const std::string key = Str();
        out << " " << key << "=" << Str();
      }
      out << "\n";
      Tag("[MiscEnd]");
    }
    Section("[ExportStart]", "[ExportEnd]", h + 208,
            [&] { out << "export " << Str() << " " << Str() << " (" << Params() << ") label " << Int32() << "\n"; });
    Section("[ImportStart]", "[ImportEnd]", h + 212, [&] {
      const std::string name = Str(), module = Str(), result = Str();
      out << "import " << name << " " << module << " " << result << " (" << Params() << ")\n";
    });
    out << "labels";
    Section("[LabelStart]", "[LabelEnd]", h + 224, [&] { out << " " << Int32(); });
    out << "\n";
    Section("[EventStart]", "[EventEnd]", h + 216,
            [&] { out << "event " << Str() << " " << Str() << " label " << Int32() << "\n"; });
    out << "consts";
    Section("[ConstStart]", "[ConstEnd]", h + 220, [&] {
      const std::int32_t type = Int32();
      out << " ";
      switch (type) {
        case 2: out << "i16:" << static_cast<std::int16_t>(Int16()); break;
        case 3: out << "i32:" << Int32(); break;
        case 5: {
          double d;
          std::uint64_t u = 0;
          for (int k = 0; k < 8; ++k) u |= std::uint64_t(Byte()) << (8 * k);
          std::memcpy(&d, &u, 8);
          out << "f:" << d;
          break;
        }
        case 11: out << "b:" << int(Byte()); break;
        case 256: out << "s:" << Utf8FromAnsi(Str()); break;
        default: out << "t" << type; break;
      }
    });
    out << "\n";
    Section("[GVarStart]", "[GVarEnd]", h + 228, [&] {
      const std::string name = Str(), type = Str();
      const int component = Byte();
      const std::int32_t elements = Int32();
      out << "global " << name << " " << type << " component " << component << " elements " << elements << " slot "
          << Int32() << "\n";
    });
    Tag("[BinCodeStart]");
    const std::int32_t count = Int32(), size = Int32();
    EXPECT_EQ(count, Int32At(h + 232));
    EXPECT_EQ(size, Int32At(h + 236));
    const std::size_t codeStart = pos_;
    for (int k = 0; k < count; ++k) {
      const std::uint8_t op = Byte();
      EXPECT_LT(op, macro::kOpcodeCount) << "instruction " << k;
      if (op >= macro::kOpcodeCount) break;
      for (int o = 0; o < macro::kOpcodeInfo[op].operands; ++o) Int16();
    }
    EXPECT_EQ(pos_ - codeStart, static_cast<std::size_t>(size));
    Tag("[BinCodeEnd]");
    out << "code " << count << " instructions, " << size << " bytes\n";
    if (flags & 2) {
      out << "debug";
      Tag("[DebugStart]");
      const int n = Int32();
      std::int32_t last = -1;
      for (int k = 0; k < n; ++k) {
        const std::int32_t line = Int32(), offset = Int32();
        EXPECT_GT(offset, last);
        last = offset;
        out << " " << line << "@" << offset;
      }
      Tag("[DebugEnd]");
      out << "\n";
    }
    EXPECT_EQ(pos_, b_.size()) << "bytes after the last section";
    EXPECT_EQ(crc_, stored) << "check sum";
    return out.str();
  }

 private:
  std::int32_t Int32At(std::size_t p) const {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(b_.at(p + k));
    return static_cast<std::int32_t>(v);
  }
  std::string Text(std::size_t p, std::size_t n) const {
    return std::string(b_.c_str() + p, strnlen(b_.c_str() + p, n));
  }
  std::string Bytes(std::size_t n) {
    std::string s = b_.substr(pos_, n);
    EXPECT_EQ(s.size(), n) << "file ends early";
    for (unsigned char c : s) crc_ = macro::kCrcTable[(crc_ ^ c) & 0xFF] ^ (crc_ >> 8);
    pos_ += n;
    return s;
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Bytes(1)[0]); }
  std::uint16_t Int16() {
    const std::string s = Bytes(2);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[0]) | static_cast<std::uint8_t>(s[1]) << 8);
  }
  std::int32_t Int32() {
    const std::size_t p = pos_;
    Bytes(4);
    return Int32At(p);
  }
  std::string Str() {
    const auto n = static_cast<std::int16_t>(Int16());
    EXPECT_GE(n, 0);
    return Bytes(static_cast<std::size_t>(n));
  }
  std::string Peek() {
    const std::size_t p = pos_;
    const std::uint32_t c = crc_;
    std::string s = Str();
    pos_ = p;
    crc_ = c;
    return s;
  }
  void Tag(const char* tag) { EXPECT_EQ(Str(), tag); }
  std::string Params() {
    const int n = Int32();
    std::string s;
    for (int k = 0; k < n; ++k) {
      const std::string type = Str();
      s += (k ? ", " : "") + type + " " + std::to_string(Int32());
    }
    return s;
  }
  template <class F>
  void Section(const char* start, const char* end, std::size_t headerField, F entry) {
    Tag(start);
    const int n = Int32();
    EXPECT_EQ(n, Int32At(headerField)) << start;
    for (int k = 0; k < n; ++k) entry();
    Tag(end);
  }

  const std::string& b_;
  std::size_t pos_ = 0;
  std::uint32_t crc_ = 0;
};

std::string Compiled(testlib::Compilation& c, bool debug) {
  EXPECT_EQ(c.Compile(), "");
  c.compiler.WriteModule(debug);
  return c.Output.DataString();
}

const std::string kFixtures = ZOT_FIXTURES "/macro/";

}  // namespace

TEST(ModuleWriter, GoldenModuleWithDebugInformation) {
  testlib::Compilation c(Utf8FromAnsi(ReadFile(kFixtures + "golden.z")));
  const std::string bytes = Compiled(c, true);
  // The layout, read without the writer's code.
  const std::string summary = Walker(bytes).Walk();
  EXPECT_EQ(summary.substr(0, summary.find("labels")),
            "version 600221 functions 19 notice WindowsBinaryMacroFile.ZOT compiled macro module name Golden flags 2 "
            "pages 5\n"
            "form -\n"
            "misc _keywords=test,golden _document=doc _menu=Tools\n"
            "export Sum integer (integer 1, integer 2) label 2\n");
  EXPECT_NE(summary.find("event OnPress TNotifyEvent label 1\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("consts i32:1 i32:0 s:Итого f:0.5 i32:3 s:! f:-1.25 f:0 b:1 i32:2\n"), std::string::npos)
      << summary;
  // Globals in identifier-table order, keyed by their internal names; an
  // array stores its element count.
  EXPECT_NE(summary.find("global _counts_vr integer component 0 elements 3 slot 2\n"
                         "global _name_vr string component 0 elements 0 slot 3\n"
                         "global _ratio_vr float component 0 elements 0 slot 4\n"
                         "global _total_vr integer component 0 elements 0 slot 1\n"
                         "global query TQuery component 0 elements 0 slot 5\n"),
            std::string::npos)
      << summary;
  // One pair per change of line. An instruction belongs to the line of the
  // last byte read before it was emitted: the code a statement emits after
  // the ";" or "}" that ends its line stays on that line (the Pop of line 13,
  // the ReturnValue of line 14, the exit code at the "}" of line 15).
  EXPECT_NE(summary.find("debug 11@0 13@1 14@13 15@19 17@20 18@21 19@24 20@36 21@51 23@57 25@58 26@59 27@67 "
                         "28@75 29@129 30@135 31@150 32@158 33@174 34@201\n"),
            std::string::npos)
      << summary;

  // Byte for byte: the golden file. ZOT_UPDATE_GOLDEN=1 rewrites it after a
  // deliberate change of the format or of the code the compiler emits.
  if (std::getenv("ZOT_UPDATE_GOLDEN") != nullptr) std::ofstream(kFixtures + "golden.WZN", std::ios::binary) << bytes;
  const std::string golden = ReadFile(kFixtures + "golden.WZN");
  ASSERT_FALSE(golden.empty()) << "missing fixture golden.WZN";
  EXPECT_EQ(bytes.size(), golden.size());
  EXPECT_TRUE(bytes == golden) << "the module differs from tests/fixtures/macro/golden.WZN";
}

TEST(ModuleWriter, NothingCompiledWritesNothing) {
  for (const char* source : {"module { }", "module { var integer i; var string s[3]; }"}) {
    testlib::Compilation c(source);
    EXPECT_EQ(Compiled(c, true), "") << source;
  }
}

TEST(ModuleWriter, SmallModuleSections) {
  // A module: library flag, no misc section, empty sections as tag, 0, tag.
  testlib::Compilation c("module { func integer f() { return 7; } }");
  const std::string bytes = Compiled(c, false);
  EXPECT_EQ(
      Walker(bytes).Walk(),
      "version 600221 functions 19 notice WindowsBinaryMacroFile.ZOT compiled macro module name  flags 1 pages 255\n"
      "form -\n"
      "labels 0\n"
      "consts i32:7\n"
      "code 4 instructions, 8 bytes\n");
  // The form name section of a module without a form: two tags around one zero byte.
  const std::string formSection = std::string("\x0F\x00[FormNameStart]\x00\x0D\x00[FormNameEnd]", 33);
  EXPECT_EQ(bytes.substr(11 + 308, formSection.size()), formSection);
  const std::string empty = std::string("\x0D\x00[ExportStart]\x00\x00\x00\x00\x0B\x00[ExportEnd]", 32);
  EXPECT_EQ(bytes.substr(11 + 308 + formSection.size(), empty.size()), empty);
}

TEST(ModuleWriter, ShortHeadingNameAndCheckSum) {
  const std::string longName(140, 'N');
  testlib::Compilation c("program(\"" + longName + "\", 300) { main { } }");
  const std::string bytes = Compiled(c, false);
  const std::string summary = Walker(bytes).Walk();
  // Cut to 127 bytes and closed by a zero; no misc section for the short heading.
  EXPECT_EQ(summary.substr(0, summary.find("labels")),
            "version 600221 functions 19 notice WindowsBinaryMacroFile.ZOT compiled macro module name " +
                longName.substr(0, 127) + " flags 0 pages 255\nform -\n");
  // The stored check sum is the register over every byte after the prefix.
  const std::uint32_t crc = macro::CrcUpdate(macro::kModuleCrcSeed, bytes.data() + 11, bytes.size() - 11);
  std::uint32_t stored;
  std::memcpy(&stored, bytes.data() + 3, 4);
  EXPECT_EQ(stored, crc);
  EXPECT_NE(stored, macro::CrcUpdate(0xFFFFFFFFu, bytes.data() + 11, bytes.size() - 11));
}

TEST(ModuleWriter, ConstantOfAnotherKindAndLongStrings) {
  testlib::Compilation c("module { func integer f() { return 7; } }");
  ASSERT_EQ(c.Compile(), "");
  // A value of a kind the format has no encoding for is stored as its type code alone.
  c.compiler.Consts->AddValue(Variant(static_cast<long long>(5)));
  c.compiler.WriteModule(false);
  EXPECT_NE(Walker(c.Output.DataString()).Walk().find("consts i32:7 t20\n"), std::string::npos);

  // A text longer than a string item can hold is refused rather than cut.
  testlib::Compilation big("module { func string f() { return '" + std::string(40000, 'x') + "'; } }");
  ASSERT_EQ(big.Compile(), "");
  EXPECT_THROW(big.compiler.WriteModule(false), EWriteError);
}

namespace {

// A stream that is not a memory stream, over a string.
class StringBackedStream : public TStream {
 public:
  std::string bytes;
  int writes = 0;
  int Read(void*, int) override { return 0; }
  int Write(const void* buffer, int count) override {
    ++writes;
    if (bytes.size() < position_ + static_cast<std::size_t>(count))
      bytes.resize(position_ + static_cast<std::size_t>(count));
    bytes.replace(position_, static_cast<std::size_t>(count), static_cast<const char*>(buffer),
                  static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return count;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    const std::int64_t base = origin == soBeginning ? 0
                              : origin == soCurrent ? static_cast<std::int64_t>(position_)
                                                    : static_cast<std::int64_t>(bytes.size());
    position_ = static_cast<std::size_t>(base + offset);
    return static_cast<std::int64_t>(position_);
  }

 private:
  std::size_t position_ = 0;
};

}  // namespace

// A memory stream gets the module in place; any other stream in one write
// of the body. Both hold the same bytes, written from the stream's position
// over what lay there, with or without the line table.
TEST(ModuleWriter, SameBytesIntoEveryKindOfStream) {
  const std::string source = Utf8FromAnsi(ReadFile(kFixtures + "golden.z"));
  for (const bool debug : {false, true}) {
    testlib::Compilation reference(source);
    const std::string module = Compiled(reference, debug);
    ASSERT_GT(module.size(), 400u);
    for (const std::string& before : {std::string(), std::string("abc"), std::string(module.size() + 10, '#')}) {
      for (const std::size_t at : {std::size_t{0}, std::size_t{3}}) {
        if (at > before.size()) continue;
        std::string expected = before;
        if (expected.size() < at + module.size()) expected.resize(at + module.size());
        expected.replace(at, module.size(), module);

        testlib::Compilation c(source);
        ASSERT_EQ(c.Compile(), "");
        TMemoryStream memory;
        memory.WriteBuffer(before.data(), static_cast<int>(before.size()));
        memory.Seek(static_cast<std::int64_t>(at), soBeginning);
        c.compiler.OutStream = &memory;
        c.compiler.WriteModule(debug);
        EXPECT_EQ(memory.DataString(), expected) << debug << " " << before.size() << " " << at;
        EXPECT_EQ(memory.Position(), static_cast<std::int64_t>(expected.size()));

        StringBackedStream other;
        other.bytes = before;
        other.Seek(static_cast<std::int64_t>(at), soBeginning);
        c.compiler.OutStream = &other;
        c.compiler.WriteModule(debug);
        EXPECT_EQ(other.bytes, expected) << debug << " " << before.size() << " " << at;
        EXPECT_EQ(other.writes, 3);  // prefix, body, prefix again with its check sum
      }
    }
  }
}

// A text too long for the format is refused before any byte of the body
// reaches the stream, of either kind: only the prefix placeholder, which
// goes first, is there.
TEST(ModuleWriter, RefusedModuleWritesNoBody) {
  testlib::Compilation big("module { func string f() { return '" + std::string(40000, 'x') + "'; } }");
  ASSERT_EQ(big.Compile(), "");
  TMemoryStream memory;
  memory.WriteBuffer("old", 3);
  big.compiler.OutStream = &memory;
  EXPECT_THROW(big.compiler.WriteModule(true), EWriteError);
  EXPECT_EQ(memory.DataString().substr(0, 6), "oldZOT");
  EXPECT_EQ(memory.Size(), static_cast<std::int64_t>(3 + macro::kPrefixSize));
  StringBackedStream other;
  big.compiler.OutStream = &other;
  EXPECT_THROW(big.compiler.WriteModule(true), EWriteError);
  EXPECT_EQ(other.bytes.size(), macro::kPrefixSize);
}

// What the one-call compile does between parsing and writing: the source
// and the parser's look-ups let go. Names still resolve, and the module is
// the same.
TEST(ModuleWriter, WrittenAfterTheParserLetGo) {
  const std::string source = Utf8FromAnsi(ReadFile(kFixtures + "golden.z"));
  testlib::Compilation reference(source);
  const std::string module = Compiled(reference, true);
  testlib::Compilation c(source);
  ASSERT_EQ(c.Compile(), "");
  TIdentListItem* const sum = c.compiler.FindIdent("_Sum_fn");
  ASSERT_NE(sum, nullptr);
  c.compiler.ReleaseParseState();
  EXPECT_EQ(c.compiler.Source, nullptr);
  EXPECT_EQ(c.compiler.FindIdent("_Sum_fn"), sum);
  EXPECT_EQ(c.compiler.FindIdent("_Nothing_fn"), nullptr);
  c.compiler.WriteModule(true);
  EXPECT_EQ(c.Output.DataString(), module);
}

// The check sum the writer uses equals the byte-wise register for every
// length and alignment (the tail and the unaligned head are where a table or
// shift slip would show), for runs of random length and random registers.
TEST(ModuleCrcTest, EqualsTheBytewiseRegister) {
  std::vector<std::uint8_t> data(70000);
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (auto& b : data) b = static_cast<std::uint8_t>(next() >> 16);
  for (std::size_t offset = 0; offset < 8; ++offset)
    for (std::size_t size = 0; size <= 80; ++size)
      for (std::uint32_t reg : {macro::kModuleCrcSeed, 0xFFFFFFFFu, 0u})
        ASSERT_EQ(ModuleCrcUpdate(reg, data.data() + offset, size), macro::CrcUpdate(reg, data.data() + offset, size))
            << "offset " << offset << " size " << size;
  for (int run = 0; run < 200; ++run) {
    const std::uint32_t reg = next();
    const std::size_t offset = next() % 64, size = next() % (data.size() - 64);
    ASSERT_EQ(ModuleCrcUpdate(reg, data.data() + offset, size), macro::CrcUpdate(reg, data.data() + offset, size))
        << "run " << run << " offset " << offset << " size " << size;
  }
}

// Known sums: the module seed, the customary all-ones register (the standard
// check value 0xCBF43926 inverted), a zero register and longer inputs.
TEST(ModuleCrcTest, KnownValues) {
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  std::string source;
  for (int k = 0; k < 3; ++k) source += "module { func f() { } }";
  const struct {
    std::uint32_t reg;
    std::string bytes;
    std::uint32_t sum;
  } rows[] = {
      {macro::kModuleCrcSeed, "", macro::kModuleCrcSeed},
      {macro::kModuleCrcSeed, "123456789", 0xDA8D2A24u},
      {0xFFFFFFFFu, "123456789", 0x340BC6D9u},
      {0u, std::string(1, '\0'), 0u},
      {macro::kModuleCrcSeed, allBytes, 0x1084FED9u},
      {0x12345678u, source, 0xBA02F903u},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ModuleCrcUpdate(r.reg, r.bytes.data(), r.bytes.size()), r.sum) << r.bytes.size() << " bytes";
}
