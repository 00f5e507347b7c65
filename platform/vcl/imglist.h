// Image lists: TCustomImageList/TImageList, a row of equally sized images
// (menus, tool bars, tree and list views draw from them). Bitmaps added with
// a mask colour become transparent where they have that colour; a bitmap
// wider than the list adds one image per slice of the list's width.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/component.h"
#include "platform/vcl/graphics.h"

class TCanvas;
class QPixmap;
class QIcon;

namespace vcl {
struct ImageListData;  // imglist.cpp
}

ZOT_ENUM(TDrawingStyle, dsFocus, dsSelected, dsNormal, dsTransparent);
ZOT_ENUM(TImageType, itImage, itMask);

class TCustomImageList : public TComponent {
  ZOT_CLASS(TCustomImageList, TComponent)
 public:
  explicit TCustomImageList(TComponent* owner);
  TCustomImageList(int width, int height);  // the class library's CreateSize
  ~TCustomImageList() override;

  int Count() const;
  // Changing the size clears the list.
  int Width() const noexcept { return width_; }
  void SetWidth(int value);
  int Height() const noexcept { return height_; }
  void SetHeight(int value);
  void SetSize(int width, int height);
  bool Masked() const noexcept { return masked_; }
  void SetMasked(bool value);
  TColor BkColor = clNone;
  TColor BlendColor = clNone;
  TDrawingStyle DrawingStyle = dsNormal;
  TImageType ImageType = itImage;
  int AllocBy = 4;
  bool ShareImages = false;

  // Adds the bitmap's images (one per Width-wide slice); `mask` (optional)
  // is a monochrome bitmap whose white pixels are transparent. Returns the
  // index of the first image. Raises EInvalidOperation "Invalid image size"
  // for an empty bitmap or one smaller than the list's images.
  int Add(TBitmap* image, TBitmap* mask);
  // The same, with every pixel of `maskColor` transparent (clDefault: the
  // colour of the bitmap's bottom-left pixel).
  int AddMasked(TBitmap* image, TColor maskColor);
  int AddIcon(TIcon* icon);
  // Adds every image of another list.
  void AddImages(TCustomImageList* value);
  void Insert(int index, TBitmap* image, TBitmap* mask);
  void InsertMasked(int index, TBitmap* image, TColor maskColor);
  void Replace(int index, TBitmap* image, TBitmap* mask);
  void ReplaceMasked(int index, TBitmap* newImage, TColor maskColor);
  // EInvalidOperation "Invalid ImageList Index" for a bad index.
  void Delete(int index);
  void Move(int curIndex, int newIndex);
  void Clear();
  // Copies image `index` into `image` (a Width x Height bitmap; transparent
  // pixels get BkColor, or white).
  void GetBitmap(int index, TBitmap* image) const;
  void GetIcon(int index, TIcon* icon) const;
  // Draws image `index` with its transparency; a disabled image is drawn
  // greyed. Bad indexes draw nothing.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true) const;
  // Whether pixel (x, y) of image `index` is transparent (tests, hit tests).
  bool IsTransparent(int index, int x, int y) const;
  // The colour of pixel (x, y) of image `index` (clNone where transparent).
  TColor Pixel(int index, int x, int y) const;
  void Assign(TPersistent* source) override;

  // Form files keep the images in "Bitmap" (the image list stream: a header
  // and the images and mask as bitmaps).
  void ReadData(const AnsiString& data);
  AnsiString WriteData() const;

  // Raised after every change; tool bars and menus redraw their images.
  TNotifyEvent OnChange;
  // Listeners other than OnChange (controls that show the list's images).
  void RegisterChanges(TObject* client, std::function<void()> onChange);
  void UnRegisterChanges(TObject* client);

  // The widget layer's access to image `index` (an empty pixmap for a bad index).
  QPixmap Pixmap(int index, bool enabled = true) const;
  QIcon Icon(int index) const;

 protected:
  void Change();

 private:
  void CheckIndex(int index) const;
  std::unique_ptr<vcl::ImageListData> data_;
  int width_ = 16;
  int height_ = 16;
  bool masked_ = true;
  struct Listener {
    TObject* client;
    std::function<void()> onChange;
  };
  std::vector<Listener> listeners_;
};

class TImageList : public TCustomImageList {
  ZOT_CLASS(TImageList, TCustomImageList)
 public:
  explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
  TImageList(int width, int height) : TCustomImageList(width, height) {}
};

// Puts `value` in a control's image list property `slot`: the old list stops
// telling `client` of its changes and its destruction, the new one starts
// (changes run `changed`), and `changed` runs once now. Nothing happens when
// `value` is already there.
void LinkImageList(TComponent* client, TCustomImageList*& slot, TCustomImageList* value,
                   const std::function<void()>& changed);

namespace rtl {
inline constexpr std::string_view kInvalidImageSize = "Invalid image size";
inline constexpr std::string_view kImageIndexError = "Invalid ImageList Index";
inline constexpr std::string_view kImageReadFail = "Failed to read ImageList data from stream";
}  // namespace rtl
