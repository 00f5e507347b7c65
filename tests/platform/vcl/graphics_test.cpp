// Focus: pictures: .bmp files of every depth and compression, JPEG files over
// libjpeg, the errors of damaged files, saving and reloading, pictures by
// file extension, drawing on a bitmap's canvas, transparent bitmaps, and
// image lists with masked bitmaps.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <iterator>
#include <regex>

#include "platform/rtl/streams.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace {

std::string Fixture(const std::string& name) { return std::string(ZOT_FIXTURES) + "/images/" + name; }

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
  // cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the decoded image directly instead of going through a canvas, so it works for any graphic,
// JPEG included. Qt's colour value has to be converted because TColor keeps red in the low byte.
TColor PixelOf(const TGraphic& g, int x, int y) { return vcl::ColorOfRgb(g.Image().image.pixel(x, y)); }

// A colour within `tolerance` of another in each channel (JPEG is lossy).
bool Near(TColor a, TColor b, int tolerance = 40) {
  // Both colours are resolved to plain RGB first, so that the channels can be compared one by one.
  // With the default tolerance, a red of 215 still matches 255 and one of 214 does not.
  std::int32_t x = ColorToRGB(a), y = ColorToRGB(b);
  return std::abs(GetRValue(x) - GetRValue(y)) <= tolerance && std::abs(GetGValue(x) - GetGValue(y)) <= tolerance &&
         std::abs(GetBValue(x) - GetBValue(y)) <= tolerance;
}

struct PixelRow {
  int x, y;
  TColor colour;
};

}  // namespace

TEST(BitmapFiles, EveryLayoutDecodes) {
  // Pixel coordinates count from the top of the picture, although most .bmp files store the bottom
  // row first. That is why the rle8.bmp rows are listed from y = 2 downwards: this is the order of
  // the encoded stream.
  struct Case {
    const char* file;
    int width, height;
    TPixelFormat format;
    std::vector<PixelRow> pixels;
  } cases[] = {
      {"rgb24.bmp",
       3,
       2,
       pf24bit,
       {{0, 0, clRed}, {1, 0, clLime}, {2, 0, clBlue}, {0, 1, clWhite}, {1, 1, clBlack}, {2, 1, clGray}}},
      {"pal8_topdown.bmp",
       5,
       2,
       pf8bit,
       {{0, 0, clBlack}, {1, 0, clWhite}, {2, 0, clRed}, {3, 0, clLime}, {4, 0, clBlack}, {0, 1, clLime}}},
      {"mono1.bmp",
       10,
       2,
       pf1bit,
       {{0, 0, clBlack}, {1, 0, clWhite}, {8, 0, clBlack}, {9, 0, clWhite}, {5, 1, clWhite}}},
      {"rle8.bmp",
       6,
       3,
       pf8bit,
       {{0, 2, clWhite},
        {5, 2, clWhite},
        {0, 1, clRed},
        {1, 1, clLime},
        {2, 1, clWhite},
        {3, 1, clRed},
        {0, 0, clBlack},
        {1, 0, clBlack},
        {2, 0, clLime},
        {5, 0, clLime}}},
      {"rle4.bmp", 4, 1, pf4bit, {{0, 0, clWhite}, {1, 0, clRed}, {2, 0, clWhite}, {3, 0, clRed}}},
      {"rgb565.bmp", 2, 1, pf16bit, {{0, 0, clRed}, {1, 0, clBlue}}},
      {"os2core.bmp", 2, 1, pf8bit, {{0, 0, clYellow}, {1, 0, clBlack}}},
      {"rle_overrun.bmp", 4, 2, pf8bit, {{0, 1, clBlack}, {3, 0, clBlack}}},
  };
  for (const Case& c : cases) {
    TBitmap b;
    // A file that fails to load ends the test here, as its size and pixels would mean nothing.
    ASSERT_NO_THROW(b.LoadFromFile(Fixture(c.file))) << c.file;
    EXPECT_EQ(b.Width(), c.width) << c.file;
    EXPECT_EQ(b.Height(), c.height) << c.file;
    EXPECT_EQ(b.PixelFormat(), c.format) << c.file;
    for (const PixelRow& p : c.pixels)
      EXPECT_EQ(PixelOf(b, p.x, p.y), p.colour) << c.file << " at " << p.x << "," << p.y;
  }
}

