// The dataset XML document: writer, catalogue matching and the reading
// pipeline (field definitions, indexes, display properties, constraints,
// records) as one unit of work.
#include "comps/xmldata/xmltools.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comps/tables/listtbl.h"
#include "platform/db/dataset.h"
#include "platform/db/dbierrors.h"
#include "platform/db/engine.h"
#include "platform/db/memtable.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/db/tablefiles.h"
#include "platform/os/atomicfile.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmltree.h"

namespace {

// The name mode of field definitions: one-letter names (set by xttLongDefs)
// or long ones, set right before a write of the definitions.
thread_local bool g_shortNames = false;

// A function-local static is built on first use, so the list exists whenever the first caller
// needs it. The whole process shares this list, while the name mode and the current read scope are
// kept per thread.
std::vector<AnsiString>& Roots() {
  static std::vector<AnsiString> roots;
  return roots;
}

constexpr std::string_view SXmlTableOutside = CP1251("Таблица вне каталогов задачи: %s");

// Upper bound for a type number read from a document; LoadFieldDefsFromXML turns anything outside
// 0 to this value into ftUnknown before the cast.
constexpr int kLastFieldType = ftGuid;

// --- attributes

const AnsiString* AttrValue(const TXMLTag* tag, std::string_view name) {
  // The result points into the attribute itself, so it is good only while the tag lives. Null
  // means the attribute is absent; an attribute that is present but empty gives a pointer to an
  // empty string.
  const TXMLAttr* a = tag->Attr()->Find(name);
  return a ? &a->Value : nullptr;
}

// The long attribute, else the short one (when the element has a short form).
const AnsiString* LongShort(const TXMLTag* tag, std::string_view longName, std::string_view shortName) {
  // A long attribute wins even when its value is empty, because only its absence leads to the
  // short name.
  if (const AnsiString* v = AttrValue(tag, longName)) return v;
  return shortName.empty() ? nullptr : AttrValue(tag, shortName);
}

// A missing attribute and a text that is no integer both give false, so callers leave the property
// as it was in either case.
bool IntOf(const AnsiString* value, int& out) { return value && TryStrToInt(*value, out); }

// A definition's name: `Name`, else `TableName`, else `N`.
const AnsiString* DefinitionName(const TXMLTag* tag) {
  if (const AnsiString* v = AttrValue(tag, "Name")) return v;
  if (const AnsiString* v = AttrValue(tag, "TableName")) return v;
  return AttrValue(tag, "N");
}

// A null tree is accepted and gives null, which lets the catalogue functions take a null `defs`
// without a check of their own.
TXMLTag* DocumentRoot(TXMLTree* tree) { return tree ? tree->Items()->Find("xmlData") : nullptr; }

TXMLTag* TableDefsTag(TXMLTree* defs) {
  TXMLTag* root = DocumentRoot(defs);
  return root ? root->Items()->Find("TableDefs") : nullptr;
}

// --- field kinds

template <class T>
bool Is(const TField* f) {
  // Descendants of T count too, so the order of tests matters wherever one field class derives
  // from another.
  return f->InheritsFrom(T::StaticClass());
}

// Bytes fields carry their size as well: without it a document of their
// table could not be read back (a table cannot be made with a sizeless
// bytes field). Readers take the size of any field type.
bool HasByteSize(const TField* f) { return Is<TBytesField>(f) || Is<TVarBytesField>(f); }

AnsiString ValueText(TField* f) {
  // Date-time values travel as the number of the date-time: days since
  // 30 December 1899 with the time as the fraction; a blank one is 0.
  if (Is<TDateTimeField>(f)) return FloatToStr(f->IsNull() ? 0.0 : f->AsDateTime());
  // Null and empty values share one text form here, since the writers emit an attribute for every
  // field whether it holds a value or not.
  return f->AsString();
}

// --- table files

bool IsFileTable(TDataSet* ds) { return ObjectAs<TTable>(ds) && !ObjectAs<TMemoryTable>(ds); }

// Refuses a table file outside the directories set by TXMLTableRoots.
void CheckTablePath(TDataSet* ds) {
  // An empty list means no restriction. Memory tables and datasets that are not tables have no
  // file to check.
  if (Roots().empty() || !IsFileTable(ds)) return;
  auto* t = static_cast<TTable*>(ds);
  // Without a table name there is no file path to compare yet.
  if (t->TableName().empty()) return;
  const AnsiString path = t->TableFilePath();
  for (const AnsiString& root : Roots())
    if (!root.empty() && dbe::PathInside(path, os::ResolvePath(root))) return;
  // Reached when no root contains the path. Empty entries are skipped rather than treated as a
  // match, so a list holding only empty texts refuses every named file table.
  DatabaseError(Format(SXmlTableOutside, {path}), t);
}

// Only a suffix is added, so the copy stays in the table's own directory. The process id keeps the
// copies of two processes apart.
AnsiString AsideName(const AnsiString& path) {
  return path + ".zot-xmlold-" + std::to_string(::getpid());
}

// One reading of a document, a catalogue definition or a part of one: what
// it changed, so that a failure takes all of it back. The outermost reading
// function of a call owns it; nested steps report to it.
class TReadScope {
 public:
  // The first scope on a thread becomes the owner. When ReadParts calls LoadFieldDefsFromXML, the
  // latter's scope finds current_ set, stays inert, and the step records its changes through
  // Current(). Called directly, the same function owns its scope and undoes its own work.
  explicit TReadScope(TDataSet* ds) : outer_(current_ == nullptr) {
    if (outer_) {
      current_ = this;
      ds_ = ds;
    }
  }
  // Leaving without Commit, by exception or early return, triggers the undo. The pointer is
  // cleared last, and only by the owner, so an inner scope that ends does not detach the steps
  // that follow it.
  ~TReadScope() {
    if (!outer_) return;
    if (!done_) Undo();
    current_ = nullptr;
  }
  // current_ holds the address of the owning object, so a copy would not be the registered scope
  // and would undo the same work twice.
  TReadScope(const TReadScope&) = delete;
  TReadScope& operator=(const TReadScope&) = delete;

