// The class library's standard message texts (its run-time, conversion,
// variant, list, stream and component messages), used with Format where they
// take arguments. The texts are exact: callers and stored logs compare them.
#pragma once

// Conversions
inline constexpr char SInvalidInteger[] = "'%s' is not a valid integer value";
// Format puts the rejected text between the apostrophes, so the input 12x reads '12x' is not a
// valid floating point value.
inline constexpr char SInvalidFloat[] = "'%s' is not a valid floating point value";
inline constexpr char SInvalidCurrency[] = "'%s' is not a valid currency value";
inline constexpr char SInvalidDate[] = "'%s' is not a valid date";
inline constexpr char SInvalidTime[] = "'%s' is not a valid time";
inline constexpr char SInvalidDateTime[] = "'%s' is not a valid date and time";
// Takes two integers, not a string: 5 and 7 read '5.7'.
inline constexpr char SInvalidTimeStamp[] = "'%d.%d' is not a valid timestamp";
inline constexpr char SInvalidBoolean[] = "'%s' is not a valid boolean value";
inline constexpr char SInvalidGUID[] = "'%s' is not a valid GUID value";
// This text and the next have no placeholder, so the rejected numbers do not appear in them.
inline constexpr char SDateEncodeError[] = "Invalid argument to date encode";
inline constexpr char STimeEncodeError[] = "Invalid argument to time encode";
// The argument is the format string itself, shown as plain text, so a % inside it is not expanded
// again.
inline constexpr char SInvalidFormat[] = "Format '%s' invalid or incompatible with argument";
inline constexpr char SArgumentMissing[] = "No argument for format '%s'";
inline constexpr char SInvalidInput[] = "Invalid numeric input";

// Run-time errors
inline constexpr char SOutOfMemory[] = "Out of memory";
// The code is shown as a bare decimal number: 5 gives "I/O error 5".
inline constexpr char SInOutError[] = "I/O error %d";
inline constexpr char SFileNotFound[] = "File not found";
inline constexpr char SInvalidFilename[] = "Invalid filename";
inline constexpr char STooManyOpenFiles[] = "Too many open files";
inline constexpr char SAccessDenied[] = "File access denied";
inline constexpr char SEndOfFile[] = "Read beyond end of file";
inline constexpr char SDiskFull[] = "Disk full";
inline constexpr char SDivByZero[] = "Division by zero";
inline constexpr char SRangeError[] = "Range check error";
inline constexpr char SIntOverflow[] = "Integer overflow";
inline constexpr char SInvalidOp[] = "Invalid floating point operation";
inline constexpr char SZeroDivide[] = "Floating point division by zero";
inline constexpr char SOverflow[] = "Floating point overflow";
inline constexpr char SUnderflow[] = "Floating point underflow";
inline constexpr char SInvalidPointer[] = "Invalid pointer operation";
inline constexpr char SInvalidCast[] = "Invalid class typecast";
// The arguments are a pointer, a string and a pointer, in that order; the string supplies the word
// before "of address".
inline constexpr char SAccessViolation[] = "Access violation at address %p. %s of address %p";
inline constexpr char SStackOverflow[] = "Stack overflow";
inline constexpr char SOperationAborted[] = "Operation aborted";
inline constexpr char SAbstractError[] = "Abstract Error";
inline constexpr char SAssertionFailed[] = "Assertion failed";
inline constexpr char SAssertError[] = "%s (%s, line %d)";
// The two blanks after the period and the CR LF before the second argument belong to the exact
// text. The number comes first, the description second.
inline constexpr char SOSError[] = "System Error.  Code: %d.\r\n%s";
// Has no placeholder, so it needs neither a code nor a description.
inline constexpr char SUnkOSError[] = "A call to an OS function failed";

// Variants
inline constexpr char SInvalidVarCast[] = "Invalid variant type conversion";
inline constexpr char SInvalidVarOp[] = "Invalid variant operation";
inline constexpr char SInvalidVarNullOp[] = "Invalid NULL variant operation";
// The source type comes first and the target type second, both as strings, so type codes must be
// turned into names before the call.
inline constexpr char SVarTypeCouldNotConvert[] = "Could not convert variant of type (%s) into type (%s)";
// Same argument order as the message above: from, then into.
inline constexpr char SVarTypeConvertOverflow[] = "Overflow while converting variant of type (%s) into type (%s)";
inline constexpr char SVarOverflow[] = "Variant overflow";
inline constexpr char SVarInvalid[] = "Invalid argument";
inline constexpr char SVarBadType[] = "Invalid variant type";
inline constexpr char SVarNotImplemented[] = "Operation not supported";
inline constexpr char SVarUnexpected[] = "Unexpected variant error";
// Names a single type; the next message is the one for a conversion and takes two.
inline constexpr char SVarTypeRangeCheck1[] = "Range check error for variant of type (%s)";
inline constexpr char SVarTypeRangeCheck2[] =
    "Range check error while converting variant of type (%s) into type (%s)";
