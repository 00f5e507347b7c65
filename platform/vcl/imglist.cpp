// Image lists: each image is a Width x Height ARGB QImage whose transparent
// pixels have alpha 0. Form files keep the list in the image list stream
// layout: a 28-byte header ("IL", version 0x101, counts, size, background,
// flags), then the images four to a row as a .bmp file and, when masked, the
// mask as a monochrome .bmp file (white = transparent).
#include "platform/vcl/imglist.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>

#include "platform/rtl/byteorder.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace vcl {
// Stores a list's images as a vector of 32-bit QImages and converts them to and from bitmaps,
// icons and the saved stream. Incoming bitmaps pass through Slices, which cuts them up and writes
// alpha 0 or 255 into each pixel; drawing and hit tests then work from that alpha. Methods that
// alter the images do so first and call Change afterwards, which runs OnChange and the registered
// listeners. Images are expected to measure width_ x height_, so SetSize empties the list, and
// adding cuts or scales. ReadData and WriteData share one header layout and have to be changed
// together.
struct ImageListData {
  std::vector<QImage> images;
};
}  // namespace vcl

namespace {

// Marked noreturn because callers go on to use the image pointer right after the check that leads
// here.
[[noreturn]] void InvalidSize() { throw EInvalidOperation(AnsiString(rtl::kInvalidImageSize)); }

// Turns a TColor into the 0xRRGGBB form that Slices compares pixels with. TColor keeps red in the
// low byte, so 0x0000FF (red) becomes 0xFF0000. The alpha that qRgb sets is masked off again,
// otherwise no comparison with a 24-bit value would match.
QRgb KeyOf(TColor color) {
  std::int32_t rgb = ColorToRGB(color & ~0x02000000) & 0xFFFFFF;
  return qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)) & 0xFFFFFF;
}

}  // namespace

ZOT_CLASS_INFO(TCustomImageList) {}

ZOT_CLASS_INFO(TImageList) {
  c.Property("AllocBy", &TCustomImageList::AllocBy);
  c.Property("BkColor", &TCustomImageList::BkColor).Type("TColor");
  c.Property("BlendColor", &TCustomImageList::BlendColor).Type("TColor");
  c.Property("DrawingStyle", &TCustomImageList::DrawingStyle);
  c.Property("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight);
  c.Property("ImageType", &TCustomImageList::ImageType);
  c.Property("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked);
  c.Property("ShareImages", &TCustomImageList::ShareImages);
  c.Property("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth);
  // The pixels travel as one binary string, made by WriteData and taken apart by ReadData.
  c.Property(
       "Bitmap", [](TCustomImageList& l) { return l.WriteData(); },
       [](TCustomImageList& l, const AnsiString& v) { l.ReadData(v); })
      .Type("Binary")
      .FilerOnly();
  c.Event("OnChange", &TCustomImageList::OnChange);
}

// data_ is created here for both constructors, so the other methods use it without a null test.
TCustomImageList::TCustomImageList(TComponent* owner)
    : TComponent(owner), data_(std::make_unique<vcl::ImageListData>()) {}

TCustomImageList::TCustomImageList(int width, int height) : TCustomImageList(nullptr) {
  // The fields are set directly instead of through SetSize: the list is still empty and nobody
  // listens yet.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

// Defined here and not in the header because unique_ptr needs the complete ImageListData to delete
// it.
TCustomImageList::~TCustomImageList() = default;

int TCustomImageList::Count() const { return static_cast<int>(data_->images.size()); }

void TCustomImageList::SetWidth(int value) { SetSize(value, height_); }
void TCustomImageList::SetHeight(int value) { SetSize(width_, value); }

// Sizes below 1 are raised to 1 before the comparison, so SetSize(0, 16) on a 1 x 16 list changes
// nothing and keeps its images. A real change drops the images, since they no longer have the
// list's size.
void TCustomImageList::SetSize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  data_->images.clear();
  Change();
}

// The pixels already stored stay as they are; the flag affects bitmaps added later and whether
// WriteData appends a mask.
void TCustomImageList::SetMasked(bool value) {
  if (value == masked_) return;
  masked_ = value;
  Change();
}

void TCustomImageList::Change() {
  if (ComponentState().Contains(csDestroying)) return;
  if (OnChange) OnChange(this);
  // The loop runs over a copy, because a callback may register or unregister a client and that
  // would invalidate iterators into listeners_.
  for (const Listener& l : std::vector<Listener>(listeners_)) l.onChange();
}

// A client has one entry at most: registering again replaces its callback. The client is held as a
// bare pointer, so it has to unregister before its callback stops being valid.
void TCustomImageList::RegisterChanges(TObject* client, std::function<void()> onChange) {
  UnRegisterChanges(client);
  listeners_.push_back({client, std::move(onChange)});
}

void TCustomImageList::UnRegisterChanges(TObject* client) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [client](const Listener& l) { return l.client == client; }),
                   listeners_.end());
}

