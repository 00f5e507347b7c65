// TBitmap and its .bmp codec. The reader checks every length against the
// data before using it (the bytes come from files and form files); pixels
// are held as 32-bit RGB QImages whatever the file's depth.
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/rtl/byteorder.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace vcl {

namespace {

// Turns .bmp bytes into a 32-bit image and back, and builds the bitmap class on that pair. Loading
// goes from ReadData or LoadFromStream into ReadBmp, which walks header, masks and palette in file
// order and then takes one of three decoders: run-length, bit-field or Qt's own. Saving goes from
// WriteData or SaveToStream into WriteBmp. The canvas draws straight into the same image and
// reports through the modified flag and OnChange, while the setters end in Changed.
constexpr std::string_view kInvalidBitmap = "Bitmap image is not valid";

// Raised for fields that contradict each other or are out of range; data that ends too early is
// ShortData's case.
[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(AnsiString(kInvalidBitmap)); }
[[noreturn]] void ShortData() { throw EReadError(AnsiString(SReadError)); }

// A channel value scaled to 8 bits from a bit-field mask.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Finds the lowest set bit and the length of the run above it: 0x07E0 gives shift 5 and bits 6.
  // A zero mask must return first, since the search for a set bit would never end.
  explicit Field(std::uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // Fields under 8 bits are stretched so that full scale lands on 255: a 5-bit 16 gives 16 * 255 /
  // 31 = 131. Wider ones keep their top 8 bits, so a 10-bit 1023 gives 1023 >> 2 = 255. A channel
  // with no mask reads as 0.
  unsigned Get(std::uint32_t v) const {
    if (!mask) return 0;
    std::uint32_t x = (v & mask) >> shift;
    if (bits >= 8) return x >> (bits - 8);
    std::uint32_t max = (1u << bits) - 1;
    return max ? x * 255 / max : 0;
  }
};

}  // namespace

// `format` may be null and is written only once the pixels are decoded, so a throw leaves the
// caller's value alone. Each length check has to stay ahead of the reads it covers.
QImage ReadBmp(std::string_view d, TPixelFormat* format) {
  // File header: "BM", size, reserved, offset of the pixels.
  if (d.size() < 14) ShortData();
  if (d[0] != 'B' || d[1] != 'M') InvalidBitmap();
  // Kept until the palette has been passed, because only then is the lowest possible pixel
  // position known.
  std::uint32_t off_bits = ReadLE32(d, 10);
  if (d.size() < 18) ShortData();
  std::uint32_t header_size = ReadLE32(d, 14);
  // The 12-byte header has 16-bit sizes, no compression or colour count, and 3-byte palette
  // entries.
  bool core = header_size == 12;
  if (!core && (header_size < 40 || header_size > 124)) InvalidBitmap();
  // Covers every fixed header read below: the furthest, the colour count, ends at byte 50, and a
  // 40-byte header reaches byte 54.
  if (d.size() < 14 + std::size_t{header_size}) ShortData();
  // 64 bits wide, so that negating a height of -2147483648 does not overflow.
  std::int64_t width, height;
  unsigned bits, compression = 0;
  std::uint32_t colors_used = 0;
  if (core) {
    width = ReadLE16(d, 18);
    height = static_cast<std::int16_t>(ReadLE16(d, 20));
    bits = ReadLE16(d, 24);
  } else {
    width = static_cast<std::int32_t>(ReadLE32(d, 18));
    height = static_cast<std::int32_t>(ReadLE32(d, 22));
    bits = ReadLE16(d, 28);
    compression = ReadLE32(d, 30);
    colors_used = ReadLE32(d, 46);
  }
  // A negative height means the rows are stored top first; from here on height is positive and
  // top_down carries the order.
  bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0) InvalidBitmap();
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: InvalidBitmap();
  }
  enum { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };
  if (compression == kRle8 && bits != 8) InvalidBitmap();
  if (compression == kRle4 && bits != 4) InvalidBitmap();
  if (compression == kBitFields && bits != 16 && bits != 32) InvalidBitmap();
  if (compression > kBitFields) InvalidBitmap();
  // With top-down files refused here, the run-length branch can count its rows from the bottom
  // without asking top_down.
  if ((compression == kRle8 || compression == kRle4) && top_down) InvalidBitmap();
  // Has to come before any image is allocated, since the sizes are still just numbers from the
  // file.
  if (width > 32767 || height > 32767 || width * height > kMaxPixels)
    throw EOutOfResources("Out of system resources");

  // Running position: past the header now, then past the masks and the palette as each is read.
  std::size_t pos = 14 + header_size;
  // Colour masks: after a 40-byte header, or inside the larger ones.
  std::uint32_t masks[3] = {0, 0, 0};
  if (compression == kBitFields) {
    // The masks lie inside headers of 52 bytes and more, else after the header.
    if (header_size < 52) {
      if (d.size() < pos + 12) ShortData();
      for (int i = 0; i < 3; ++i) masks[i] = ReadLE32(d, pos + 4 * static_cast<std::size_t>(i));
      pos += 12;
    } else {
      // Byte 54 is 14 + 40, and the three masks end at 66 = 14 + 52, inside the header length
      // already checked. pos stays put because the header size includes them.
      for (int i = 0; i < 3; ++i) masks[i] = ReadLE32(d, 54 + 4 * static_cast<std::size_t>(i));
    }
  } else if (bits == 16) {
    // Without masks of its own a 16-bit file is 5-5-5, with the top bit ignored.
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  }

  // Palette.
  std::vector<QRgb> palette;
  if (bits <= 8) {
    // A count of 0 means a full palette, so 4 bits gives 16 entries, or 64 bytes at 4 each. A
    // count above the full size is refused, which also bounds the length computed below.
    std::uint32_t n = colors_used ? colors_used : (1u << bits);
    if (n > (1u << bits)) InvalidBitmap();
    std::size_t entry = core ? 3 : 4;
    if (d.size() < pos + n * entry) ShortData();
    for (std::uint32_t i = 0; i < n; ++i) {
      std::size_t p = pos + i * entry;
      // Entries are stored blue, green, red.
      palette.push_back(qRgb(static_cast<unsigned char>(d[p + 2]), static_cast<unsigned char>(d[p + 1]),
                             static_cast<unsigned char>(d[p])));
    }
    pos += n * entry;
  }
  // The pixels start at the offset the file gives when it is plausible.
  if (off_bits >= pos && off_bits <= d.size()) pos = off_bits;

  int w = static_cast<int>(width), h = static_cast<int>(height);
  // The palette may be shorter than the depth allows, so an index beyond it is black.
  auto colour = [&](unsigned index) -> QRgb { return index < palette.size() ? palette[index] : qRgb(0, 0, 0); };
  // Maps an image row to its row in the file: with h = 3 stored bottom-up, image row 0 is file row
  // 2.
  auto row_of = [&](int y) { return top_down ? y : h - 1 - y; };

  if (compression == kRle8 || compression == kRle4) {
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull()) throw EOutOfResources("Out of system resources");
    // Deltas, short lines and an early end of bitmap leave pixels unwritten; they keep colour 0.
    img.fill(colour(0));
    int x = 0, y = 0;  // y counts from the bottom row
    // x moves on even when the pixel is dropped, so a run past the right edge is cut off there and
    // does not wrap into the next row.
    auto put = [&](unsigned index) {
      if (x < w && y < h) reinterpret_cast<QRgb*>(img.scanLine(h - 1 - y))[x] = colour(index);
      ++x;
    };
    std::size_t p = pos;
    // The end-of-bitmap code may be absent if the last row has its end of line, which takes y to
    // h.
    while (y < h) {
      // The padding skipped after an absolute run can leave p one past the end; this check catches
      // it before the next pair is read.
      if (p + 2 > d.size()) ShortData();
      unsigned count = static_cast<unsigned char>(d[p]);
      unsigned value = static_cast<unsigned char>(d[p + 1]);
      p += 2;
      if (count > 0) {
        // In RLE4 the byte holds two pixels used in turn, high half first: count 5 with value 0x3A
        // gives 3, A, 3, A, 3.
        for (unsigned i = 0; i < count; ++i)
          put(compression == kRle8 ? value : ((i & 1) ? value & 0x0F : value >> 4));
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        ++y;
      } else if (value == 1) {  // end of bitmap
        break;
      } else if (value == 2) {  // delta
        if (p + 2 > d.size()) ShortData();
        // The move is relative to the current pixel, to the right and upwards.
        x += static_cast<unsigned char>(d[p]);
        y += static_cast<unsigned char>(d[p + 1]);
        p += 2;
      } else {  // absolute run of `value` pixels, padded to 16 bits
        // value is at least 3 here. Five RLE4 pixels take 3 bytes, and p then moves on by 4.
        std::size_t bytes = compression == kRle8 ? value : (value + 1) / 2;
        if (p + bytes > d.size()) ShortData();
        for (unsigned i = 0; i < value; ++i) {
          unsigned char b = static_cast<unsigned char>(d[p + (compression == kRle8 ? i : i / 2)]);
          put(compression == kRle8 ? b : ((i & 1) ? b & 0x0F : b >> 4));
        }
        p += bytes + (bytes & 1);
      }
    }
    if (format) *format = bits == 8 ? pf8bit : pf4bit;
    return img;
  }

  // Rows are padded to 4 bytes: 5 pixels at 24 bits use 15 bytes and occupy 16.
  std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
  const std::size_t rows = stride * static_cast<std::size_t>(h);
  // Subtracting avoids a sum that could overflow. This one check covers all the row reads of both
  // branches below.
  if (d.size() - pos < rows) ShortData();
  QImage img;
  if (bits == 16 || compression == kBitFields) {
    // Bit fields: each channel is scaled to the full 0..255 (a 5-bit 31 is
    // 255), where Qt's reader shifts (31 is 248), so these are decoded here.
    img = QImage(w, h, QImage::Format_RGB32);
    if (img.isNull()) throw EOutOfResources("Out of system resources");
    Field fr(masks[0]), fg(masks[1]), fb(masks[2]);
    for (int y = 0; y < h; ++y) {
      const auto* src =
          reinterpret_cast<const unsigned char*>(d.data() + pos + stride * static_cast<std::size_t>(row_of(y)));
      QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < w; ++x) {
        const std::uint32_t v = bits == 16 ? ReadLE16(src + 2 * x) : ReadLE32(src + 4 * x);
        dst[x] = qRgb(static_cast<int>(fr.Get(v)), static_cast<int>(fg.Get(v)), static_cast<int>(fb.Get(v)));
      }
    }
  } else {
    // Palette and RGB rows are Qt's reader's: it gets a plain header of our
    // own with the checked palette (padded with black, so that every index
    // is in range) and the rows, whatever the file's own header looked like.
    const std::uint32_t entries = bits <= 8 ? 1u << bits : 0;
    // For 8 bits this is 14 + 40 + 4 * 256 = 1078.
    const auto offset = static_cast<std::uint32_t>(14 + 40 + 4 * entries);
    std::string file;
    file.reserve(offset + rows);
    // Writes the low n bytes of v, lowest first.
    const auto put = [&file](std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
    };
    file += "BM";
    put(offset + static_cast<std::uint32_t>(rows), 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(w), 4);
    // The sign keeps the file's row order, so the rows can be appended as they are, without
    // turning them over.
    put(static_cast<std::uint32_t>(top_down ? -h : h), 4);
    put(1, 2);
    put(bits, 2);
    put(kRgb, 4);
    put(static_cast<std::uint32_t>(rows), 4);
    put(0, 4);
    put(0, 4);
    put(entries, 4);
    put(0, 4);
    // Lowest byte first, a QRgb comes out as blue, green, red; the mask clears its alpha to leave
    // the fourth byte 0.
    for (std::uint32_t i = 0; i < entries; ++i) put(colour(i) & 0xFFFFFFu, 4);
    file.append(d.data() + pos, rows);
    // Qt's own ceiling on a decoded picture is lower than ours (kMaxPixels
    // at four bytes a pixel): raise it to ours once.
    static const bool limitRaised = [] {
      // The limit is counted in megabytes and holds for the whole process, so other image readers
      // get it too.
      const auto ours = static_cast<int>(kMaxPixels * 4 / (1024 * 1024));
      if (QImageReader::allocationLimit() < ours) QImageReader::setAllocationLimit(ours);
      return true;
    }();
    (void)limitRaised;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(file.data()), static_cast<qsizetype>(file.size()), "BMP"))
      throw EOutOfResources("Out of system resources");
    // Qt may hand back an indexed image, while the code here reads scan lines as QRgb.
    img = img.convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) throw EOutOfResources("Out of system resources");
  }
  if (format) {
    switch (bits) {
      case 1: *format = pf1bit; break;
      case 4: *format = pf4bit; break;
      case 8: *format = pf8bit; break;
      // The green mask tells the two apart: 0x07E0 is six bits wide, and any other mask, the
      // default 0x03E0 included, is reported as 15-bit.
      case 16: *format = masks[1] == 0x07E0 ? pf16bit : pf15bit; break;
      case 24: *format = pf24bit; break;
      default: *format = pf32bit; break;
    }
  }
  return img;
}

