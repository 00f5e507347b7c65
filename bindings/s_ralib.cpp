// Macro bindings of the hypertext label.
#include "bindings/s_ralib.h"

#include "bindings/bindkit.h"
#include "macro/compiler/funlist.h"
#include "platform/packs/ralib/rahtctrls.h"
#include "platform/vcl/graphics.h"

using namespace bind;

namespace {

// Where the class has a fitting setter, as for Caption and Color, the row names that TControl
// member directly. Alignment and Font go through a lambda, because the first needs a range test
// and the second must unwrap OrNil to the plain font pointer that SetFont takes.
const Row kRows[] = {
    PropRow("TRAhtLabel.Caption", "string", Get<TRAhtLabel, &TControl::Caption>,
            Set<TRAhtLabel, &TControl::SetCaption>),
    // Alignment: 0 left, 1 right, 2 centred; other values are refused.
    PropRow("TRAhtLabel.Alignment", "integer", Get<TRAhtLabel, &TCustomLabel::Alignment>,
            Set<TRAhtLabel,
                [](TRAhtLabel* l, int a) {
                  // The test comes before the cast, so no number outside 0 to 2 becomes a
                  // TAlignment. A macro that writes 2 centres the label; one that writes 3 or -1
                  // leaves the alignment as it was, and this setter raises no error.
                  if (a >= 0 && a <= 2) l->SetAlignment(static_cast<TAlignment>(a));
                }>),
    PropRow("TRAhtLabel.Color", "integer", Get<TRAhtLabel, &TControl::Color>, Set<TRAhtLabel, &TControl::SetColor>),
    PropRow("TRAhtLabel.Font", "TFont", Get<TRAhtLabel, &TControl::Font>,
            Set<TRAhtLabel, [](TRAhtLabel* l, OrNil<TFont> f) { l->SetFont(f.Object); }>),
};

}  // namespace

// The flag's name is commented out because it has no effect: the same rows are entered for true
// and for false.
void RegisterRALibBindings(TFunList* list, bool /*hostFunctions*/) { RegisterRows(list, kRows); }
