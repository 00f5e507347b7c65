/*
 * Builds a small rich-text document in memory and writes it out as one RVF file. The begin and end
 * markers of band 1 enclose the line of field placeholders, and both use the style index that
 * EnsureMarkStyle returns, so that call precedes them.
 */
#include "shell/demoreport.h"

#include <string>

#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rv/rvfile.h"
#include "platform/rv/rvitem.h"
#include "platform/rv/rvstyle.h"
#include "reports/rp_edit.h"

void WriteDemoReportTemplate(const AnsiString& path) {
  TRVStyle style(nullptr);
  TRVDocData doc(&style);
  const int mark = EnsureMarkStyle(&style);
  doc.AddNL(AnsiFromUtf8("Отчет: [#Title]"), 1, 1);
  doc.AddNL(BandBeginMarker(1), mark, 0);
  doc.AddNL(AnsiFromUtf8("[#NAME], [#CITY]: [#AMOUNT]"), 0, 0);
  doc.AddNL(BandEndMarker(1), mark, 0);
  doc.AddNL(AnsiFromUtf8("Итого: [#Total]"), 2, 0);
  TRVFOptions options;
  options << rvfoSaveTextStyles << rvfoSaveParaStyles;
  if (!os::AtomicWriteFile(path, RVFWrite(doc, &style, options, TRVFDocumentInfo())))
    throw EFCreateError("Cannot create file " + os::ShownPath(path));
}
