// TCompEvent: stands between one event property of a module form's component
// and the macro event handler bound to it. Its handler methods have the
// component library's event signatures and forward to the Runner's
// dispatchers with the handler's module name and entry label.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/component.h"

class Runner;

class TCompEvent : public TComponent {
  ZOT_CLASS(TCompEvent, TComponent)
 public:
  explicit TCompEvent(TComponent* owner) : TComponent(owner) {}

  std::int32_t EntryLabel = 0;  // label of the handler's first instruction
  AnsiString ModuleName;        // the handler's module: file name without directory and extension
  Runner* runner = nullptr;     // the Runner that owns the module

  void HandleNotify(TObject* Sender);
  void HandleCloseQuery(TObject* Sender, bool& CanClose);
  void HandleDataSetNotify(TObject* DataSet);
  void HandleDBEditShow(TObject* Sender, TObject* Field, bool& AllowEdit);
  void HandleFlashFSCommand(TObject* Sender, const std::u16string& command, const std::u16string& args);
  void HandleBGridHeader(std::int32_t header);
};
