// Colours, fonts, pens, brushes and pictures of the class library: TColor
// with the standard and system colours (the classic Windows scheme, fixed so
// that forms look the same everywhere), TFont, TPen, TBrush, TGraphic with
// TBitmap and TJPEGImage, and TPicture with its form-file "Data" property.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/stringlist.h"

class TStream;
class QPainter;
class QImage;

// Points and rectangles (right and bottom edges exclusive).
struct TPoint {
  int X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};
struct TSize {
  int cx = 0, cy = 0;
  bool operator==(const TSize&) const = default;
};
inline TPoint Point(int x, int y) { return {x, y}; }
inline TRect Rect(int l, int t, int r, int b) { return {l, t, r, b}; }
inline TRect Bounds(int l, int t, int w, int h) { return {l, t, l + w, t + h}; }

// ---------------------------------------------------------------------------
// TColor: 0x00BBGGRR, or 0x80000000 | index for a system colour.
using TColor = std::int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The RGB value of a colour (system colours looked up), 0x00BBGGRR.
std::int32_t ColorToRGB(TColor color);
// "clRed" or "$00A0B0C0", and back ("$..." hex, decimal, or a cl name);
// StringToColor raises EConvertError for other text.
AnsiString ColorToString(TColor color);
TColor StringToColor(const AnsiString& s);
bool IdentToColor(std::string_view ident, int& color);
bool ColorToIdent(int color, AnsiString& ident);
inline std::uint8_t GetRValue(std::int32_t rgb) { return static_cast<std::uint8_t>(rgb); }
inline std::uint8_t GetGValue(std::int32_t rgb) { return static_cast<std::uint8_t>(rgb >> 8); }
inline std::uint8_t GetBValue(std::int32_t rgb) { return static_cast<std::uint8_t>(rgb >> 16); }
inline std::int32_t RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// ---------------------------------------------------------------------------
// Fonts.
ZOT_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
ZOT_SET(TFontStyles, TFontStyle);
ZOT_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed);
using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset RUSSIAN_CHARSET = 204;
bool IdentToCharset(std::string_view ident, int& charset);
bool CharsetToIdent(int charset, AnsiString& ident);

class TFont : public TPersistent {
  ZOT_CLASS(TFont, TPersistent)
 public:
  TFont();

  void Assign(TPersistent* source) override;

  const AnsiString& Name() const noexcept { return name_; }
  void SetName(const AnsiString& value);
  // Height in pixels (negative: the character height without leading, as form
  // files store it); Size in points at PixelsPerInch.
  int Height() const noexcept { return height_; }
  void SetHeight(int value);
  int Size() const;
  void SetSize(int value);
  TFontStyles Style() const noexcept { return style_; }
  void SetStyle(TFontStyles value);
  TColor Color() const noexcept { return color_; }
  void SetColor(TColor value);
  TFontCharset Charset() const noexcept { return charset_; }
  void SetCharset(TFontCharset value);
  TFontPitch Pitch() const noexcept { return pitch_; }
  void SetPitch(TFontPitch value);
  int PixelsPerInch() const noexcept { return pixels_per_inch_; }
  void SetPixelsPerInch(int value) noexcept { pixels_per_inch_ = value; }

  // Raised after every change; controls repaint with the new font.
  TNotifyEvent OnChange;

 protected:
  void Changed();

 private:
  AnsiString name_ = "MS Sans Serif";
  int height_ = -11;
  int pixels_per_inch_ = 96;
  TFontStyles style_;
  TColor color_ = clWindowText;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
};

// ---------------------------------------------------------------------------
// Pens and brushes (shapes and bevels draw with them).
ZOT_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame);
ZOT_ENUM(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
         pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor);
ZOT_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross);

class TPen : public TPersistent {
  ZOT_CLASS(TPen, TPersistent)
 public:
  TPen() = default;
  void Assign(TPersistent* source) override;
  TColor Color() const noexcept { return color_; }
  void SetColor(TColor value);
  int Width() const noexcept { return width_; }
  void SetWidth(int value);
  TPenStyle Style() const noexcept { return style_; }
  void SetStyle(TPenStyle value);
  TPenMode Mode() const noexcept { return mode_; }
  void SetMode(TPenMode value);
  TNotifyEvent OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
};