  // Dereferences without a test: call it only where a scope is alive on this thread.
  static TReadScope& Current() { return *current_; }

  // The work is kept: the table a replaced one was moved aside for goes.
  void Commit() {
    if (!outer_) return;
    if (rows_) {
      // The rows are committed while done_ is still false. If this throws, the destructor still
      // runs the whole undo, including the rollback, as rows_ is cleared only afterwards.
      rows_table_->Commit();
      rows_ = false;
      rows_table_.reset();
    }
    // Set before the old copy is deleted: from here on the new table is the valid one, and trouble
    // with the copy must not bring the old table back.
    done_ = true;
    if (!aside_.empty()) {
      try {
        dbe::Table::Delete(aside_);
      } catch (const Exception&) {
        // A stale copy of the replaced table is left; the work is done.
      }
    }
  }

  // The table is made anew: an existing one is moved aside until the end.
  void CreateTable(TTable* t) {
    CheckTablePath(t);
    if (IsFileTable(t)) {
      table_ = t;
      path_ = t->TableFilePath();
      // An original that is already aside must not be displaced. When CreateFromXMLFileEx deletes
      // the table first, DeleteTable has moved it, aside_ is set, and this step only creates the
      // new file.
      if (aside_.empty() && dbe::Table::Exists(path_)) MoveAside();
    }
    // The new table gets the document's indexes, not those of a table it replaces.
    t->IndexDefs().Clear();
    t->CreateTable();
    // Set only after the creation succeeded. If it throws after a move, Undo still puts the
    // original back, because a non-empty aside_ is enough for that.
    created_ = true;
  }

  // The existing table is removed (moved aside until the end).
  void DeleteTable(TTable* t) {
    CheckTablePath(t);
    // With no file to rename, the table is deleted at once and nothing is noted for Undo.
    if (!IsFileTable(t)) {
      t->DeleteTable();
      return;
    }
    table_ = t;
    path_ = t->TableFilePath();
    // The first removal keeps the original. If one is already aside, the table now at the path is
    // a later one and can be deleted outright.
    if (aside_.empty()) MoveAside();
    else t->DeleteTable();
  }

  // Call this after the index exists, so that Undo drops only indexes that were really added. The
  // names matter for a table that existed before; a table made by this reading goes away with its
  // indexes.
  void IndexAdded(TTable* t, const AnsiString& name) {
    table_ = t;
    indexes_.push_back(name);
  }

  // Records are appended inside one transaction of the table file (unless
  // the caller's database transaction holds the table: then it decides).
  void BeginRows(TDataSet* ds) {
    // A second call within the same reading keeps the mode chosen by the first.
    if (rows_ || fallback_) return;
    auto* bde = ObjectAs<TBDEDataSet>(ds);
    auto* db = ObjectAs<TDBDataSet>(ds);
    // A transaction of our own needs an open engine handle and no running transaction on the
    // dataset's database. The shared pointer keeps the engine table alive for Commit or Rollback
    // even if the dataset closes its handle in between.
    if (bde && bde->Handle() && !(db && db->Database() && db->Database()->InTransaction())) {
      rows_table_ = bde->Handle()->GetTable().shared_from_this();
      rows_table_->StartTransaction();
      // Set after StartTransaction returned, so a transaction that failed to start is never rolled
      // back or committed.
      rows_ = true;
      return;
    }
    // Covers datasets without an engine handle and tables inside the caller's transaction; their
    // records are taken back one by one.
    fallback_ = true;
  }
  // Without a transaction of our own the appended records are remembered.
  void RowPosted(TDataSet* ds) {
    // The bookmark is taken after Post, when the record has its place in the dataset.
    if (fallback_) appended_.push_back(ds->Bookmark());
  }

 private:
  void MoveAside() {
    aside_ = AsideName(path_);
    // Commit tolerates a copy it could not delete, and a later reading in this process would use
    // the same name. Removing the leftover frees the name for the rename.
    if (dbe::Table::Exists(aside_)) dbe::Table::Delete(aside_);
    dbe::Table::Rename(path_, aside_);
  }

