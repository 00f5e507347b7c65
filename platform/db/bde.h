// The engine's record-level services under the names the system's table
// code calls them by: cursor properties and field descriptors, record
// buffers (init, get and put field), reading, writing and positioning
// records, keys, counts, table operations (pack, restructure-pack, indexes,
// empty, delete, save changes), the database directory, the engine's date
// and number formats, making a query's answer permanent, batch moves, the
// constraint layer and the input-request callback. Every service answers a
// result code (DBIERR_NONE, DBIERR_RECNOTFOUND, DBIERR_EOF, DBIERR_BOF,
// DBIERR_KEYVIOL, DBIERR_LOCKED...) and never raises; Check() raises the
// engine error of a code, with the context the failing service kept.
// Records are the fixed-layout buffers of recordlayout.h; fields count from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/dbformats.h"
#include "platform/db/dbierrors.h"
#include "platform/db/engine.h"

class TDatabase;

using hDBICur = dbe::Cursor*;
using hDBIDb = TDatabase*;
using pBYTE = std::uint8_t*;

enum DBILockType { dbiNOLOCK = 0, dbiWRITELOCK = 1, dbiREADLOCK = 2 };

// Batch move modes (the class library's TBatchMode has the same order).
enum eBATMode { batAPPEND = 0, batUPDATE = 1, batAPPENDUPDATE = 2, batSUBTRACT = 3, batCOPY = 4 };

// Logical field types and sub-types of the field descriptors.
enum {
  fldUNKNOWN = 0, fldZSTRING = 1, fldDATE = 2, fldBLOB = 3, fldBOOL = 4, fldINT16 = 5, fldINT32 = 6,
  fldFLOAT = 7, fldBCD = 8, fldBYTES = 9, fldTIME = 10, fldTIMESTAMP = 11, fldUINT16 = 12, fldUINT32 = 13,
  fldFLOATIEEE = 14, fldVARBYTES = 15, fldLOCKINFO = 16, fldCURSOR = 17, fldINT64 = 18
};
enum {
  fldstMONEY = 21, fldstMEMO = 22, fldstBINARY = 23, fldstFMTMEMO = 24, fldstOLEOBJ = 25, fldstGRAPHIC = 26,
  fldstDBSOLEOBJ = 27, fldstTYPEDBINARY = 28, fldstAUTOINC = 29
};

// Cursor properties (DbiGetCursorProps).
struct CURProps {
  AnsiString szName;          // table file
  AnsiString szTableType;     // "PARADOX", "DBASE", "FOXPRO", "ASCIIDRV"
  int iFields = 0;
  int iRecSize = 0;           // the record buffer's size
  int iRecBufSize = 0;
  int iKeySize = 0;           // the size of a key of the current index (DbiExtractKey)
  int iIndexes = 0;
  int iValChecks = 0;
  int iBookMarkSize = 8;
  bool bBookMarkStable = true;
  bool bIndexed = false;      // a current index is in use
  bool bSoftDeletes = false;  // the table keeps deleted records (dBASE)
  bool bDeletedOn = false;    // deleted records are shown (curSOFTDELETEON)
  bool bUniDirectional = false;
  bool bTempTable = false;    // a query's answer
  bool bExclusive = false;
  bool bReadOnly = false;
  int iTblLevel = 0;
  int iSeqNums = 0;           // 1: records have sequence numbers (Paradox)
};

// Field descriptors (DbiGetFieldDescs). iUnits1 is the width of a string
// or number field (the size given at creation, else the usual width of its
// type), iUnits2 the decimals; iOffset/iLen place the data in the record
// buffer and iNullOffset its blank flag.
struct FLDDesc {
  int iFldNum = 0;
  AnsiString szName;
  int iFldType = fldUNKNOWN;
  int iSubType = 0;
  int iUnits1 = 0;
  int iUnits2 = 0;
  int iOffset = 0;
  int iLen = 0;
  int iNullOffset = 0;
  bool bRequired = false;
};

// Record properties (DbiGetRecord and the moves). iPhyRecNum is the physical
// record number (stable until a pack), iSeqNum the position in the current
// order (Paradox tables), bDeleteFlag whether the record is soft-deleted.
struct RECProps {
  std::int64_t iSeqNum = 0;
  std::int64_t iPhyRecNum = 0;
  bool bSeqNumChanged = false;
  bool bDeleteFlag = false;
};

