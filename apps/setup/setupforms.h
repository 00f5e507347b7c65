// The settings program's windows: the main window with its hypertext page,
// the task list, the task settings dialog, the user dialog, the task wizard,
// the configuration wizard and the progress window. One instance of each is
// made at start and kept; the windows reach each other through them.
#pragma once

#include <vector>

#include "apps/setup/macrolist.h"
#include "apps/setup/setupcore.h"
#include "platform/vcl/forms.h"
#include "shell/core/companylist.h"
#include "shell/core/locusers.h"

class TButton;
class TCheckBox;
class TDescView;
class TDirectoryEdit;
class TEdit;
class TImage;
class TImageList;
class TLabel;
class TListBox;
class TNotebook;
class TProgressBar;
class TRadioButton;
class TRadioGroup;
class TRAhtLabel;
class TRichViewBrowser;

// The progress window of archive installation and module scans.
class TfmPrgs : public TForm {
  ZOT_CLASS(TfmPrgs, TForm)
 public:
  explicit TfmPrgs(TComponent* owner);
  void Start(const AnsiString& caption);
  void Stop();
  // Moves the bar only forward and only by more than 1.
  void ShowPercent(int percent);
  // Shows the name shortened to 40 characters; the bar goes back to 0.
  void ShowFile(const AnsiString& fileName);
  // The progress events of the core bound to this window.
  TSetupProgress Progress();

  TLabel* lbFile;
  TProgressBar* pbPerc;

 private:
  // Paints the window now and handles the pending events except the user's.
  void Paint();
};

class TfmMainForm : public TForm {
  ZOT_CLASS(TfmMainForm, TForm)
 public:
  explicit TfmMainForm(TComponent* owner);

  void FormShow(TObject* Sender);
  void RichViewBrowser1RVBrowserLinkEvent(const AnsiString& Tag, const AnsiString& File, bool& Allow);
  // The dispatcher of the page's links ("main", "new", "setup", "update",
  // "about", "close"; letter case ignored).
  void ShowPage(const AnsiString& link);
  void BuildMainPage();
  void AddPageHeader(const AnsiString& pageName);
  // The core's installation with the progress window; errors reach the caller.
  void InstallArchive(const AnsiString& taskPath, const AnsiString& archiveName, const AnsiString& archiveFolder);

  TDescView* rv;
  TRichViewBrowser* RichViewBrowser1;
  TImage* Image1;
  TImageList* ImageList2;
};

class TfmComps : public TForm {
  ZOT_CLASS(TfmComps, TForm)
 public:
  explicit TfmComps(TComponent* owner);
  // Shows the task list modally; a changed list is written when it closes.
  void Execute(bool editEnabled, bool setupEnabled);
  void FillList();
  void lbCompsClick(TObject* Sender);
  void btAddClick(TObject* Sender);
  void btEditClick(TObject* Sender);
  void btDelClick(TObject* Sender);
  void btSetupClick(TObject* Sender);
  void RichViewBrowser1RVBrowserLinkEvent(const AnsiString& Tag, const AnsiString& File, bool& Allow);
  // Writes the list when it was changed; a failure is shown.
  void SaveIfModified();

  TCompanyList& List() { return list_; }
  bool Modified = false;

  TListBox* lbComps;
  TDescView* rv;
  TRichViewBrowser* RichViewBrowser1;
  TButton* btAdd;
  TButton* btEdit;
  TButton* btDel;
  TButton* btSetup;
  TButton* btClose;

 private:
  void Reselect(int index);
  // False for a task of the machine's list when this user may not write it.
  static bool MayChange(const TCompanyItem& task);
  TCompanyList list_;
  bool editEnabled_ = true;
  bool setupEnabled_ = true;
};

class TfmComp : public TForm {
  ZOT_CLASS(TfmComp, TForm)
 public:
  explicit TfmComp(TComponent* owner);
  // The settings of one task; true when closed with OK (and saved).
  bool Execute(TCompanyItem* task);
  void BuildMenu(bool hasNetwork);
  void ShowSummary(const AnsiString& name, const AnsiString& typeText, const AnsiString& pathText);
  void LoadAll();
  // Writes the users file, the module list and the options; false with the
  // failure shown when one of them could not be written.
  bool SaveAll();
  void FillUsers();
  void FillModules();
  void LoadOptions();
  void SaveOptions();
  void btAddClick(TObject* Sender);
  void btEditClick(TObject* Sender);
  void btDel1Click(TObject* Sender);
  void btUpdateClick(TObject* Sender);
  void btDel2Click(TObject* Sender);
  void btOkClick(TObject* Sender);
  void RichViewBrowser1RVBrowserLinkEvent(const AnsiString& Tag, const AnsiString& File, bool& Allow);

  TLocUserList& Users() { return users_; }
  TMacroList& Macros() { return macros_; }

