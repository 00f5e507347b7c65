// TRecDataLink: the record data link of the lookup labels. It tells its
// owner when the record to show has changed (scrolled, record updated) and
// when the prepared state must be dropped (data set, layout, state,
// properties or field list changed, or the link went inactive).
#pragma once

#include "platform/db/datasource.h"

class TRecDataLink : public TDataLink {
  ZOT_CLASS(TRecDataLink, TDataLink)
 public:
  // Two record buffers: a move to the neighbouring record then reaches the
  // labels as a scroll (which keeps a label's cached key) rather than as a
  // change of the whole data set (which prepares the label afresh).
  TRecDataLink() {
    VisualControl = true;
    SetBufferCount(2);
  }
  // Set by the owner: the change and the reset notification.
  TNotifyEvent OnChange;
  TNotifyEvent OnReset;
  void DataEvent(TDataEvent event, std::intptr_t info) override;
  virtual void LabelChanged();
  virtual void LabelReset();
};

// Splits "A; B;C" at ';' into trimmed names (empty items dropped).
std::vector<AnsiString> SplitFieldNames(const AnsiString& names);