namespace {

// A .bmp file of `bits` per pixel with pseudo-random pixels (and, for RLE,
// a pseudo-random run stream with runs, literal runs, line ends and jumps).
struct BmpLayout {
  const char* name;
  // Compression uses the file format's codes: 0 for none, 1 for RLE8, 2 for RLE4 and 3 for bit
  // fields, which need `masks`.
  int bits, compression, width, height;
  bool topDown = false;
  // A size of 12 selects the old core header. Larger sizes than 40 put the masks inside the
  // header.
  std::uint32_t headerSize = 40;
  // Zero stands for a full palette of 1 << bits entries.
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint32_t> masks = {};
};

// Builds the file in pieces (info header, masks, palette, pixels) and writes the file header last,
// when their sizes are known. The same layout and seed must give the same bytes, because the sums
// in the tests below depend on them. Adding, dropping or moving a call of next() changes
// everything after it.
std::string MakeBmp(const BmpLayout& s, std::uint32_t seed) {
  // A linear congruential generator: unsigned arithmetic wraps at 32 bits, and the upper 16 bits
  // are returned because the low bits repeat after short periods.
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // Appends the low `n` bytes of a value, lowest first, whatever the byte order of the machine.
  // For example, 0x0102 with n = 2 gives the bytes 02 01.
  const auto put = [](std::string& o, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) o.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string info;
  const bool core = s.headerSize == 12;
  put(info, s.headerSize, 4);
  // The core header has 16-bit sizes and no fields for compression or palette length. Its palette
  // entries are three bytes long instead of four.
  if (core) {
    put(info, static_cast<std::uint32_t>(s.width), 2);
    put(info, static_cast<std::uint32_t>(s.height), 2);
    put(info, 1, 2);
    put(info, static_cast<std::uint32_t>(s.bits), 2);
  } else {
    put(info, static_cast<std::uint32_t>(s.width), 4);
    // A negative height marks rows stored from the top. As an unsigned value -4 becomes
    // 0xFFFFFFFC, which is written as FC FF FF FF.
    put(info, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height), 4);
    put(info, 1, 2);
    put(info, static_cast<std::uint32_t>(s.bits), 2);
    put(info, static_cast<std::uint32_t>(s.compression), 4);
    put(info, 0, 4);
    put(info, 2835, 4);
    put(info, 2835, 4);
    put(info, s.colorsUsed, 4);
    put(info, 0, 4);
    // The masks land at offset 40. In a longer header they belong there and the resize fills the
    // rest with zeros: 40 + 12 = 52 bytes grow to 56. With a 40-byte header the resize cuts them
    // off again, and they are written to `extra` instead.
    for (std::uint32_t m : s.masks) put(info, m, 4);
    info.resize(s.headerSize, '\0');
  }
  std::string extra;  // masks after a 40-byte header
  if (!core && s.headerSize == 40 && !s.masks.empty()) {
    info.resize(40);
    for (std::uint32_t m : s.masks) put(extra, m, 4);
  }
  std::string palette;
  if (s.bits <= 8) {
    // A short palette leaves indexes without an entry: with 4 bits and 5 colours, the random
    // pixels can hold 5 to 15 as well. The reader has to cope with those.
    const std::uint32_t n = s.colorsUsed ? s.colorsUsed : 1u << s.bits;
    for (std::uint32_t i = 0; i < n; ++i) put(palette, next() | next() << 16, core ? 3 : 4);
  }
  std::string pixels;
  if (s.compression == 1 || s.compression == 2) {
    for (int y = 0; y < s.height; ++y) {
      // Each line gets three pairs of a run (1 to 5 pixels) and a literal run (3 to 6 pixels), at
      // most 33 pixels. Together with the jump of two that is 35, which stays inside the 40-pixel
      // width of the RLE layouts.
      for (int k = 0; k < 3; ++k) {
        pixels.push_back(static_cast<char>(1 + next() % 5));  // a run
        pixels.push_back(static_cast<char>(next()));
        // A literal run needs at least three pixels, because after a zero byte the values 0, 1 and
        // 2 mean end of line, end of bitmap and jump.
        const int n = 3 + static_cast<int>(next() % 4);  // a literal run, padded to 16 bits
        pixels.push_back(0);
        pixels.push_back(static_cast<char>(n));
        // RLE8 stores a pixel per byte and RLE4 two. Five RLE4 pixels take (5 + 1) / 2 = 3 bytes,
        // and the loop below adds one to reach an even count.
        const int bytes = s.compression == 1 ? n : (n + 1) / 2;
        for (int i = 0; i < bytes + (bytes & 1); ++i) pixels.push_back(static_cast<char>(next()));
      }
      if (y == 1) {  // a jump two right and one up
        // The length is passed because the string starts with a zero byte; without it nothing
        // would be appended. The same holds for the two shorter escapes below.
        pixels.append("\0\x02\x02\x01", 4);
        // The jump has already moved the decoder up one line, so that line gets no data of its
        // own. Without this step the stream would hold one line more than the picture.
        ++y;
      }
      pixels.append("\0\0", 2);
    }
    pixels.append("\0\x01", 2);
  } else {
    // Rows are padded to a multiple of four bytes. For 37 pixels of 1 bit, (37 + 31) / 32 = 2
    // words, or 8 bytes; for 15 pixels of 24 bits, 391 / 32 = 12 words, or 48 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(s.width) * s.bits + 31) / 32) * 4;
    const std::size_t size = stride * static_cast<std::size_t>(s.height);
    for (std::size_t i = 0; i < size; ++i) pixels.push_back(static_cast<char>(next()));
  }
  std::string file = "BM";
  // The pixels start after the 14-byte file header and all the pieces before them. A 24-bit file
  // with a 40-byte header has no palette, so its offset is 54.
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + extra.size() + palette.size());
  put(file, offset + static_cast<std::uint32_t>(pixels.size()), 4);
  put(file, 0, 4);
  put(file, offset, 4);
  return file + info + extra + palette + pixels;
}