  // Every step is tried; a failure of one does not stop the others.
  void Undo() {
    // Each step gets its own try block, and Exception and its descendants are swallowed: this runs
    // from a destructor, often while another exception is already on its way.
    auto attempt = [](auto&& step) {
      try {
        step();
      } catch (const Exception&) {
      }
    };
    // The unfinished record is dropped first, so that the rollback, the bookmark moves and the
    // closing below start from a dataset that is not being edited.
    if (ds_->State() == dsInsert || ds_->State() == dsEdit) attempt([&] { ds_->Cancel(); });
    if (rows_) {
      rows_ = false;
      attempt([&] { rows_table_->Rollback(); });
      // The rollback acts on the engine table beneath the dataset, so the handle and the dataset's
      // view have to be brought up to date. A table made by this reading is not refreshed, as it
      // is closed further down.
      if (auto* bde = ObjectAs<TBDEDataSet>(ds_); bde && bde->Handle()) bde->Handle()->Invalidate();
      if (!created_ && ds_->Active()) attempt([&] { ds_->Refresh(); });
    }
    rows_table_.reset();
    if (fallback_ && !created_) {
      // The last appended record goes first. Records whose bookmark no longer holds are passed
      // over.
      for (auto it = appended_.rbegin(); it != appended_.rend(); ++it)
        attempt([&] {
          if (ds_->BookmarkValid(*it)) {
            ds_->GotoBookmark(*it);
            ds_->Delete();
          }
        });
    }
    // A table made by this reading (a memory table too) is closed: what it
    // showed is gone.
    if (created_) attempt([&] { ds_->Close(); });
    // Only a table that was there before needs its indexes dropped one by one. It is closed first,
    // since deleting an index changes the table's files.
    if (table_ && !created_ && !indexes_.empty()) {
      attempt([&] { table_->Close(); });
      for (const AnsiString& name : indexes_) attempt([&] { table_->DeleteIndex(name); });
    }
    // The order is fixed: close the table, delete the new file, then rename the old one back. The
    // rename needs the path free. The condition also covers a table that was moved aside but never
    // replaced.
    if (table_ && (created_ || !aside_.empty())) {
      attempt([&] { table_->Close(); });
      if (created_) attempt([&] {
        if (dbe::Table::Exists(path_)) dbe::Table::Delete(path_);
      });
      if (!aside_.empty()) attempt([&] { dbe::Table::Rename(aside_, path_); });
    }
  }

