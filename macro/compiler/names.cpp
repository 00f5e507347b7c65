// Internal names: how a declared name is keyed in the identifier table
// (scope prefix, name, kind suffix), the order in which a name used in an
// expression is resolved, the operations that file identifier entries, and
// the parameter lists of functions and event handlers.
#include "macro/compiler/compiler.h"
#include "platform/rtl/variant.h"

AnsiString Compiler::MakeInternalName(const AnsiString& name, int kind) const {
  if (kind == nkComponent) return name;
  AnsiString key;
  key.reserve(ScopePrefix.size() + name.size() + 3);
  key += ScopePrefix;
  key += name;
  switch (kind) {
    case nkVariable: key += "_vr"; break;
    case nkFunction: key += "_fn"; break;
    case nkEvent: key += "_ev"; break;
    case nkLabel: key += "_lb"; break;
    default: break;
  }
  return key;
}

void Compiler::EnterScope(std::string_view routine) {
  ++scope_stamp_;
  ScopePrefix.assign(1, '_');
  if (routine.empty()) return;
  ScopePrefix.append(routine);
  ScopePrefix.push_back('_');
}

TIdentListItem* Compiler::FindIdent(const AnsiString& key) {
  if (ident_indexed_count_ != Idents->Size()) {
    // Entries were filed past the Add* operations: index the table afresh.
    ident_index_.Clear();
    ident_index_.Reserve(static_cast<std::size_t>(Idents->Count()));
    for (int i = 0; i < Idents->Count(); ++i) ident_index_.Set(Idents->Strings(i), Idents->Items(i));
    ident_indexed_count_ = Idents->Count();
    ++scope_stamp_;
    ++global_stamp_;
  }
  if (TIdentListItem* const* item = ident_index_.Find(key)) return *item;
  if (dropped_locals_.Size() == 0) return nullptr;
  const DroppedLocals::Record* dropped = dropped_locals_.Find(key);
  if (dropped == nullptr) return nullptr;
  if (std::unique_ptr<TIdentListItem>* revived = revived_locals_.Find(key)) return revived->get();
  const AnsiString& type = *dropped_types_[dropped->TypeIndex];
  auto item = dropped->IdKind == ikArray ? TIdentList::NewArray(dropped->Number, type, dropped->ArraySize, false)
                                         : TIdentList::NewVariable(dropped->Number, type, false, false);
  TIdentListItem* entry = item.get();
  revived_locals_.Set(key, std::move(item));
  return entry;
}

void Compiler::BeginRoutineNames() {
  // Only while parsing a whole source (the table unsorted, its entries in
  // filing order) with an index of every entry.
  const bool drop = !KeepLocalNames && !Idents->Sorted() && ident_indexed_count_ == Idents->Count() &&
                    ident_index_.Size() == static_cast<std::size_t>(Idents->Count());
  routine_names_start_ = drop ? Idents->Count() : -1;
}

void Compiler::EndRoutineNames() {
  const int start = routine_names_start_;
  routine_names_start_ = -1;
  const int count = Idents->Count();
  if (start < 0 || start > count || ident_indexed_count_ != count ||
      ident_index_.Size() != static_cast<std::size_t>(count))
    return;
  // Every entry filed since must be a parameter or local of this routine, as
  // AddVariable and AddArray made it; otherwise all of them stay.
  for (int i = start; i < count; ++i) {
    const TIdentListItem& item = *Idents->Items(i);
    if ((item.IdKind != ikVariable && item.IdKind != ikArray) || item.IsGlobal != 0 || item.IsFormComponent != 0 ||
        item.FuncKind != 0 || item.ParamCount != 0 || item.TypeDesc.Mode != 2 || !item.TypeDesc.VarName.empty() ||
        !item.EventTypeName.empty() || !item.FullName.empty() || !item.ModuleName.empty() || !item.Params.empty() ||
        (item.IdKind == ikVariable && item.ArraySize != 0) ||
        !DroppedLocals::Fits(Idents->Strings(i), ScopePrefix))
      return;
  }
  if (start == count) return;
  // Type numbers are 16 bits (a module uses a handful of types).
  if (dropped_types_.size() + static_cast<std::size_t>(count - start) > 0xFFFF) return;
  dropped_locals_.BeginScope(ScopePrefix);
  for (int i = start; i < count; ++i) {
    const TIdentListItem* item = Idents->Items(i);
    const AnsiString* type = &KeepTypeName(item->TypeDesc.TypeName);
    std::size_t typeIndex = 0;
    while (typeIndex < dropped_types_.size() && dropped_types_[typeIndex] != type) ++typeIndex;
    if (typeIndex == dropped_types_.size()) dropped_types_.push_back(type);
    dropped_locals_.Add(Idents->Strings(i), DroppedLocals::Record{item->Number, item->ArraySize,
                                                                  static_cast<std::uint16_t>(typeIndex), item->IdKind});
  }
  for (int i = count - 1; i >= start; --i) {
    delete Idents->Items(i);
    Idents->Delete(i);
  }
  ident_index_.TruncateTo(static_cast<std::size_t>(start));
  ident_indexed_count_ = start;
  // Answers that may name the entries just dropped are forgotten.
  ++scope_stamp_;
  if (global_found_local_) {
    ++global_stamp_;
    global_found_local_ = false;
  }
}