// FNV-1a over the size and the RGB32 pixels of a decoded picture.
std::uint64_t PixelHash(const QImage& image) {
  std::uint64_t h = 14695981039346656037ull;
  const auto add = [&](unsigned char b) { h = (h ^ b) * 1099511628211ull; };
  // The size goes in first, so that the same pixels arranged in another width and height give
  // another sum.
  for (int v : {image.width(), image.height()})
    for (int i = 0; i < 4; ++i) add(static_cast<unsigned char>(v >> (8 * i)));
  // Converting to one format makes the sum independent of how the reader stores the image. The
  // bytes are taken by shifting, so the machine's byte order does not matter either.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      for (int i = 0; i < 4; ++i) add(static_cast<unsigned char>(line[x] >> (8 * i)));
  }
  return h;
}

}  // namespace

// The pixels of every depth and compression the reader takes, as known
// sums: pseudo-random files and the fixtures decode to the same pixels
// whichever way the decoding is done.
TEST(BitmapFiles, PixelsOfEveryLayoutAreKnown) {
  // The values follow the field order of BmpLayout: name, bits, compression, width, height,
  // topDown, headerSize, colorsUsed, masks. Among the 16-bit rows only the 5-6-5 masks are
  // reported as pf16bit; no masks at all, or 4-4-4 masks, are reported as pf15bit.
  const struct {
    BmpLayout layout;
    TPixelFormat format;
    std::uint64_t hash;
  } rows[] = {
      {{"1 bit", 1, 0, 37, 5}, pf1bit, 0x39FB0CDDB6F2C3C2ull},
      {{"1 bit top-down", 1, 0, 9, 4, true}, pf1bit, 0x688D54A2FD6E7186ull},
      {{"4 bits", 4, 0, 13, 6}, pf4bit, 0x8F56347CE4943BE9ull},
      {{"4 bits, short palette", 4, 0, 11, 3, false, 40, 5}, pf4bit, 0xB786C6AB68783211ull},
      {{"8 bits", 8, 0, 17, 7}, pf8bit, 0x7054E296CE4BC4EBull},
      {{"8 bits, short palette", 8, 0, 10, 4, false, 40, 20}, pf8bit, 0x665002B0F16D3B76ull},
      {{"8 bits, core header", 8, 0, 6, 3, false, 12}, pf8bit, 0x11D781CFC0494F71ull},
      {{"16 bits 5-5-5", 16, 0, 9, 5}, pf15bit, 0x45BBC1E4277A78CCull},
      {{"16 bits 5-6-5 fields", 16, 3, 9, 5, false, 40, 0, {0xF800, 0x07E0, 0x001F}}, pf16bit, 0xD36B6FCB9A1E50BBull},
      {{"16 bits 4-4-4 fields in a v4 header", 16, 3, 7, 3, false, 108, 0, {0x0F00, 0x00F0, 0x000F}},
       pf15bit,
       0xDC639FA046B12115ull},
      {{"24 bits", 24, 0, 15, 6}, pf24bit, 0x8DDF8004148B1D37ull},
      {{"24 bits top-down", 24, 0, 5, 5, true}, pf24bit, 0x260E658030DFC1B5ull},
      {{"32 bits", 32, 0, 8, 4}, pf32bit, 0x91AFBDF77AD94B0Full},
      {{"32 bits fields", 32, 3, 6, 4, false, 40, 0, {0x0000FF00, 0x00FF0000, 0xFF000000}},
       pf32bit,
       0xE9C7DEB9F15AB0E0ull},
      {{"32 bits 10-bit fields", 32, 3, 5, 3, false, 56, 0, {0x3FF00000, 0x000FFC00, 0x000003FF}},
       pf32bit,
       0xF9798D491977165Aull},
      {{"RLE8", 8, 1, 40, 6}, pf8bit, 0xD035079B1383F367ull},
      {{"RLE4", 4, 2, 40, 6}, pf4bit, 0x1C35642BED052648ull},
  };
  for (const auto& r : rows) {
    // No row expects pfDevice, so a reader that leaves the format unset fails the comparison.
    TPixelFormat format = pfDevice;
    // The sums hold for seed 7 only.
    const QImage image = vcl::ReadBmp(MakeBmp(r.layout, 7), &format);
    EXPECT_EQ(format, r.format) << r.layout.name;
    EXPECT_EQ(PixelHash(image), r.hash) << r.layout.name;
  }
  const struct {
    const char* file;
    std::uint64_t hash;
  } fixtures[] = {
      {"rgb24.bmp", 0xA33AB26100C76E1Cull},      {"pal8_topdown.bmp", 0xE5DA239F46CD71F2ull},
      {"mono1.bmp", 0x6D523FBF152F1804ull},      {"rle8.bmp", 0x95DF4B16A92408B4ull},
      {"rle4.bmp", 0x2075B141BA23A614ull},       {"rgb565.bmp", 0x5C6B9BB9B92900EAull},
      {"os2core.bmp", 0x0ED9BC2173EDC988ull},    {"rle_overrun.bmp", 0x88B21C6BE6600EA3ull},
      {"strip32x16.bmp", 0x515AC92CC51DC882ull},
  };
  for (const auto& f : fixtures) {
    const QImage image = vcl::ReadBmp(ReadFile(Fixture(f.file)), nullptr);
    EXPECT_EQ(PixelHash(image), f.hash) << f.file;
  }
}

