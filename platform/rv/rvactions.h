// Editing actions for TRichViewEdit: file (new, open, save, save as,
// export), clipboard and undo, find, font attributes and colour, paragraph
// alignment, inserting tables, pictures, lines and page breaks, and the
// table commands. Each action works on its Control (an editor); with an
// OnExecute handler of its own the handler runs instead.
#pragma once

#include "platform/rv/richview.h"
#include "platform/vcl/actnlist.h"

// The formats the file actions read and write.
ZOT_ENUM(TrvFileImportFilter, ffiRVF, ffiXML, ffiText);
ZOT_ENUM(TrvFileSaveFilter, ffeRVF, ffeXML, ffeText, ffeRTF);

ZOT_EVENT(TrvDocumentFileChangeEvent, (TObject * Sender, TCustomRichView* Editor, const AnsiString& FileName,
                                       int FileFormat, bool IsNew));

class TRichViewXML;

class TrvAction : public TAction {
  ZOT_CLASS(TrvAction, TAction)
 public:
  explicit TrvAction(TComponent* owner) : TAction(owner) {}
  TRichViewEdit* Control() const noexcept { return control_; }
  void SetControl(TRichViewEdit* value);
  bool Execute() override;
  bool Update() override;
  // The command itself on `edit`.
  virtual void ExecuteTarget(TRichViewEdit* edit) = 0;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  TRichViewEdit* control_ = nullptr;
};

// A command given as a function (most of the edit, text and table actions).
class TrvSimpleAction : public TrvAction {
  ZOT_CLASS(TrvSimpleAction, TrvAction)
 public:
  TrvSimpleAction(TComponent* owner, std::function<void(TRichViewEdit*)> command)
      : TrvAction(owner), command_(std::move(command)) {}
  void ExecuteTarget(TRichViewEdit* edit) override {
    if (command_) command_(edit);
  }

 private:
  std::function<void(TRichViewEdit*)> command_;
};

// The document's file: the name and format it was read from or saved to.
class TrvActionSave : public TrvAction {
  ZOT_CLASS(TrvActionSave, TrvAction)
 public:
  explicit TrvActionSave(TComponent* owner);
  ~TrvActionSave() override;
  // Saves to the document's file, or asks for one (SaveAs) when it has none.
  void ExecuteTarget(TRichViewEdit* edit) override;
  // Asks whether to save a modified document: Yes saves (false when that
  // fails or is cancelled), No drops the changes, Cancel answers false.
  bool CanCloseDoc(TRichViewEdit* edit);
  // Writes the document in the format.
  bool SaveToFile(TRichViewEdit* edit, const AnsiString& fileName, TrvFileSaveFilter format);
  AnsiString Filter = "RichView Files (*.rvf)|*.rvf";
  AnsiString DefaultExt = "rvf";
  AnsiString DefaultFileName = "Untitled.rvf";
  TRichViewXML* RichViewXML = nullptr;
  TrvDocumentFileChangeEvent OnDocumentFileChange;
  // Every save action of the program hears of file changes of its editor.
  static void NotifyFileChange(TRichViewEdit* edit, const AnsiString& fileName, int format, bool isNew);
};

class TrvActionSaveAs : public TrvAction {
  ZOT_CLASS(TrvActionSaveAs, TrvAction)
 public:
  explicit TrvActionSaveAs(TComponent* owner) : TrvAction(owner) {}
  void ExecuteTarget(TRichViewEdit* edit) override;
  TrvActionSave* SaveAction = nullptr;
};

class TrvActionNew : public TrvAction {
  ZOT_CLASS(TrvActionNew, TrvAction)
 public:
  explicit TrvActionNew(TComponent* owner) : TrvAction(owner) {}
  // Empties the document (file name and modified flag too), runs OnNew.
  void ExecuteTarget(TRichViewEdit* edit) override;
  TNotifyEvent OnNew;
};

class TrvActionOpen : public TrvAction {
  ZOT_CLASS(TrvActionOpen, TrvAction)
 public:
  explicit TrvActionOpen(TComponent* owner) : TrvAction(owner) {}
  // Asks for a file, then LoadFile.
  void ExecuteTarget(TRichViewEdit* edit) override;
  // Reads the file into the editor in the format; errors pass on.
  bool LoadFile(TRichViewEdit* edit, const AnsiString& fileName, TrvFileImportFilter filter);
  AnsiString Filter = "RichView Files (*.rvf)|*.rvf";
  TRichViewXML* RichViewXML = nullptr;
};

class TrvActionExport : public TrvAction {
  ZOT_CLASS(TrvActionExport, TrvAction)
 public:
  explicit TrvActionExport(TComponent* owner) : TrvAction(owner) {}
  // Asks for a file; the extension chooses text (.txt) or RTF (.rtf).
  void ExecuteTarget(TRichViewEdit* edit) override;
};

class TrvActionFind : public TrvAction {
  ZOT_CLASS(TrvActionFind, TrvAction)
 public:
  explicit TrvActionFind(TComponent* owner) : TrvAction(owner) {}
  void ExecuteTarget(TRichViewEdit* edit) override;
  AnsiString FindText;
  bool MatchCase = false;
  bool Found = false;
};

class TrvActionInsertTable : public TrvAction {
  ZOT_CLASS(TrvActionInsertTable, TrvAction)
 public:
  explicit TrvActionInsertTable(TComponent* owner) : TrvAction(owner) {}
  void ExecuteTarget(TRichViewEdit* edit) override;
  int RowCount = 2;
  int ColCount = 2;
  int BorderWidth = 1;
  int CellBorderWidth = 1;
  int BestWidth = -100;
};

class TrvActionInsertPicture : public TrvAction {
  ZOT_CLASS(TrvActionInsertPicture, TrvAction)
 public:
  explicit TrvActionInsertPicture(TComponent* owner) : TrvAction(owner) {}
  // Asks for a picture file (BMP or JPEG), then InsertFile.
  void ExecuteTarget(TRichViewEdit* edit) override;
  void InsertFile(TRichViewEdit* edit, const AnsiString& fileName);
  AnsiString DefaultExt = "bmp";
};

// The standard set of actions for an editor, named as a form names them
// (rvActionNew1, rvActionBold1 ...), owned by `owner`.
void CreateRichViewActions(TComponent* owner, TRichViewEdit* edit);