  // One owner per thread, so readings on two threads do not nest into each other.
  static thread_local TReadScope* current_;
  bool outer_;
  bool done_ = false;
  TDataSet* ds_ = nullptr;
  // Set when a file table is created or removed or an index is added; it stays null when only
  // records are read, and Undo then skips the table steps.
  TTable* table_ = nullptr;
  AnsiString path_;
  AnsiString aside_;
  bool created_ = false;
  std::vector<AnsiString> indexes_;
  // BeginRows sets either this flag or fallback_, so appended records are taken back by rollback
  // or by bookmark, not by both.
  bool rows_ = false;
  std::shared_ptr<dbe::Table> rows_table_;
  bool fallback_ = false;
  std::vector<TBookmarkStr> appended_;
};

thread_local TReadScope* TReadScope::current_ = nullptr;

// Steps 4 to 6 of reading: open the dataset when it has something to open
// and something is asked of it, then apply properties and constraints.
bool OpenAndApply(TDataSet* ds, TXMLTag* fieldDefs, TXMLToolsOptions o) {
  auto* t = ObjectAs<TTable>(ds);
  // Definitions in memory are enough for a dataset that is no table; a table may also be opened
  // from an existing file with no definitions loaded.
  const bool defined = ds->FieldDefs().Count() > 0 || (t && t->Exists());
  if (!defined) return false;
  // With only field or index definitions asked for, the dataset stays closed.
  if (!o.Contains(xttFieldProperties) && !o.Contains(xttFieldConstraints) && !o.Contains(xttData)) return false;
  // The two steps below look fields up by name in the dataset, so they come after the opening. The
  // result true tells ReadParts that records can be appended.
  ds->Open();
  if (o.Contains(xttFieldProperties)) LoadFieldPropsFromXML(ds, fieldDefs);
  if (o.Contains(xttFieldConstraints)) LoadFieldConstraintsFromXML(ds, fieldDefs);
  return true;
}

// Steps 2 to 7 with the parts found.
void ReadParts(TDataSet* ds, TXMLTag* fieldDefs, TXMLTag* indexDefs, TXMLTag* rows, TXMLToolsOptions o) {
  // The scope comes before the path check and all changes, so a failure in any later step takes
  // back the earlier ones too.
  TReadScope scope(ds);
  CheckTablePath(ds);
  // This step creates the table; the index step returns early when no table exists, and both
  // precede the opening, as indexes are added in exclusive mode.
  if (o.Contains(xttFieldDefs)) LoadFieldDefsFromXML(ds, fieldDefs);
  if (indexDefs && o.Contains(xttIndexDefs)) LoadIndexDefsFromXML(ds, indexDefs);
  // OpenAndApply stands first in the condition so that it runs even when the document has no rows
  // or data was not asked for.
  if (OpenAndApply(ds, fieldDefs, o) && rows && o.Contains(xttData)) LoadDataFromXML(ds, rows);
  scope.Commit();
}

// The save forms: controls off, the current record kept, all of it also on
// an error.
template <class F>
void Saving(TDataSet* ds, F&& body) {
  // The writers walk the dataset from the first record to the last; with controls off, linked
  // controls don't follow the walk.
  ds->DisableControls();
  TBookmarkStr bookmark;
  auto restore = [&] {
    // The bookmark is empty if the dataset was closed at the start, and it may have lost its
    // record by now; in both cases only the controls are switched back.
    if (!bookmark.empty() && ds->Active() && ds->BookmarkValid(bookmark)) ds->GotoBookmark(bookmark);
    ds->EnableControls();
  };
  try {
    if (ds->Active()) bookmark = ds->Bookmark();
    body();
  } catch (...) {
    // If going back to the record throws, EnableControls in the lambda was not reached, so it is
    // called here. The first exception is the one passed on.
    try {
      restore();
    } catch (const Exception&) {
      ds->EnableControls();
    }
    throw;
  }
  restore();
}

// The load forms: the dataset closed and emptied of definitions and fields,
// a tree read by `fill`, the document read; controls on again at the end.
template <class F>
void Loading(TDataSet* ds, F&& fill, TXMLTree* defs, bool ex, TXMLToolsOptions o) {
  // The dataset is emptied before the document is read, outside any TReadScope. A file or text
  // that fails to parse therefore leaves it closed, without definitions or fields.
  ds->Close();
  ds->DisableControls();
  try {
    ds->FieldDefs().Clear();
    ds->DestroyFields();
    TXMLTree tree("Windows-1251");
    // Parsing happens before any table is touched: the read scope starts inside the LoadFromXML
    // calls below.
    fill(tree);
    if (ex) LoadFromXMLEx(ds, &tree, defs, o);
    else LoadFromXML(ds, &tree, o);
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}

// The file and string forms write the bytes the tree's writer gives for the
// tree SaveToXML (SaveToXMLEx) would build, line by line, without building
// the tree: one element a line, `eol` after each ("" for the single-line
// form), empty elements as "<Name />".
class TDocWriter {
 public:
  // Output is appended to the caller's string, which must outlive the writer, as must the
  // characters behind `eol`.
  TDocWriter(AnsiString& out, std::string_view eol) : out_(out), eol_(eol) {}

  void Write(TDataSet* ds, TXMLTree* defs, TXMLToolsOptions o) {
    // An empty reference covers both no catalogue and no matching definition; the field
    // definitions are then written in full.
    const AnsiString reference = defs ? FindXMLFieldDefsName(ds, defs) : AnsiString();
    const bool withDefs = o.Contains(xttFieldDefs), withData = o.Contains(xttData);
    if (!withDefs && !withData) {
      Line("<xmlData />");
      return;
    }
    Line("<xmlData>");
    if (withDefs && !reference.empty()) {
      Line("<FieldDefs Name=\"" + xml::EscapeAttr(reference) + "\" />");
    } else if (withDefs) {
      // The option selects the short names: with it a field starts N, T, without it Name, Type. It
      // is set for each document, so an earlier write on this thread has no effect.
      g_shortNames = o.Contains(xttLongDefs);
      WriteFieldDefs(ds);
    }
    if (withData) WriteRows(ds);
    Line("</xmlData>");
  }

 private:
  void Line(std::string_view text) {
    out_ += text;
    out_ += eol_;
  }
  void Attr(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    // Field names and values may hold quotes or angle brackets, so they pass through the escape;
    // attribute names are literals and go out as they are.
    out_ += xml::EscapeAttr(value);
    out_ += '"';
  }

  void WriteFieldDefs(TDataSet* ds) {
    const TFields& fields = ds->Fields();
    if (fields.Count() == 0) {
      Line("<FieldDefs />");
      return;
    }
    // This must give the same attributes in the same order as SaveFieldDefsToXML; change the two
    // together.
    const bool s = g_shortNames;
    Line("<FieldDefs>");
    for (int i = 0; i < fields.Count(); ++i) {
      TField* f = fields[i];
      out_ += "<FD";
      Attr(s ? "N" : "Name", f->FieldName());
      Attr(s ? "T" : "Type", IntToStr(static_cast<int>(f->DataType())));
      const bool isFloat = Is<TFloatField>(f), isBcd = Is<TBCDField>(f);
      // Other types carry no size, and the reader then leaves the size of the new definition
      // alone.
      if (isFloat || isBcd || Is<TStringField>(f) || HasByteSize(f)) Attr(s ? "S" : "Size", IntToStr(f->Size()));
      if (isFloat) Attr(s ? "P" : "Precision", IntToStr(static_cast<TFloatField*>(f)->Precision()));
      else if (isBcd) Attr(s ? "P" : "Precision", IntToStr(static_cast<TBCDField*>(f)->Precision));
      Line(" />");
    }
    Line("</FieldDefs>");
  }

  void WriteRows(TDataSet* ds) {
    const TFields& fields = ds->Fields();
    const int n = fields.Count();
    ds->First();
    if (ds->Eof()) {
      Line("<Rows />");
    } else {
      Line("<Rows>");
      while (!ds->Eof()) {
        // A record without fields is an element without children and takes the closed form, as
        // empty elements do elsewhere.
        if (n == 0) {
          Line("<R />");
        } else {
          Line("<R>");
          for (int i = 0; i < n; ++i) {
            TField* f = fields[i];
            out_ += "<F";
            Attr("N", f->FieldName());
            Attr("V", ValueText(f));
            Line(" />");
          }
          Line("</R>");
        }
        ds->Next();
      }
      Line("</Rows>");
    }
    // Leaves the dataset on the first record as SaveDataToXML does; the Saving wrapper then
    // returns to the caller's record.
    ds->First();
  }

  AnsiString& out_;
  std::string_view eol_;
};

// Written by the file form and the plain string form only; the single-line forms start directly
// with the root element.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n";

}  // namespace

TXMLToolsOptions XMLToolsOptionsFromMask(std::int64_t mask) {
  // Bits above the lowest six are dropped: a mask of 65 (0x41) gives the same set as 1, and -1
  // gives all six options.
  return TXMLToolsOptions::FromMask(static_cast<std::uint64_t>(mask) & 0x3F);
}

TXMLToolsOptions AllXMLToolsOptions() { return TXMLToolsOptions::FromMask(0x3F); }

// The new list replaces the old one rather than adding to it. Nested objects must end in reverse
// order of creation, or a list already given up comes back.
TXMLTableRoots::TXMLTableRoots(std::vector<AnsiString> roots) : previous_(std::move(Roots())) {
  Roots() = std::move(roots);
}

TXMLTableRoots::~TXMLTableRoots() { Roots() = std::move(previous_); }

// --- writing

void SaveFieldDefsToXML(TDataSet* dataset, TXMLTag* tag) {
  // The mode is whatever was last set on this thread, long names at first. SaveToXML sets it right
  // before the call.
  const bool s = g_shortNames;
  const TFields& fields = dataset->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    TField* f = fields[i];
    TXMLTag* fd = tag->Items()->Add("FD");
    TXMLAttrList* a = fd->Attr();
    a->Add(s ? "N" : "Name", f->FieldName());
    a->Add(s ? "T" : "Type", IntToStr(static_cast<int>(f->DataType())));
    const bool isFloat = Is<TFloatField>(f), isBcd = Is<TBCDField>(f);
    if (isFloat || isBcd || Is<TStringField>(f) || HasByteSize(f)) a->Add(s ? "S" : "Size", IntToStr(f->Size()));
    if (isFloat) a->Add(s ? "P" : "Precision", IntToStr(static_cast<TFloatField*>(f)->Precision()));
    else if (isBcd) a->Add(s ? "P" : "Precision", IntToStr(static_cast<TBCDField*>(f)->Precision));
  }
}