  TDescView* rvMenu;
  TDescView* rvTop;
  TRichViewBrowser* RichViewBrowser1;
  TNotebook* Notebook1;
  TImageList* ImageList1;
  TListBox* lbUsers;
  TButton* btAdd;
  TButton* btEdit;
  TButton* btDel1;
  TListBox* lbMacros;
  TLabel* lbCount;
  TCheckBox* ckDelAll;
  TButton* btUpdate;
  TButton* btDel2;
  TEdit* PageName[9];
  TCheckBox* ckQuickLoad;
  TCheckBox* ckLoadStringResource;
  TCheckBox* ckDeleteReportSource;
  TRadioGroup* rgRemSet;
  TRadioGroup* rgLORS;
  TButton* btOk;
  TButton* btCancel;

 private:
  TCompanyItem* task_ = nullptr;
  TLocUserList users_;
  TMacroList macros_;
};

class TfmUser : public TForm {
  ZOT_CLASS(TfmUser, TForm)
 public:
  explicit TfmUser(TComponent* owner);
  // Index -1 adds a user; true when the list was changed.
  bool Execute(TLocUserList* list, int index);
  void OkBtClick(TObject* Sender);
  void ckPasswordClick(TObject* Sender);

  TEdit* edName;
  TEdit* edPws1;
  TEdit* edPws2;
  TEdit* edID;
  // An existing user keeps the stored password unless this is ticked (the
  // file holds only a hash, so the password cannot be shown).
  TCheckBox* ckPassword;
  TButton* OkBt;
  TButton* CancelBt;

 private:
  TLocUserList* list_ = nullptr;
  int index_ = -1;
  AnsiString nameAtOpening_;
};

class TfmNewComp : public TForm {
  ZOT_CLASS(TfmNewComp, TForm)
 public:
  explicit TfmNewComp(TComponent* owner);
  // Type -1 asks for a new task, 0..2 edits a task of that type.
  bool Execute(AnsiString& name, AnsiString& path, int& type, AnsiString& remotePath);
  void UpdateButtons();
  void btNextClick(TObject* Sender);
  void btPrevClick(TObject* Sender);
  void btDoneClick(TObject* Sender);
  void RadioClick(TObject* Sender);
  // False (with a message, back on page 0) for a data path that is the
  // root of the file system.
  bool CheckDataPath();

  TNotebook* Notebook1;
  TRAhtLabel* lbDone;
  TEdit* edName;
  TDirectoryEdit* edPath;
  TRadioButton* rgLocal;
  TRadioButton* rgNetwork;
  TRadioButton* rgFileServer;
  TDirectoryEdit* edRemotePath;
  TRadioGroup* rgStruct;
  TButton* btCancel;
  TButton* btPrev;
  TButton* btNext;
  TButton* btDone;
};

class TfmConfig : public TForm {
  ZOT_CLASS(TfmConfig, TForm)
 public:
  explicit TfmConfig(TComponent* owner);
  bool Execute();
  void ScanArchives(const AnsiString& folder);
  void ShowArchives(const AnsiString& folder);
  void LoadTasks();
  // Page 1 lists `folder` (the program's own directory when empty).
  void EnterPage(int page, const AnsiString& folder = AnsiString());
  void AddHints(TDescView* view);
  void BuildIntroduction();
  void BuildSummary();
  void btNextClick(TObject* Sender);
  void btPrevClick(TObject* Sender);
  void btBrowseClick(TObject* Sender);
  void btDoneClick(TObject* Sender);
  void lbConfigsClick(TObject* Sender);
  void lbCompsClick(TObject* Sender);
  void RichViewBrowser1RVBrowserLinkEvent(const AnsiString& Tag, const AnsiString& File, bool& Allow);

  AnsiString ArchiveFolder;
  std::vector<AnsiString> Descriptions;
  // The archive errors shown during this run of the wizard: each only once.
  std::vector<AnsiString> ShownErrors;
  TCompanyList& Tasks() { return tasks_; }

  TNotebook* Notebook1;
  TDescView* rv0;
  TDescView* rv1;
  TDescView* rv2;
  TDescView* rv3;
  TRichViewBrowser* RichViewBrowser[4];
  TListBox* lbConfigs;
  TButton* btBrowse;
  TListBox* lbComps;
  TButton* btCancel;
  TButton* btPrev;
  TButton* btNext;
  TButton* btDone;

 private:
  void AddWarning(TDescView* view);
  TCompanyList tasks_;
};

extern TfmMainForm* fmMainForm;
extern TfmComps* fmComps;
extern TfmComp* fmComp;
extern TfmUser* fmUser;
extern TfmNewComp* fmNewComp;
extern TfmPrgs* fmPrgs;
extern TfmConfig* fmConfig;

// Creates the program's windows in their order (the main window first, the
// about box among them).
void CreateSetupForms();
// Shows an exception the way the program does (the standard exception box).
void ShowSetupError(const std::exception& e);