namespace {

void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, which together with Put16 gives little-endian output on any host.
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

// Writes 1, 24 or 32 bits only: pf4bit and pf8bit images without alpha go out as 24. An alpha
// channel forces 32 bits unless pf1bit is asked for, which then drops it.
std::string WriteBmp(const QImage& source, TPixelFormat format) {
  bool alpha = source.hasAlphaChannel();
  QImage img = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  unsigned bits = format == pf1bit ? 1 : (alpha || format == pf32bit) ? 32 : 24;
  int w = img.width(), h = img.height();
  std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
  std::uint32_t palette = bits == 1 ? 8 : 0;
  std::uint32_t off = 14 + 40 + palette;
  // A 10 by 10 image at 24 bits has a stride of 32, so the size is 54 + 320 = 374.
  std::uint32_t size = off + static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h));
  std::string out;
  out.reserve(size);
  out += "BM";
  Put32(out, size);
  Put32(out, 0);
  Put32(out, off);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(w));
  // A positive height declares bottom-up rows, which is why the loop below starts at the last one.
  Put32(out, static_cast<std::uint32_t>(h));
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);  // BI_RGB
  Put32(out, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h)));
  Put32(out, 3780);  // 96 dots an inch
  Put32(out, 3780);
  Put32(out, bits == 1 ? 2 : 0);
  Put32(out, 0);
  if (bits == 1) {
    Put32(out, 0x000000);
    Put32(out, 0xFFFFFF);
  }
  std::string row(stride, '\0');
  for (int y = h - 1; y >= 0; --y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // Monochrome pixels are OR-ed in, so bits of the previous row would show through without this.
    // It also keeps the padding zero.
    std::fill(row.begin(), row.end(), '\0');
    for (int x = 0; x < w; ++x) {
      QRgb c = src[x];
      // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      if (bits == 1) {
        // Light pixels are white (1), dark ones black (0).
        if (qGray(c) >= 128) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      } else if (bits == 24) {
        row[3 * static_cast<std::size_t>(x)] = static_cast<char>(qBlue(c));
        row[3 * static_cast<std::size_t>(x) + 1] = static_cast<char>(qGreen(c));
        row[3 * static_cast<std::size_t>(x) + 2] = static_cast<char>(qRed(c));
      } else {
        std::size_t p = 4 * static_cast<std::size_t>(x);
        row[p] = static_cast<char>(qBlue(c));
        row[p + 1] = static_cast<char>(qGreen(c));
        row[p + 2] = static_cast<char>(qRed(c));
        row[p + 3] = static_cast<char>(alpha ? qAlpha(c) : 0);
      }
    }
    out += row;
  }
  return out;
}