// Moves the current record and keeps no bookmark. A caller that cares about the position or about
// linked controls has to look after them, as Saving does for the file and string forms.
void SaveDataToXML(TDataSet* dataset, TXMLTag* tag) {
  const TFields& fields = dataset->Fields();
  const int n = fields.Count();
  dataset->First();
  while (!dataset->Eof()) {
    TXMLTag* r = tag->Items()->Add("R");
    for (int i = 0; i < n; ++i) {
      TField* f = fields[i];
      TXMLAttrList* a = r->Items()->Add("F")->Attr();
      a->Add("N", f->FieldName());
      a->Add("V", ValueText(f));
    }
    dataset->Next();
  }
  dataset->First();
}

void SaveToXML(TDataSet* dataset, TXMLTree* tree, TXMLToolsOptions options) {
  TXMLTag* root = tree->Items()->Add("xmlData");
  if (options.Contains(xttFieldDefs)) {
    TXMLTag* fd = root->Items()->Add("FieldDefs");
    g_shortNames = options.Contains(xttLongDefs);
    SaveFieldDefsToXML(dataset, fd);
  }
  if (options.Contains(xttData)) SaveDataToXML(dataset, root->Items()->Add("Rows"));
}

// With a matching definition the document holds only its name, so reading it back needs a
// catalogue with that name, passed to LoadFromXMLEx. Without a match the document describes its
// own fields.
void SaveToXMLEx(TDataSet* dataset, TXMLTree* tree, TXMLTree* defs, TXMLToolsOptions options) {
  const AnsiString name = defs ? FindXMLFieldDefsName(dataset, defs) : AnsiString();
  if (name.empty()) {
    SaveToXML(dataset, tree, options);
    return;
  }
  TXMLTag* root = tree->Items()->Add("xmlData");
  if (options.Contains(xttFieldDefs)) root->Items()->Add("FieldDefs")->Attr()->Add("Name", name);
  if (options.Contains(xttData)) SaveDataToXML(dataset, root->Items()->Add("Rows"));
}

void SaveToXMLFile(TDataSet* dataset, const AnsiString& fileName, TXMLToolsOptions options) {
  SaveToXMLFileEx(dataset, fileName, nullptr, options);
}

void SaveToXMLFileEx(TDataSet* dataset, const AnsiString& fileName, TXMLTree* defs, TXMLToolsOptions options) {
  Saving(dataset, [&] {
    // The whole document is built in memory first, so an error while reading the dataset happens
    // before the file is touched.
    AnsiString bytes(kDeclaration);
    TDocWriter(bytes, "\r\n").Write(dataset, defs, options);
    // Replaced through a temporary file: a failure leaves the old document.
    if (!os::AtomicWriteFile(fileName, bytes)) throw EFCreateError(Format(SFCreateError, {fileName}));
  });
}

void SaveToXMLString(TDataSet* dataset, AnsiString& text, TXMLToolsOptions options) {
  Saving(dataset, [&] {
    AnsiString bytes(kDeclaration);
    TDocWriter(bytes, "\r\n").Write(dataset, nullptr, options);
    // Assigned only after the write succeeded; on an error the caller's text is unchanged.
    text = std::move(bytes);
  });
}

void SaveToXMLStringNb(TDataSet* dataset, AnsiString& text, TXMLToolsOptions options) {
  SaveToXMLStringNbEx(dataset, text, nullptr, options);
}

void SaveToXMLStringNbEx(TDataSet* dataset, AnsiString& text, TXMLTree* defs, TXMLToolsOptions options) {
  // Appends to `text` instead of replacing it. Pass an empty string to get the document alone.
  Saving(dataset, [&] { TDocWriter(text, "").Write(dataset, defs, options); });
}

// --- the catalogue

AnsiString FindXMLFieldDefsName(TDataSet* dataset, TXMLTree* defs) {
  TXMLTag* tableDefs = TableDefsTag(defs);
  if (!tableDefs) return {};
  const TFields& fields = dataset->Fields();
  const int n = fields.Count();
  // Fields are compared by position: a definition with A, B does not fit a dataset with B, A.
  // Sizes and precisions play no part, and the first fitting definition with a name wins.
  for (int d = 0; d < tableDefs->Items()->Count(); ++d) {
    TXMLTag* def = tableDefs->Items()->Items(d);
    TXMLTag* fd = def->Items()->Find("FieldDefs");
    if (!fd || fd->Items()->Count() != n) continue;
    bool match = true;
    for (int j = 0; j < n && match; ++j) {
      const TXMLTag* child = fd->Items()->Items(j);
      const AnsiString* name = LongShort(child, "Name", "N");
      if (!name || !AnsiSameText(*name, fields[j]->FieldName())) {
        match = false;
        break;
      }
      // A definition without a type accepts any field type at that position. A type that is no
      // integer counts as 0 and so fits only a field whose type number is 0.
      if (const AnsiString* type = LongShort(child, "Type", "T")) {
        int t = 0;
        if (!TryStrToInt(*type, t)) t = 0;
        if (t != static_cast<int>(fields[j]->DataType())) match = false;
      }
    }
    if (!match) continue;
    // A fitting definition without any name attribute cannot be referred to, so the search goes
    // on.
    if (const AnsiString* name = DefinitionName(def)) return *name;
  }
  return {};
}

