// The one crossing of text between the system (cp1251 AnsiString) and Qt
// (UTF-16 QString). Includes <QString>: for .cpp files and private headers only.
#pragma once

#include <QString>
#include <string_view>

#include "platform/rtl/ansistring.h"

// cp1251 bytes to a QString.
QString QStringFromAnsi(std::string_view ansi);
// A QString to cp1251 bytes; characters outside the code page become '?'.
AnsiString AnsiFromQString(const QString& text);
