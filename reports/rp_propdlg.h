// The report window's property dialogs: paragraph, paragraph borders,
// table properties and object (picture) properties. Each is a small form
// of labelled rows (spin edits, check boxes, drop-down lists) filled from
// the values, shown modally, and read back on OK.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rv/rvitem.h"
#include "platform/vcl/forms.h"

class TParaInfo;
class TRVTableItemInfo;
class TRVSpinEdit;
class TCheckBox;
class TComboBox;
class TPanel;

class TfmItemProps : public TForm {
  ZOT_CLASS(TfmItemProps, TForm)
 public:
  TfmItemProps(TComponent* owner, const AnsiString& caption);
  // Rows, top to bottom; `name` names the control (FindComponent).
  TRVSpinEdit* AddSpin(const char* name, const char* label, int min, int max, int value);
  TCheckBox* AddCheck(const char* name, const char* caption, bool value);
  TComboBox* AddChoice(const char* name, const char* label, const std::vector<const char*>& items, int index);
  int SpinValue(const char* name) const;
  bool CheckValue(const char* name) const;
  int ChoiceValue(const char* name) const;
  void SetSpinValue(const char* name, int value);
  void SetCheckValue(const char* name, bool value);
  void SetChoiceValue(const char* name, int index);
  // Shows the form; true on OK. With the answer hook set, the hook answers
  // instead (it may change the controls first).
  bool Execute();

 private:
  int next_top_ = 10;
  TPanel* buttons_ = nullptr;
};

// When set, answers every property dialog instead of the user (tests).
extern std::function<bool(TfmItemProps&)> ItemPropsAnswer;

// "Абзац": alignment, indents, spacing before and after, line spacing, no wrap.
bool AskParagraph(TParaInfo& para);
// "Границы": the paragraph's frame width, colour and sides.
bool AskParaBorder(TParaInfo& para);
// "Свойства таблицы": width, frame and cell borders, padding, spacing,
// heading rows, colour.
bool AskTableProperties(TRVTableItemInfo& table);
// "Свойства объекта" of a picture: its vertical alignment.
bool AskPictureProperties(TRVVAlign& vAlign);
