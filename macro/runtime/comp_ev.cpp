// TCompEvent's handler methods: each forwards its event, with the handler's
// module name and entry label, to the Runner's dispatcher of that event type.
#include "macro/runtime/comp_ev.h"

#include "macro/runtime/runner.h"
#include "platform/rtl/classinfo.h"

ZOT_CLASS_INFO(TCompEvent) {}

void TCompEvent::HandleNotify(TObject* Sender) { runner->FireNotifyEvent(ModuleName, EntryLabel, Sender); }

void TCompEvent::HandleCloseQuery(TObject* Sender, bool& CanClose) {
  runner->FireCloseQueryEvent(ModuleName, EntryLabel, Sender, CanClose);
}

void TCompEvent::HandleDataSetNotify(TObject* DataSet) {
  runner->FireDataSetNotifyEvent(ModuleName, EntryLabel, DataSet);
}

void TCompEvent::HandleDBEditShow(TObject* Sender, TObject* Field, bool& AllowEdit) {
  runner->FireDBEditShowEvent(ModuleName, EntryLabel, Sender, Field, AllowEdit);
}

void TCompEvent::HandleFlashFSCommand(TObject* Sender, const std::u16string& command, const std::u16string& args) {
  runner->FireFlashFSCommand(ModuleName, EntryLabel, Sender, AnsiFromUtf16(command), AnsiFromUtf16(args));
}

void TCompEvent::HandleBGridHeader(std::int32_t header) {
  runner->FireBGridHeaderEvent(ModuleName, EntryLabel, header);
}