TIdentListItem* Compiler::FileItem(const AnsiString& key, std::unique_ptr<TIdentListItem> item) {
  TIdentListItem* filed = item.get();
  ForgetResolved(key);
  if (Idents->Sorted()) {
    const int before = Idents->Count();
    Idents->AddItem(key, std::move(item));
    // An index complete before the add stays complete (a key filed again
    // replaced its item in place); otherwise FindIdent rebuilds it.
    if (ident_indexed_count_ == before) {
      ident_index_.Set(key, filed);
      ident_indexed_count_ = Idents->Count();
    }
    return filed;
  }
  // While a source is parsed the table takes its entries unsorted and is
  // sorted once at the end: a sorted insert per name would shift the whole
  // table each time. The index answers every look-up meanwhile.
  FindIdent(key);
  TIdentListItem** it = ident_index_.Find(key);
  if (it == nullptr) {
    Idents->AddObject(key, item.release());
    ident_index_.Set(key, filed);
    ident_indexed_count_ = Idents->Count();
    return filed;
  }
  for (int i = 0; i < Idents->Count(); ++i) {
    if (Idents->Objects(i) != *it) continue;
    TObject* old = Idents->Objects(i);
    Idents->SetObjects(i, item.release());
    delete old;
    break;
  }
  *it = filed;
  return filed;
}

TIdentListItem* Compiler::FindIdentifier(const AnsiString& name) {
  // Entries filed past the Add* operations are indexed (and the resolved
  // names forgotten) first.
  if (ident_indexed_count_ != Idents->Size()) FindIdent(name);
  ResolvedName* known = resolved_names_.Find(name);
  if (known == nullptr) {
    resolved_names_.Set(name, ResolvedName{});
    known = resolved_names_.Find(name);
  }
  auto attempt = [&](std::string_view prefix, std::string_view suffix) {
    key_buffer_.assign(prefix);
    key_buffer_ += name;
    key_buffer_ += suffix;
    return FindIdent(key_buffer_);
  };
  if (known->LocalStamp != scope_stamp_) {
    known->Local = attempt(ScopePrefix, "_vr");
    known->LocalStamp = scope_stamp_;
  }
  if (known->Local != nullptr) return known->Local;
  if (known->GlobalStamp != global_stamp_) {
    TIdentListItem* item = attempt("_", "_vr");
    if (item == nullptr) item = attempt("_", "_fn");
    if (item == nullptr) item = attempt("_", "_ev");
    if (item == nullptr) item = attempt({}, {});
    known->Global = item;
    known->GlobalStamp = global_stamp_;
    if (item != nullptr && item->IsGlobal == 0 && (item->IdKind == ikVariable || item->IdKind == ikArray))
      global_found_local_ = true;
  }
  return known->Global;
}