// A picture just past 32M pixels (beyond the default ceiling of the
// toolkit's image reader) still loads: the reader's own limit is 64M.
TEST(BitmapFiles, LargePicturesUpToTheReadersOwnLimitLoad) {
  // Only the headers of a one-line picture are kept, 14 + 40 = 54 bytes, and the height is patched
  // afterwards. This avoids generating 100 MB of random pixels. The file size field still
  // describes the one-line picture, so the reader must not depend on it.
  std::string file = MakeBmp({"large", 24, 0, 8192, 1}, 3).substr(0, 54);
  // The height field is at offset 14 + 8 = 22. 4097 is 0x1001, so the two low bytes become 01 and
  // 10; the two high bytes are already zero.
  file[22] = static_cast<char>(4097 & 0xFF);
  file[23] = static_cast<char>(4097 >> 8);
  // A row takes 8192 * 3 = 24576 bytes, a multiple of four, so no padding is needed.
  file.append(std::size_t{8192} * 3 * 4097, '\x40');
  const QImage image = vcl::ReadBmp(file, nullptr);
  EXPECT_EQ(image.width(), 8192);
  EXPECT_EQ(image.height(), 4097);
  // The last pixel of the last row shows that the picture was read to its end. As each byte is the
  // same, the order of rows and channels does not matter.
  EXPECT_EQ(image.pixel(8191, 4096), qRgb(0x40, 0x40, 0x40));
}

TEST(BitmapFiles, DamagedFilesRaiseTheClassLibrarysErrors) {
  // The errors fall into three groups: contents that make no sense, data that ends too early, and
  // a size too large to allocate. The JPEG file is here because a bitmap judges its input by the
  // contents, not by the extension.
  struct Case {
    const char* file;
    const char* exceptionClass;
    const char* message;
  } cases[] = {
      {"bad_signature.bmp", "EInvalidGraphic", "Bitmap image is not valid"},
      {"bad_bitcount.bmp", "EInvalidGraphic", "Bitmap image is not valid"},
      {"bad_header_size.bmp", "EInvalidGraphic", "Bitmap image is not valid"},
      {"zero_width.bmp", "EInvalidGraphic", "Bitmap image is not valid"},
      {"palette_too_big.bmp", "EInvalidGraphic", "Bitmap image is not valid"},
      {"rle_topdown.bmp", "EInvalidGraphic", "Bitmap image is not valid"},
      {"redblue.jpg", "EInvalidGraphic", "Bitmap image is not valid"},
      {"truncated_pixels.bmp", "EReadError", "Stream read error"},
      {"truncated_header.bmp", "EReadError", "Stream read error"},
      {"huge_dimensions.bmp", "EOutOfResources", "Out of system resources"},
  };
  for (const Case& c : cases) {
    TBitmap b;
    b.SetSize(2, 2);
    try {
      b.LoadFromFile(Fixture(c.file));
      ADD_FAILURE() << c.file << " loaded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), c.exceptionClass) << c.file;
      EXPECT_EQ(e.Message, c.message) << c.file;
    }
  }
  // Every prefix of a good file fails cleanly or loads.
  std::string good = ReadFile(Fixture("rle8.bmp"));
  // The prefixes start at one byte because an empty stream is valid input and clears the bitmap.
  // Either outcome is accepted for the rest, but anything thrown that is not an Exception leaves
  // the loop and fails the test.
  for (std::size_t n = 1; n < good.size(); ++n) {
    TStringStream s(good.substr(0, n));
    TBitmap b;
    try {
      b.LoadFromStream(&s);
    } catch (const Exception&) {
    }
  }
}

