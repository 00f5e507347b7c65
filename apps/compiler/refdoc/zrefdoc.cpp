// zrefdoc MARKDOWN MEDIADIR [LANGUAGE.md]: writes the macro library reference
// as one Markdown file and as the help pages of a task's Media folder, with
// the language description as one more page. Run by the
// build (target refhelp); see docs/macro-language.md.
#include <cstdio>
#include <cstdlib>

#include "apps/compiler/refdoc/refdoc.h"
#include "platform/rtl/exceptions.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: zrefdoc MARKDOWN MEDIADIR [LANGUAGE.md]\n", stderr);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  try {
    refdoc::WriteReference(argv[1], argv[2], argc == 4 ? argv[3] : "");
  } catch (const Exception& e) {
    std::fprintf(stderr, "zrefdoc: %s\n", e.Message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zrefdoc: %s\n", e.what());
    return 1;
  }
  return 0;
}