void LinkImageList(TComponent* client, TCustomImageList*& slot, TCustomImageList* value,
                   const std::function<void()>& changed) {
  // Also covers null over null, in which case `changed` is not run.
  if (value == slot) return;
  if (slot) {
    slot->UnRegisterChanges(client);
    slot->RemoveFreeNotification(client);
  }
  // The slot is filled before `changed` runs, because callbacks such as the list view's
  // ImagesChanged read the list through it.
  slot = value;
  if (value) {
    // The free notification is what lets the client's Notification method null the slot when the
    // list is destroyed first.
    value->FreeNotification(client);
    value->RegisterChanges(client, changed);
  }
  changed();
}

void TCustomImageList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EInvalidOperation(AnsiString(rtl::kImageIndexError));
}

namespace {

// The Width-wide slices of `source`, with `transparent(x, y)` pixels cleared.
template <class Transparent>
std::vector<QImage> Slices(const QImage& source, int width, int height, bool masked, Transparent transparent) {
  // A single 32-bit format lets the rows below be read as QRgb values whatever the bitmap's own
  // format. The source must be at least `height` rows tall, which the callers check first; rows
  // further down are ignored.
  QImage img = source.convertToFormat(QImage::Format_ARGB32);
  std::vector<QImage> out;
  // A remainder narrower than `width` is dropped: a 40 pixel wide bitmap with width 16 gives
  // slices at 0 and 16, and stops at 32 because 32 + 16 > 40.
  for (int n = 0; n + width <= img.width(); n += width) {
    QImage slice(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
      const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      QRgb* dst = reinterpret_cast<QRgb*>(slice.scanLine(y));
      for (int x = 0; x < width; ++x) {
        // The source's own alpha is overwritten with 255, so transparency comes from the mask or
        // key colour alone.
        QRgb c = src[n + x] | 0xFF000000u;
        dst[x] = masked && transparent(n + x, y, c) ? 0u : c;
      }
    }
    out.push_back(slice);
  }
  return out;
}

}  // namespace

// The index is taken before the insertion, so it names the first new image even when a wide bitmap
// adds several.
int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  int index = Count();
  Insert(index, image, mask);
  return index;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
  int index = Count();
  InsertMasked(index, image, maskColor);
  return index;
}

void TCustomImageList::Insert(int index, TBitmap* image, TBitmap* mask) {
  // An index equal to Count() is valid here and appends; CheckIndex would refuse it.
  if (index < 0 || index > Count()) throw EInvalidOperation(AnsiString(rtl::kImageIndexError));
  if (!image || image->Width() < width_ || image->Height() < height_) InvalidSize();
  // A missing or empty mask becomes null. The masked_ && m argument below then keeps Slices from
  // calling the lambda, which would dereference it.
  const QImage* m = mask && !mask->Empty() ? &mask->Image().image : nullptr;
  // Light mask pixels (grey 128 or more) are transparent. Image pixels beyond the edge of a
  // smaller mask stay opaque.
  auto slices = Slices(image->Image().image, width_, height_, masked_ && m, [&](int x, int y, QRgb) {
    return x < m->width() && y < m->height() && qGray(m->pixel(x, y)) >= 128;
  });
  data_->images.insert(data_->images.begin() + index, slices.begin(), slices.end());
  Change();
}

