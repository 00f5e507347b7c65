// Macro links and tags of the hypertext windows.
#include "shell/macrolink.h"

#include <exception>
#include <memory>

#include "macro/runtime/hostservice.h"
#include "macro/runtime/runner.h"
#include "platform/rtl/object.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "platform/rv/richview.h"

// Gives pages with macro links one way to classify a link, to check a tag's name and to pass a
// tag's parameters to the macro host. A wrong tag name and a failed host call both end as a line
// of text on the page, not as an exception for the code that loads it.
TRunKind MacroLinkKind(const AnsiString& parm1) {
  if (AnsiCompareText(parm1, "std") == 0) return rkStdCommand;
  if (AnsiCompareText(parm1, "run") == 0) return rkModuleFile;
  if (AnsiCompareText(parm1, "evnt") == 0) return rkNotifyHandler;
  return rkModuleFunction;
}

bool IsMacroTag(const AnsiString& name, TCustomRVData* page) {
  if (AnsiCompareText(name, "macro") == 0) return true;
  page->AddNL(AnsiString(CP1251("Ситаксис тега нарушен <macro tag=\"modulename|funcname|arg\" />.")), 0, 0);
  return false;
}

void FireMacroTag(Runner* runner, const AnsiString& parm1, const AnsiString& parm2, const AnsiString& parm3,
                  TCustomRVData* page) {
  if (!runner) return;
  // The list lives for the call: the host service reads it synchronously.
  auto list = std::make_unique<TStringList>();
  list->Add(parm1);
  list->Add(parm2);
  list->Add(parm3);
  // The bounds 0 and 1 make two elements: the list of three parameters, then the page. The
  // unique_ptr above goes on owning the list.
  Variant arr = VarArrayCreate({0, 1}, varVariant);
  VarArrayPut(arr, ObjectToVariant(list.get()), {0});
  VarArrayPut(arr, ObjectToVariant(page), {1});
  try {
    runner->CallHost(hsMacroTag, &arr);
  } catch (const std::exception& e) {
    if (page) page->AddNL(AnsiString(e.what()), 0, 0);
  }
}
