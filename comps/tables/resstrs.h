// The English messages of the data-table components, each under its own
// name. The list below is the single source: it yields one constant per
// message and the name table that loads a message by name. The texts reach
// the user unchanged (double blanks included) and hold no placeholders.
#pragma once

#include <string_view>
#include <vector>

#include "platform/rtl/ansistring.h"

// clang-format off
#define ZOT_TABLE_MESSAGES(X) \
  X(SBadCopyStampFieldType, "CopyStamp field type should be string") \
  X(SBadOwnerFieldType, "Owner field type should be string") \
  X(SBadStampFieldType, "Stamp field type should be string") \
  X(SBadSyncFieldType, "Sync field type should be smallint") \
  X(SBadUserFieldType, "User field type should be string") \
  X(SDbFieldArray, "Db Field not specified") \
  X(SDbFieldError, "One of fields do not exist (Db)") \
  X(SDeletedRecordFound, "Deleted record found") \
  X(SKrFieldArray, "Kr Field not specified") \
  X(SKrFieldError, "One of fields do not exist (Kr)") \
  X(SNoOwnerField, "Owner Field not specified") \
  X(SNoStampField, "Stamp Field not specified") \
  X(SNoUserField, "User Field not specified") \
  X(SSumFieldArray, "Sum Field not specified") \
  X(SSumFieldError, "One of fields do not exist (Sum)") \
  X(SSyncFieldUpdTable, "SyncFieldName or UpdTableName  not specified") \
  X(SNoDeleteRight, "No right (delete denied)") \
  X(SNoEditRight, "No right (edit denied)") \
  X(SNoInsertRight, "No right (insert/append denied)") \
  X(SUnknownPrevRecordStatus, "Uknown prev record status") \
  X(SUnknownRecordStatus, "Uknown record status") \
  X(SBackupEnabled, "BackupEnabled must be TRUE") \
  X(SNoKeyIndex, "There is no index for key fields") \
  X(SUnappliedChanges, "All changes must be sent to server") \
  X(SUnsavedChanges, "There are unsaved records. All changes must be saved") \
  X(SUpdTableEnabled, "UpdTableEnabled must be TRUE") \
  X(SInfoFieldArray, "There is no Info field") \
  X(SInfoFieldError, "One of fields do not exist (Info)") \
  X(SKeyFieldArray, "There is no Key field") \
  X(SKeyFieldError, "One of fields do not exist (Key)") \
  X(SNoInfoField, "InfoFieldNames property has been missed") \
  X(SNoKeyField, "KeyFieldNames property has been missed") \
  X(SAggFieldCountError, "Count of fields aggregate do not suit") \
  X(SBalFieldArray, "Balance Field not specified") \
  X(SBalFieldError, "One of fields do not exist (balance)") \
  X(SBalNoParadox, "Balance is not Paradox format") \
  X(SNoBalFields, "BalFields property has been missed") \
  X(SNoDbFields, "DbObFields property has been missed") \
  X(SNoKrFields, "KrObFields property has been missed") \
  X(SStampField, "StampField not specified") \
  X(SStampFieldError, "StampField do not exist") \
  X(SAggFieldTypesError, "Types of fields aggregate do not suit") \
  X(SBalExistsError, "Balance does not exist") \
  X(SBalIsOpen, "Balance is open") \
  X(SBalPDFieldCountError, "Count of fields db or kr or balance do not suit") \
  X(SDbKrBalFieldTypesError, "Types of fields db, kr or bal do not suit") \
  X(SMovedCountError, "Error of coping records") \
  X(SNoPropTableError, "Absent one of table property") \
  X(SPDExistsError, "Primdoc do not exist") \
  X(SStampFieldTypesError, "Types of stampfields do not suit") \
  X(SStandExistsError, "Stand-by do not exist") \
  X(SStandIsOpen, "Stand-by is open") \
  X(SExtractKeyError, "Error of extract key") \
  X(SStampKeyError, "Error of stampkey") \
  X(SAggFieldArray, "Aggregate Field not specified") \
  X(SAggFieldError, "One of fields do not exist (aggregate)") \
  X(SBadCompositeList, "Bad composite field list") \
  X(SGrpEntryArray, "There is no grp entry (TGrpTable)") \
  X(SGrpFieldArray, "You have to specify field in GroupByFields list") \
  X(SGrpFieldError, "One of fields do not exist (group)") \
  X(SNoAggFields, "AggregateFields property has been missed") \
  X(SNoGrpByFields, "GroupByFields property has been missed") \
  X(SNoGrpFieldName, "GrpFieldName property has been missed") \
  X(SUnVisibleFieldError, "One of fields do not exist (visible)") \
  X(SVisibleFieldError, "One of fields do not exist (visible)") \
  X(SBalEntryArray, "There is no bal entry") \
  X(SBalanceFieldError, "One of fields do not exist (visible)") \
  X(SBalanceMissmatch, "Wrong field name (GroupBy field name != Balance field name)") \
  X(SBalanceNumber, "Wrong fields number (GroupBy fields > Balance Fields)") \
  X(SNoBalanceFields, "BalanceFields property has been missed") \
  X(SNoSaldoDbFields, "SaldoDbFields property has been missed or wrong") \
  X(SNoSaldoKrFields, "SaldoKrFields property has been missed or wrong") \
  X(SSaldoDbFieldArray, "DbSaldo Field not specified") \
  X(SSaldoDbFieldError, "One of fields do not exist (SaldoDbFields)") \
  X(SSaldoFieldArray, "Saldo Field not specified") \
  X(SSaldoFieldError, "One of fields do not exist (SaldoFields)") \
  X(SSaldoKrFieldArray, "KrSaldo Field not specified") \
  X(SSaldoKrFieldError, "One of fields do not exist (SaldoKrFields)") \
  X(SSaldoMissmatch, "Wrong field name (SaldoFields, SaldoDbFields, SaldoKrFields have to consist of AggField)") \
  X(SSaldoNumber, "Wrong fields number (SaldoFields, SaldoDbFields, SaldoKrFields)") \
  X(SAggFieldsIndex, "Bad index (AggFields)") \
  X(SGroupFieldEntryIndex, "Bad index (GroupFieldEntry)") \
  X(SGroupFieldIndex, "Bad index (GroupField)") \
  X(SGroupFieldsIndex, "Bad index (GroupFields)") \
  X(SSldFieldsIndex, "Bad index (SldFields, SldDbFields, SldKrFields)") \
  X(SNoDestDataSet, "DestDataSet not specified") \
  X(SNoSrcDataSet, "SrcDataSet not specified") \
  X(SDbKrSldFieldTypesError, "Types of PD&Sld fields does not suit") \
  X(SPDIsNotOpen, "PrimDoc is not open") \
  X(SSldExistsError, "Saldo does not exist") \
  X(SSldPDFieldCountError, "Count of PD&Sld fields does not suit") \
  X(SErrorOffsetList, "Offset list not properly specified") \
  X(SBalNoDBase, "Balance is not DBase format") \
  X(SBalNoExclusive, "Balance has no exclusive mode") \
  X(SContainerIndex, "Bad index (container)") \
  X(SDKSldError, "Error equival D_SLD & K_SLD") \
  X(SDbSldFieldError, "One of fields do not exist (dbsld)") \
  X(SIndexFoundError, "Index of stamp is not found") \
  X(SKrSldFieldError, "One of fields do not exist (krsld)") \
  X(SNoDbSldFields, "DbSldFields property has been missed") \
  X(SNoKrSldFields, "KrSldFields property has been missed") \
  X(SNoSaldoFields, "SaldoFields property has been missed") \
  X(SPDIsOpen, "PrimDoc is open")
