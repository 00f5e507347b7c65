// What the record-level service files (bde.cpp, bdetables.cpp) share: a
// service body run so that an engine error becomes its result code, the error
// itself kept for Check.
#pragma once

#include "platform/db/dbierrors.h"

namespace dbe {

template <class F>
DBIResult Guard(F&& f) {
  try {
    return f();
  } catch (const EDBEngineError& e) {
    SetLastDbiError(e);
    return e.Errors.empty() ? DBIERR_NA : e.Errors[0].ErrorCode;
  }
}

}  // namespace dbe
