// Macro bindings of the system's own data tables, engines, grids, lookups, data objects and
// document functions; the registration routine that enters their names into a built-in table.
#pragma once

class TFunList;
class TQRCompositeReport;

// Registers the names of this library whose routines exist into `list`; a
// name already present raises the table's duplicate error. The flag is the
// hubs' host-functions flag, which this library does not use.
void RegisterExtraBindings(TFunList* list, bool hostFunctions);

// The main program's preview of a composite report (the report-preparation
// dialog); without one, TQRCompositeReportEx.Preview uses the report pack's
// own preview.
using TCompositePreviewer = bool (*)(TQRCompositeReport* report);
void SetCompositePreviewer(TCompositePreviewer previewer);
