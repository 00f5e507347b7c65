// cashrep: writes the cash book's monthly report template.
//   cashrep OUT.rvf
// The template is a rich-text document: a title with the month, a band
// repeated per record of the month (date, account, description, receipt,
// payment) and the month's totals. The build runs this program and puts the
// template beside the compiled module; the report editor can change it later.
// It needs no display.
#include <cstdio>
#include <cstdlib>

#include "platform/os/atomicfile.h"
#include "platform/rtl/ansistring.h"
#include "platform/rtl/exceptions.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "reports/rp_edit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cashrep OUT.rvf\n");
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  try {
    TRVStyle style(nullptr);
    TRVDocData doc(&style);
    const int mark = EnsureMarkStyle(&style);
    doc.AddNL(AnsiFromUtf8("Кассовая книга за [#Month]"), 1, 1);
    doc.AddNL(AnsiFromUtf8("Дата, счёт, содержание: приход / расход"), 2, 0);
    doc.AddNL(BandBeginMarker(1), mark, 0);
    doc.AddNL(AnsiFromUtf8("[#DATE], [#ACC], [#DESCR]: [#AMTIN] / [#AMTOUT]"), 0, 0);
    doc.AddNL(BandEndMarker(1), mark, 0);
    doc.AddNL(AnsiFromUtf8("Итого приход: [#TotalIn]"), 2, 0);
    doc.AddNL(AnsiFromUtf8("Итого расход: [#TotalOut]"), 2, 0);
    doc.AddNL(AnsiFromUtf8("Остаток за месяц: [#Rest]"), 2, 0);
    TRVFOptions options;
    options << rvfoSaveTextStyles << rvfoSaveParaStyles;
    const AnsiString path = AnsiFromUtf8(argv[1]);
    if (!os::AtomicWriteFile(path, RVFWrite(doc, &style, options, TRVFDocumentInfo()))) {
      std::fprintf(stderr, "cashrep: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "cashrep: %s\n", Utf8FromAnsi(e.Message).c_str());
    return 1;
  }
  return 0;
}
