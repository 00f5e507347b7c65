// TLookupDigit: a label that cuts a group of decimal digits out of the
// current record's integer key (pairs of offset from the right and width in
// OffsetWidth) and shows the glossary's text for that number, e.g. the name
// of the account group whose code is the leading digits of an account.
#pragma once

#include <memory>
#include <vector>

#include "comps/controls/reclink.h"
#include "platform/vcl/stdctrls.h"

class TLookupDigit : public TLabel {
  ZOT_CLASS(TLookupDigit, TLabel)
 public:
  explicit TLookupDigit(TComponent* owner);
  ~TLookupDigit() override;

  // Written directly by form files; the setters also clear the ready flag.
  AnsiString KeyFields;
  AnsiString LookupFields;
  AnsiString LookupResultField;
  AnsiString OffsetWidth;
  AnsiString EmptyString;
  bool Cache = false;
  TDataSet* GlosDataSet() const noexcept { return glos_dataset_; }
  void SetLookupDataSet(TDataSet* value);
  void SetKeyFields(const AnsiString& value);
  void SetLookupFields(const AnsiString& value);
  void SetLookupResultField(const AnsiString& value);
  void SetOffsetWidth(const AnsiString& value);
  bool Active() const noexcept { return active_; }
  void SetActive(bool value);
  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* value);
  void SetKeyDataSet(TDataSet* value);
  TNotifyEvent BeforeLookup;
  TNotifyEvent AfterLookup;

  bool Ready() const noexcept { return ready_; }
  void Lookup(TObject* sender);
  // The text for the current record, `text` left as it is when no lookup
  // is due (Cache and an unchanged key).
  void GetCaption(AnsiString& text);
  void CheckKeyList();
  void CheckLookupList();
  // EDatabaseError "Offset list not properly specified" for an odd number
  // of items; StrToInt's error for an item that is not a number.
  void CheckOffsetList();
  const std::vector<int>& Offsets() const noexcept { return offsets_; }
  void NeedChange(TObject* sender);
  void NeedReset(TObject* sender);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  std::unique_ptr<TRecDataLink> link_;
  TDataSet* key_dataset_ = nullptr;
  TDataSet* glos_dataset_ = nullptr;
  std::vector<TField*> key_fields_, lookup_fields_;
  std::vector<int> offsets_;
  int value_ = 0, prev_value_ = 0;
  bool ready_ = false;
  bool first_lookup_ = true;
  bool active_ = false;
};

// The digits of `value` that the pair (offset from the right, width) names:
// false when the number has fewer digits than the offset.
bool CutDigits(int value, int offset, int width, AnsiString& digits);

// Parses an offset list ("3;2;1;1"): the integers in order; raises
// "Offset list not properly specified" for an odd count.
std::vector<int> ParseOffsetList(const AnsiString& text);
