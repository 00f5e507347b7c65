// Keyboard rules of the derived grids and the grouped-table probes.
#include "comps/controls/gridrules.h"

#include "comps/tables/gtable.h"
#include "platform/vcl/controls.h"

bool CancelsAppendedRecord(unsigned short key, TShiftState shift, bool linkActive, bool acceptsKey, bool eof,
                           bool appendAllowed) {
  return key == VK_DOWN && !shift.Contains(ssCtrl) && linkActive && acceptsKey && eof && !appendAllowed;
}

namespace {

// The grouped and analytic tables of the tables library.
bool GroupedTableLevel(TDataSet* dataSet, int& level, int& subLevel) {
  auto* t = dynamic_cast<TGTable*>(dataSet);
  // A null data set or one of another type makes the cast yield null. On false the two outputs are
  // not written, so callers set them beforehand.
  if (!t || !t->Active()) return false;
  level = t->GetRecordGrpLevel();
  subLevel = t->GetRecordGrpSubLevel();
  return true;
}

bool GroupedTableOwnerDisplay(TDataSet* dataSet, TField* field) {
  auto* t = dynamic_cast<TGTable*>(dataSet);
  return t && field && t->IsOwnerDisplay(field);
}

// Both probes start out with the TGTable versions and work without any setup. They are shared by
// the whole program, so replacing one affects every grid that asks for it.
TGroupLevelProbe g_level_probe = GroupedTableLevel;
TOwnerDisplayProbe g_owner_probe = GroupedTableOwnerDisplay;

}  // namespace

// Null is stored like any other value; TGrpDBGrid checks for it and then applies no group colours.
void SetGroupLevelProbe(TGroupLevelProbe probe) { g_level_probe = probe; }
TGroupLevelProbe GroupLevelProbe() { return g_level_probe; }
void SetOwnerDisplayProbe(TOwnerDisplayProbe probe) { g_owner_probe = probe; }
TOwnerDisplayProbe OwnerDisplayProbe() { return g_owner_probe; }
