// The toolbar skin: image files of the skin folder into two image lists.

#include "shell/skin.h"

#include <QImage>
#include <QString>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qtbridge_graphics.h"

AnsiString SkinFolder() { return os::ProgramDir() + "zres\\"; }

AnsiString FindSkinImage(const AnsiString& folder, std::string_view name) {
  for (const char* ext : {".bmp", ".png"}) {
    AnsiString file = IncludeTrailingBackslash(folder) + AnsiString(name) + ext;
    if (FileExists(file)) return file;
  }
  return AnsiString();
}

void LoadSkinPicture(const AnsiString& file, TBitmap& target) {
  if (AnsiLowerCase(ExtractFileExt(file)) == ".bmp") {
    target.LoadFromFile(file);
    return;
  }
  QImage img;
  if (!img.load(QString::fromStdString(os::ResolvePath(file)), "PNG"))
    throw EInvalidGraphic("Bitmap image is not valid");
  target.Image().image = img.convertToFormat(QImage::Format_RGB32);
}

namespace {

// Adds picture `name` when the folder has it; raises when it cannot be read
// or the list refuses it.
void AddPicture(const AnsiString& folder, std::string_view name, TCustomImageList* list) {
  AnsiString file = FindSkinImage(folder, name);
  if (file.empty()) return;
  TBitmap bmp;
  LoadSkinPicture(file, bmp);
  list->AddMasked(&bmp, clDefault);
}

}  // namespace

bool LoadSkin(const AnsiString& folder, TCustomImageList* images, TCustomImageList* hotImages) {
  if (folder.empty() || !DirectoryExists(folder)) return false;
  try {
    for (const auto& row : kSkinImages) {
      AddPicture(folder, row[0], images);
      AddPicture(folder, row[1], hotImages);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