TColor ColorOfRgb(unsigned int rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

}  // namespace vcl

// ---------------------------------------------------------------------------
namespace {

// The canvas of a bitmap draws into its pixels.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}

 protected:
  // Converts the stored image in place if its format is not one of these three, so the bitmap
  // itself may change format although the method is const. A null result means there are no pixels
  // to draw on.
  QImage* TargetImage() const override {
    QImage& img = bitmap_->Image().image;
    if (img.isNull()) return nullptr;
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32 &&
        img.format() != QImage::Format_ARGB32_Premultiplied)
      img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return &img;
  }
  TRect DefaultClipRect() const override { return Rect(0, 0, bitmap_->Width(), bitmap_->Height()); }
  void Changed() override {
    TCanvas::Changed();
    bitmap_->SetModified(true);
    if (bitmap_->OnChange) bitmap_->OnChange(bitmap_);
  }

 private:
  TBitmap* bitmap_;
};

}  // namespace

ZOT_CLASS_INFO(TBitmap) {
  c.Property(
       "Data", [](TBitmap& b) { return b.WriteData(); }, [](TBitmap& b, const AnsiString& v) { b.ReadData(v); })
      .Type("Binary")
      .FilerOnly();
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

// Made on first use and then kept; the bitmap owns it, so callers must not delete it.
TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
  return canvas_.get();
}

