// Types shared by the storage engine and the data-access classes: field
// types (the class library's ordinals), index options, table kinds, and the
// field and index descriptors the engine keeps in every table file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/object.h"

ZOT_ENUM(TFieldType, ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat,
         ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob,
         ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor,
         ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob,
         ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid);
// The types after ftLargeint (26-35) are named for the class library's
// numbering; table files cannot store them (DBIERR_INVALIDFLDTYPE).

// ixOrdinal (ours, after the class library's options): the index orders
// its text columns by cp1251 byte (record stamps), not by the word sort.
ZOT_ENUM(TIndexOption, ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression,
         ixNonMaintained, ixOrdinal);
ZOT_SET(TIndexOptions, TIndexOption);

ZOT_ENUM(TTableType, ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII);

namespace dbe {

// How a table file behaves: dBASE-like tables keep deleted rows (soft
// delete, physical record numbers); Paradox-like tables delete at once and
// may have the unnamed primary index. ASCII tables have no indexes.
enum class TableKind : int { Paradox = 1, DBase = 2, FoxPro = 3, Ascii = 4 };

inline bool HasSoftDelete(TableKind k) { return k == TableKind::DBase || k == TableKind::FoxPro; }

// One stored field as the table file describes it. FieldNo counts from 1.
// Size is the string/bytes length (BCD: the precision); Units2 the decimals.
struct FieldDesc {
  int FieldNo = 0;
  AnsiString Name;
  TFieldType Type = ftUnknown;
  int Size = 0;
  int Units2 = 0;
  bool Required = false;
  // Record buffer placement, filled by the layout.
  int Offset = 0;
  int Length = 0;
};

// One index as the table file describes it. An empty Name is the Paradox
// primary index. FieldNos lists the key fields in order; Desc marks the
// fields sorted downwards (all of them for ixDescending).
// The order of an index's text columns: the system's word sort
// (docs/collation.md; AnsiCompareStr, or AnsiCompareText when the index is
// case-insensitive), cp1251 byte order (ixOrdinal), or the code-point /
// folded order of indexes that files made before the word sort still have.
enum class TextOrder : std::uint8_t { Word, Ordinal, Legacy };
// A text column's order with its case rule (recordlayout.h).
enum class TextCollation : std::uint8_t { Binary, NoCase, Word, WordNoCase, Ordinal, OrdinalNoCase };

struct IndexDesc {
  AnsiString Name;
  AnsiString Fields;      // "A;B" as given
  AnsiString DescFields;  // fields listed as descending, "" for none
  TIndexOptions Options;
  AnsiString Expression;  // kept for dBASE expression indexes (ixExpression)
  std::vector<int> FieldNos;
  std::vector<bool> Desc;
  TextOrder Order = TextOrder::Word;
  // BCD key fields are indexed by their exact order (the SQL function
  // zot_bcdkey); files made before index the column as stored, where longer
  // values sort after the numbers.
  bool BcdExact = true;
  bool CaseInsensitive() const { return Options.Contains(ixCaseInsensitive); }
  bool Unique() const { return Options.Contains(ixUnique) || Options.Contains(ixPrimary); }
};

}  // namespace dbe