namespace {
TXMLTag* FindDefinition(TXMLTree* defs, const AnsiString& name) {
  if (!defs || name.empty()) return nullptr;
  TXMLTag* tableDefs = TableDefsTag(defs);
  if (!tableDefs) return nullptr;
  for (int d = 0; d < tableDefs->Items()->Count(); ++d) {
    TXMLTag* def = tableDefs->Items()->Items(d);
    const AnsiString* n = DefinitionName(def);
    // The comparison is exact, unlike that of field names, so the catalogue's own spelling is
    // needed here. The first definition of that name wins.
    if (n && *n == name) return def;
  }
  return nullptr;
}
}  // namespace

// Null may mean an unknown name or a definition without this part; callers treat both alike.
TXMLTag* FindXMLFieldDefsTag(TXMLTree* defs, const AnsiString& name) {
  TXMLTag* def = FindDefinition(defs, name);
  return def ? def->Items()->Find("FieldDefs") : nullptr;
}

TXMLTag* FindXMLIndexDefsTag(TXMLTree* defs, const AnsiString& name) {
  TXMLTag* def = FindDefinition(defs, name);
  return def ? def->Items()->Find("IndexDefs") : nullptr;
}

// --- reading

void LoadFieldDefsFromXML(TDataSet* dataset, TXMLTag* fieldDefs) {
  TReadScope scope(dataset);
  int added = 0;
  for (int i = 0; i < fieldDefs->Items()->Count(); ++i) {
    const TXMLTag* child = fieldDefs->Items()->Items(i);
    const AnsiString* name = LongShort(child, "Name", "N");
    const AnsiString* type = LongShort(child, "Type", "T");
    // Incomplete entries are skipped and not counted, so they alone do not cause a table to be
    // made.
    if (!name || !type) continue;
    // Definitions are added to those already there. The file and string forms clear the list
    // beforehand; a direct caller has to do so itself.
    TFieldDef* d = dataset->FieldDefs().AddFieldDef();
    d->Name = *name;
    int value = 0;
    // A text such as \"abc\" or -1 gives ftUnknown rather than a cast to a number outside the
    // enumeration.
    d->DataType = TryStrToInt(*type, value) && value >= 0 && value <= kLastFieldType ? static_cast<TFieldType>(value)
                                                                                     : ftUnknown;
    if (IntOf(LongShort(child, "Size", "S"), value)) d->Size = value;
    if (IntOf(LongShort(child, "Precision", "P"), value)) d->Precision = value;
    d->Required = false;
    ++added;
  }
  // With no usable entry an existing table is left in place, for example when the element only
  // names a catalogue definition. Otherwise the table is replaced, through the scope so that it
  // can be put back.
  if (added > 0)
    if (auto* t = ObjectAs<TTable>(dataset)) TReadScope::Current().CreateTable(t);
  scope.Commit();
}

void LoadFieldPropsFromXML(TDataSet* dataset, TXMLTag* fieldDefs) {
  // Brings the definitions up to date before the count is tested; with none there is nothing to
  // apply.
  dataset->FieldDefs().Update();
  if (dataset->FieldDefs().Count() == 0) return;
  for (int i = 0; i < fieldDefs->Items()->Count(); ++i) {
    const TXMLTag* child = fieldDefs->Items()->Items(i);
    const AnsiString* name = LongShort(child, "Name", "N");
    TField* f = name ? dataset->FindField(*name) : nullptr;
    // Entries for fields the dataset does not have are ignored.
    if (!f) continue;
    int n = 0;
    double x = 0;
    // Each property changes only if its attribute is present and readable. These attributes have
    // long names only.
    if (IntOf(AttrValue(child, "Visible"), n)) f->SetVisible(n != 0);
    if (IntOf(AttrValue(child, "DisplayWidth"), n)) f->SetDisplayWidth(n);
    if (const AnsiString* v = AttrValue(child, "DisplayLabel")) f->SetDisplayLabel(*v);
    if (auto* num = ObjectAs<TNumericField>(f))
      if (const AnsiString* v = AttrValue(child, "DisplayFormat")) num->DisplayFormat = *v;
    // Limits are read as floating numbers or as integers according to the field class; other
    // numeric classes take just the display format.
    if (auto* fl = ObjectAs<TFloatField>(f)) {
      if (IntOf(AttrValue(child, "Currency"), n)) fl->SetCurrency(n != 0);
      if (const AnsiString* v = AttrValue(child, "MinValue"); v && TryStrToFloat(*v, x)) fl->MinValue = x;
      if (const AnsiString* v = AttrValue(child, "MaxValue"); v && TryStrToFloat(*v, x)) fl->MaxValue = x;
    } else if (auto* in = ObjectAs<TIntegerField>(f)) {
      if (IntOf(AttrValue(child, "MinValue"), n)) in->SetMinValue(n);
      if (IntOf(AttrValue(child, "MaxValue"), n)) in->SetMaxValue(n);
    }
  }
}

