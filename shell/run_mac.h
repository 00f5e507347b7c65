// TRunMacroForm: the compact launcher of the task's macro modules, eight
// list pages (one per launcher page) of the modules of Macros.xml that
// belong to each page, with a search by first letters. It keeps a module
// list of its own, read at the first opening.
#pragma once

#include <array>
#include <vector>

#include "platform/vcl/forms.h"
#include "shell/run_mac2.h"

class TButton;
class TEdit;
class TLabel;
class TListBox;
class TPageControl;
class TRAhtLabel;
class TTabSheet;

class TRunMacroForm : public TForm {
  ZOT_CLASS(TRunMacroForm, TForm)
 public:
  explicit TRunMacroForm(TComponent* owner);
  ~TRunMacroForm() override;

  // Shows the pages; on OK with a selection answers the module's
  // description, file name, module index and page (0..7).
  bool Execute(AnsiString& description, AnsiString& fileName, int& macroIndex, int& page);
  // The answer of the window's state (see Execute).
  bool GetRunRequest(AnsiString& description, AnsiString& fileName, int& macroIndex, int& page);
  // Reads Macros.xml and fills the eight pages (only while the list is empty).
  void LoadMacroList();
  void SetPageCaptions();
  // Position of the first entry with exactly that file name, or -1.
  int IndexOfMacroFile(const AnsiString& fileName) const;
  const std::vector<_TMacroListItem>& MacroList() const noexcept { return FMacroList; }

  void edSearchChange(TObject* Sender);
  void PageControl1Change(TObject* Sender);
  void FormShow(TObject* Sender);

  TPageControl* PageControl1;
  std::array<TTabSheet*, 8> TabSheet;
  std::array<TListBox*, 8> ListBox;
  TLabel* Label1;
  TEdit* edSearch;
  TRAhtLabel* RAhtLabel1;
  TButton* Button1;
  TButton* Button2;

 private:
  TListBox* ActiveList() const;
  std::vector<_TMacroListItem> FMacroList;
};

extern TRunMacroForm* RunMacroForm;
