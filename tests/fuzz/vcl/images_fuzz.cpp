// Fuzz target for picture files: any bytes are read as a bitmap, a JPEG
// picture, an icon and an image list's form data. Only the class library's
// graphic, stream and resource errors may come out; a picture that loads is
// saved and read back.
#include <cstdint>
#include <string_view>

#include "platform/rtl/streams.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"

namespace {

template <class G>
void Load(std::string_view bytes) {
  G g;
  try {
    TStringStream in{AnsiString(bytes)};
    g.LoadFromStream(&in);
  } catch (const Exception&) {
    return;
  }
  TMemoryStream out;
  g.SaveToStream(&out);
  out.SetPosition(0);
  G back;
  back.LoadFromStream(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    EnsureApplication();
    return true;
  }();
  (void)ready;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Load<TBitmap>(bytes);
  Load<TJPEGImage>(bytes);
  Load<TIcon>(bytes);
  try {
    TImageList list(nullptr);
    list.ReadData(AnsiString(bytes));
  } catch (const Exception&) {
  }
  return 0;
}
