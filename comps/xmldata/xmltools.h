// The XML form of a dataset (the `xmlData` document) and of a task's
// catalogue of table definitions (`xmlData`/`TableDefs`, the environment
// definitions file datadefs.xml): writing a dataset's field definitions and
// records into an XML tree, a file or a text, and reading such a document
// back into a dataset, creating its table, indexes, display properties,
// constraints and records. Byte layout and reading rules: docs/xmldata.md.
//
// Reading a document is one unit of work: when it fails part-way, a table it
// created is removed (a table it replaced comes back), indexes it added are
// dropped and the records it appended are rolled back. A table outside the
// directories set with TXMLTableRoots is refused before anything is done.
#pragma once

#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/object.h"

class TDataSet;
class TXMLTag;
class TXMLTree;

// The option set of every function; a member number outside 0 to 5 is never
// contained. The macro language's constants are the members' bit masks.
ZOT_ENUM(TXMLToolsOption, xttFieldDefs, xttFieldProperties, xttFieldConstraints, xttLongDefs, xttData,
         xttIndexDefs);
ZOT_SET(TXMLToolsOptions, TXMLToolsOption);

// The option set of an integer mask (bits 0 to 5; higher bits are ignored).
TXMLToolsOptions XMLToolsOptionsFromMask(std::int64_t mask);
// All six members.
TXMLToolsOptions AllXMLToolsOptions();

// --- writing
void SaveToXML(TDataSet* dataset, TXMLTree* tree, TXMLToolsOptions options);
void SaveToXMLEx(TDataSet* dataset, TXMLTree* tree, TXMLTree* defs, TXMLToolsOptions options);
// One `FD` element per field of the field list, in the name mode of the last
// write (xttLongDefs gives the one-letter names).
void SaveFieldDefsToXML(TDataSet* dataset, TXMLTag* tag);
// One `R` element per record, each with one `F` element (N, V) per field.
void SaveDataToXML(TDataSet* dataset, TXMLTag* tag);
void SaveToXMLFile(TDataSet* dataset, const AnsiString& fileName, TXMLToolsOptions options);
void SaveToXMLFileEx(TDataSet* dataset, const AnsiString& fileName, TXMLTree* defs, TXMLToolsOptions options);
void SaveToXMLString(TDataSet* dataset, AnsiString& text, TXMLToolsOptions options);
// Appends the document's lines to `text`: no declaration, no line breaks.
void SaveToXMLStringNb(TDataSet* dataset, AnsiString& text, TXMLToolsOptions options);
void SaveToXMLStringNbEx(TDataSet* dataset, AnsiString& text, TXMLTree* defs, TXMLToolsOptions options);

// --- reading
void LoadFromXML(TDataSet* dataset, TXMLTree* tree, TXMLToolsOptions options);
void LoadFromXMLEx(TDataSet* dataset, TXMLTree* tree, TXMLTree* defs, TXMLToolsOptions options);
void LoadFieldDefsFromXML(TDataSet* dataset, TXMLTag* fieldDefs);
void LoadFieldPropsFromXML(TDataSet* dataset, TXMLTag* fieldDefs);
void LoadFieldConstraintsFromXML(TDataSet* dataset, TXMLTag* fieldDefs);
void LoadIndexDefsFromXML(TDataSet* dataset, TXMLTag* indexDefs);
void LoadDataFromXML(TDataSet* dataset, TXMLTag* rows);
void LoadFromXMLFile(TDataSet* dataset, const AnsiString& fileName, TXMLToolsOptions options);
void LoadFromXMLFileEx(TDataSet* dataset, const AnsiString& fileName, TXMLTree* defs, TXMLToolsOptions options);
void LoadFromXMLString(TDataSet* dataset, const AnsiString& text, TXMLToolsOptions options);
void LoadFromXMLStringEx(TDataSet* dataset, const AnsiString& text, TXMLTree* defs, TXMLToolsOptions options);

// --- the catalogue
void CreateFromXMLEx(TDataSet* dataset, const AnsiString& name, TXMLTree* defs, TXMLToolsOptions options);
void CreateFromXMLFileEx(TDataSet* dataset, const AnsiString& name, bool deleteExisting, TXMLTree* defs,
                         TXMLToolsOptions options);
bool CheckFromXMLEx(TDataSet* dataset, const AnsiString& name, TXMLTree* defs, TXMLToolsOptions options);
bool CheckFromXMLFileEx(TDataSet* dataset, const AnsiString& name, TXMLTree* defs, TXMLToolsOptions options);
// The name of the first definition whose fields match the dataset's, or "".
AnsiString FindXMLFieldDefsName(TDataSet* dataset, TXMLTree* defs);
// The FieldDefs / IndexDefs element of the definition named exactly `name`.
TXMLTag* FindXMLFieldDefsTag(TXMLTree* defs, const AnsiString& name);
TXMLTag* FindXMLIndexDefsTag(TXMLTree* defs, const AnsiString& name);

// The directories inside which reading and creating may touch a table file
// (the task's directories), for as long as the object lives; the previous
// set comes back when it goes. With no directories set (the default) any
// table may be touched. A TTable whose file lies elsewhere makes the reading
// and creating functions raise EDatabaseError before they change anything.
class TXMLTableRoots {
 public:
  explicit TXMLTableRoots(std::vector<AnsiString> roots);
  ~TXMLTableRoots();
  TXMLTableRoots(const TXMLTableRoots&) = delete;
  TXMLTableRoots& operator=(const TXMLTableRoots&) = delete;

 private:
  std::vector<AnsiString> previous_;
};