void LoadFieldConstraintsFromXML(TDataSet* dataset, TXMLTag* fieldDefs) {
  auto* table = ObjectAs<TListTable>(dataset);
  // Constraint texts are applied to a TListTable only; other datasets pass unchanged.
  if (!table) return;
  dataset->FieldDefs().Update();
  if (dataset->FieldDefs().Count() == 0) return;
  int stored = 0;
  for (int i = 0; i < fieldDefs->Items()->Count(); ++i) {
    const TXMLTag* child = fieldDefs->Items()->Items(i);
    const AnsiString* name = LongShort(child, "Name", "N");
    TField* f = name ? dataset->FindField(*name) : nullptr;
    if (!f) continue;
    // The comma joins assignment and count under one `if`. An attribute that is present but empty
    // is stored and counted too.
    if (const AnsiString* v = AttrValue(child, "DefaultExpression")) f->DefaultExpression = *v, ++stored;
    if (const AnsiString* v = AttrValue(child, "CustomConstraint")) f->CustomConstraint = *v, ++stored;
    if (const AnsiString* v = AttrValue(child, "ConstraintErrorMessage")) f->ConstraintErrorMessage = *v, ++stored;
  }
  // Called once, after the texts of all fields are in place, and not at all when the document
  // holds none.
  if (stored > 0) table->SetupConstraints();
}

void LoadIndexDefsFromXML(TDataSet* dataset, TXMLTag* indexDefs) {
  auto* t = ObjectAs<TTable>(dataset);
  // Quietly does nothing without entries, for a dataset that is no table, or when the table has
  // not been created yet.
  if (!indexDefs || indexDefs->Items()->Count() == 0 || !t || !t->Exists()) return;
  TReadScope scope(dataset);
  CheckTablePath(t);
  // Indexes are added with the table held exclusively. The former mode is put back on both ways
  // out, and on an error this happens before the scope's undo.
  const bool exclusive = t->Exclusive();
  t->SetExclusive(true);
  try {
    static constexpr std::pair<const char*, TIndexOption> kOptions[] = {
        {"Primary", ixPrimary},
        {"Unique", ixUnique},
        {"Descending", ixDescending},
        {"CaseInsensitive", ixCaseInsensitive},
        {"Expression", ixExpression},
        {"NonMaintained", ixNonMaintained}};
    for (int i = 0; i < indexDefs->Items()->Count(); ++i) {
      const TXMLTag* child = indexDefs->Items()->Items(i);
      const AnsiString* name = LongShort(child, "Name", "N");
      const AnsiString* fields = LongShort(child, "Fields", "F");
      if (!name || !fields) continue;
      TIndexOptions options;
      for (const auto& [attr, option] : kOptions) {
        int n = 0;
        // Only a number above 0 switches an option on; 0, -1, other text or a missing attribute
        // leave it off.
        if (IntOf(AttrValue(child, attr), n) && n > 0) options.Include(option);
      }
      const AnsiString* desc = AttrValue(child, "DescFields");
      t->AddIndex(*name, *fields, options, desc ? *desc : AnsiString());
      // Reported only once AddIndex has returned. If the third index fails, the first two are
      // dropped again from a table that existed before.
      TReadScope::Current().IndexAdded(t, *name);
    }
  } catch (...) {
    t->SetExclusive(exclusive);
    throw;
  }
  t->SetExclusive(exclusive);
  scope.Commit();
}

void LoadDataFromXML(TDataSet* dataset, TXMLTag* rows) {
  TReadScope scope(dataset);
  CheckTablePath(dataset);
  // Goes to the owning scope, so the rows share one transaction, and a failure in any record takes
  // back those before it.
  TReadScope::Current().BeginRows(dataset);
  const TFields& fields = dataset->Fields();
  for (int r = 0; r < rows->Items()->Count(); ++r) {
    const TXMLTag* record = rows->Items()->Items(r);
    dataset->Append();
    for (int j = 0; j < record->Items()->Count(); ++j) {
      const TXMLTag* item = record->Items()->Items(j);
      const AnsiString* name = AttrValue(item, "N");
      if (!name) continue;
      // The writer puts the fields in order: try the same position first.
      TField* f = j < fields.Count() && SameText(fields[j]->FieldName(), *name) ? fields[j]
                                                                               : dataset->FindField(*name);
      // An unknown field and a missing value are both skipped, leaving the field as Append set it.
      const AnsiString* value = f ? AttrValue(item, "V") : nullptr;
      if (!value) continue;
      // A counter field is read-only to editing, but the document's value is
      // the record's own and is kept (the engine numbers only blank ones).
      const bool unlock = f->ReadOnly() && Is<TAutoIncField>(f);
      // The lock is lifted for this one assignment and restored on both ways out, so the field is
      // read-only again even if the value is refused.
      if (unlock) f->SetReadOnly(false);
      try {
        double number = 0;
        // Reverses ValueText: 3.5 is noon on 2 January 1900. A text that is no number goes to the
        // field's own conversion instead.
        if (Is<TDateTimeField>(f) && TryStrToFloat(*value, number)) f->SetAsDateTime(number);
        else f->SetAsString(*value);
      } catch (...) {
        if (unlock) f->SetReadOnly(true);
        throw;
      }
      if (unlock) f->SetReadOnly(true);
    }
    dataset->Post();
    // Must follow Post, because the scope takes the current record's bookmark.
    TReadScope::Current().RowPosted(dataset);
  }
  dataset->First();
  scope.Commit();
}

