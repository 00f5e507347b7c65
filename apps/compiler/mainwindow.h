// The compiler program's windows, built in code: the main window
// TfmCompiler (editor, menus, error panel, status bar, recent files), the
// result dialog TfmDebugForm, the options dialog TfmOptions and the
// compile-all dialog TfmCompileAll. The work itself is compilecore.h; the
// questions and file dialogs go through replaceable closures so that tests
// answer them.
#pragma once

#include <functional>
#include <vector>

#include "apps/compiler/compilecore.h"
#include "apps/compiler/sourcefile.h"
#include "platform/vcl/forms.h"

class TRAHLEditor;
class TfmHelp;
class TPanel;
class TListBox;
class TCheckListBox;
class TStatusBar;
class TMainMenu;
class TMenuItem;
class TMRUManager;
class TEdit;
class TCheckBox;
class TPageControl;
class TTabSheet;
class TFindDialog;
class TCanvas;
struct TRect;

class TfmDebugForm : public TForm {
  ZOT_CLASS(TfmDebugForm, TForm)
 public:
  explicit TfmDebugForm(TComponent* owner);
  // Fills both lists from a compile's listings and shows the dialog.
  void ShowResult(const zotcomp::TCompileResult& result);
  void Fill(const zotcomp::TCompileResult& result);
  TListBox* ListBox1 = nullptr;  // VARS
  TListBox* ListBox2 = nullptr;  // OP
  std::function<TModalResult(TForm*)> RunModal;
};

class TfmOptions : public TForm {
  ZOT_CLASS(TfmOptions, TForm)
 public:
  explicit TfmOptions(TComponent* owner);
  TModalResult ShowDirectories();
  TModalResult ShowOptions();
  zotcomp::TCompSettings Values() const;
  void SetValues(const zotcomp::TCompSettings& values);
  TEdit* DirectoryEdit1 = nullptr;  // system
  TEdit* DirectoryEdit2 = nullptr;  // user
  TEdit* DirectoryEdit3 = nullptr;  // working
  TCheckBox* CheckBox1 = nullptr;
  TPageControl* PageControl1 = nullptr;
  TTabSheet* TabSheet1 = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  std::function<TModalResult(TForm*)> RunModal;

 private:
  TModalResult ShowPage(TTabSheet* page);
};

class TfmCompileAll : public TForm {
  ZOT_CLASS(TfmCompileAll, TForm)
 public:
  explicit TfmCompileAll(TComponent* owner);
  bool Execute(const AnsiString& dir);
  void ScanDirectory();
  std::vector<zotcomp::TListEntry> Entries() const;
  void SetEntries(const std::vector<zotcomp::TListEntry>& entries);
  bool IgnoreVersion() const;
  // Buttons "Сохранить", "Загрузить", "Создать" with the file already chosen.
  void SaveListTo(const AnsiString& fileName);
  bool LoadListFrom(const AnsiString& fileName);
  bool CreateNew();
  void CheckAll(int how);  // 1 all, 0 none, -1 toggle

  TEdit* edPath = nullptr;
  TCheckListBox* lbFiles = nullptr;
  TCheckBox* ckIgnoreVersion = nullptr;
  AnsiString Directory;
  AnsiString ListFileName = "zmacros1.zml";
  bool FromFile = false;
  bool Unsaved = false;
  std::function<TModalResult(TForm*)> RunModal;
  std::function<bool(const AnsiString& text)> Confirm;  // Yes / No question
  std::function<bool(bool save, AnsiString& fileName)> ChooseListFile;
};

class TfmCompiler : public TForm {
  ZOT_CLASS(TfmCompiler, TForm)
 public:
  explicit TfmCompiler(TComponent* owner);
  ~TfmCompiler() override;

  // The file commands.
  void New();
  bool Open(const AnsiString& path);  // after the save-changes question
  void Save();
  void SaveAs();
  bool SaveIfModified();
  // The unsaved-changes question; false when the command must stop.
  bool QuerySave();
  void OpenRecent(const AnsiString& path);
  // Compile (F9), compile-all and the definitions file.
  void Compile();
  void CompileAll();
  void SaveDefinitionsFile();
  void GotoErrorPos();
  // Search from an offset; selects the hit.
  bool FindFrom(int start, const AnsiString& what, bool matchCase);
  void FindNext();
  void UpdateStatus();
  void SetFileName(const AnsiString& name);
  const AnsiString& FileName() const noexcept { return file_name_; }
  // The open file's encoding and line ends, which a save keeps.
  const zotcomp::TSourceFormat& SourceFormat() const noexcept { return source_format_; }
  int ErrorPos() const noexcept { return error_pos_; }
  void LoadSettings(const AnsiString& iniFile);
  void SaveSettings(const AnsiString& iniFile);
  zotcomp::TCompSettings Settings() const;
  void ShowErrors(const zotcomp::TCompileResult& r);
  void FocusEditor();
  // Help: the library reference's pages of the task's Media folder in the
  // help window; without them the message that no help is installed.
  // HelpContents opens the contents, HelpIndex the index, HelpOnWord the
  // entry of the word at the caret (the index when the word has none).
  void HelpContents();
  void HelpIndex();
  void HelpOnWord();
  // The Media folder holding the reference (with a backslash): the first of
  // the system, user and working directories, and the open source's own,
  // that is a task folder or lies up to two levels below one with the pages;
  // else ProgramHelpDir when it holds them; "" without a reference.
  AnsiString HelpMediaDir() const;
  // The identifier at (or just before) the caret.
  AnsiString WordAtCaret() const;
  // Draws one entry of a completion drop-down; raises for a bad picture field.
  void DrawCompletionItem(TCanvas* canvas, const TRect& rect, const AnsiString& entry, bool templates);

  TRAHLEditor* Editor1 = nullptr;
  TPanel* Panel1 = nullptr;
  TListBox* ListBox1 = nullptr;
  TStatusBar* StatusBar1 = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TMenuItem* RecentItem = nullptr;
  TMRUManager* MRUManager1 = nullptr;
  TFindDialog* FindDialog1 = nullptr;
  TfmDebugForm* DebugForm = nullptr;
  TfmOptions* Options = nullptr;
  TfmCompileAll* CompileAllForm = nullptr;
  AnsiString SettingsFile;  // where the settings are loaded from and saved to
  AnsiString DefinitionsDir;  // "" = the current directory
  TfmHelp* HelpForm = nullptr;
  // The reference the program itself carries (share/help/Media beside the
  // program's folder, as the build writes it); tests clear it.
  AnsiString ProgramHelpDir;

  // Questions and messages; tests replace them.
  std::function<int()> AskSaveChanges;  // mrYes, mrNo or mrCancel
  std::function<bool(const AnsiString& dir, AnsiString& fileName)> AskSaveName;
  std::function<bool(const AnsiString& dir, AnsiString& fileName)> AskOpenName;
  std::function<void(const AnsiString&)> Message;
  std::function<void(const AnsiString&)> ErrorBox;

 private:
  void CreateMenus();
  // False (after the error box) when the compiler would refuse the file's
  // encoding; the editor then keeps what it held.
  bool LoadFile(const AnsiString& path);
  void WriteFile(const AnsiString& path);
  void ResetEditor();
  void ShowHelpPage(const AnsiString& page);
  AnsiString search_text_;
  AnsiString file_name_;
  zotcomp::TSourceFormat source_format_;
  int error_pos_ = -1;
};