// clang-format on

#define ZOT_TABLE_MESSAGE_CONST(name, text) inline constexpr char name[] = text;
// Expands the list into character arrays at namespace scope: the row for SBalIsOpen becomes inline
// constexpr char SBalIsOpen[] = "Balance is open". Being inline, a constant may be defined in
// several .cpp files that include this header and still be one object. A name used twice in the
// list stops the compile here as a redefinition, so names stay unique, while texts may repeat:
// SUnVisibleFieldError, SVisibleFieldError and SBalanceFieldError share one. A new row needs a
// trailing backslash unless it is the last, and its text must stay a quoted literal, since a comma
// outside quotes would split the macro's arguments.
ZOT_TABLE_MESSAGES(ZOT_TABLE_MESSAGE_CONST)
#undef ZOT_TABLE_MESSAGE_CONST

struct TTableMessage {
  // The constant's identifier turned into text by the # operator in the row macro, so it follows a
  // renamed row without further edits, but code that loads the message by its old name still
  // compiles and gets an empty string. The comparison in LoadTableMessage is by characters, so
  // case counts: "SBalIsOpen" is found and "sbalisopen" is not. The view owns nothing. It points
  // at a string literal, which lives as long as the program; a row built from a temporary string
  // would be left pointing at freed memory.
  std::string_view Name;
  // A view of the constant declared above, because the row macro writes {#name, name} and leaves
  // its text parameter unused. A message used directly and the same message loaded by name
  // therefore come from one array and cannot differ. The length is counted up to the terminating
  // zero and leaves it out: "Balance is open" gives 15, while sizeof SBalIsOpen is 16. A zero
  // character inside a text would cut the view short there. LoadTableMessage copies the characters
  // into an AnsiString, so its callers hold their own string and not this view.
  std::string_view Text;
};

// Every message, in the order of the list above.
const std::vector<TTableMessage>& TableMessages();
// The text of the message of that name (exact spelling); "" when none.
AnsiString LoadTableMessage(std::string_view name);
