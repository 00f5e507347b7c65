/*
 * Hands the class descriptors of the library's grids, lookups, report parts and small controls to
 * the class registry in a single call. Collections are listed together with their item classes, as
 * TDBFieldGridDefs is with TDBFieldGridDef.
 */
#include "comps/controls/controlsreg.h"

#include "comps/controls/clrdbgrd.h"
#include "comps/controls/dbfldgrd.h"
#include "comps/controls/fmmacro.h"
#include "comps/controls/frmalgnr.h"
#include "comps/controls/grdbgrid.h"
#include "comps/controls/lkdigit.h"
#include "comps/controls/lklabel.h"
#include "comps/controls/pddbgrid.h"
#include "comps/controls/qrdblook.h"
#include "comps/controls/rtnedit.h"
#include "comps/controls/zdbgrid.h"

void RegisterDataAwareControlClasses() {
  // The colour sets of TColorDBGrid and TGrpDBGrid and the field grid's data link are not in this
  // list; their owners create them directly in their constructors, without looking them up by
  // name.
  RegisterClasses({
      TzDBGrid::StaticClass(), TzDBGridRowAttribute::StaticClass(), TzDBGridCellAttribute::StaticClass(),
      TzDBGridRowAttributes::StaticClass(), TzDBGridCellAttributes::StaticClass(), TPdDBGrid::StaticClass(),
      TGrpDBGrid::StaticClass(), TColorDBGrid::StaticClass(), TLookupLabel::StaticClass(),
      TGlosDef::StaticClass(), TGlosDefs::StaticClass(), TLookupDigit::StaticClass(),
      TDBFieldGrid::StaticClass(), TDBFieldGridDef::StaticClass(), TDBFieldGridDefs::StaticClass(),
      TReturnEdit::StaticClass(), TReturnDBEdit::StaticClass(), TFormsAligner::StaticClass(),
      TFmMacro::StaticClass(), TQRDBLookupText::StaticClass(), TQRGlosDef::StaticClass(),
      TQRGlosDefs::StaticClass(), TQRDBLookupDigit::StaticClass(), TGrpDBText::StaticClass(),
      TQRCompositeReportEx::StaticClass(), TOneReport::StaticClass(), TQRReports::StaticClass(),
  });
}
