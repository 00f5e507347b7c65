// zrefdoc MARKDOWN MEDIADIR: writes the macro library reference as one
// Markdown file and as the help pages of a task's Media folder. Run by the
// build (target refhelp); see docs/macro-language.md.
#include <cstdio>
#include <cstdlib>

#include "apps/compiler/refdoc/refdoc.h"
#include "platform/rtl/exceptions.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zrefdoc MARKDOWN MEDIADIR\n", stderr);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  try {
    refdoc::WriteReference(argv[1], argv[2]);
  } catch (const Exception& e) {
    std::fprintf(stderr, "zrefdoc: %s\n", e.Message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zrefdoc: %s\n", e.what());
    return 1;
  }
  return 0;
}