void Compiler::ForgetResolved(std::string_view key) {
  if (resolved_names_.Size() == 0) return;
  // The names whose look-up tries this key: the key itself (a form
  // component's plain name), "_" + name + "_vr" / "_fn" / "_ev", and in the
  // current scope ScopePrefix + name + "_vr".
  if (ResolvedName* r = resolved_names_.Find(key)) r->GlobalStamp = 0;
  if (key.size() >= 4 && key.front() == '_') {
    const std::string_view suffix = key.substr(key.size() - 3);
    if (suffix == "_vr" || suffix == "_fn" || suffix == "_ev")
      if (ResolvedName* r = resolved_names_.Find(key.substr(1, key.size() - 4))) r->GlobalStamp = 0;
  }
  const std::size_t prefix = ScopePrefix.size();
  if (key.size() >= prefix + 3 && key.substr(0, prefix) == ScopePrefix && key.substr(key.size() - 3) == "_vr")
    if (ResolvedName* r = resolved_names_.Find(key.substr(prefix, key.size() - prefix - 3))) r->LocalStamp = 0;
}

TIdentListItem* Compiler::AddVariable(const AnsiString& key, std::int32_t slot, bool global, bool formComponent,
                                      const AnsiString& typeName) {
  return FileItem(key, TIdentList::NewVariable(slot, typeName, global, formComponent));
}

TIdentListItem* Compiler::AddArray(const AnsiString& key, std::int32_t slot, bool global, std::int32_t highIndex,
                                   const AnsiString& elementType) {
  return FileItem(key, TIdentList::NewArray(slot, elementType, highIndex, global));
}

TIdentListItem* Compiler::AddFunction(const AnsiString& key, std::int32_t entryLabel, std::uint8_t funcKind,
                                      const AnsiString& sourceName, const AnsiString& resultType) {
  return FileItem(key, TIdentList::NewFunction(entryLabel, resultType, funcKind, sourceName));
}

TIdentListItem* Compiler::AddEvent(const AnsiString& key, std::int32_t entryLabel, const AnsiString& handlerName,
                                   const AnsiString& eventType) {
  return FileItem(key, TIdentList::NewEventHandler(entryLabel, eventType, handlerName));
}

// parameter-list: { parameter [","] } up to ")", which is left unread
void Compiler::CompileParamList(TIdentListItem* entry, bool prototype) {
  int count = 0;
  Peek();
  while (CurToken.Code != ')') {
    if (count == kMaxParams) SyntaxError(Mres::arg_limit);
    CompileParam(entry, count, prototype);
    ++count;
    // A "," after a parameter is read and stands as the peeked token, so a
    // "," right before ")" makes the ")" the next parameter's type.
    if (Peek().Code == ',') Next();
  }
  const bool declared = entry->FuncKind == fnDeclared;
  if (!prototype && declared && entry->ParamCount != count)
    SyntaxError(Mres::Fmt(Mres::serrfundefined, {entry->FullName}));
  entry->ParamCount = count;
  if (prototype && declared) return;
  // Parameter j of n lies at frame slot j - n + 1: the last at 0.
  for (int j = 0; j < count; ++j) {
    TIdentListItem* var = FindIdent(entry->Params[static_cast<std::size_t>(j)].VarName);
    if (var == nullptr) SyntaxError(Mres::inter_var);
    var->Number = j - count + 1;
  }
}

// parameter: type ["ref"] name
void Compiler::CompileParam(TIdentListItem* entry, int number, bool prototype) {
  Next();
  const AnsiString typeName = VarToStr(CurToken.Value);
  if (!IsTypeName(typeName)) SyntaxError(Mres::unknown_type);
  Next();
  std::uint8_t mode = 1;
  if (CurToken.Code == kwRef) {
    mode = 2;
    Next();
  }
  if (CurToken.Code != tokIdentifier) SyntaxError(Mres::varname_exp);
  const AnsiString name = CurToken.Value.AsString();
  const AnsiString key = MakeInternalName(name, nkVariable);
  if (FindIdent(key) != nullptr) SyntaxError(Mres::Fmt(Mres::var_already, {name}));
  const bool declared = entry->FuncKind == fnDeclared;
  ArgType& param = entry->Params[static_cast<std::size_t>(number)];
  if (!prototype && declared && (param.TypeName != typeName || param.Mode != mode))
    SyntaxError(Mres::Fmt(Mres::serrfundefined, {entry->FullName}));
  if (!(prototype && declared)) AddVariable(key, -9999, false, false, typeName);
  param = ArgType(typeName, mode, key);
}