TEST(BitmapFiles, SavedBitmapsReadBackTheSame) {
  TBitmap b;
  b.LoadFromFile(Fixture("pal8_topdown.bmp"));
  TMemoryStream m;
  b.SaveToStream(&m);
  std::string bytes = m.DataString();
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Offset 28 is the low byte of the depth field: 14 bytes of file header, then 14 into the info
  // header. The source had 8 bits per pixel, so saving does not keep the original depth.
  EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);  // written at 24 bits
  TBitmap back;
  // Saving leaves the position at the end. Without the rewind the load would find no data, which
  // gives an empty bitmap instead of an error.
  m.SetPosition(0);
  back.LoadFromStream(&m);
  ASSERT_EQ(back.Width(), 5);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelOf(back, x, y), PixelOf(b, x, y));
  // Form-file data: a 32-bit size, then the file.
  AnsiString data = b.WriteData();
  EXPECT_EQ(data.size(), bytes.size() + 4);
  TBitmap fromData;
  fromData.ReadData(data);
  EXPECT_EQ(PixelOf(fromData, 2, 0), clRed);
  // A monochrome bitmap is written with one bit a pixel.
  TBitmap mono;
  mono.LoadFromFile(Fixture("mono1.bmp"));
  TMemoryStream mm;
  mono.SaveToStream(&mm);
  EXPECT_EQ(static_cast<unsigned char>(mm.DataString()[28]), 1);
  // An empty stream gives an empty bitmap.
  TStringStream empty("");
  // The bitmap still holds the picture loaded above, so this shows that the old contents are
  // dropped.
  b.LoadFromStream(&empty);
  EXPECT_TRUE(b.Empty());
}

TEST(JpegFiles, DecodeColourGreyAndProgressive) {
  TJPEGImage j;
  j.LoadFromFile(Fixture("redblue.jpg"));
  EXPECT_EQ(j.Width(), 16);
  EXPECT_EQ(j.Height(), 8);
  // The samples are taken well inside each half, because lossy compression blurs the colours near
  // the border between red and blue.
  EXPECT_TRUE(Near(PixelOf(j, 2, 4), clRed));
  EXPECT_TRUE(Near(PixelOf(j, 13, 4), clBlue));
  TJPEGImage p;
  p.LoadFromFile(Fixture("redblue_progressive.jpg"));
  EXPECT_TRUE(Near(PixelOf(p, 13, 1), clBlue));
  TJPEGImage g;
  g.LoadFromFile(Fixture("gray.jpg"));
  // The grey samples use a tighter tolerance: with 12, values from 28 to 52 pass for 40.
  EXPECT_TRUE(Near(PixelOf(g, 3, 1), RGB(40, 40, 40), 12));
  EXPECT_TRUE(Near(PixelOf(g, 3, 6), RGB(220, 220, 220), 12));
  // Scaled decoding and grey output.
  j.SetScale(jsHalf);
  EXPECT_EQ(j.Width(), 8);
  j.SetGrayscale(true);
  TColor c = PixelOf(j, 1, 2);
  EXPECT_EQ(GetRValue(c), GetGValue(c));
  // The file bytes are saved unchanged.
  TMemoryStream m;
  p.SaveToStream(&m);
  // Equal bytes mean that the loaded data was kept and written out as it was. Compressing the
  // decoded pixels again would lose quality with each save.
  EXPECT_EQ(m.DataString(), ReadFile(Fixture("redblue_progressive.jpg")));
}

