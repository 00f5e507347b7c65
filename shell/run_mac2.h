// The task's module list (Macro\Macros.xml) and TfmRunMacro, the main
// launcher of the task's macro modules: the list of modules by description,
// narrowed by a launcher page and searched by first letters, and a page of
// hypertext over the task's Media pages whose links name what to run. The
// launcher answers the rest of the program's questions about the module
// list (recent lists, host services hsMacroDescriptions to
// hsRecentMacroFileNames, hsPageMacroDescriptions, hsPageMacroFileNames).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/vcl/forms.h"
#include "shell/core/macrolistfile.h"
#include "shell/taskwindow.h"

class TAction;
class TActionList;
class TButton;
class TComboBox;
class TCustomRVData;
class TRichView;
class TRVStyle;
class TEdit;
class TLabel;
class TListBox;
class TPageControl;
class TRAhtLabel;
class TRichViewBrowser;
class TRichViewXML;
class TStrings;
class TTabSheet;
class TToolBar;
class Runner;


// The module list file of the open task: Macro directory + "Macros.xml".
AnsiString MacroListPath();

// Whether `text` begins with `prefix`, letter case ignored (the launchers'
// search by first letters).
bool StartsWithText(const AnsiString& text, const AnsiString& prefix);

class TfmRunMacro : public TForm {
  ZOT_CLASS(TfmRunMacro, TForm)
 public:
  explicit TfmRunMacro(TComponent* owner);
  ~TfmRunMacro() override;

  // Opens the launcher on a page of the Media directory (an empty name: the
  // first time "runmacro.xml", later the page shown last) and answers the
  // user's choice. The caller sets PageFilter -1 and ListCode 0 beforehand;
  // only what the returned kind needs is written. False when cancelled or
  // when the choice names nothing.
  bool Execute(const AnsiString& pageName, TRunRequest& request);
  // The run request of the window's state after OK (see Execute).
  bool GetRunRequest(TRunRequest& request);

  // The module list, read when it is empty.
  bool GetMacroFileName(int index, AnsiString& fileName);
  // Position of the first entry with that file name (case ignored), or -1.
  int IndexOfMacroFile(const AnsiString& fileName);
  void GetMacroDescriptions(TStrings* list);
  void GetMacroFileNames(TStrings* list);
  // Entries whose list code shares a bit with `mask`.
  void GetPageMacroDescriptions(std::int32_t mask, TStrings* list);
  void GetPageMacroFileNames(std::int32_t mask, TStrings* list);
  const std::vector<_TMacroListItem>& MacroList();
  // Reads the module list file (kept until the program ends, read again
  // only while empty).
  void LoadMacroList();

  // The page filter value: -1 all modules, 0..7 pages 1..8.
  int PageFilter() const;
  void FillPageFilter();
  // Rebuilds the visible list by the page filter (also its change handler).
  void FillListBox();
  // Opens a page in the browser (see Execute). A page file the task does not
  // have is not loaded: turning to the hierarchy page then gives the plain
  // message naming it (MissingPage), as the other page commands do.
  void OpenPage(const AnsiString& pageName);
  const AnsiString& MissingPage() const noexcept { return FMissingPage; }

  void SetRunner(Runner* runner) noexcept { FRunner = runner; }
  Runner* GetRunner() const noexcept { return FRunner; }

  // Handlers.
  void ListBox1DblClick(TObject* Sender);
  void edSearchChange(TObject* Sender);
  void PageControl1Change(TObject* Sender);
  void FormShow(TObject* Sender);
  void RichViewBrowser1RVBrowserFuncEvent(const AnsiString& Tag, const AnsiString& Parm1, const AnsiString& Parm2,
                                          const AnsiString& Parm3);
  void RichViewBrowser1RVBrowserTagEvent(const AnsiString& Name, const AnsiString& Tag, const AnsiString& Parm1,
                                         const AnsiString& Parm2, const AnsiString& Parm3, TCustomRVData* RVData);
  void xmlLoadResource(TObject* Sender, const AnsiString& FileName);
  // Hands the macro tag met while a page loads to the main window (hsMacroTag).
  void FireMacroEvent(TCustomRVData* pageData);

  TPageControl* PageControl1;
  TTabSheet* TabSheet1;  // "Список Модулей"
  TTabSheet* TabSheet2;  // "Иерархия Модулей"
  TListBox* ListBox1;
  TLabel* Label1;
  TEdit* edSearch;
  TLabel* Label2;
  TComboBox* cbPageFilter;
  TRAhtLabel* RAhtLabel1;
  TButton* btOk;
  TButton* btCancel;
  TActionList* ActionList1;
  TAction* acHome;
  TAction* acBack;
  TAction* acForward;
  TAction* acRefresh;
  TAction* acCancel;
  TToolBar* ToolBar1;
  TRVStyle* RVStyle1;
  TRichView* rv;
  TRichViewXML* xml;
  TRichViewBrowser* RichViewBrowser1;

  // The list box selection remembered per page filter value 0..8.
  std::array<int, 9> FLastIndex;
  AnsiString FParm1, FParm2, FParm3;
  TRunKind FRunKind = rkNone;

 private:
  // The entry behind a list box item (its position in FMacroList).
  const _TMacroListItem* ItemOf(int listIndex) const;
  std::vector<_TMacroListItem> FMacroList;
  Runner* FRunner = nullptr;
  AnsiString FMissingPage;  // the page file OpenPage did not find; "" when shown
  void TellMissingPage();
};

extern TfmRunMacro* fmRunMacro;
