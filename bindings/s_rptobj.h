// Macro bindings of the objects of a report run: the data object and its
// records, the document pair, and the document functions that the code
// generated from report templates calls.
#pragma once

class TFunList;

void RegisterReportObjectBindings(TFunList* list, bool hostFunctions);