class TBrush : public TPersistent {
  ZOT_CLASS(TBrush, TPersistent)
 public:
  TBrush() = default;
  void Assign(TPersistent* source) override;
  TColor Color() const noexcept { return color_; }
  void SetColor(TColor value);
  TBrushStyle Style() const noexcept { return style_; }
  void SetStyle(TBrushStyle value);
  TNotifyEvent OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

// ---------------------------------------------------------------------------
// TCanvas: drawing with the pen (lines, outlines), the brush (fills) and the
// font (text). A canvas draws through a painter the widget layer attaches
// while a control paints or a printer prints, or into its bitmap's pixels.
// Text is cp1251.
class TGraphic;

using TCopyMode = std::int32_t;
inline constexpr TCopyMode cmBlackness = 0x00000042, cmDstInvert = 0x00550009, cmMergeCopy = 0x00C000CA,
                           cmMergePaint = 0x00BB0226, cmNotSrcCopy = 0x00330008, cmNotSrcErase = 0x001100A6,
                           cmPatCopy = 0x00F00021, cmPatInvert = 0x005A0049, cmPatPaint = 0x00FB0A09,
                           cmSrcAnd = 0x008800C6, cmSrcCopy = 0x00CC0020, cmSrcErase = 0x00440328,
                           cmSrcInvert = 0x00660046, cmSrcPaint = 0x00EE0086, cmWhiteness = 0x00FF0062;

class TCanvas : public TPersistent {
  ZOT_CLASS(TCanvas, TPersistent)
 public:
  TCanvas();
  ~TCanvas() override;

  TFont* Font() const noexcept { return font_.get(); }
  void SetFont(TFont* value) { font_->Assign(value); }
  TPen* Pen() const noexcept { return pen_.get(); }
  void SetPen(TPen* value) { pen_->Assign(value); }
  TBrush* Brush() const noexcept { return brush_.get(); }
  void SetBrush(TBrush* value) { brush_->Assign(value); }
  TPoint PenPos() const noexcept { return pen_pos_; }
  void SetPenPos(TPoint value) noexcept { pen_pos_ = value; }
  TCopyMode CopyMode = cmSrcCopy;

  void MoveTo(int x, int y);
  // A line from the pen position to (x, y), which becomes the pen position;
  // the end point is not drawn.
  void LineTo(int x, int y);
  // Outlined with the pen and filled with the brush; (x2, y2) is exclusive.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void Polygon(const std::vector<TPoint>& points);
  void Polyline(const std::vector<TPoint>& points);
  // The brush alone, no outline.
  void FillRect(const TRect& r);
  // A one-pixel frame in the brush colour.
  void FrameRect(const TRect& r);
  // The dotted focus frame, drawn by inverting: drawing it twice removes it.
  void DrawFocusRect(const TRect& r);
  // Text with its top-left corner at (x, y), on the brush unless the brush
  // is clear; the pen position moves to the end of the text.
  void TextOut(int x, int y, const AnsiString& text);
  // The same, clipped to the rectangle (which the brush fills first).
  void TextRect(const TRect& r, int x, int y, const AnsiString& text);
  int TextWidth(const AnsiString& text) const;
  int TextHeight(const AnsiString& text) const;
  TSize TextExtent(const AnsiString& text) const;
  // Draws a graphic at its size (a transparent bitmap without its
  // transparent colour) or stretched to the rectangle.
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  // Copies a part of another canvas (one with pixels: a bitmap's).
  void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);
  // A pixel of a bitmap's canvas (clNone outside it or without pixels).
  TColor Pixels(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  TRect ClipRect() const;
  void Lock() { ++lock_count_; }
  void Unlock() { --lock_count_; }
  bool TryLock() {
    ++lock_count_;
    return true;
  }
  int LockCount() const noexcept { return lock_count_; }
  // Whether the canvas can draw now.
  bool HandleAllocated() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // --- widget layer ---
  // Attaches the painter of a paint event or a printer (nullptr detaches)
  // and the area it may paint.
  void SetPainter(QPainter* painter, const TRect& clip);
  QPainter* Painter() const noexcept { return painter_; }

 protected:
  // The pixels drawn into when no painter is attached (a bitmap's image);
  // nullptr when there is nothing to draw on.
  virtual QImage* TargetImage() const { return nullptr; }
  // The size of the drawing area without a painter.
  virtual TRect DefaultClipRect() const { return TRect(); }
  virtual void Changing();
  virtual void Changed();

 private:
  friend class CanvasSession;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  TPoint pen_pos_;
  QPainter* painter_ = nullptr;
  TRect clip_;
  int lock_count_ = 0;
};

// ---------------------------------------------------------------------------
// Graphics: an image held in memory (the pixels live behind a private
// implementation; the widget layer draws them).
namespace vcl {
struct GraphicImage;  // qtbridge_graphics.h
}

class TGraphic : public TPersistent {
  ZOT_CLASS(TGraphic, TPersistent)
 public:
  TGraphic();
  ~TGraphic() override;
  bool Empty() const;
  int Width() const;
  int Height() const;
  // A new size keeps the pixels that fit; new pixels are white.
  virtual void SetWidth(int value);
  virtual void SetHeight(int value);
  // Whether drawing leaves the transparent parts alone.
  bool Transparent() const noexcept { return transparent_; }
  virtual void SetTransparent(bool value);
  bool Modified() const noexcept { return modified_; }
  void SetModified(bool value) noexcept { modified_ = value; }
  // Reads the graphic's own file format (the whole rest of the stream);
  // damaged data raises EInvalidGraphic with the class library's message
  // ("Bitmap image is not valid", "JPEG error #%d", "Icon image is not valid").
  virtual void LoadFromStream(TStream* stream);
  virtual void SaveToStream(TStream* stream) const;
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName) const;
  void Assign(TPersistent* source) override;
  TNotifyEvent OnChange;

