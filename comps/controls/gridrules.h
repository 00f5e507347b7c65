// The keyboard and editor rules of the derived data grids, and the probes
// through which the grids and report texts learn a grouped table's record
// levels and group display, kept apart from painting so that they can be
// checked on their own.
#pragma once

#include "platform/vcl/controls.h"

class TDataSet;
class TField;

// Enter that ends in-place editing moves on to the next column: true when
// the editor was showing before the key, is hidden after it, and the key
// was Enter (13).
inline bool EnterMovesRight(bool editorBefore, bool editorAfter, char key) {
  return editorBefore && !editorAfter && key == 13;
}

// Down (without Ctrl) that left the data set at its end while appending is
// not allowed cancels the record the grid appended.
bool CancelsAppendedRecord(unsigned short key, TShiftState shift, bool linkActive, bool acceptsKey, bool eof,
                           bool appendAllowed);

// No in-place editor on an empty data set when appending is not allowed;
// otherwise the grid's own answer.
inline bool EditorAllowed(bool linkActive, bool appendAllowed, bool empty, bool inherited) {
  if (linkActive && !appendAllowed && empty) return false;
  return inherited;
}

// A grouped or analytic table's current record: its group level and
// sub-level; false for a data set that is not such a table. The probe
// asks the tables library's grouped tables (TGTable); tests set their own.
using TGroupLevelProbe = bool (*)(TDataSet* dataSet, int& level, int& subLevel);
void SetGroupLevelProbe(TGroupLevelProbe probe);
TGroupLevelProbe GroupLevelProbe();

// Whether a grouped or analytic table shows `field` through its group
// (IsOwnerDisplay); false for other data sets. The probe asks TGTable.
using TOwnerDisplayProbe = bool (*)(TDataSet* dataSet, TField* field);
void SetOwnerDisplayProbe(TOwnerDisplayProbe probe);
TOwnerDisplayProbe OwnerDisplayProbe();
