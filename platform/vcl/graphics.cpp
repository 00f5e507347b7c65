// Colours by name, fonts, pens, brushes, and graphics held as QImages with
// the form-file layouts of bitmaps and pictures.
#include "platform/vcl/graphics.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace {

struct ColorName {
  const char* name;
  TColor value;
};
// Both directions search this table from the top, so order decides between names that share a
// value: 0x808080 comes back as clGray and 0xC0C0C0 as clSilver, while clDkGray and clLtGray are
// still accepted as input.
constexpr ColorName kColorNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clLtGray", clLtGray},
    {"clDkGray", clDkGray},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight},
    {"clMenuBar", clMenuBar},
    {"clNone", clNone},
    {"clDefault", clDefault},
};

struct CharsetName {
  const char* name;
  int value;
};
constexpr CharsetName kCharsets[] = {
    {"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},      {"SYMBOL_CHARSET", 2},    {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128},    {"HANGEUL_CHARSET", 129},    {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},      {"TURKISH_CHARSET", 162}, {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},      {"ARABIC_CHARSET", 178},     {"BALTIC_CHARSET", 186},  {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},        {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};

// The length is passed along, so zero bytes inside image data do not cut the copy short.
QByteArray ToBytes(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// On a miss `color` keeps its old content, so callers may read it only after a true result.
bool IdentToColor(std::string_view ident, int& color) {
  for (const auto& c : kColorNames)
    if (SameText(ident, c.name)) {
      color = c.value;
      return true;
    }
  return false;
}

bool ColorToIdent(int color, AnsiString& ident) {
  for (const auto& c : kColorNames)
    if (c.value == color) {
      ident = c.name;
      return true;
    }
  return false;
}

// A value missing from the table becomes eight hex digits: system index 25 has no name, so it
// gives "$80000019". The cast to unsigned keeps the sign bit as a plain digit.
AnsiString ColorToString(TColor color) {
  AnsiString s;
  if (ColorToIdent(color, s)) return s;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%.8X", static_cast<unsigned>(color));
  return buf;
}

// Names are tried first; whatever is not in the table goes to StrToInt, which also decides what
// happens to malformed text.
TColor StringToColor(const AnsiString& s) {
  int v;
  if (IdentToColor(s, v)) return v;
  return StrToInt(s);
}

bool IdentToCharset(std::string_view ident, int& charset) {
  for (const auto& c : kCharsets)
    if (SameText(ident, c.name)) {
      charset = c.value;
      return true;
    }
  return false;
}

bool CharsetToIdent(int charset, AnsiString& ident) {
  for (const auto& c : kCharsets)
    if (c.value == charset) {
      ident = c.name;
      return true;
    }
  return false;
}

namespace {
// Identifier maps of the integer property types, for form files.
const bool kConstsRegistered = [] {
  // Runs while this file's statics are initialised. The type names given here are the same strings
  // the property tables below pass to Type(), so the two must stay equal.
  RegisterIntegerConsts("TColor", IdentToColor, ColorToIdent);
  RegisterIntegerConsts("TFontCharset", IdentToCharset, CharsetToIdent);
  return true;
}();
}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TFont) {
  c.Property("Charset", &TFont::Charset, &TFont::SetCharset).Type("TFontCharset");
  c.Property("Color", &TFont::Color, &TFont::SetColor).Type("TColor");
  // Height and Size are two views of height_; setting either one replaces what the other set.
  c.Property("Height", &TFont::Height, &TFont::SetHeight);
  c.Property("Name", &TFont::Name, &TFont::SetName).Type("TFontName");
  c.Property("Pitch", &TFont::Pitch, &TFont::SetPitch);
  c.Property("Size", &TFont::Size, &TFont::SetSize);
  c.Property("Style", &TFont::Style, &TFont::SetStyle);
}

// Only refers to the flag; the registration itself happens in the flag's initialiser, not on each
// construction.
TFont::TFont() { (void)kConstsRegistered; }

// Equal fonts return early without a notification. Otherwise the fields are copied directly rather
// than through the setters, so listeners get one Changed() after the whole font is consistent, not
// one per field. OnChange itself stays with its owner.
void TFont::Assign(TPersistent* source) {
  if (auto* f = ObjectAs<TFont>(source)) {
    if (f->name_ == name_ && f->height_ == height_ && f->style_ == style_ && f->color_ == color_ &&
        f->charset_ == charset_ && f->pitch_ == pitch_ && f->pixels_per_inch_ == pixels_per_inch_)
      return;
    name_ = f->name_;
    height_ = f->height_;
    pixels_per_inch_ = f->pixels_per_inch_;
    style_ = f->style_;
    color_ = f->color_;
    charset_ = f->charset_;
    pitch_ = f->pitch_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

// An empty name is ignored, so the font keeps the face it had.
void TFont::SetName(const AnsiString& value) {
  if (value.empty() || value == name_) return;
  name_ = value;
  Changed();
}

void TFont::SetHeight(int value) {
  if (value == height_) return;
  height_ = value;
  Changed();
}

// Points are derived from the stored pixels with the sign flipped: -11 at 96 pixels per inch is
// -8.25, rounded to -8, so the size is 8. Nothing but the height is stored, so a new
// pixels_per_inch_ changes the result: the same -11 at 192 reads as 4.
int TFont::Size() const {
  return static_cast<int>(-std::lround(static_cast<double>(height_) * 72 / pixels_per_inch_));
}

// The inverse of Size(): 8 points at 96 pixels per inch is 10.67, stored as -11. A positive size
// therefore always yields a height without leading. SetHeight does the comparison and the
// notification, so a size that rounds to the current height raises nothing.
void TFont::SetSize(int value) {
  SetHeight(static_cast<int>(-std::lround(static_cast<double>(value) * pixels_per_inch_ / 72)));
}

void TFont::SetStyle(TFontStyles value) {
  if (value == style_) return;
  style_ = value;
  Changed();
}

void TFont::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  Changed();
}

void TFont::SetCharset(TFontCharset value) {
  if (value == charset_) return;
  charset_ = value;
  Changed();
}

void TFont::SetPitch(TFontPitch value) {
  if (value == pitch_) return;
  pitch_ = value;
  Changed();
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TPen) {
  c.Property("Color", &TPen::Color, &TPen::SetColor).Type("TColor");
  c.Property("Mode", &TPen::Mode, &TPen::SetMode);
  c.Property("Style", &TPen::Style, &TPen::SetStyle);
  c.Property("Width", &TPen::Width, &TPen::SetWidth);
}

// Unlike TFont::Assign this does not compare first: OnChange is raised once even when the source
// pen is identical.
void TPen::Assign(TPersistent* source) {
  if (auto* p = ObjectAs<TPen>(source)) {
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

// As in the other pen and brush setters, only a real change notifies, and the field is stored
// first so the handler sees the new value.
void TPen::SetColor(TColor value) {
  if (value != color_) {
    color_ = value;
    Changed();
  }
}
void TPen::SetWidth(int value) {
  if (value != width_) {
    width_ = value;
    Changed();
  }
}
void TPen::SetStyle(TPenStyle value) {
  if (value != style_) {
    style_ = value;
    Changed();
  }
}
void TPen::SetMode(TPenMode value) {
  if (value != mode_) {
    mode_ = value;
    Changed();
  }
}

ZOT_CLASS_INFO(TBrush) {
  c.Property("Color", &TBrush::Color, &TBrush::SetColor).Type("TColor");
  c.Property("Style", &TBrush::Style, &TBrush::SetStyle);
}

// Follows TPen::Assign: direct copies, then one notification whether or not anything differed.
void TBrush::Assign(TPersistent* source) {
  if (auto* b = ObjectAs<TBrush>(source)) {
    color_ = b->color_;
    style_ = b->style_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TBrush::SetColor(TColor value) {
  if (value != color_) {
    color_ = value;
    Changed();
  }
}
void TBrush::SetStyle(TBrushStyle value) {
  if (value != style_) {
    style_ = value;
    Changed();
  }
}

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TGraphic) {}

// The holder exists from construction on, which lets Image() dereference it unchecked. An empty
// graphic is a null QImage inside the holder, not a missing holder.
TGraphic::TGraphic() : image_(std::make_unique<vcl::GraphicImage>()) {}
// Defined here because the header only forward-declares GraphicImage, and unique_ptr needs the
// complete type to delete it.
TGraphic::~TGraphic() = default;

bool TGraphic::Empty() const { return image_->image.isNull(); }
int TGraphic::Width() const { return image_->image.width(); }
int TGraphic::Height() const { return image_->image.height(); }

// The flag is set before the handler runs, so the handler already sees Modified() as true. Loading
// and assigning end here too and so also mark the graphic as modified.
void TGraphic::Changed() {
  modified_ = true;
  if (OnChange) OnChange(this);
}

// Crops or extends at the right edge: 100x50 set to width 40 keeps the left 40 columns and all 50
// rows. Zero or a negative width drops the image altogether, and a graphic with no height stays
// empty because there are no rows to widen.
void TGraphic::SetWidth(int value) {
  if (value == Width()) return;
  QImage& img = image_->image;
  value = std::max(value, 0);
  int h = img.isNull() ? 0 : img.height();
  if (value == 0 || h == 0) {
    img = QImage();
  } else {
    img = img.copy(0, 0, value, h);
  }
  Changed();
}

// The counterpart of SetWidth at the bottom edge: the top rows are kept, and zero or less empties
// the graphic.
void TGraphic::SetHeight(int value) {
  if (value == Height()) return;
  QImage& img = image_->image;
  value = std::max(value, 0);
  int w = img.isNull() ? 0 : img.width();
  if (value == 0 || w == 0) {
    img = QImage();
  } else {
    img = img.copy(0, 0, w, value);
  }
  Changed();
}

void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

// Decodes into a local image first, so a failed load throws with the old picture intact. An empty
// stream is no error; it leaves the graphic empty.
void TGraphic::LoadFromStream(TStream* stream) {
  AnsiString bytes = stream->ReadAll();
  QImage img;
  if (!bytes.empty() && !img.loadFromData(ToBytes(bytes), FormatName()))
    throw EInvalidGraphic("Bitmap image is not valid");
  image_->image = img;
  Changed();
}

// An empty graphic writes no bytes, which LoadFromStream reads back as empty. QImage encodes to a
// Qt device and not to a TStream, hence the buffer in between.
void TGraphic::SaveToStream(TStream* stream) const {
  if (image_->image.isNull()) return;
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image_->image.save(&buffer, FormatName());
  stream->WriteBytes(std::string_view(out.constData(), static_cast<std::size_t>(out.size())));
}

// LoadFromStream is virtual, so each graphic class gets its own reader here without overriding
// this method.
void TGraphic::LoadFromFile(const AnsiString& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

void TGraphic::SaveToFile(const AnsiString& fileName) const {
  TFileStream f(fileName, fmCreate);
  SaveToStream(&f);
}

// Any kind of graphic can be the source, since only the pixels and the transparent flag are taken.
// QImage shares its data until one side is written to, so the copy is cheap.
void TGraphic::Assign(TPersistent* source) {
  if (auto* g = ObjectAs<TGraphic>(source)) {
    image_->image = g->image_->image;
    transparent_ = g->transparent_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

// A 32-bit little-endian length and that many bytes.
AnsiString vcl::SizedBytes(std::string_view data, std::size_t& pos) {
  // `pos` must not lie beyond the end of `data`, or this unsigned subtraction would wrap round and
  // pass the check.
  if (data.size() - pos < 4) throw EReadError(AnsiString(rtl::kReadError));
  std::uint32_t n = 0;
  // Goes from the highest byte down: 10 01 00 00 (hex) gives 1 * 256 + 16 = 272. The cast stops
  // bytes from 0x80 up being taken as negative.
  for (int i = 3; i >= 0; --i) n = n * 256 + static_cast<unsigned char>(data[pos + static_cast<std::size_t>(i)]);
  pos += 4;
  // Compares with what is left instead of computing pos + n, which could overflow. On success
  // `pos` ends just behind the block, ready for a following read.
  if (n > data.size() - pos) throw EReadError(AnsiString(rtl::kReadError));
  AnsiString out(data.substr(pos, n));
  pos += n;
  return out;
}

// The inverse of SizedBytes, lowest byte first: 272 bytes get the prefix 10 01 00 00 (hex).
AnsiString vcl::WithSize(const AnsiString& bytes) {
  AnsiString out(4, '\0');
  std::uint32_t n = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + bytes;
}

namespace {

AnsiString Encoded(const TGraphic& g) {
  TMemoryStream m;
  g.SaveToStream(&m);
  return m.DataString();
}

void Decode(TGraphic& g, const AnsiString& bytes) {
  TStringStream s(bytes);
  g.LoadFromStream(&s);
}

}  // namespace

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TIcon) {
  c.Property(
       "Data", [](TIcon& i) { return i.WriteData(); }, [](TIcon& i, const AnsiString& v) { i.ReadData(v); })
      .Type("Binary")
      .FilerOnly();
}

// Goes through the setter and so through Changed(), which means a new icon already reports
// Modified() as true.
TIcon::TIcon() { SetTransparent(true); }

void TIcon::LoadFromStream(TStream* stream) {
  AnsiString bytes = stream->ReadAll();
  QImage img;
  // An icon file: reserved 0, type 1, at least one image.
  bool header = bytes.size() >= 6 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0 &&
                (bytes[4] != 0 || bytes[5] != 0);
  // The header test comes before the decoder, so a file starting with "BM" or one with an image
  // count of zero is refused without decoding. Empty data skips both tests and clears the icon.
  if (!bytes.empty() && (!header || !img.loadFromData(ToBytes(bytes), "ICO")))
    throw EInvalidGraphic("Icon image is not valid");
  // After a load the pixels are 32-bit with alpha, whatever depth the icon file used.
  if (!img.isNull()) img = img.convertToFormat(QImage::Format_ARGB32);
  Image().image = img;
  Changed();
}

void TIcon::ReadData(const AnsiString& data) {
  TStringStream s(data);
  LoadFromStream(&s);
}

AnsiString TIcon::WriteData() const {
  if (Empty()) return AnsiString();
  TMemoryStream m;
  SaveToStream(&m);
  return m.DataString();
}

// Throws even for the current size. Loading and Assign still work because they replace the image
// directly and do not use these setters.
void TIcon::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TPicture) {
  c.Property(
       "Data", [](TPicture& p) { return p.WriteData(); }, [](TPicture& p, const AnsiString& v) { p.ReadData(v); })
      .Type("Binary")
      .FilerOnly();
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

namespace {

// Returns null for an unknown class name and leaves the reaction to the caller: SetGraphic falls
// back to a bitmap, ReadData raises an error.
std::unique_ptr<TGraphic> NewGraphic(std::string_view className) {
  if (SameText(className, "TBitmap")) return std::make_unique<TBitmap>();
  if (SameText(className, "TJPEGImage")) return std::make_unique<TJPEGImage>();
  if (SameText(className, "TIcon")) return std::make_unique<TIcon>();
  return nullptr;
}

}  // namespace

// The caller keeps ownership of `value`. The copy is finished before the old graphic is destroyed,
// so `value` may be the graphic this picture already holds.
void TPicture::SetGraphic(TGraphic* value) {
  if (!value) {
    graphic_.reset();
  } else {
    auto g = NewGraphic(value->ClassName());
    if (!g) g = std::make_unique<TBitmap>();
    g->Assign(value);
    graphic_ = std::move(g);
  }
  Changed();
}

// The picture owns the result, and the pointer dies when the graphic is next replaced, for
// instance by asking for another kind. OnChange is raised here only for a replacement; edits
// through the pointer raise the graphic's own OnChange.
TIcon* TPicture::Icon() {
  if (!ObjectAs<TIcon>(graphic_.get())) {
    graphic_ = std::make_unique<TIcon>();
    Changed();
  }
  return static_cast<TIcon*>(graphic_.get());
}

TJPEGImage* TPicture::JPEG() {
  if (!ObjectAs<TJPEGImage>(graphic_.get())) {
    graphic_ = std::make_unique<TJPEGImage>();
    Changed();
  }
  return static_cast<TJPEGImage*>(graphic_.get());
}

TBitmap* TPicture::Bitmap() {
  if (!ObjectAs<TBitmap>(graphic_.get())) {
    graphic_ = std::make_unique<TBitmap>();
    Changed();
  }
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const AnsiString& fileName) {
  // Searching for separators as well as the dot keeps a dot in a directory name from counting:
  // "dir.v2/photo" stops at the slash and has no extension, while "dir/PHOTO.JPG" gives ".jpg".
  std::size_t dot = fileName.find_last_of(".\\/");
  AnsiString ext =
      dot != AnsiString::npos && fileName[dot] == '.' ? AnsiLowerCase(fileName.substr(dot)) : AnsiString();
  std::unique_ptr<TGraphic> g;
  if (ext == ".bmp") g = std::make_unique<TBitmap>();
  else if (ext == ".jpg" || ext == ".jpeg") g = std::make_unique<TJPEGImage>();
  else if (ext == ".ico") g = std::make_unique<TIcon>();
  else throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {ext.empty() ? ext : ext.substr(1)}));
  // Loads before replacing graphic_, so an unreadable or damaged file leaves the current picture
  // in place and raises no OnChange.
  g->LoadFromFile(fileName);
  graphic_ = std::move(g);
  Changed();
}

// Without a graphic nothing happens, and no file is created.
void TPicture::SaveToFile(const AnsiString& fileName) const {
  if (graphic_) graphic_->SaveToFile(fileName);
}

// Null clears the picture, and so does a source picture that holds no graphic. Both other cases
// copy through SetGraphic, so two pictures never share one graphic object.
void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* p = ObjectAs<TPicture>(source)) {
    SetGraphic(p->Graphic());
    return;
  }
  if (auto* g = ObjectAs<TGraphic>(source)) {
    SetGraphic(g);
    return;
  }
  TPersistent::Assign(source);
}

void TPicture::ReadData(const AnsiString& data) {
  if (data.empty()) {
    graphic_.reset();
    Changed();
    return;
  }
  // A short string with the graphic's class name, then the graphic's data.
  std::size_t n = static_cast<unsigned char>(data[0]);
  // The length byte and the name must both fit. For "TBitmap" n is 7, so at least 8 bytes are
  // needed and the graphic's data starts at offset 8.
  if (n + 1 > data.size()) throw EReadError(AnsiString(rtl::kReadError));
  AnsiString cls = data.substr(1, n);
  auto g = NewGraphic(cls);
  if (!g) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {cls}));
  std::size_t pos = n + 1;
  if (ObjectAs<TBitmap>(g.get())) {
    // The bitmap gets its 32-bit size along with the file bytes, because its own ReadData expects
    // both.
    static_cast<TBitmap*>(g.get())->ReadData(data.substr(pos));
  } else if (auto* icon = ObjectAs<TIcon>(g.get())) {
    // The .ico bytes follow the name directly. Data this program wrote
    // before carried a 32-bit size first; an icon file starts 00 00 01 00
    // with a non-zero image count, which a size in front cannot give.
    std::string_view rest = std::string_view(data).substr(pos);
    // Read as a size, 00 00 01 00 is 65536; the icon file behind it would begin with 00 00, so
    // bytes 4 and 5 would be zero and the last test tells the two layouts apart. The literal needs
    // its explicit length because it contains zero bytes.
    bool bare =
        rest.size() >= 6 && rest.substr(0, 4) == std::string_view("\0\0\1\0", 4) && (rest[4] != 0 || rest[5] != 0);
    icon->ReadData(bare ? AnsiString(rest) : vcl::SizedBytes(data, pos));
  } else {
    Decode(*g, vcl::SizedBytes(data, pos));
  }
  // Reached only when decoding succeeded; an exception above leaves the previous graphic
  // untouched.
  graphic_ = std::move(g);
  Changed();
}

// A picture holding an empty graphic is written like one with none, so the graphic's class is not
// kept and reading it back clears the picture.
AnsiString TPicture::WriteData() const {
  if (!graphic_ || graphic_->Empty()) return AnsiString();
  const AnsiString& cls = graphic_->ClassName();
  // One byte holds the name's length, which limits class names to 255 characters; "TJPEGImage" is
  // preceded by 0A (hex). ReadData accepts only the names NewGraphic knows.
  AnsiString out(1, static_cast<char>(cls.size()));
  out += cls;
  if (auto* b = ObjectAs<TBitmap>(graphic_.get())) out += b->WriteData();
  else if (auto* i = ObjectAs<TIcon>(graphic_.get())) out += i->WriteData();
  else out += vcl::WithSize(Encoded(*graphic_));
  return out;
}
