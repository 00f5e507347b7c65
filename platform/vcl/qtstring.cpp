// cp1251 <-> QString through the rtl's UTF-16 conversions.
#include "platform/vcl/qtstring.h"

// Text crosses through UTF-16, which QString itself stores, so only the cp1251 side needs
// converting; explicit lengths, not terminators, delimit it.
QString QStringFromAnsi(std::string_view ansi) {
  std::u16string u = Utf16FromAnsi(ansi);
  return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

AnsiString AnsiFromQString(const QString& text) {
  return AnsiFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())));
}
