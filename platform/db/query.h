// TQuery: the engine's local SQL over the table files of a database, with
// parameters (TParam, TParams) given directly or by the fields of a data
// source's dataset. Opening a SELECT fills an answer table that the query
// reads as any dataset (read-only); ExecSQL runs the other statements.
// Table names in the SQL resolve inside the database's directory only.
#pragma once

#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/localsql.h"
#include "platform/db/table.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/stringlist.h"

class TQuery;

ZOT_ENUM(TParamType, ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult);

// One parameter: a name, a type and a value (Bound once a value is given).
class TParam : public TCollectionItem {
  ZOT_CLASS(TParam, TCollectionItem)
 public:
  explicit TParam(TCollection* collection);
  TParam(TCollection* collection, TParamType type) : TParam(collection) { param_type_ = type; }

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& value) { name_ = value; }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType value);
  TParamType ParamType() const { return param_type_; }
  void SetParamType(TParamType value) { param_type_ = value; }
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }
  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  void Clear();

  // Values; each setter gives the parameter its type and binds it.
  Variant Value() const { return value_; }
  void SetValue(const Variant& value);
  AnsiString AsString() const;
  void SetAsString(const AnsiString& value);
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t value);
  void SetAsSmallInt(std::int32_t value);
  void SetAsWord(std::int32_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  double AsDateTime() const;
  void SetAsDateTime(double value);
  double AsDate() const { return AsDateTime(); }
  void SetAsDate(double value);
  double AsTime() const { return AsDateTime(); }
  void SetAsTime(double value);
  AnsiString AsMemo() const { return AsString(); }
  void SetAsMemo(const AnsiString& value);
  // Name, type and value of a field.
  void AssignField(TField* field);
  void AssignFieldValue(TField* field, const Variant& value);
  void Assign(TPersistent* source) override;
  AnsiString GetDisplayName() const override { return name_.empty() ? TCollectionItem::GetDisplayName() : name_; }

 private:
  AnsiString name_;
  TFieldType data_type_ = ftUnknown;
  TParamType param_type_ = ptUnknown;
  Variant value_;
  bool bound_ = false;
};

class TParams : public TCollection {
  ZOT_CLASS(TParams, TCollection)
 public:
  TParams();
  TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
  TParam* operator[](int index) const { return Items(index); }
  TParam* AddParam(TParam* value);
  TParam* CreateParam(TFieldType type, const AnsiString& name, TParamType paramType);
  // The parameter of that name (case-insensitive); nullptr when none.
  TParam* FindParam(std::string_view name) const;
  // Raises "Parameter '%s' not found".
  TParam* ParamByName(std::string_view name) const;
  // The values of the parameters of the same names in `source`.
  void AssignValues(TParams* source);
  // The parameter names of SQL text (":name", or ':"a name"' with other
  // characters) outside string literals; with doCreate a parameter is
  // added for each name not there yet. Returns the text.
  AnsiString ParseSQL(const AnsiString& sql, bool doCreate);
};

class TQuery : public TDBDataSet {
  ZOT_CLASS(TQuery, TDBDataSet)
 public:
  explicit TQuery(TComponent* owner);
  ~TQuery() override;

  TStrings* SQL() const { return sql_.get(); }
  void SetSQL(TStrings* value);
  AnsiString Text() const { return sql_->Text(); }
  TParams* Params() const { return params_.get(); }
  void SetParams(TParams* value);
  int ParamCount() const { return params_->Count(); }
  TParam* ParamByName(std::string_view name) const { return params_->ParamByName(name); }
  bool ParamCheck = true;
  bool RequestLive = false;  // answers are read-only
  bool Constrained = false;
  bool Local() const { return true; }
  bool UniDirectional() const { return uni_directional_; }
  void SetUniDirectional(bool value) { uni_directional_ = value; }

  // Checks the statement (syntax, tables, fields) without running it.
  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }
  void SetPrepared(bool value) { value ? Prepare() : Unprepare(); }
  // Runs a statement; a SELECT is run and its answer dropped.
  void ExecSQL();
  // Rows the last ExecSQL wrote (a SELECT: the rows of its answer).
  int RowsAffected() const { return rows_affected_; }

  // The dataset whose current record gives parameters their values.
  void SetDataSource(TDataSource* value);

  // The statement as SQLite runs it (for tests and the trace).
  dbe::sql::Translation Translate();

 protected:
  std::unique_ptr<dbe::Cursor> CreateHandle() override;
  void InternalInitFieldDefs() override;
  bool GetCanModify() const override { return false; }
  bool FieldReadPlanAllowed() const override { return FieldReadPlanOf(this); }
  // The statement text that runs (TRxQuery: the SQL with its macros expanded).
  virtual AnsiString RunText() const { return sql_->Text(); }
  TDataSource* GetDataSource() const override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  class Link;
  class QueryCatalog;
  void QueryChanged();
  void RefreshParams();
  TField* MasterField(std::string_view name) const;
  std::vector<Variant> ParamValues(const dbe::sql::Translation& t) const;
  // Tables held while a statement is translated and run, and the error of
  // the first that could not be held.
  struct HeldTables {
    std::vector<std::shared_ptr<dbe::Table>> tables;
    std::exception_ptr error;
    HeldTables() = default;
    HeldTables(const HeldTables&) = delete;
    HeldTables& operator=(const HeldTables&) = delete;
    ~HeldTables();
  };
  dbe::sql::Translation TranslateIn(TDatabase* db, HeldTables* held = nullptr);

  std::unique_ptr<TStringList> sql_;
  std::unique_ptr<TParams> params_;
  std::unique_ptr<Link> link_;
  bool prepared_ = false;
  bool uni_directional_ = false;
  int rows_affected_ = -1;
};
