// Form placement: TFormPlacement keeps its form's position, size and state
// in a section of an ini file (or of the registry store) and puts them back
// when the form is first shown; TFormStorage also keeps named published
// properties of the form's components (StoredProps, "Edit1.Text") and a list
// of named values (StoredValues). Keys are documented in docs/packs.md.
#pragma once

#include <memory>

#include "platform/rtl/collection.h"
#include "platform/rtl/component.h"
#include "platform/rtl/variant.h"

class TCustomForm;
class TStrings;
class TIniFile;

namespace rx {
class PlacementFilter;  // placemnt.cpp
class TPlacementStore;  // placemnt.cpp
}  // namespace rx

ZOT_ENUM(TPlacementOption, fpState, fpPosition, fpActiveControl);
ZOT_SET(TPlacementOptions, TPlacementOption);

// Limits of the form's size (0: none) as form files set them; the tracking
// limits become the form's size constraints when the placement hooks the form.
class TWinMinMaxInfo : public TPersistent {
  ZOT_CLASS(TWinMinMaxInfo, TPersistent)
 public:
  TWinMinMaxInfo() = default;
  void Assign(TPersistent* source) override;
  int MaxPosLeft = 0, MaxPosTop = 0, MaxSizeHeight = 0, MaxSizeWidth = 0;
  int MaxTrackHeight = 0, MaxTrackWidth = 0, MinTrackHeight = 0, MinTrackWidth = 0;
};

class TFormPlacement : public TComponent {
  ZOT_CLASS(TFormPlacement, TComponent)
 public:
  explicit TFormPlacement(TComponent* owner);
  ~TFormPlacement() override;

  // While active the placement is restored on the form's first show and
  // saved when the form is hidden or closed.
  bool Active = true;
  // The ini file (a bare name lives in the configuration directory); with
  // UseRegistry a key path under HKEY_CURRENT_USER. Empty: the program's
  // name with ".INI".
  const AnsiString& IniFileName() const noexcept { return ini_file_name_; }
  void SetIniFileName(const AnsiString& value) { ini_file_name_ = value; }
  // The section; empty: the form's name (its class name when unnamed).
  AnsiString IniSection() const;
  void SetIniSection(const AnsiString& value) { ini_section_ = value; }
  TPlacementOptions Options{fpState, fpPosition};
  bool PreventResize = false;
  bool UseRegistry = false;
  // A stored placement of another version is not restored.
  int Version = 0;
  TWinMinMaxInfo* MinMaxInfo() const noexcept { return min_max_.get(); }
  void SetMinMaxInfo(TWinMinMaxInfo* value) { min_max_->Assign(value); }
  TNotifyEvent OnSavePlacement;
  TNotifyEvent OnRestorePlacement;

  // The form this component belongs to (first TCustomForm up the owners).
  TCustomForm* Form() const;
  // Writes / reads the form's placement (and, for TFormStorage, the stored
  // properties and values). A missing section restores nothing.
  void SaveFormPlacement();
  void RestoreFormPlacement();
  // Whether the placement was restored since the form was shown.
  bool Restored() const noexcept { return restored_; }

  void Loaded() override;

  // Entry points of the form's event filter.
  void FormShown();
  void FormHidden();

 protected:
  virtual void SaveProperties(rx::TPlacementStore& store, const AnsiString& section);
  virtual void RestoreProperties(rx::TPlacementStore& store, const AnsiString& section);
  std::unique_ptr<rx::TPlacementStore> OpenStore();

 private:
  void Hook();
  AnsiString ini_file_name_;
  AnsiString ini_section_;
  bool restored_ = false;
  rx::PlacementFilter* filter_ = nullptr;
  std::unique_ptr<TWinMinMaxInfo> min_max_ = std::make_unique<TWinMinMaxInfo>();
};

// A named value a form storage keeps.
class TStoredValue : public TCollectionItem {
  ZOT_CLASS(TStoredValue, TCollectionItem)
 public:
  explicit TStoredValue(TCollection* collection) : TCollectionItem(collection) {}
  AnsiString Name;
  Variant Value;
  AnsiString KeyString;
  AnsiString GetDisplayName() const override { return Name.empty() ? TCollectionItem::GetDisplayName() : Name; }
};

class TStoredValues : public TCollection {
  ZOT_CLASS(TStoredValues, TCollection)
 public:
  TStoredValues() : TCollection(TStoredValue::StaticClass()) {}
  TStoredValue* Items(int index) const { return static_cast<TStoredValue*>(TCollection::Items(index)); }
  // The first value of that name (letters compared without regard to case
  // by the locale's rules), or nullptr.
  TStoredValue* FindValue(const AnsiString& name) const;
  int IndexOf(const AnsiString& name) const;
};

class TFormStorage : public TFormPlacement {
  ZOT_CLASS(TFormStorage, TFormPlacement)
 public:
  explicit TFormStorage(TComponent* owner);
  ~TFormStorage() override;
  // "Component.Property" lines; the form itself is named by its own name.
  TStrings* StoredProps() const noexcept { return stored_props_.get(); }
  void SetStoredProps(TStrings* value);
  TStoredValues* StoredValues() const noexcept { return stored_values_.get(); }
  void SetStoredValues(TStoredValues* value);

 protected:
  void SaveProperties(rx::TPlacementStore& store, const AnsiString& section) override;
  void RestoreProperties(rx::TPlacementStore& store, const AnsiString& section) override;

 private:
  TObject* FindStoredObject(const AnsiString& name) const;
  std::unique_ptr<TStrings> stored_props_;
  std::unique_ptr<TStoredValues> stored_values_;
};
