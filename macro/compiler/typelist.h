// The builder classes (TTypeList: classes whose objects a module may declare
// at module level) and the type tree (TTypeCastList: each type name with its
// parent), walked for type compatibility, casts and members registered on an
// ancestor. Both are sorted, case-sensitive string lists.
#pragma once

#include "platform/rtl/csstringlist.h"

inline constexpr int kBuilderClassCount = 19;

// Class names only, no objects.
class TTypeList : public TCSStringList {
 public:
  TTypeList();

  // Adds the name; a name already present raises
  // ECompilerError(serrbuilderdefined, name) and changes nothing.
  void AddBuilder(const AnsiString& className);
  bool IsBuilder(const AnsiString& className) const;

  // Bulk filling from a finished table's copy: appends without a search. The
  // caller guarantees that the name sorts after every name present.
  void AppendSorted(const AnsiString& className);
};

class TTypeCastItem : public TObject {
 public:
  TTypeCastItem() = default;
  AnsiString ParentType;
};

// Type name -> parent; owns its items. Registering a name again is no error:
// the entry keeps its place and takes the new parent.
class TTypeCastList : public TCSStringList {
 public:
  TTypeCastList();
  ~TTypeCastList() override;
  TTypeCastList(const TTypeCastList&) = delete;
  TTypeCastList& operator=(const TTypeCastList&) = delete;

  void AddType(const AnsiString& typeName, const AnsiString& parentType);
  // The parent when the type is an entry (the roots "variant" and "__VOID__" are not).
  bool ParentOf(const AnsiString& typeName, AnsiString& parentType) const;
  bool IsType(const AnsiString& typeName) const;
  // True when `ancestor` is the type itself or is reached walking up from it.
  bool DescendsFrom(const AnsiString& typeName, const AnsiString& ancestor) const;

  // Bulk filling from a finished table's copy: appends without a search. The
  // caller guarantees that the name sorts after every name present.
  void AppendSorted(const AnsiString& typeName, const AnsiString& parentType);
};

// Registers the 19 builder classes in their fixed order.
void RegisterBuilderClasses(TTypeList* list);
// Registers the type tree: 269 registrations, 268 entries.
void RegisterTypeTree(TTypeCastList* list);
