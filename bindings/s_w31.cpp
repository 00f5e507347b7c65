// Macro bindings of the notebook.
#include "bindings/s_w31.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/graphics.h"

using namespace bind;

namespace {

// A row without a setter is read-only, as with Pages: a macro can reach the list but not replace
// it. The setter for Font unwraps OrNil and hands its pointer to SetFont.
const Row kRows[] = {
    PropRow("TNotebook.Pages", "TStrings", Get<TNotebook, &TNotebook::Pages>),
    PropRow("TNotebook.PageIndex", "integer", Get<TNotebook, &TNotebook::PageIndex>,
            Set<TNotebook, &TNotebook::SetPageIndex>),
    PropRow("TNotebook.ActivePage", "string", Get<TNotebook, &TNotebook::ActivePage>,
            Set<TNotebook, &TNotebook::SetActivePage>),
    PropRow("TNotebook.Font", "TFont", Get<TNotebook, &TControl::Font>,
            Set<TNotebook, [](TNotebook* n, OrNil<TFont> f) { n->SetFont(f.Object); }>),
};

}  // namespace

// The flag is ignored, so the same rows are registered whatever the caller passes.
void RegisterWin31Bindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