// Cursor properties read and set with DbiGetProp/DbiSetProp.
enum CursorProp : std::uint32_t { curSOFTDELETEON = 0x00050012, curMAXFIELDID = 0x00050002, curTABLETYPE = 0x00050003 };

// A table to restructure (DbiDoRestructure); only packing is offered.
struct CRTblDesc {
  AnsiString szTblName;  // file name, in the database's directory unless a path
  AnsiString szTblType;
  bool bPack = false;
};

// --- record buffers and fields
DBIResult DbiGetCursorProps(hDBICur hCursor, CURProps& props);
DBIResult DbiGetFieldDescs(hDBICur hCursor, std::vector<FLDDesc>& fields);
// A blank record (with the defaults of the cursor's constraint layer).
DBIResult DbiInitRecord(hDBICur hCursor, pBYTE pRecBuf);
// Copies field iField's data (record encodings; a string NUL-terminated)
// into pDest when given and tells whether it is blank.
DBIResult DbiGetField(hDBICur hCursor, int iField, const std::uint8_t* pRecBuf, void* pDest, bool* pbBlank);
// Puts a value into field iField; pSrc nullptr makes it blank.
DBIResult DbiPutField(hDBICur hCursor, int iField, pBYTE pRecBuf, const void* pSrc);

// --- records
DBIResult DbiGetRecord(hDBICur hCursor, DBILockType eLock, pBYTE pRecBuf, RECProps* pRecProps);
DBIResult DbiGetNextRecord(hDBICur hCursor, DBILockType eLock, pBYTE pRecBuf, RECProps* pRecProps);
DBIResult DbiGetPriorRecord(hDBICur hCursor, DBILockType eLock, pBYTE pRecBuf, RECProps* pRecProps);
DBIResult DbiModifyRecord(hDBICur hCursor, pBYTE pRecBuf, bool bFreeLock);
DBIResult DbiAppendRecord(hDBICur hCursor, pBYTE pRecBuf);
DBIResult DbiInsertRecord(hDBICur hCursor, DBILockType eLock, pBYTE pRecBuf);
// Deletes the current record (pRecBuf, when given, receives it first).
DBIResult DbiDeleteRecord(hDBICur hCursor, pBYTE pRecBuf);
DBIResult DbiUndeleteRecord(hDBICur hCursor);
// Appends *piRecords records laid one after another in pBuf; on failure
// *piRecords tells how many went in.
DBIResult DbiWriteBlock(hDBICur hCursor, std::uint32_t* piRecords, const std::uint8_t* pBuf);
DBIResult DbiRelRecordLock(hDBICur hCursor, bool bAll);

// --- positions
DBIResult DbiSetToBegin(hDBICur hCursor);
DBIResult DbiSetToEnd(hDBICur hCursor);
// The record of a physical record number (dBASE) or row number.
DBIResult DbiSetToRecordNo(hDBICur hCursor, std::int64_t iRecNo);
DBIResult DbiGetSeqNo(hDBICur hCursor, std::int64_t& iSeqNo);
DBIResult DbiSetToSeqNo(hDBICur hCursor, std::int64_t iSeqNo);

// --- keys
// The key of a record (the current one when pRecBuf is nullptr) in the
// format of the current index: the key fields' data one after another, as
// DbiGetField gives them (a blank field is zeros), strings of
// case-insensitive indexes folded to upper case. Equal keys give equal
// bytes; iKeySize of the cursor properties is the length.
DBIResult DbiExtractKey(hDBICur hCursor, const std::uint8_t* pRecBuf, pBYTE pKeyBuf);
// Positions on the first record whose key equals the key given directly
// (bDirectKey, as DbiExtractKey writes it; for a one-field key the field's
// value as DbiGetField gives it) or as a record buffer, over the
// first iFields key fields (0: all) and, for a string last field, its first
// iLen characters (0: all); pRecBuf, when given, receives the record.
DBIResult DbiGetRecordForKey(hDBICur hCursor, bool bDirectKey, int iFields, int iLen, const void* pKey,
                             pBYTE pRecBuf);