TEST(JpegFiles, DamagedFilesRaiseJpegErrors) {
  const std::regex jpegError("JPEG error #[0-9]+");
  // The last entry is a good picture of another format, so it must fail like the damaged files do.
  for (const char* file :
       {"not_a_jpeg.jpg", "truncated_header.jpg", "zero_height.jpg", "bad_huffman.jpg", "rgb24.bmp"}) {
    TJPEGImage j;
    try {
      j.LoadFromFile(Fixture(file));
      ADD_FAILURE() << file << " loaded";
    } catch (const EJPEG& e) {
      EXPECT_TRUE(std::regex_match(e.Message, jpegError)) << file << ": " << e.Message;
      // Code that handles EInvalidGraphic for pictures in general has to catch JPEG errors as
      // well.
      EXPECT_TRUE(e.InheritsFrom("EInvalidGraphic"));
    }
    EXPECT_TRUE(j.Empty()) << file;
  }
  // Data cut short decodes what is there (the rest is filled), as before.
  TJPEGImage cut;
  EXPECT_NO_THROW(cut.LoadFromFile(Fixture("truncated_data.jpg")));
  EXPECT_EQ(cut.Width(), 16);
  std::string good = ReadFile(Fixture("redblue.jpg"));
  // Prefixes of 1, 8, 15 and so on are tried. Loading or raising EJPEG are both fine; another
  // exception type would escape and fail the test.
  for (std::size_t n = 1; n < good.size(); n += 7) {
    TStringStream s(good.substr(0, n));
    TJPEGImage j;
    try {
      j.LoadFromStream(&s);
    } catch (const EJPEG&) {
    }
  }
}

TEST(JpegFiles, BitmapsAreCompressedWhenSaved) {
  TBitmap b;
  b.SetSize(24, 16);
  b.Canvas()->Brush()->SetColor(clLime);
  b.Canvas()->FillRect(Rect(0, 0, 24, 16));
  TJPEGImage j;
  j.Assign(&b);
  // Assigning a bitmap does not compress it yet, so there are no file bytes. That leaves room to
  // set the quality before the save, which does the encoding.
  EXPECT_TRUE(j.Data().empty());
  j.SetCompressionQuality(80);
  TMemoryStream m;
  j.SaveToStream(&m);
  std::string bytes = m.DataString();
  ASSERT_GT(bytes.size(), 4u);
  // FF D8 is the marker that opens a JPEG stream.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  TJPEGImage back;
  m.SetPosition(0);
  back.LoadFromStream(&m);
  EXPECT_EQ(back.Width(), 24);
  EXPECT_TRUE(Near(PixelOf(back, 12, 8), clLime));
  // The size of a JPEG picture comes from its data and cannot be set.
  EXPECT_THROW(back.SetWidth(3), EInvalidGraphicOperation);
}

TEST(Pictures, LoadByExtensionAndKeepTheGraphicClass) {
  struct Case {
    const char* file;
    const char* cls;
  } cases[] = {{"rgb24.bmp", "TBitmap"}, {"redblue.jpg", "TJPEGImage"}};
  for (const Case& c : cases) {
    TPicture p;
    p.LoadFromFile(Fixture(c.file));
    ASSERT_NE(p.Graphic(), nullptr);
    EXPECT_EQ(p.Graphic()->ClassName(), c.cls);
    TPicture copy;
    copy.Assign(&p);
    EXPECT_EQ(copy.Graphic()->ClassName(), c.cls);
    EXPECT_EQ(copy.Width(), p.Width());
    // Form-file data round trip.
    TPicture fromData;
    // ReadData is given nothing but these bytes, so they must also say which graphic class to
    // create.
    fromData.ReadData(p.WriteData());
    EXPECT_EQ(fromData.Graphic()->ClassName(), c.cls);
    EXPECT_EQ(fromData.Height(), p.Height());
  }
  TPicture p;
  try {
    // The extension alone decides here: the error names it and not the contents.
    p.LoadFromFile(Fixture("strip.gif"));
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "Unknown picture file extension (.gif)");
  }
  // A damaged file leaves the picture as it was.
  p.LoadFromFile(Fixture("rgb24.bmp"));
  // The failed load must not replace the graphic already held, so the width is still the 3 of
  // rgb24.bmp.
  EXPECT_THROW(p.LoadFromFile(Fixture("bad_signature.bmp")), EInvalidGraphic);
  EXPECT_EQ(p.Width(), 3);
  EXPECT_THROW(p.Icon()->LoadFromFile(Fixture("rgb24.bmp")), EInvalidGraphic);
}

