// zlibsnap OUT.cpp: writes the finished library tables of the live
// registration (every library, host functions on, as zrun registers them)
// as a C++ source holding their text form, for zcompile. Run by the build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bindings/registration.h"
#include "macro/compiler/compiler.h"
#include "macro/compiler/libsnapshot.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zlibsnap OUT.cpp\n", stderr);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  try {
    TMemoryStream none;
    Compiler compiler(&none, nullptr, AnsiString(), AnsiString(), AnsiString(), AnsiString());
    RegisterCompilerLibraries(&compiler, true);
    const AnsiString text = LibrarySnapshotText(*compiler.LibraryTables());
    const std::string temp = std::string(argv[1]) + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary);
      out << "// Written by zlibsnap from the live registration; do not edit.\n"
             "#include <cstddef>\n\n"
             "extern const char kLibrarySnapshot[];\n"
             "extern const std::size_t kLibrarySnapshotSize;\n"
             "const char kLibrarySnapshot[] = R\"zlibsnap("
          << text
          << ")zlibsnap\";\n"
             "const std::size_t kLibrarySnapshotSize = sizeof kLibrarySnapshot - 1;\n";
      if (!out) throw Exception("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), argv[1]) != 0) throw Exception("cannot replace " + std::string(argv[1]));
  } catch (const Exception& e) {
    std::fprintf(stderr, "zlibsnap: %s\n", e.Message.c_str());
    return 1;
  }
  return 0;
}