// Gives every record the cursor shows, with its record number, to `sink`
// in physical order (records of equal keys in the order of the current
// index) until it answers false. The cursor does not move.
DBIResult DbiScanRecords(hDBICur hCursor, const std::function<bool(const std::uint8_t*, std::int64_t)>& sink);

// --- counts
// All records of the table file, soft-deleted ones included.
DBIResult DbiGetRecordCount(hDBICur hCursor, std::uint32_t& iRecCount);
// The records the cursor shows (deleted switch, range, filter).
DBIResult DbiGetExactRecordCount(hDBICur hCursor, std::uint32_t& iRecCount);

// --- properties
DBIResult DbiGetProp(hDBICur hCursor, CursorProp prop, std::uint32_t& value);
DBIResult DbiSetProp(hDBICur hCursor, CursorProp prop, std::uint32_t value);
DBIResult DbiValidateProp(hDBICur hCursor, CursorProp prop, bool bSetting);

// --- tables. A table is given by an open cursor or by name in a database.
// Removes soft-deleted records (dBASE) and compacts the file; the cursor's
// table must be open exclusively. bRegenIdxs is always honoured.
DBIResult DbiPackTable(hDBIDb hDb, hDBICur hCursor, const AnsiString& szTableName, const AnsiString& szDriverType,
                       bool bRegenIdxs);
// Restructures tables; only the pack of CRTblDesc is offered (others:
// DBIERR_NOTSUPPORTED). The table must not be open elsewhere.
DBIResult DbiDoRestructure(hDBIDb hDb, int iTblDescCount, const CRTblDesc* pTblDesc, const AnsiString& szSaveAs,
                           const AnsiString& szKeyviolName, const AnsiString& szProblemsName, bool bAnalyzeOnly);
DBIResult DbiRegenIndexes(hDBICur hCursor);
DBIResult DbiDeleteIndex(hDBIDb hDb, hDBICur hCursor, const AnsiString& szTableName, const AnsiString& szDriverType,
                         const AnsiString& szIndexName, const AnsiString& szIndexTagName, int iIndexId);
DBIResult DbiEmptyTable(hDBIDb hDb, hDBICur hCursor, const AnsiString& szTableName, const AnsiString& szDriverType);
DBIResult DbiDeleteTable(hDBIDb hDb, const AnsiString& szTableName, const AnsiString& szDriverType);
// Commits what the cursor's table holds pending (an exclusive table).
DBIResult DbiSaveChanges(hDBICur hCursor);
// The database's directory (current and default are the same here).
DBIResult DbiGetDirectory(hDBIDb hDb, bool bDefault, AnsiString& szDir);
// Makes a query's answer a table file of its own. pszName nullptr or empty
// asks for no name, which the engine cannot give a permanent table
// (DBIERR_INVALIDPARAM). A relative name lies in the query's database
// directory; a name may not leave that directory. Without bOverWrite an
// existing table is refused (DBIERR_TABLEEXISTS).
DBIResult DbiMakePermanent(hDBICur hCursor, const char* pszName, bool bOverWrite);

// --- formats
DBIResult DbiGetDateFormat(FMTDate& fmtDate);
DBIResult DbiSetDateFormat(const FMTDate& fmtDate);
DBIResult DbiGetNumberFormat(FMTNumber& fmtNumber);
DBIResult DbiSetNumberFormat(const FMTNumber& fmtNumber);

// --- batch move. piFldMap[i] is the source field number (1-based, 0 none)
// of destination field i+1; with iFldCount 0 fields go by position. The
// problem, key-violation and changed tables are files (paths) created when
// first needed; empty names keep no such records. *plRecsToMove limits the
// records moved from the source's current position (0: all records from
// the first) and receives the number moved.
DBIResult DbiBatchMove(hDBICur hSrcCur, hDBICur hDstCur, eBATMode eMode, int iFldCount, const int* piFldMap,
                       const std::string& szKeyviolName, const std::string& szProblemsName,
                       const std::string& szChangedName, std::int32_t* plProbRecs, std::int32_t* plKeyvRecs,
                       std::int32_t* plChangedRecs, bool bAbortOnFirstProb, bool bAbortOnFirstKeyviol,
                       std::int32_t* plRecsToMove, bool bTransliterate, int iCommitCount = 0);

