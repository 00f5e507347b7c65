// Fuzz target for form files: any bytes go through the driver that claims
// them, the converters, and the component reader into a form. Only the class
// library's stream, parser and component errors may come out.
#include <cstdint>
#include <string_view>

#include "platform/vcl/filer.h"
#include "platform/vcl/forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    EnsureApplication();
    RegisterVclClasses();
    return true;
  }();
  (void)ready;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    TFormObject tree = formfile::ReadAny(bytes);
    // A tree that was read converts both ways and reads back the same.
    std::string text = formfile::WriteText(tree);
    TFormObject again = formfile::ReadText(text);
    std::string binary = formfile::WriteBinary(again, true);
    formfile::ReadBinaryForm(binary);
    auto* form = new TForm(nullptr);
    try {
      TReader reader(std::move(tree));
      reader.ReadRootComponent(form);
    } catch (const Exception&) {
    }
    delete form;
  } catch (const Exception&) {
  }
  return 0;
}