// Negative sizes count as 0, and a zero side empties the bitmap. The old picture stays at the top
// left, cut off or surrounded by white; an unchanged size raises no notification.
void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;
  if (static_cast<long long>(width) * height > vcl::kMaxPixels) throw EOutOfResources("Out of system resources");
  QImage& img = Image().image;
  if (width == 0 || height == 0) {
    img = QImage();
  } else {
    QImage next(width, height, img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!img.isNull()) {
      QPainter p(&next);
      // Source mode copies translucent pixels as they are; the default mode would blend them with
      // the white fill.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, img);
    }
    img = next;
  }
  Changed();
}

// In automatic mode the colour is that of the bottom-left pixel at the time of the call, so
// drawing can change it. The added 0x02000000 is a flag, which Mask and SetTransparentMode strip
// again.
TColor TBitmap::TransparentColor() const {
  if (Empty()) return clDefault;
  TColor c = transparent_mode_ == tmAuto ? vcl::ColorOfRgb(Image().image.pixel(0, Height() - 1)) : transparent_color_;
  return c | 0x02000000;
}

// Passing clDefault returns to automatic mode; any other colour fixes it.
void TBitmap::SetTransparentColor(TColor value) {
  if (value == transparent_color_ && transparent_mode_ == tmFixed) return;
  transparent_color_ = value;
  transparent_mode_ = value == clDefault ? tmAuto : tmFixed;
  Changed();
}