void LoadFromXML(TDataSet* dataset, TXMLTree* tree, TXMLToolsOptions options) {
  TXMLTag* root = DocumentRoot(tree);
  TXMLTag* fieldDefs = root ? root->Items()->Find("FieldDefs") : nullptr;
  // Without field definitions nothing is read, not even rows that are present.
  if (!fieldDefs) return;
  ReadParts(dataset, fieldDefs, root->Items()->Find("IndexDefs"), root->Items()->Find("Rows"), options);
}

void LoadFromXMLEx(TDataSet* dataset, TXMLTree* tree, TXMLTree* defs, TXMLToolsOptions options) {
  TXMLTag* root = DocumentRoot(tree);
  TXMLTag* fieldDefs = root ? root->Items()->Find("FieldDefs") : nullptr;
  if (defs && fieldDefs) {
    if (const AnsiString* name = DefinitionName(fieldDefs)) {
      // A definition found in the catalogue supplies fields and indexes, and the document only its
      // rows; its own index part is then not used. If the name is unknown, the plain form below
      // reads what the document itself defines.
      if (TXMLTag* catalogued = FindXMLFieldDefsTag(defs, *name)) {
        ReadParts(dataset, catalogued, FindXMLIndexDefsTag(defs, *name), root->Items()->Find("Rows"), options);
        return;
      }
    }
  }
  LoadFromXML(dataset, tree, options);
}

void LoadFromXMLFile(TDataSet* dataset, const AnsiString& fileName, TXMLToolsOptions options) {
  Loading(dataset, [&](TXMLTree& tree) { tree.LoadFromFile(fileName); }, nullptr, false, options);
}

void LoadFromXMLFileEx(TDataSet* dataset, const AnsiString& fileName, TXMLTree* defs, TXMLToolsOptions options) {
  Loading(dataset, [&](TXMLTree& tree) { tree.LoadFromFile(fileName); }, defs, true, options);
}

void LoadFromXMLString(TDataSet* dataset, const AnsiString& text, TXMLToolsOptions options) {
  Loading(dataset, [&](TXMLTree& tree) { tree.LoadFromString(text); }, nullptr, false, options);
}

void LoadFromXMLStringEx(TDataSet* dataset, const AnsiString& text, TXMLTree* defs, TXMLToolsOptions options) {
  Loading(dataset, [&](TXMLTree& tree) { tree.LoadFromString(text); }, defs, true, options);
}

void CreateFromXMLEx(TDataSet* dataset, const AnsiString& name, TXMLTree* defs, TXMLToolsOptions options) {
  TXMLTag* fieldDefs = FindXMLFieldDefsTag(defs, name);
  // An unknown name or a null catalogue leaves the dataset as it is, without an error.
  if (!fieldDefs) return;
  TReadScope scope(dataset);
  CheckTablePath(dataset);
  if (options.Contains(xttFieldDefs)) LoadFieldDefsFromXML(dataset, fieldDefs);
  TXMLTag* indexDefs = FindXMLIndexDefsTag(defs, name);
  if (indexDefs && options.Contains(xttIndexDefs)) LoadIndexDefsFromXML(dataset, indexDefs);
  // No rows are read here; the data option only has the effect that the dataset is opened.
  OpenAndApply(dataset, fieldDefs, options);
  scope.Commit();
}

void CreateFromXMLFileEx(TDataSet* dataset, const AnsiString& name, bool deleteExisting, TXMLTree* defs,
                         TXMLToolsOptions options) {
  dataset->Close();
  dataset->DisableControls();
  try {
    dataset->FieldDefs().Clear();
    dataset->DestroyFields();
    // With an empty name the dataset just ends up closed, without definitions or fields.
    if (!name.empty()) {
      // This scope spans both removal and creation, and the one in CreateFromXMLEx nests in it. If
      // the new table cannot be made, the old one moved aside comes back.
      TReadScope scope(dataset);
      CheckTablePath(dataset);
      auto* t = ObjectAs<TTable>(dataset);
      if (t && deleteExisting && t->Exists()) TReadScope::Current().DeleteTable(t);
      CreateFromXMLEx(dataset, name, defs, options);
      scope.Commit();
    }
  } catch (...) {
    dataset->EnableControls();
    throw;
  }
  dataset->EnableControls();
}

bool CheckFromXMLEx(TDataSet* dataset, const AnsiString& name, TXMLTree* defs, TXMLToolsOptions options) {
  if (!defs) return false;
  // Replaced below by the catalogue's own spelling, because the index lookup is exact. For
  // \"goods\" against a definition \"Goods\" the field check passes and the indexes are then
  // looked up as \"Goods\".
  AnsiString checked = name;
  if (options.Contains(xttFieldDefs)) {
    checked = FindXMLFieldDefsName(dataset, defs);
    if (checked.empty() || !AnsiSameText(checked, name)) return false;
  }
  if (options.Contains(xttIndexDefs)) {
    auto* t = ObjectAs<TTable>(dataset);
    if (!t) return false;
    t->UpdateIndexDefs();
    TXMLTag* indexDefs = FindXMLIndexDefsTag(defs, checked);
    // Only the number of indexes is compared: 2 in the table against 3 entries fails. A definition
    // without an index part fits only a table without indexes.
    const int count = t->IndexDefs().Count();
    if (count > 0 && !indexDefs) return false;
    if (indexDefs && count != indexDefs->Items()->Count()) return false;
  }
  return true;
}

bool CheckFromXMLFileEx(TDataSet* dataset, const AnsiString& name, TXMLTree* defs, TXMLToolsOptions options) {
  bool result = false;
  // The check writes nothing; the wrapper is used to keep the current record and the controls'
  // state around it.
  Saving(dataset, [&] { result = CheckFromXMLEx(dataset, name, defs, options); });
  return result;
}