void TCustomImageList::InsertMasked(int index, TBitmap* image, TColor maskColor) {
  if (index < 0 || index > Count()) throw EInvalidOperation(AnsiString(rtl::kImageIndexError));
  if (!image || image->Width() < width_ || image->Height() < height_) InvalidSize();
  // clDefault has to be resolved before KeyOf, which needs an actual colour. clNone turns masking
  // off in the Slices call below.
  if (maskColor == clDefault) maskColor = image->TransparentColor();
  QRgb key = KeyOf(maskColor);
  auto slices = Slices(image->Image().image, width_, height_, masked_ && maskColor != clNone,
                       [key](int, int, QRgb c) { return (c & 0xFFFFFF) == key; });
  data_->images.insert(data_->images.begin() + index, slices.begin(), slices.end());
  Change();
}

// Unlike Add, this keeps the icon's own alpha and does not look at masked_. An icon of another
// size is scaled smoothly, so its edges may become partly transparent.
int TCustomImageList::AddIcon(TIcon* icon) {
  if (!icon || icon->Empty()) InvalidSize();
  QImage img = icon->Image().image.convertToFormat(QImage::Format_ARGB32);
  if (img.width() != width_ || img.height() != height_)
    img = img.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  data_->images.push_back(img);
  Change();
  return Count() - 1;
}

void TCustomImageList::AddImages(TCustomImageList* value) {
  // Adding a list to itself is refused: push_back would invalidate the iterators of the vector
  // being read.
  if (!value || value == this) return;
  // Images of another size are scaled without smoothing, which takes over existing pixels and so
  // creates no half-transparent ones.
  for (const QImage& img : value->data_->images)
    data_->images.push_back(img.width() == width_ && img.height() == height_
                                ? img
                                : img.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  Change();
}

void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  CheckIndex(index);
  // A temporary list of the same size and mask setting does the checking and slicing. If the
  // bitmap is unsuitable the exception leaves this list untouched; if it is wide, its first slice
  // is used and the rest discarded.
  TCustomImageList tmp(width_, height_);
  tmp.masked_ = masked_;
  tmp.Add(image, mask);
  data_->images[static_cast<std::size_t>(index)] = tmp.data_->images.front();
  Change();
}

void TCustomImageList::ReplaceMasked(int index, TBitmap* newImage, TColor maskColor) {
  CheckIndex(index);
  TCustomImageList tmp(width_, height_);
  tmp.masked_ = masked_;
  tmp.AddMasked(newImage, maskColor);
  data_->images[static_cast<std::size_t>(index)] = tmp.data_->images.front();
  Change();
}

void TCustomImageList::Delete(int index) {
  CheckIndex(index);
  data_->images.erase(data_->images.begin() + index);
  Change();
}

// newIndex is the position after removal. Moving 0 to 2 in A B C D gives B C D and then B C A D,
// so the image ends up at index 2.
void TCustomImageList::Move(int curIndex, int newIndex) {
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  if (curIndex == newIndex) return;
  QImage img = data_->images[static_cast<std::size_t>(curIndex)];
  data_->images.erase(data_->images.begin() + curIndex);
  data_->images.insert(data_->images.begin() + newIndex, img);
  Change();
}

void TCustomImageList::Clear() {
  if (data_->images.empty()) return;
  data_->images.clear();
  Change();
}

