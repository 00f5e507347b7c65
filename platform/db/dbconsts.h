// The data-access classes' message texts, exact as the class library has
// them; callers format them with Format and compare them in tests and logs.
#pragma once

namespace dbconsts {
// Message texts for the data-access classes, kept as inline constants so that each has one
// definition across the program. Placeholders are filled by position, so the order and type of the
// arguments are part of each text's contract, and rewording one must keep both.
inline constexpr char SDataSetClosed[] = "Cannot perform this operation on a closed dataset";
inline constexpr char SDataSetOpen[] = "Cannot perform this operation on an open dataset";
inline constexpr char SDataSetEmpty[] = "Cannot perform this operation on an empty dataset";
inline constexpr char SDataSetReadOnly[] = "Cannot modify a read-only dataset";
inline constexpr char SNotEditing[] = "Dataset not in edit or insert mode";
inline constexpr char SFieldNotFound[] = "Field '%s' not found";
inline constexpr char SFieldRequired[] = "Field '%s' must have a value";
inline constexpr char SFieldReadOnly[] = "Field '%s' cannot be modified";
// Takes the field name first, then the name of the requested type.
inline constexpr char SFieldAccessError[] = "Cannot access field '%s' as type %s";
// The arguments mix types: the number, the field name, then the low and high bounds as numbers.
// The values 300, Age, 0 and 255 give "300 is not a valid value for field 'Age'. The allowed range
// is 0 to 255".
inline constexpr char SFieldRangeError[] = "%g is not a valid value for field '%s'. The allowed range is %g to %g";
// The rejected text comes first and the field name second. The float and boolean messages below
// keep this order, while SFieldAccessError puts the field first.
inline constexpr char SInvalidIntegerValue[] = "'%s' is not a valid integer value for field '%s'";
inline constexpr char SInvalidFloatValue[] = "'%s' is not a valid floating point value for field '%s'";
inline constexpr char SInvalidBoolValue[] = "'%s' is not a valid boolean value for field '%s'";
inline constexpr char SFieldValueError[] = "Invalid value for field '%s'";
inline constexpr char SFieldIndexError[] = "Field index out of range";
inline constexpr char SDuplicateFieldName[] = "Duplicate field name '%s'";
inline constexpr char SFieldNameMissing[] = "Field name missing";
inline constexpr char SIndexNotFound[] = "Index '%s' not found";
inline constexpr char SNoFieldIndexes[] = "No index currently active";
// Takes the table name, then the field list as one string.
inline constexpr char SNoIndexForFields[] = "Table '%s' has no index for fields '%s'";
inline constexpr char SDuplicateIndexName[] = "Duplicate index name '%s'";
inline constexpr char SRecordNotFound[] = "Record not found";
inline constexpr char SBookmarkNotFound[] = "Bookmark not found for dataset";
// Raised by TDataSource::SetDataSet when the new dataset already leads back to that same source.
inline constexpr char SCircularDataLink[] = "Circular datalinks are not allowed";
inline constexpr char SDataSourceChange[] = "DataSource cannot be changed";
inline constexpr char SLookupInfoError[] = "Lookup information for field '%s' is incomplete";
inline constexpr char SInvalidCalcType[] = "Field '%s' cannot be a calculated or lookup field";
inline constexpr char SDataSetMissing[] = "Field '%s' has no dataset";
// Three strings in fixed order: field, expected type, actual type. Swapping the last two still
// formats, but reverses the meaning.
inline constexpr char SFieldTypeMismatch[] = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr char SNotABlobField[] = "Field '%s' is not a blob field";
inline constexpr char SDatabaseClosed[] = "Cannot perform this operation on a closed database";
inline constexpr char SDatabaseOpen[] = "Cannot perform this operation on an open database";
inline constexpr char SDatabaseNameMissing[] = "Database name missing";
inline constexpr char SDuplicateDatabaseName[] = "Duplicate database name '%s'";
inline constexpr char SNoTableName[] = "Missing TableName property";
// Unlike most names in these texts, the alias is not put in quotes.
inline constexpr char SUnknownAlias[] = "Unknown database alias: %s";
inline constexpr char SDirNotFound[] = "Directory %s does not exist";
inline constexpr char SNotInTransaction[] = "Database is not in transaction";
inline constexpr char SInTransaction[] = "Database is already in transaction";
inline constexpr char SNoDataSet[] = "Missing DataSet property";
inline constexpr char SInvalidBookmark[] = "Invalid bookmark";
inline constexpr char SNotSupported[] = "Operation not supported";
inline constexpr char SMasterFieldsMismatch[] = "Master fields and index fields do not match";
inline constexpr char SParameterNotFound[] = "Parameter '%s' not found";
inline constexpr char SNoParameterValue[] = "No value for parameter '%s'";
inline constexpr char SHandleError[] = "Error creating cursor handle";
inline constexpr char SInvalidBatchMove[] = "Invalid batch move parameters";

// Filter expressions.
inline constexpr char SExprTermination[] = "Filter expression incorrectly terminated";
inline constexpr char SExprNameError[] = "Unterminated field name";
inline constexpr char SExprStringError[] = "Unterminated string constant";
// The character is passed as a string, because the placeholder is %s.
inline constexpr char SExprInvalidChar[] = "Invalid filter expression character: '%s'";
// The quoted parenthesis is literal text; the single argument describes what was found instead.
// With SExprNothing it reads "')' expected but nothing found".
inline constexpr char SExprNoRParen[] = "')' expected but %s found";
inline constexpr char SExprNoRParenOrComma[] = "')' or ',' expected but %s found";
inline constexpr char SExprExpected[] = "Expression expected but %s found";
// Takes no arguments; the quoted operators are part of the text.
inline constexpr char SExprBadNullTest[] = "NULL only allowed with '=' and '<>'";
inline constexpr char SExprTypeMis[] = "Type mismatch in expression";
inline constexpr char SExprIncorrect[] = "Incorrectly formed filter expression";
inline constexpr char SExprTooDeep[] = "Filter expression nested too deeply";
// A fragment rather than a message: it fits the "but %s found" texts above, so it stays lower case
// and has no full stop.
inline constexpr char SExprNothing[] = "nothing";
}  // namespace dbconsts
