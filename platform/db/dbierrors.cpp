// The engine's message texts and the raising helpers of the database errors.
#include "platform/db/dbierrors.h"

#include <memory>

#include "platform/rtl/component.h"

// Turns engine result codes into message texts and raises them as exceptions. DbiErrorText
// supplies the first line of an EDBEngineError, whose constructor builds both the full Message and
// the Errors list. A failure can travel as a bare code: SetLastDbiError keeps the full error for
// the current thread, and Check later raises that one if its code matches, or a new one without
// context through DbiError. DatabaseError stands apart and raises the plain EDatabaseError with no
// code.
const char* DbiErrorText(DBIResult code) {
  switch (code) {
    case DBIERR_NONE: return "";
    case DBIERR_NODISKSPACE: return "Insufficient disk space.";
    case DBIERR_BOF: return "At beginning of table.";
    case DBIERR_EOF: return "At end of table.";
    case DBIERR_NOCURRREC: return "No current record.";
    case DBIERR_RECNOTFOUND: return "Record/Key not found.";
    case DBIERR_HEADERCORRUPT: return "Corrupt table/index header.";
    case DBIERR_FILECORRUPT: return "Corrupt file - other than header.";
    case DBIERR_READERR: return "Read failure.";
    case DBIERR_WRITEERR: return "Write failure.";
    case DBIERR_DIRNOACCESS: return "Directory is not accessible.";
    case DBIERR_FILEDELETEFAIL: return "File Delete operation failed.";
    case DBIERR_FILENOACCESS: return "File is not accessible.";
    case DBIERR_TOOMANYFIELDS: return "Too many fields in table.";
    case DBIERR_VALUETOOBIG: return "Field value too large to store.";
    case DBIERR_KEYVIOL: return "Key violation.";
    case DBIERR_REQDERR: return "Field value required.";
    case DBIERR_MINVALERR: return "Field value out of lower bound.";
    case DBIERR_MAXVALERR: return "Field value out of upper bound.";
    case DBIERR_CONSTRAINTFAILED: return "Record or field constraint failed.";
    case DBIERR_FLDDATALOSS: return "Field value does not fit the destination field.";
    case DBIERR_INVALIDPARAM: return "Invalid parameter.";
    case DBIERR_OUTOFRANGE: return "Number is out of range.";
    case DBIERR_NOASSOCINDEX: return "No associated index.";
    case DBIERR_INVALIDFLDXFORM: return "Invalid field transformation.";
    case DBIERR_QRYSYNTAX: return "Invalid use of keyword.";
    case DBIERR_QRYUNKNOWNFIELD: return "Field not found.";
    case DBIERR_QRYAMBIGFIELD: return "Ambiguous field name.";
    case DBIERR_QRYTYPEMISMATCH: return "Type mismatch in expression.";
    case DBIERR_QRYEMPTY: return "Query is empty.";
    case DBIERR_QRYINVALIDDATE: return "Invalid date or time.";
    case DBIERR_QRYTABLENAME: return "Invalid table name.";
    case DBIERR_QRYNESTING: return "Query nested too deeply.";
    case DBIERR_INVALIDHNDL: return "Invalid handle to the function.";
    case DBIERR_NOSUCHINDEX: return "Index does not exist.";
    case DBIERR_INVALIDFLDTYPE: return "Invalid field type.";
    case DBIERR_INVALIDINDEXDESC: return "Invalid index descriptor.";
    case DBIERR_NOSUCHTABLE: return "Table does not exist.";
    case DBIERR_TABLEEXISTS: return "Table already exists.";
    case DBIERR_NAMENOTUNIQUE: return "Name is not unique in this context.";
    case DBIERR_INVALIDFIELDNAME: return "Invalid field name.";
    case DBIERR_NOFILEHANDLES: return "Not enough file handles.";
    case DBIERR_NOTSUFFTABLERIGHTS: return "Insufficient table rights for operation.";
    case DBIERR_NA: return "Not applicable.";
    case DBIERR_LOCKED: return "Record locked by another user.";
    case DBIERR_FILEBUSY: return "Table is busy.";
    case DBIERR_FILELOCKED: return "File is locked.";
    case DBIERR_NEEDEXCLACCESS: return "Table cannot be opened for exclusive use.";
    case DBIERR_READONLYFLD: return "Field is read only.";
    case DBIERR_TABLEREADONLY: return "Table is read only.";
    case DBIERR_NOTSUPPORTED: return "Capability not supported.";
    // A code without a case still gets a text, so callers never receive a null pointer.
    default: return "General SQL error.";
  }
}

// With DBIERR_KEYVIOL and context "Table: A", Message becomes "Key violation.", a line break and
// "Table: A", while Errors holds two entries with the same code, one for each text.
EDBEngineError::EDBEngineError(DBIResult code, AnsiString context, int nativeError)
    : EDatabaseError(AnsiString(DbiErrorText(code))) {
  TDBError e;
  e.ErrorCode = code;
  e.NativeError = nativeError;
  // Copied before the context is appended, so the first entry holds the code's text alone.
  e.Message = Message;
  Errors.push_back(e);
  if (!context.empty()) {
    Message += "\n";
    Message += context;
    TDBError c;
    c.ErrorCode = code;
    // The move empties context, so it has to come after the append to Message. NativeError stays 0
    // here; only the first entry carries it.
    c.Message = std::move(context);
    Errors.push_back(std::move(c));
  }
}

// A null component or one with an empty name gives the message without a prefix.
void DatabaseError(std::string_view message, const TComponent* component) {
  if (component && !component->Name().empty()) {
    AnsiString text = component->Name();
    text += ": ";
    text += message;
    throw EDatabaseError(std::move(text));
  }
  throw EDatabaseError(AnsiString(message));
}

namespace {
// One slot per thread, so a failure on one thread is never raised by Check on another. Null means
// nothing is kept.
thread_local std::unique_ptr<EDBEngineError> g_last;
}

// Stores a copy that replaces any error kept earlier on this thread.
void SetLastDbiError(const EDBEngineError& e) { g_last = std::make_unique<EDBEngineError>(e); }

void Check(DBIResult code) {
  if (code == DBIERR_NONE) return;
  // Only the first entry's code is compared. On a mismatch the kept error stays in the slot.
  if (g_last && !g_last->Errors.empty() && g_last->Errors[0].ErrorCode == code) {
    // Copied out first because reset destroys the kept object; clearing the slot means it is
    // raised only once.
    EDBEngineError e(*g_last);
    g_last.reset();
    throw e;
  }
  DbiError(code);
}

void DbiError(DBIResult code, std::string_view context, int nativeError) {
  throw EDBEngineError(code, AnsiString(context), nativeError);
}
