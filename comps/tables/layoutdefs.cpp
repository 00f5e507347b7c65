// Field definitions from a record layout.
#include "comps/tables/layoutdefs.h"

#include "platform/db/fielddefs.h"
#include "platform/db/recordlayout.h"

// Copies each layout field's name, type and size into a newly added definition; a BCD field with
// Size 18 and Units2 4 becomes Precision 18, Size 4.
void AddLayoutFieldDefs(const dbe::RecordLayout& layout, TFieldDefs& defs) {
  for (int i = 0; i < layout.FieldCount(); ++i) {
    const dbe::FieldDesc& f = layout.Field(i);
    TFieldDef* d = defs.AddFieldDef();
    d->Name = f.Name;
    d->DataType = f.Type;
    if (f.Type == ftBCD) {
      d->Precision = f.Size;
      d->Size = f.Units2;
    } else {
      d->Size = f.Size;
    }
  }
}
