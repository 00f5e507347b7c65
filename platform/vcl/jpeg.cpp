// TJPEGImage over libjpeg. libjpeg reports errors by a long jump; the decode
// and encode steps run in plain functions that hold no C++ objects with
// destructors, and the error number becomes EJPEG "JPEG error #%d" outside.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/rtl/classinfo.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int code;
};

extern "C" void OnJpegError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  err->code = info->err->msg_code;
  std::longjmp(err->jump, 1);
}
// Warnings (data cut short, extraneous bytes) are not errors: the decoder
// fills what is missing, as the class library's JPEG unit does.
extern "C" void OnJpegMessage(j_common_ptr, int) {}
extern "C" void OnJpegOutput(j_common_ptr) {}

// The standard error manager with the handlers above; no error yet.
jpeg_error_mgr* InstallErrors(ErrorManager& err) {
  jpeg_error_mgr* pub = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  err.pub.emit_message = OnJpegMessage;
  err.pub.output_message = OnJpegOutput;
  err.code = 0;
  return pub;
}

// Where decoded rows go; Allocate runs outside libjpeg's error handling.
struct DecodeTarget {
  unsigned char* (*Allocate)(void* self, int width, int height, std::size_t* stride);
  void* self;
};

constexpr int kTooLarge = -1;

// Returns 0 on success, the libjpeg message number on an error, kTooLarge
// when the target refused the size.
int DecodeJpeg(const unsigned char* data, std::size_t size, int scaleDenom, bool grayscale, DecodeTarget* target) {
  jpeg_decompress_struct info;
  ErrorManager err;
  info.err = InstallErrors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return err.code ? err.code : 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(scaleDenom);
  if (grayscale) info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  int comps = info.output_components;
  if (comps != 1 && comps != 3 && comps != 4) {
    jpeg_destroy_decompress(&info);
    return JERR_CONVERSION_NOTIMPL;
  }
  std::size_t stride = 0;
  unsigned char* pixels = target->Allocate(target->self, static_cast<int>(info.output_width),
                                           static_cast<int>(info.output_height), &stride);
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return kTooLarge;
  }
  while (info.output_scanline < info.output_height) {
    unsigned char* line = pixels + stride * info.output_scanline;
    JSAMPROW rows[1] = {line};
    if (comps == 4) {
      // CMYK as Adobe writes it (inverted): each colour is the ink times black.
      jpeg_read_scanlines(&info, rows, 1);
      for (unsigned x = 0; x < info.output_width; ++x) {
        unsigned char* px = line + 4 * x;
        unsigned c = px[0], m = px[1], y = px[2], k = px[3];
        px[0] = static_cast<unsigned char>(y * k / 255);
        px[1] = static_cast<unsigned char>(m * k / 255);
        px[2] = static_cast<unsigned char>(c * k / 255);
        px[3] = 0xFF;
      }
    } else {
      // Gray or three-component rows are read into the start of the line and
      // spread to four bytes a pixel from the right.
      jpeg_read_scanlines(&info, rows, 1);
      for (int x = static_cast<int>(info.output_width) - 1; x >= 0; --x) {
        unsigned char r, g, b;
        if (comps == 1) {
          r = g = b = line[x];
        } else {
          r = line[3 * x];
          g = line[3 * x + 1];
          b = line[3 * x + 2];
        }
        line[4 * x] = b;
        line[4 * x + 1] = g;
        line[4 * x + 2] = r;
        line[4 * x + 3] = 0xFF;
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

// Compresses B, G, R, X rows. On success *out/*outSize hold a malloc'ed buffer.
int EncodeJpeg(const unsigned char* pixels, int width, int height, std::size_t stride, int quality, bool grayscale,
               bool progressive, unsigned char** out, unsigned long* outSize) {
  jpeg_compress_struct info;
  ErrorManager err;
  info.err = InstallErrors(err);
  *out = nullptr;
  *outSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return err.code ? err.code : 1;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {const_cast<unsigned char*>(pixels + stride * info.next_scanline)};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

unsigned char* AllocateImage(void* self, int width, int height, std::size_t* stride) {
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > vcl::kMaxPixels) return nullptr;
  auto* img = static_cast<QImage*>(self);
  *img = QImage(width, height, QImage::Format_RGB32);
  if (img->isNull()) return nullptr;
  *stride = static_cast<std::size_t>(img->bytesPerLine());
  return img->bits();
}

[[noreturn]] void JpegError(int code) { throw EJPEG(Format("JPEG error #%d", {code})); }

}  // namespace

ZOT_CLASS_INFO(TJPEGImage) {}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::SetCompressionQuality(int value) {
  value = std::clamp(value, 1, 100);
  if (value == quality_) return;
  quality_ = value;
}

void TJPEGImage::SetGrayscale(bool value) {
  if (value == grayscale_) return;
  grayscale_ = value;
  if (!data_.empty()) Decode();
}

void TJPEGImage::SetScale(TJPEGScale value) {
  if (value == scale_) return;
  scale_ = value;
  if (!data_.empty()) Decode();
}

void TJPEGImage::Decode() {
  QImage img;
  DecodeTarget target{AllocateImage, &img};
  int denom = 1 << static_cast<int>(scale_);
  int code =
      DecodeJpeg(reinterpret_cast<const unsigned char*>(data_.data()), data_.size(), denom, grayscale_, &target);
  if (code == kTooLarge) throw EOutOfResources("Out of system resources");
  if (code != 0) JpegError(code);
  decoding_ = true;
  Image().image = img;
  TGraphic::Changed();
  decoding_ = false;
}

void TJPEGImage::LoadFromStream(TStream* stream) {
  AnsiString bytes = stream->ReadAll();
  AnsiString old = std::move(data_);
  data_ = std::move(bytes);
  if (data_.empty()) {
    Image().image = QImage();
    TGraphic::Changed();
    return;
  }
  try {
    Decode();
  } catch (...) {
    data_ = std::move(old);
    throw;
  }
}

void TJPEGImage::Compress() {
  if (Empty()) {
    data_.clear();
    return;
  }
  QImage img = Image().image.convertToFormat(QImage::Format_RGB32);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int code = EncodeJpeg(img.constBits(), img.width(), img.height(), static_cast<std::size_t>(img.bytesPerLine()),
                        quality_, grayscale_, ProgressiveEncoding, &out, &size);
  if (code != 0) {
    std::free(out);
    JpegError(code);
  }
  data_.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
}

void TJPEGImage::SaveToStream(TStream* stream) const {
  if (Empty()) return;
  if (data_.empty()) const_cast<TJPEGImage*>(this)->Compress();
  stream->WriteBytes(data_);
}

void TJPEGImage::Assign(TPersistent* source) {
  if (auto* j = ObjectAs<TJPEGImage>(source)) {
    quality_ = j->quality_;
    grayscale_ = j->grayscale_;
    scale_ = j->scale_;
    Performance = j->Performance;
    ProgressiveEncoding = j->ProgressiveEncoding;
    TGraphic::Assign(source);
    data_ = j->data_;
    return;
  }
  // Other graphics (bitmaps) give their pixels; they are compressed when saved.
  TGraphic::Assign(source);
}

void TJPEGImage::Changed() {
  // Pixels changed from outside: the stored bytes no longer match them.
  if (!decoding_) data_.clear();
  TGraphic::Changed();
}

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
