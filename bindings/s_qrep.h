// Macro bindings of the report components; the registration routine that
// enters their names into a built-in table, and the report preview the main
// program installs.
#pragma once

class TFunList;
class TCustomQuickRep;

// Registers the names of this library into `list`; a name already present
// raises the table's duplicate error. The flag is the hubs' host-functions
// flag, which this library does not use.
void RegisterQReportBindings(TFunList* list, bool hostFunctions);

// The main program's report preview (the preparation dialog and the program's
// preview window). `TCustomQuickRep.Preview` calls it and ignores its answer;
// without one installed the report kit's own preview runs.
using TReportPreviewer = bool (*)(TCustomQuickRep* report);
void SetReportPreviewer(TReportPreviewer previewer);