TEST(BitmapCanvas, ShapesLinesAndTextFollowTheClassLibrarysEdges) {
  TBitmap b;
  b.SetSize(20, 20);
  EXPECT_EQ(PixelOf(b, 5, 5), clWhite);  // new bitmaps are white
  TCanvas* c = b.Canvas();
  c->Pen()->SetColor(clBlue);
  c->Brush()->SetColor(clYellow);
  // The right and bottom bounds are not drawn: the border runs through x = 7 and y = 5, while x =
  // 8 and y = 6 stay white.
  c->Rectangle(2, 2, 8, 6);
  struct Row {
    int x, y;
    TColor colour;
  } rect[] = {{2, 2, clBlue},   {7, 2, clBlue},   {7, 5, clBlue},  {2, 5, clBlue},
              {3, 3, clYellow}, {6, 4, clYellow}, {8, 2, clWhite}, {2, 6, clWhite}};
  for (const Row& r : rect) EXPECT_EQ(c->Pixels(r.x, r.y), r.colour) << r.x << "," << r.y;
  // A line leaves out its end point.
  c->Pen()->SetColor(clRed);
  // The line covers x = 0 to 9. The pen still ends at (10, 10), so a following LineTo starts with
  // the pixel left out here and joined lines have no gap.
  c->MoveTo(0, 10);
  c->LineTo(10, 10);
  EXPECT_EQ(c->Pixels(0, 10), clRed);
  EXPECT_EQ(c->Pixels(9, 10), clRed);
  EXPECT_EQ(c->Pixels(10, 10), clWhite);
  EXPECT_EQ(c->PenPos(), (TPoint{10, 10}));
  // The focus frame inverts, so drawing it twice restores the pixels.
  QImage before = b.Image().image.copy();
  c->DrawFocusRect(Rect(1, 1, 15, 15));
  EXPECT_NE(b.Image().image, before);
  c->DrawFocusRect(Rect(1, 1, 15, 15));
  EXPECT_EQ(b.Image().image, before);
  // Text: the pen moves to its end; the brush fills behind it.
  c->Font()->SetColor(clBlack);
  c->Brush()->SetColor(clAqua);
  c->TextOut(0, 12, "W");
  int w = c->TextWidth("W");
  EXPECT_GT(w, 0);
  EXPECT_EQ(c->PenPos().X, w);
  // The corner of the text cell is not covered by the letter and shows the brush colour.
  EXPECT_EQ(c->Pixels(0, 12), clAqua);
  // A position outside the bitmap reads as -1 instead of raising an error.
  EXPECT_EQ(c->Pixels(-1, 0), -1);
  EXPECT_EQ(c->ClipRect(), Rect(0, 0, 20, 20));
  c->SetPixel(19, 19, clFuchsia);
  EXPECT_EQ(c->Pixels(19, 19), clFuchsia);
}

TEST(BitmapCanvas, TransparentBitmapsDrawWithoutTheirColour) {
  TBitmap src;
  src.LoadFromFile(Fixture("strip32x16.bmp"));
  // The getter sets 2 in the top byte of the colour, so comparing the result with plain clFuchsia
  // would fail.
  EXPECT_EQ(src.TransparentColor(), clFuchsia | 0x02000000);
  TBitmap dst;
  dst.SetSize(32, 16);
  dst.Canvas()->Brush()->SetColor(clGreen);
  dst.Canvas()->FillRect(Rect(0, 0, 32, 16));
  dst.Canvas()->Draw(0, 0, &src);
  EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clFuchsia);
  src.SetTransparent(true);
  // The first Draw covered the background with fuchsia, so it has to be painted green again before
  // the transparent one.
  dst.Canvas()->FillRect(Rect(0, 0, 32, 16));
  dst.Canvas()->Draw(0, 0, &src);
  EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clGreen);
  EXPECT_EQ(dst.Canvas()->Pixels(3, 3), clRed);
  // Choosing a colour switches the mode from automatic to fixed. Now red is left out and fuchsia
  // is drawn, the reverse of the check above.
  src.SetTransparentColor(clRed);
  EXPECT_EQ(src.TransparentMode(), tmFixed);
  dst.Canvas()->FillRect(Rect(0, 0, 32, 16));
  // The strip is drawn at half its size, so the target pixel (2, 2) comes from around (4, 4) in
  // the red part of the source.
  dst.Canvas()->StretchDraw(Rect(0, 0, 16, 8), &src);
  EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clFuchsia);
  EXPECT_EQ(dst.Canvas()->Pixels(2, 2), clGreen);
}

