// Field definitions taken from a table's physical record layout, for the
// tables that are created as copies of another one's structure (update
// tables, shared copies, reconcile tables).
#pragma once

class TFieldDefs;
namespace dbe {
class RecordLayout;
}

// Appends one definition per field of `layout`, in its order: name, type and
// size (BCD: the layout's size is the precision and its Units2 the size).
void AddLayoutFieldDefs(const dbe::RecordLayout& layout, TFieldDefs& defs);