  vcl::GraphicImage& Image() const { return *image_; }

 protected:
  // The Qt image format name used to encode ("BMP", "JPEG").
  virtual const char* FormatName() const = 0;
  virtual void Changed();

 private:
  std::unique_ptr<vcl::GraphicImage> image_;
  bool transparent_ = false;
  bool modified_ = false;
};

ZOT_ENUM(TTransparentMode, tmAuto, tmFixed);
ZOT_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom);
ZOT_ENUM(TBitmapHandleType, bmDIB, bmDDB);

class TBitmap : public TGraphic {
  ZOT_CLASS(TBitmap, TGraphic)
 public:
  TBitmap();
  ~TBitmap() override;
  // The canvas that draws into the bitmap's pixels.
  TCanvas* Canvas();
  void SetSize(int width, int height);
  void SetWidth(int value) override { SetSize(value, Height()); }
  void SetHeight(int value) override { SetSize(Width(), value); }
  // The colour drawing leaves out when Transparent: with tmAuto the colour of
  // the bottom-left pixel, with tmFixed the one set (setting it makes the
  // mode tmFixed). Like the class library it carries the 0x02000000 flag;
  // clDefault for an empty bitmap.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor value);
  TTransparentMode TransparentMode() const noexcept { return transparent_mode_; }
  void SetTransparentMode(TTransparentMode value);
  // Recorded (the pixels are kept in full colour); pf1bit makes new bitmaps
  // black and white when saved.
  TPixelFormat PixelFormat() const noexcept { return pixel_format_; }
  void SetPixelFormat(TPixelFormat value);
  bool Monochrome() const noexcept { return pixel_format_ == pf1bit; }
  void SetMonochrome(bool value) { SetPixelFormat(value ? pf1bit : pfDevice); }
  TBitmapHandleType HandleType = bmDIB;
  // Turns the bitmap into its mask: pixels of `transparentColor` white, the
  // rest black.
  void Mask(TColor transparentColor);
  // Reads a .bmp file (header checks; 1, 4, 8, 16, 24 and 32 bits, RLE and
  // bit fields); anything else is EInvalidGraphic "Bitmap image is not valid".
  void LoadFromStream(TStream* stream) override;
  // Writes a .bmp file: 24 bits a pixel (32 with an alpha channel, 1 when
  // monochrome).
  void SaveToStream(TStream* stream) const override;
  void Assign(TPersistent* source) override;
  // Form files keep a bitmap ("Glyph.Data") as a 32-bit size and the .bmp bytes.
  void ReadData(const AnsiString& data);
  AnsiString WriteData() const;

 protected:
  const char* FormatName() const override { return "BMP"; }

 private:
  std::unique_ptr<TCanvas> canvas_;
  TColor transparent_color_ = clDefault;
  TTransparentMode transparent_mode_ = tmAuto;
  TPixelFormat pixel_format_ = pfDevice;
};

