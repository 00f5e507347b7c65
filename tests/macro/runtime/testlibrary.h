// Built-ins a test's modules call: where a test sets gTestLibrary, it fills
// the compiler's table (compilerun's Compile) and that of every Runner
// vmtest::LoadInto makes, so that the two tables agree.
#pragma once

class TFunList;

namespace vmtest {

using LibraryRegistration = void (*)(TFunList* list);
inline LibraryRegistration gTestLibrary = nullptr;

}  // namespace vmtest
