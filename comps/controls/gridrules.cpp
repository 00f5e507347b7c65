// Keyboard rules of the derived grids and the grouped-table probes.
#include "comps/controls/gridrules.h"

#include "platform/vcl/controls.h"

bool CancelsAppendedRecord(unsigned short key, TShiftState shift, bool linkActive, bool acceptsKey, bool eof,
                           bool appendAllowed) {
  return key == VK_DOWN && !shift.Contains(ssCtrl) && linkActive && acceptsKey && eof && !appendAllowed;
}

namespace {
TGroupLevelProbe g_level_probe = nullptr;
TOwnerDisplayProbe g_owner_probe = nullptr;
}  // namespace

void SetGroupLevelProbe(TGroupLevelProbe probe) { g_level_probe = probe; }
TGroupLevelProbe GroupLevelProbe() { return g_level_probe; }
void SetOwnerDisplayProbe(TOwnerDisplayProbe probe) { g_owner_probe = probe; }
TOwnerDisplayProbe OwnerDisplayProbe() { return g_owner_probe; }