void TCustomImageList::GetBitmap(int index, TBitmap* image) const {
  if (!image || index < 0 || index >= Count()) return;
  image->SetSize(width_, height_);
  QImage& dst = image->Image().image;
  // A format without alpha is needed so that the transparent parts show the fill colour once the
  // image is painted over it.
  dst = dst.convertToFormat(QImage::Format_RGB32);
  dst.fill(BkColor == clNone ? QColor(Qt::white) : QColor::fromRgb(KeyOf(BkColor)));
  {
    // The inner block ends the painter before OnChange runs, so a handler finds a finished image
    // that no painter holds.
    QPainter p(&dst);
    p.drawImage(0, 0, data_->images[static_cast<std::size_t>(index)]);
  }
  // The pixels were written straight into the QImage, so the notification is sent by hand.
  if (image->OnChange) image->OnChange(image);
}

void TCustomImageList::GetIcon(int index, TIcon* icon) const {
  if (!icon || index < 0 || index >= Count()) return;
  icon->Image().image = data_->images[static_cast<std::size_t>(index)];
  if (icon->OnChange) icon->OnChange(icon);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const {
  if (!canvas || index < 0 || index >= Count()) return;
  TBitmap b;
  b.Image().image = Pixmap(index, enabled).toImage();
  canvas->Draw(x, y, &b);
}

// A bad index raises, but a point outside the image just counts as transparent. Partly transparent
// pixels count as opaque.
bool TCustomImageList::IsTransparent(int index, int x, int y) const {
  CheckIndex(index);
  const QImage& img = data_->images[static_cast<std::size_t>(index)];
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return true;
  return qAlpha(img.pixel(x, y)) == 0;
}

TColor TCustomImageList::Pixel(int index, int x, int y) const {
  // This call also checks the index and the coordinates, which makes the direct pixel access below
  // valid.
  if (IsTransparent(index, x, y)) return clNone;
  return vcl::ColorOfRgb(data_->images[static_cast<std::size_t>(index)].pixel(x, y));
}

QPixmap TCustomImageList::Pixmap(int index, bool enabled) const {
  if (index < 0 || index >= Count()) return QPixmap();
  // The QImage copy shares its pixels until scanLine detaches it, so greying leaves the stored
  // image alone.
  QImage img = data_->images[static_cast<std::size_t>(index)];
  if (!enabled) {
    // Disabled images are drawn grey and light.
    for (int y = 0; y < img.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        // Maps grey 0..255 to 128..255: black becomes 128 and white 128 + 127 = 255. The alpha is
        // kept, so the outline stays the same.
        int g = 128 + qGray(line[x]) / 2;
        line[x] = qRgba(g, g, g, qAlpha(line[x]));
      }
    }
  }
  return QPixmap::fromImage(img);
}

QIcon TCustomImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return QIcon();
  QIcon icon(Pixmap(index, true));
  icon.addPixmap(Pixmap(index, false), QIcon::Disabled);
  return icon;
}

// Listeners and OnChange are not copied; they belong to this list and are told of the new contents
// by Change.
void TCustomImageList::Assign(TPersistent* source) {
  if (auto* l = ObjectAs<TCustomImageList>(source)) {
    width_ = l->width_;
    height_ = l->height_;
    masked_ = l->masked_;
    BkColor = l->BkColor;
    AllocBy = l->AllocBy;
    data_->images = l->data_->images;
    Change();
    return;
  }
  TComponent::Assign(source);
}