// --- constraint layer. The engine asks the callback about the table's
// constraints with these requests; an answered request returns DBIERR_NONE,
// any other answer means "nothing to say".
enum DsInfoReq { dsFieldSource = 3, dsFieldDefault = 4, dsFieldDomainExpr = 5, dsTableConstraint = 6,
                 dsNumTblConstraint = 7 };

struct DataSources {
  int iFldNum = 0;              // in: field number, or constraint number (1-based) for dsTableConstraint
  AnsiString szSourceFldName;   // in: the field's name
  // dsFieldSource
  AnsiString szDbName, szTblName, szOrigFldName;
  // dsFieldDefault
  AnsiString szDefaultExpr;
  // dsFieldDomainExpr and dsTableConstraint
  AnsiString szImportedConstraint, szCustomConstraint;
  AnsiString szErrMsg, szErrMsg2;  // the message shown when it fails (both places)
  bool bRequired = false;
  // dsNumTblConstraint
  int iNumElem = 0;
};

using pfDSINFOCallBack = DBIResult (*)(DsInfoReq eReq, DataSources& info, std::uintptr_t iClientData);

// Puts a constraint layer on the cursor: new records get the fields'
// default values (literals: numbers, 'strings', TRUE/FALSE, dates as
// strings), and every record the cursor writes must pass the required
// flags, field constraints (skipped for blank values; an identifier that
// names no field stands for the field's own value) and table constraints,
// else DBIERR_REQDERR or DBIERR_CONSTRAINTFAILED with the constraint's
// message. The layered cursor is the cursor itself (*phCur, when given).
DBIResult DbiBeginConstraintLayer(hDBIDb hDb, hDBICur hCursor, pfDSINFOCallBack pfCallBack,
                                  std::uintptr_t iClientData, hDBICur* phCur = nullptr);
DBIResult DbiEndConstraintLayer(hDBICur hCursor);

// --- callbacks. Only input requests are raised: cbiMDXMISSING when a table
// opens whose index definitions name indexes its file lacks. The choices
// offered are "Open Read Only", "Fail Open" (the default) and "Open and
// Detach"; a callback answers cbrCHKINPUT with iSelection (1-based) set.
enum CBType { cbGENERAL = 0, cbINPUTREQ = 6 };
enum CBRType { cbrUSEDEF = 0, cbrCONTINUE = 1, cbrABORT = 2, cbrCHKINPUT = 3, cbrYES = 4, cbrNO = 5 };
enum CBInputId { cbiMDXMISSING = 1, cbiPDXLOOKUP = 2, cbiPDXBLOB = 3, cbiDBTMISSING = 4 };

struct CBEntry {
  AnsiString szKeyWord;
  AnsiString szHelp;
};

struct CBInputDesc {
  int eCbInputId = 0;
  int iCount = 0;      // choices offered
  int iSelection = 0;  // the chosen one, from 1
  bool bSave = false;
  AnsiString szMsg;
  CBEntry acbEntry[4];
};

using pfDBICallBack = CBRType (*)(CBType ecbType, std::uintptr_t iClientData, void* pCbInfo);

// Registers (pfCb) or removes (pfCb nullptr) the callback of a type, for one
// cursor or for all (hCursor nullptr). Types other than cbINPUTREQ are
// refused (DBIERR_NOTSUPPORTED).
DBIResult DbiRegisterCallBack(hDBICur hCursor, CBType ecbType, std::uintptr_t iClientData, int iCbBufLen,
                              void* pCbBuf, pfDBICallBack pfCb);

// The class library's callback object: registered while it lives.
class TBDECallback {
 public:
  using Event = std::function<CBRType(void* cbInfo)>;
  TBDECallback(hDBICur handle, CBType cbType, void* cbBuf, int cbBufSize, Event callbackEvent, bool chain);
  ~TBDECallback();
  TBDECallback(const TBDECallback&) = delete;
  TBDECallback& operator=(const TBDECallback&) = delete;

 private:
  static CBRType Dispatch(CBType ecbType, std::uintptr_t iClientData, void* pCbInfo);
  hDBICur handle_;
  CBType type_;
  Event event_;
  pfDBICallBack previous_ = nullptr;
  std::uintptr_t previous_data_ = 0;
  void* previous_buffer_ = nullptr;
  int previous_length_ = 0;
  void* buffer_;
  bool chain_;
};
