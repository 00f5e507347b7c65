// The one entry point that registers the rich-text pack's classes.
#include "platform/rtl/classinfo.h"
#include "platform/rv/richview.h"
#include "platform/rv/rvactions.h"
#include "platform/rv/rvprint.h"
#include "platform/rv/rvstyle.h"
#include "platform/rv/rvxml.h"

// Registers the pack's classes in three steps: styles and document items through functions of
// their own, then the viewers, printing, XML and action classes in one list. A new class of the
// latter kinds has to be added to that list to be registered here.
void RegisterRichViewClasses() {
  RegisterRVStyleClasses();
  RegisterRVItemClasses();
  RegisterClasses({TRichViewRVData::StaticClass(), TCustomRichView::StaticClass(), TRichView::StaticClass(),
                   TRichViewEdit::StaticClass(), TRVPrint::StaticClass(), TRVPrintPreview::StaticClass(),
                   TRichViewXML::StaticClass(), TrvActionSave::StaticClass(), TrvActionSaveAs::StaticClass(),
                   TrvActionNew::StaticClass(), TrvActionOpen::StaticClass(), TrvActionExport::StaticClass(),
                   TrvActionFind::StaticClass(), TrvActionInsertTable::StaticClass(),
                   TrvActionInsertPicture::StaticClass()});
}
