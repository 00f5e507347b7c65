// Macro bindings of the RX edit controls; the registration routine that enters their names into a
// built-in table.
#pragma once

class TFunList;

// Registers the names of this library whose routines exist into `list`; a
// name already present raises the table's duplicate error. The flag is the
// hubs' host-functions flag, which this library does not use.
void RegisterRxControlsBindings(TFunList* list, bool hostFunctions);