TEST(ImageLists, AddMaskedMakesTheMaskColourTransparent) {
  TImageList list(16, 16);
  TBitmap strip;
  strip.LoadFromFile(Fixture("strip32x16.bmp"));
  // clDefault takes the bottom-left pixel's colour, as the skin loader does.
  EXPECT_EQ(list.AddMasked(&strip, strip.TransparentColor()), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.IsTransparent(0, 0, 0));
  EXPECT_FALSE(list.IsTransparent(0, 3, 3));
  EXPECT_EQ(list.Pixel(0, 3, 3), clRed);
  // Image 1 starts at x = 16 of the strip, so its pixel (8, 0) is the strip's (24, 0).
  EXPECT_EQ(list.Pixel(1, 8, 0), clBlue);
  EXPECT_TRUE(list.IsTransparent(1, 8, 15));
  EXPECT_EQ(list.AddMasked(&strip, clDefault), 2);
  EXPECT_TRUE(list.IsTransparent(2, 15, 15));
  // Drawn on a canvas, transparent pixels leave the background.
  TBitmap dst;
  dst.SetSize(16, 16);
  dst.Canvas()->Brush()->SetColor(clGreen);
  dst.Canvas()->FillRect(Rect(0, 0, 16, 16));
  list.Draw(dst.Canvas(), 0, 0, 0);
  EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clGreen);
  EXPECT_EQ(dst.Canvas()->Pixels(3, 3), clRed);
  // Unmasked adds keep every pixel; a mask bitmap marks white as clear.
  TImageList plain(16, 16);
  plain.Add(&strip, nullptr);
  EXPECT_FALSE(plain.IsTransparent(0, 0, 0));
  TBitmap mask;
  mask.SetSize(32, 16);
  mask.Canvas()->Brush()->SetColor(clBlack);
  // A new bitmap is white, so only the left half turns black. The first Add made images 0 and 1;
  // this mask leaves image 2 opaque and makes image 3 clear.
  mask.Canvas()->FillRect(Rect(0, 0, 16, 16));
  plain.Add(&strip, &mask);
  EXPECT_FALSE(plain.IsTransparent(2, 0, 0));
  EXPECT_TRUE(plain.IsTransparent(3, 0, 0));
  // GetBitmap copies an image onto white.
  TBitmap one;
  list.GetBitmap(0, &one);
  EXPECT_EQ(one.Width(), 16);
  // The strip has fuchsia here. White shows that the masked pixels are not copied with their
  // hidden colour.
  EXPECT_EQ(one.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(one.Canvas()->Pixels(3, 3), clRed);
}

TEST(ImageLists, RefusedBitmapsAndBadIndexes) {
  TImageList list(32, 32);
  TBitmap small;
  small.SetSize(16, 16);
  TBitmap empty;
  // Neither bitmap holds even one 32 by 32 image. Both are refused before anything is added, so
  // the count stays 0.
  for (TBitmap* b : {&small, &empty}) {
    try {
      list.AddMasked(b, clDefault);
      ADD_FAILURE();
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message, "Invalid image size");
    }
  }
  EXPECT_EQ(list.Count(), 0);
  try {
    list.Delete(0);
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message, "Invalid ImageList Index");
  }
  TBitmap dst;
  dst.SetSize(4, 4);
  // Draw ignores an index that does not exist, unlike Delete, which raises an error for it.
  list.Draw(dst.Canvas(), 0, 0, 5);  // nothing to draw, nothing breaks
}

TEST(ImageLists, FormDataRoundTripAndDamage) {
  TImageList list(16, 16);
  TBitmap strip;
  strip.LoadFromFile(Fixture("strip32x16.bmp"));
  list.AddMasked(&strip, clFuchsia);
  list.AddMasked(&strip, clFuchsia);
  AnsiString data = list.WriteData();
  EXPECT_EQ(data.substr(0, 2), "IL");
  // This list is given no image size, so the width of 16 checked below must come from the data.
  TImageList back(nullptr);
  back.ReadData(data);
  EXPECT_EQ(back.Count(), 4);
  EXPECT_EQ(back.Width(), 16);
  // Image 2 is the first one of the second AddMasked call, so it looks like image 0.
  EXPECT_EQ(back.Pixel(2, 3, 3), clRed);
  EXPECT_TRUE(back.IsTransparent(3, 8, 15));
  // The cuts go from just the two signature bytes up to half of the data. Each must raise a read
  // error instead of giving a list with only some of its images.
  for (std::size_t n : {std::size_t{2}, std::size_t{27}, std::size_t{40}, data.size() / 2}) {
    TImageList broken(nullptr);
    EXPECT_THROW(broken.ReadData(data.substr(0, n)), EReadError) << n;
  }
}
