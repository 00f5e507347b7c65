// The message of the conversion error a call raises, for the tests of the
// text conversions (sysutils, floats, dates).
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/exceptions.h"

// The message of the EConvertError `f` raises, or "<no error>".
inline std::string ConvertMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message;
  }
  return "<no error>";
}