// ---------------------------------------------------------------------------
namespace {

// Writes the low 16 bits, low byte first: 0x101 becomes 01 01 and 0x0010 becomes 10 00. Higher
// bits are dropped.
void Put16(std::string& o, std::uint32_t v) {
  o.push_back(static_cast<char>(v & 0xFF));
  o.push_back(static_cast<char>((v >> 8) & 0xFF));
}

constexpr std::size_t kHeaderSize = 28;

// The length of the .bmp file at `pos`, from its info header: the offset of
// the pixels plus their size. The file header's own size field is not used:
// the class library's image lists write only the headers' size there.
std::size_t BmpExtent(std::string_view data, std::size_t pos) {
  const std::size_t avail = data.size() - pos;
  // The fields needed first end at byte 18: the pixel offset at 10 and the info header's size at
  // 14.
  if (avail < 18) return avail;
  std::uint64_t offBits = ReadLE32(data, pos + 10);
  std::uint32_t headerSize = ReadLE32(data, pos + 14);
  std::uint64_t width, height, bits, compression = 0, sizeImage = 0;
  // A 12-byte info header has 16-bit dimensions, a longer one 32-bit. A negative height marks rows
  // stored top down, so its absolute value is used.
  if (headerSize == 12 && avail >= 26) {
    width = ReadLE16(data, pos + 18);
    height = static_cast<std::uint64_t>(std::abs(static_cast<std::int16_t>(ReadLE16(data, pos + 20))));
    bits = ReadLE16(data, pos + 24);
  } else if (headerSize >= 40 && avail >= 54) {
    width = static_cast<std::uint64_t>(
        std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(ReadLE32(data, pos + 18)))));
    height = static_cast<std::uint64_t>(
        std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(ReadLE32(data, pos + 22)))));
    bits = ReadLE16(data, pos + 28);
    compression = ReadLE32(data, pos + 30);
    sizeImage = ReadLE32(data, pos + 34);
  } else {
    return avail;  // not a header we know: the reader reports it
  }
  // The limits also keep the products below far from overflowing 64 bits.
  if (width > 0xFFFF || height > 0xFFFF || bits > 64) return avail;  // refused by the reader
  // Run-length data has no size of its own but the one the header states.
  std::uint64_t pixels = (compression == 1 || compression == 2) ? sizeImage : (width * bits + 31) / 32 * 4 * height;
  // Rows are padded to 4 bytes. For 64 x 16 pixels at 24 bits a row takes (1536 + 31) / 32 * 4 =
  // 192 bytes, so with pixels at offset 54 the file is 54 + 3072 = 3126 bytes long.
  std::uint64_t extent = offBits + pixels;
  return extent < 14 || extent > avail ? avail : static_cast<std::size_t>(extent);
}

// One .bmp file at `pos`, its length taken from its info header.
QImage BmpAt(std::string_view data, std::size_t& pos) {
  // pos must not exceed data.size(), or the unsigned subtraction wraps. BmpExtent returns no more
  // than what is left, so advancing by it keeps this true for the next bitmap.
  if (data.size() - pos < 14 || data[pos] != 'B' || data[pos + 1] != 'M')
    throw EReadError(AnsiString(rtl::kImageReadFail));
  std::size_t size = BmpExtent(data, pos);
  QImage img = vcl::ReadBmp(data.substr(pos, size), nullptr);
  pos += size;
  return img;
}

}  // namespace

