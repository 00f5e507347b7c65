// TBackUp: the backup archive of the task's documents. Puts files into an
// archive, takes them out, deletes and lists them through the archive
// component, with one preparation of its settings, progress on a bar and a
// label, a stop request (AbortProcess) and the clean-up of half-done work:
// a failed compress never costs an archive that was there before, and a
// failed expand removes only the files it brought into the target directory.
#pragma once

#include "platform/packs/compress/compress.h"

class TProgressBar;
class TLabel;
class TStrings;

class TBackUp : public TCompress {
  ZOT_CLASS(TBackUp, TCompress)
 public:
  explicit TBackUp(TComponent* owner);
  ~TBackUp() override;

  // The method every compress passes on (coNone after construction).
  TCompressionMethod CompressionMode() const noexcept { return compression_mode_; }
  void SetCompressionMode(TCompressionMethod value) noexcept { compression_mode_ = value; }
  // Shown progress (not owned; cleared when the control goes away).
  TProgressBar* ProgressBar() const noexcept { return progress_bar_; }
  void SetProgressBar(TProgressBar* value);
  TLabel* ProgressLabel() const noexcept { return progress_label_; }
  void SetProgressLabel(TLabel* value);
  // Compressing replaces an existing archive instead of adding to it.
  bool OverWrite() const noexcept { return overwrite_; }
  void SetOverWrite(bool value) noexcept { overwrite_ = value; }
  // Asks the running operation to stop at its next progress report; every
  // operation clears it when it starts.
  bool AbortProcess = false;

  // Each returns the number of names its working list holds afterwards;
  // failures pass to the caller after the clean-up.
  //
  // Compresses the files (each taken by its bare name from TargetPath when
  // that is set) into the archive. With OverWrite the new archive is built
  // beside the old one and replaces it only when complete; without it the
  // files are added to the archive. A failure leaves an archive that
  // existed before as it was and removes one the operation began.
  int CompressFiles(const AnsiString& archiveName, TStrings* files);
  // Expands the named entries (all for an empty list) into TargetPath. After
  // a failure the listed files that were not in the target before are
  // removed; files that were there before stay.
  int ExpandFiles(const AnsiString& archiveName, TStrings* files);
  // Removes the named entries from the archive.
  int DeleteFiles(const AnsiString& archiveName, TStrings* files);
  // Clears `list` and fills it with the stored names (no objects), only once
  // the archive has been read.
  int ListCompressedFile(const AnsiString& archiveName, TStrings* list);

  // Deletes a file, ignoring a missing file or a failure.
  void DeleteFiles(const AnsiString& fileName);
  // Deletes TargetPath followed directly by each name, ignoring failures.
  void DeleteFiles(TStrings* files);
  // Appends each name of `source` to `dest`: unchanged when TargetPath is
  // empty, else TargetPath in directory form followed by the name's file part.
  void AddStrings(TStrings* dest, TStrings* source);
  // Clears AbortProcess, sets the archive settings and events, resets the
  // bar (0..100 at 0) and empties the label.
  void initHandlers();
  // The archive's progress report: the stop request (-1) when AbortProcess
  // is set; otherwise the bar follows once it is 2 % or more behind, and
  // the pending window messages are handled.
  void ShowProgressEvent(int& percent);
  // The archive's per-file report: the label shows the name, the bar restarts.
  void CheckFileEvent(AnsiString& fileName, TCProcessMode mode);

  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Bar at 0, label empty.
  void ResetProgress();

  TCompressionMethod compression_mode_ = coNone;
  TProgressBar* progress_bar_ = nullptr;
  TLabel* progress_label_ = nullptr;
  bool overwrite_ = true;
};