ZOT_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
ZOT_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);
// JPEG decoding and encoding errors: "JPEG error #%d" with the decoder's
// message number.
ZOT_DECLARE_EXCEPTION(EJPEG, EInvalidGraphic);

ZOT_ENUM(TJPEGQualityRange, jqDefault);
ZOT_ENUM(TJPEGPerformance, jpBestQuality, jpBestSpeed);
ZOT_ENUM(TJPEGScale, jsFullSize, jsHalf, jsQuarter, jsEighth);
ZOT_ENUM(TJPEGPixelFormat, jf24Bit, jf8Bit);

// A JPEG picture over libjpeg. The file bytes are kept as loaded and saved
// unchanged; a picture assigned from a bitmap is compressed when saved.
class TJPEGImage : public TGraphic {
  ZOT_CLASS(TJPEGImage, TGraphic)
 public:
  TJPEGImage();
  ~TJPEGImage() override;
  int CompressionQuality() const noexcept { return quality_; }
  void SetCompressionQuality(int value);  // 1..100
  bool Grayscale() const noexcept { return grayscale_; }
  void SetGrayscale(bool value);
  TJPEGScale Scale() const noexcept { return scale_; }
  void SetScale(TJPEGScale value);
  TJPEGPerformance Performance = jpBestQuality;
  TJPEGPixelFormat PixelFormat = jf24Bit;
  bool ProgressiveEncoding = false;
  bool ProgressiveDisplay = false;
  bool Smoothing = true;
  // Compresses the pixels into JPEG bytes now (a bitmap assigned before).
  void Compress();
  void JPEGNeeded() {
    if (data_.empty()) Compress();
  }
  void DIBNeeded() {}
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) const override;
  void Assign(TPersistent* source) override;
  void SetWidth(int) override;
  void SetHeight(int) override;
  // The JPEG bytes (empty until loaded or compressed).
  const AnsiString& Data() const noexcept { return data_; }

 protected:
  const char* FormatName() const override { return "JPEG"; }
  void Changed() override;

 private:
  void Decode();
  AnsiString data_;
  int quality_ = 90;
  bool grayscale_ = false;
  TJPEGScale scale_ = jsFullSize;
  bool decoding_ = false;
};

class TIcon : public TGraphic {
  ZOT_CLASS(TIcon, TGraphic)
 public:
  TIcon();
  // .ico files; EInvalidGraphic "Icon image is not valid" otherwise.
  void LoadFromStream(TStream* stream) override;
  // Form files keep an icon ("Icon.Data", and inside a picture's data) as
  // the .ico bytes alone, without a size in front; empty data clears it.
  void ReadData(const AnsiString& data);
  AnsiString WriteData() const;
  void SetWidth(int) override;
  void SetHeight(int) override;

 protected:
  const char* FormatName() const override { return "ICO"; }
};

// TPicture: one graphic of any registered graphic class. In form files its
// "Data" is the graphic's class name (a short string) followed by the
// graphic's own data: for a bitmap or a JPEG picture a 32-bit size and the
// file bytes, for an icon the .ico bytes straight after the name.
class TPicture : public TPersistent {
  ZOT_CLASS(TPicture, TPersistent)
 public:
  TPicture();
  ~TPicture() override;
  TGraphic* Graphic() const noexcept { return graphic_.get(); }
  void SetGraphic(TGraphic* value);  // copies the graphic
  // The graphic as a bitmap; replaces another kind of graphic by an empty bitmap.
  TBitmap* Bitmap();
  // The same for icons and JPEG pictures.
  TIcon* Icon();
  TJPEGImage* JPEG();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // By extension: .bmp, .jpg/.jpeg, .ico; EInvalidGraphic "Unknown picture file
  // extension (.%s)" otherwise; file errors are the stream's.
  void LoadFromFile(const AnsiString& fileName);
  // Saves the graphic in its own format (the extension is not looked at).
  void SaveToFile(const AnsiString& fileName) const;
  void Assign(TPersistent* source) override;
  // The form-file data; an empty string clears the picture.
  void ReadData(const AnsiString& data);
  AnsiString WriteData() const;
  TNotifyEvent OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  std::unique_ptr<TGraphic> graphic_;
};
