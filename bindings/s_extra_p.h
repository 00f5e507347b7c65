// The parts of the data-component bindings, one family per file; the
// library's registration routine enters all of them.
#pragma once

class TFunList;

// The data grid with its attributes; lookups and the field grid; the
// composite report.
void RegisterExtraGridBindings(TFunList* list);
void RegisterExtraLookupBindings(TFunList* list);
void RegisterExtraCompositeBindings(TFunList* list);
// Grouped and analytic tables with their engines; the list-table names.
void RegisterExtraGroupBindings(TFunList* list);
void RegisterExtraListTableBindings(TFunList* list);
// Entries and glossary tables with their server methods.
void RegisterExtraSyncBindings(TFunList* list);
// Balance engines, balance and maintenance tables; the permanent query and
// the archive component.
void RegisterExtraBalanceBindings(TFunList* list);
void RegisterExtraQueryArchiveBindings(TFunList* list);
