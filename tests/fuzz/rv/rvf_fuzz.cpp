// Fuzz target for the RVF reader: any bytes either read or raise ERVFError,
// a failed read leaves the document and its style sheet as they were, and a
// document once read writes bytes that read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rv/rvfile.h"
#include "platform/rv/rvstyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TRVStyle style(nullptr);
  TRVDocData doc(&style);
  doc.AddNL("kept", 0, 0);
  TRVFOptions options;
  options << rvfoSaveTextStyles << rvfoSaveParaStyles << rvfoSaveBack << rvfoSaveLayout << rvfoSavePicturesBody
          << rvfoIgnoreUnknownPicFmt << rvfoIgnoreUnknownCtrls;
  TRVFDocumentInfo info;
  try {
    RVFRead(bytes, doc, &style, rvf_sInsertMerge, rvf_sInsert, options, &info);
  } catch (const ERVFError&) {
    if (doc.ItemCount() != 1 || doc.GetItemText(0) != "kept" || style.TextStyles()->Count() != 6) __builtin_trap();
    return 0;
  }
  const std::string once = RVFWrite(doc, &style, options, info);
  TRVStyle style2(nullptr);
  TRVDocData again(&style2);
  try {
    RVFRead(once, again, &style2, rvf_sInsert, rvf_sInsert, options, &info);
  } catch (const ERVFError&) {
    __builtin_trap();  // the writer wrote what its reader refuses
  }
  if (RVFWrite(again, &style2, options, info) != once) __builtin_trap();
  return 0;
}