inline constexpr char SVarArrayCreate[] = "Error creating variant or safe array";
// Unlike SListIndexError, this does not show the index.
inline constexpr char SVarArrayBounds[] = "Variant or safe array index out of bounds";
inline constexpr char SVarArrayLocked[] = "Variant or safe array is locked";
inline constexpr char SVarNotArray[] = "Variant is not an array";
inline constexpr char SDispatchError[] = "Variant method calls not supported";

// Lists and string lists
inline constexpr char SListIndexError[] = "List index out of bounds (%d)";
// TStringList::SetCapacity passes the requested capacity, not the count: asking a list of 10 lines
// for 4 shows (4).
inline constexpr char SListCapacityError[] = "List capacity out of bounds (%d)";
inline constexpr char SListCountError[] = "List count out of bounds (%d)";
// TStringList::Add raises it under dupError. There is no placeholder, so the 0 passed with it does
// not show. The rtl namespace in stringlist.h offers the same text as kDuplicateString.
inline constexpr char SDuplicateString[] = "String list does not allow duplicates";
// Raised when a line is inserted at a chosen index or overwritten in a sorted TStringList, since
// either could break the order; also offered as rtl::kSortedListError.
inline constexpr char SSortedListError[] = "Operation not allowed on sorted list";
// The "$0" is literal text before the hexadecimal digits, so the value 16 reads ($010).
inline constexpr char SDuplicateItem[] = "List does not allow duplicates ($0%x)";
inline constexpr char SBitsIndexError[] = "Bits index out of range";

// Classes, components, properties
inline constexpr char SAssignError[] = "Cannot assign a %s to a %s";
inline constexpr char SClassNotFound[] = "Class %s not found";
inline constexpr char SDuplicateClass[] = "A class named %s already exists";
inline constexpr char SDuplicateName[] = "A component named %s already exists";
inline constexpr char SInvalidName[] = "'%s' is not a valid component name";
inline constexpr char SUnknownProperty[] = "Property %s does not exist";
inline constexpr char SReadOnlyProperty[] = "Property is read-only";
inline constexpr char SInvalidPropertyValue[] = "Invalid property value";
inline constexpr char SInvalidPropertyPath[] = "Invalid property path";
inline constexpr char SInvalidPropertyType[] = "Invalid property type: %s";
inline constexpr char SInvalidPropertyElement[] = "Invalid property element: %s";
// The first three strings are joined without anything between them, so the caller must supply the
// separator: Form1, a point, Caption and a reason read "Error reading Form1.Caption: " and the
// reason.
inline constexpr char SPropertyException[] = "Error reading %s%s%s: %s";
inline constexpr char SAncestorNotFound[] = "Ancestor for '%s' not found";
inline constexpr char SPropertyOutOfRange[] = "%s property out of range";
// The lower limit comes first: 1 and 10 read "Value must be between 1 and 10".
inline constexpr char SOutOfRange[] = "Value must be between %d and %d";

// Streams and form files
inline constexpr char SFCreateError[] = "Cannot create file %s";
// The text that stringlist.h documents for a file that cannot be opened for loading; the argument
// is the file name.
inline constexpr char SFOpenError[] = "Cannot open file %s";
// The Ex forms take a second string, the reason, after the file name, and put the name in double
// quotes.
inline constexpr char SFCreateErrorEx[] = "Cannot create file \"%s\". %s";
inline constexpr char SFOpenErrorEx[] = "Cannot open file \"%s\". %s";
inline constexpr char SReadError[] = "Stream read error";
inline constexpr char SWriteError[] = "Stream write error";
inline constexpr char SMemoryStreamError[] = "Out of memory while expanding memory stream";
inline constexpr char SInvalidImage[] = "Invalid stream format";
inline constexpr char SResNotFound[] = "Resource %s not found";
inline constexpr char SInvalidBinary[] = "Invalid binary value";
inline constexpr char SCharExpected[] = "''%s'' expected";
inline constexpr char SParseError[] = "%s on line %d";
inline constexpr char SIdentifierExpected[] = "Identifier expected";
inline constexpr char SStringExpected[] = "String expected";
inline constexpr char SNumberExpected[] = "Number expected";
// The symbol is inserted without quotes, so any that are wanted must be part of the argument.
inline constexpr char SSymbolExpected[] = "%s expected";
inline constexpr char SInvalidString[] = "Invalid string constant";
inline constexpr char SLineTooLong[] = "Line too long";
inline constexpr char SDuplicateReference[] = "WriteObject called twice for the same instance";

// Ini files and registry
inline constexpr char SIniFileWriteError[] = "Unable to write to %s";
// The key is shown without quotes, while the three messages below put their argument between
// apostrophes.
inline constexpr char SRegCreateFailed[] = "Failed to create key %s";
inline constexpr char SRegSetDataFailed[] = "Failed to set data for '%s'";
inline constexpr char SRegGetDataFailed[] = "Failed to get data for '%s'";
inline constexpr char SInvalidRegType[] = "Invalid data type for '%s'";
