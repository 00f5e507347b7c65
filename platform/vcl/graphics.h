// Colours, fonts, pens, brushes and pictures of the class library: TColor
// with the standard and system colours (the classic Windows scheme, fixed so
// that forms look the same everywhere), TFont, TPen, TBrush, TGraphic with
// TBitmap and TJPEGImage, and TPicture with its form-file "Data" property.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/classes.h"
#include "platform/rtl/stringlist.h"

class TStream;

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
ZOT_ENUM(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
         pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor);
ZOT_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
         bsDiagCross);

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
  void Changed() { if (OnChange) OnChange(this); }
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
  void Changed() { if (OnChange) OnChange(this); }
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

// ---------------------------------------------------------------------------
// Graphics: an image held in memory (the pixels live behind a private
// implementation; the widget layer draws them).
namespace vcl {
struct GraphicImage;  // graphics_p.h
}

class TGraphic : public TPersistent {
  ZOT_CLASS(TGraphic, TPersistent)
 public:
  TGraphic();
  ~TGraphic() override;
  bool Empty() const;
  int Width() const;
  int Height() const;
  // Reads the graphic's own file format (the whole rest of the stream).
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
  void Changed() { if (OnChange) OnChange(this); }

 private:
  std::unique_ptr<vcl::GraphicImage> image_;
};

class TBitmap : public TGraphic {
  ZOT_CLASS(TBitmap, TGraphic)
 public:
  TBitmap() = default;
  // Form files keep a bitmap ("Glyph.Data") as a 32-bit size and the .bmp bytes.
  void ReadData(const AnsiString& data);
  AnsiString WriteData() const;

 protected:
  const char* FormatName() const override { return "BMP"; }
};

class TJPEGImage : public TGraphic {
  ZOT_CLASS(TJPEGImage, TGraphic)
 public:
  TJPEGImage() = default;

 protected:
  const char* FormatName() const override { return "JPEG"; }
};

class TIcon : public TGraphic {
  ZOT_CLASS(TIcon, TGraphic)
 public:
  TIcon() = default;

 protected:
  const char* FormatName() const override { return "ICO"; }
};

// TPicture: one graphic of any registered graphic class. In form files its
// "Data" is the graphic's class name (a short string) followed by the
// graphic's own data (a 32-bit size and the file bytes).
class TPicture : public TPersistent {
  ZOT_CLASS(TPicture, TPersistent)
 public:
  TPicture();
  ~TPicture() override;
  TGraphic* Graphic() const noexcept { return graphic_.get(); }
  void SetGraphic(TGraphic* value);  // copies the graphic
  // The graphic as a bitmap; replaces another kind of graphic by an empty bitmap.
  TBitmap* Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // By extension: .bmp, .jpg/.jpeg, .ico; EInvalidGraphic "Unknown picture file
  // extension (.%s)" otherwise; file errors are the stream's.
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName) const;
  void Assign(TPersistent* source) override;
  // The form-file data; an empty string clears the picture.
  void ReadData(const AnsiString& data);
  AnsiString WriteData() const;
  TNotifyEvent OnChange;

 private:
  void Changed() { if (OnChange) OnChange(this); }
  std::unique_ptr<TGraphic> graphic_;
};

ZOT_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