// Switching to fixed mode freezes the colour that automatic mode gives at this moment, without its
// flag bit.
void TBitmap::SetTransparentMode(TTransparentMode value) {
  if (value == transparent_mode_) return;
  if (value == tmAuto) SetTransparentColor(clDefault);
  else SetTransparentColor(TransparentColor() & 0xFFFFFF);
}

// For formats other than pf1bit just the recorded value changes; the pixels stay as they are. The
// threshold of 128 matches WriteBmp's, so saving a monochrome bitmap alters nothing further.
void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == pixel_format_) return;
  pixel_format_ = value;
  if (value == pf1bit && !Empty()) {
    // A monochrome bitmap holds black and white only.
    QImage& img = Image().image;
    for (int y = 0; y < img.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) line[x] = qGray(line[x]) >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
  }
  Changed();
}

// Pixels of the given colour become white and the rest black, in place; the original picture is
// lost.
void TBitmap::Mask(TColor transparentColor) {
  if (Empty()) return;
  // The flag that TransparentColor adds is removed before ColorToRGB sees the value.
  std::int32_t rgb = ColorToRGB(transparentColor & ~0x02000000) & 0xFFFFFF;
  QImage& img = Image().image;
  img = img.convertToFormat(QImage::Format_RGB32);
  QRgb key = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  for (int y = 0; y < img.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      line[x] = (line[x] & 0xFFFFFF) == (key & 0xFFFFFF) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
  }
  pixel_format_ = pf1bit;
  Changed();
}

// The image is replaced only after ReadBmp returns, so a failed load leaves the old picture and
// format. An empty stream gives an empty bitmap.
void TBitmap::LoadFromStream(TStream* stream) {
  AnsiString bytes = stream->ReadAll();
  QImage img;
  TPixelFormat format = pfDevice;
  if (!bytes.empty()) img = vcl::ReadBmp(bytes, &format);
  Image().image = img;
  pixel_format_ = bytes.empty() ? pfDevice : format;
  Changed();
}

// An empty bitmap writes no bytes at all, which LoadFromStream reads back as empty.
void TBitmap::SaveToStream(TStream* stream) const {
  if (Empty()) return;
  stream->WriteBytes(vcl::WriteBmp(Image().image, pixel_format_));
}

// A source that is not a TBitmap leaves these settings untouched and goes to the base class alone.
void TBitmap::Assign(TPersistent* source) {
  if (auto* b = ObjectAs<TBitmap>(source)) {
    transparent_color_ = b->transparent_color_;
    transparent_mode_ = b->transparent_mode_;
    pixel_format_ = b->pixel_format_;
    HandleType = b->HandleType;
  }
  TGraphic::Assign(source);
}

// Mirrors WriteData: an empty string is an empty bitmap, and other data passes through SizedBytes
// where WriteData used WithSize.
void TBitmap::ReadData(const AnsiString& data) {
  std::size_t pos = 0;
  if (data.empty()) {
    Image().image = QImage();
    Changed();
    return;
  }
  TStringStream s(vcl::SizedBytes(data, pos));
  LoadFromStream(&s);
}

AnsiString TBitmap::WriteData() const {
  if (Empty()) return AnsiString();
  TMemoryStream m;
  SaveToStream(&m);
  return vcl::WithSize(m.DataString());
}