// The stream is decoded into local variables and the members are assigned at the end, so data that
// cannot be read leaves the list as it was.
void TCustomImageList::ReadData(const AnsiString& data) {
  if (data.empty()) {
    Clear();
    return;
  }
  std::string_view d(data);
  if (d.size() < kHeaderSize || d[0] != 'I' || d[1] != 'L' || ReadLE16(d, 2) != 0x101)
    throw EReadError(AnsiString(rtl::kImageReadFail));
  int count = static_cast<int>(ReadLE16(d, 4));
  int cx = static_cast<int>(ReadLE16(d, 10)), cy = static_cast<int>(ReadLE16(d, 12));
  std::uint32_t bk = ReadLE32(d, 14);
  unsigned flags = ReadLE16(d, 18);
  if (cx <= 0 || cy <= 0) throw EReadError(AnsiString(rtl::kImageReadFail));
  // The colour bitmap follows the header directly, and BmpAt moves pos on to the mask.
  std::size_t pos = kHeaderSize;
  QImage colours, mask;
  try {
    colours = BmpAt(d, pos);
    if (flags & 1) mask = BmpAt(d, pos);
  } catch (const EOutOfResources&) {
    // Running out of resources is passed on unchanged; other exceptions of this family become the
    // read error.
    throw;
  } catch (const Exception&) {
    throw EReadError(AnsiString(rtl::kImageReadFail));
  }
  // Images sit four to a row.
  if (colours.width() < 4 * cx && count > 1) throw EReadError(AnsiString(rtl::kImageReadFail));
  std::vector<QImage> images;
  for (int i = 0; i < count; ++i) {
    // Image 5 lies in column 1 of row 1, at (cx, cy).
    int ox = (i % 4) * cx, oy = (i / 4) * cy;
    if (ox + cx > colours.width() || oy + cy > colours.height()) throw EReadError(AnsiString(rtl::kImageReadFail));
    QImage img(cx, cy, QImage::Format_ARGB32);
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) {
        // Pixels that the mask does not cover, or that have no mask at all, are opaque.
        bool clear = !mask.isNull() && ox + x < mask.width() && oy + y < mask.height() &&
                     qGray(mask.pixel(ox + x, oy + y)) >= 128;
        img.setPixel(x, y, clear ? 0u : (colours.pixel(ox + x, oy + y) | 0xFF000000u));
      }
    images.push_back(img);
  }
  width_ = cx;
  height_ = cy;
  masked_ = (flags & 1) != 0;
  // All bits set stands for no background colour; WriteData stores clNone the same way.
  BkColor = bk == 0xFFFFFFFFu ? clNone : static_cast<TColor>(bk & 0xFFFFFF);
  data_->images = std::move(images);
  Change();
}

AnsiString TCustomImageList::WriteData() const {
  int count = Count();
  if (count == 0) return AnsiString();
  // Rounds up to whole rows: 5 images need (5 + 3) / 4 = 2 rows.
  int rows = (count + 3) / 4;
  QImage colours(4 * width_, rows * height_, QImage::Format_RGB32);
  QImage mask(4 * width_, rows * height_, QImage::Format_RGB32);
  // Cells left over in the last row keep these fills, black with a white mask, and so read as
  // transparent.
  colours.fill(Qt::black);
  mask.fill(Qt::white);
  for (int i = 0; i < count; ++i) {
    const QImage& img = data_->images[static_cast<std::size_t>(i)];
    int ox = (i % 4) * width_, oy = (i / 4) * height_;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        QRgb c = img.pixel(x, y);
        bool clear = qAlpha(c) == 0;
        // The stream holds one bit of transparency per pixel, so a partly transparent pixel is
        // saved opaque.
        colours.setPixel(ox + x, oy + y, clear ? qRgb(0, 0, 0) : (c | 0xFF000000u));
        mask.setPixel(ox + x, oy + y, clear ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
      }
  }
  std::string out = "IL";
  Put16(out, 0x101);
  Put16(out, static_cast<std::uint32_t>(count));
  // The order of these writes fixes the offsets ReadData uses: count at 4, width at 10, height at
  // 12, background at 14 and flags at 18.
  Put16(out, static_cast<std::uint32_t>(rows * 4));
  Put16(out, static_cast<std::uint32_t>(std::max(AllocBy, 1)));
  Put16(out, static_cast<std::uint32_t>(width_));
  Put16(out, static_cast<std::uint32_t>(height_));
  std::uint32_t bk = BkColor == clNone ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ColorToRGB(BkColor));
  Put16(out, bk & 0xFFFF);
  Put16(out, bk >> 16);
  Put16(out, masked_ ? 0x19 : 0x18);  // mask flag, 24-bit colour
  // Eight filler bytes bring the 20 written so far to kHeaderSize, where ReadData expects the
  // first bitmap.
  for (int i = 0; i < 4; ++i) Put16(out, 0xFFFF);
  out += vcl::WriteBmp(colours, pf24bit);
  // Written under the same condition as the low flag bit, from which ReadData decides whether a
  // second bitmap follows.
  if (masked_) out += vcl::WriteBmp(mask, pf1bit);
  return out;
}
