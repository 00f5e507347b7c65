// Registers the data-table component classes.
#include "comps/tables/tables.h"

#include "comps/tables/anlexec.h"
#include "comps/tables/anltable.h"
#include "comps/tables/backup.h"
#include "comps/tables/baltable.h"
#include "comps/tables/bslexec.h"
#include "comps/tables/calcfields.h"
#include "comps/tables/clrights.h"
#include "comps/tables/fmminmax.h"
#include "comps/tables/sldexec.h"
#include "comps/tables/glstable.h"
#include "comps/tables/groupby.h"
#include "comps/tables/grptable.h"
#include "comps/tables/listtbl.h"
#include "comps/tables/mtable.h"
#include "comps/tables/pdtable.h"
#include "comps/tables/pquery.h"

// Registers the data-table components and their helper classes in a single list and then installs
// the balance update. One call does both, and no state is kept here.
void RegisterTableClasses() {
  // A class that is not in this list cannot be found by its name through this registration, so a
  // new component needs an entry here besides its include.
  RegisterClasses({
      TListTable::StaticClass(), TPDTable::StaticClass(), TPDTableProps::StaticClass(),
      TDBListFieldDefs::StaticClass(), TDBListFieldDef::StaticClass(), TDBListFieldValues::StaticClass(),
      TDBListFieldValue::StaticClass(), TClientRightItem::StaticClass(), TTableRightsList::StaticClass(),
      TRightsList::StaticClass(), TGlsTable::StaticClass(), TGlsTableProps::StaticClass(),
      TMTable::StaticClass(), TPQuery::StaticClass(), TBalProp::StaticClass(), TBalTable::StaticClass(),
      TBslExec::StaticClass(), TSldExec::StaticClass(),
      TGrpTableProps::StaticClass(), TGrpTable::StaticClass(), TGroupBy::StaticClass(),
      TAnlTableProps::StaticClass(), TAnlTable::StaticClass(), TAnlExec::StaticClass(),
      TDBCalcFields::StaticClass(), TDBCalcField::StaticClass(), TCFGlosDefs::StaticClass(),
      TCFGlosDef::StaticClass(), TBackUp::StaticClass(), TFmMinMax::StaticClass(),
  });
  InstallBalanceUpdate();
}
