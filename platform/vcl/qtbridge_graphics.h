// The graphics Qt bridge for control implementations, here and in the layers
// above: the pixels of a TGraphic as a QImage, the BMP codec, the image a
// graphic draws with (transparency applied) and the form-file helpers shared
// by the graphic classes. Qt headers allowed; include from .cpp files only.
#pragma once

#include <QImage>
#include <string>
#include <string_view>

#include "platform/vcl/graphics.h"

namespace vcl {

struct GraphicImage {
  QImage image;
};

// Decodes a .bmp file. Raises EReadError "Stream read error" when the data
// ends early, EInvalidGraphic "Bitmap image is not valid" for a bad header,
// EOutOfResources for an image too large to hold. `format` gets the file's
// pixel format.
QImage ReadBmp(std::string_view data, TPixelFormat* format);
// Encodes a .bmp file (24 bits, 32 with alpha, 1 for pf1bit).
std::string WriteBmp(const QImage& image, TPixelFormat format);

// The image a graphic is drawn with: a transparent bitmap without its
// transparent colour, an icon with its alpha.
QImage DrawImageOf(const TGraphic& graphic);

// 0x00BBGGRR from a QColor / a QRgb.
TColor ColorOfRgb(unsigned int rgb);

// A 32-bit little-endian length and that many bytes (form-file data).
AnsiString SizedBytes(std::string_view data, std::size_t& pos);
AnsiString WithSize(const AnsiString& bytes);

// The largest image the graphics accept (pixels).
inline constexpr long long kMaxPixels = 64LL * 1024 * 1024;

}  // namespace vcl
