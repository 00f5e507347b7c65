// TCompress, the archive component: puts files into an archive, expands,
// deletes and lists its entries, with progress and per-file events and a
// stop request. Archives are ZIP files (libzip); docs/archives.md gives the
// format choices and the safety rules (entry names never leave the target
// directory; a failed write keeps the old archive; a failed expand leaves
// the target directory as it was).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/component.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

class TStream;
class TStrings;

// Compression methods as the component's callers store them (one byte);
// docs/archives.md maps them onto ZIP methods.
ZOT_ENUM(TCompressionMethod, coNone, coRLE, coLZH, coCustom, coLZH5);
// What an operation is doing to the file that OnCheckFile names.
ZOT_ENUM(TCProcessMode, cmCompress, cmExpand, cmDelete);

// Percent: 0..100; a handler sets it to -1 to ask the operation to stop.
ZOT_EVENT(TShowProgressEvent, (int& Percent));
// FileName: the file (compressing) or entry (expanding, deleting) about to
// be processed; a change made by the handler is not used.
ZOT_EVENT(TCheckFileEvent, (AnsiString & FileName, TCProcessMode Mode));

// Failures of the component. The archive is not a ZIP file:
// EInvalidArchive. A stop request: ECompressAborted.
ZOT_DECLARE_EXCEPTION(ECompressError, Exception);
ZOT_DECLARE_EXCEPTION(EInvalidArchive, ECompressError);
ZOT_DECLARE_EXCEPTION(ECompressAborted, ECompressError);

// What ScanCompressedFile puts beside each name; the list's user frees it
// (FreeFileList).
class TCompressedFileInfo : public TObject {
  ZOT_CLASS(TCompressedFileInfo, TObject)
 public:
  AnsiString FileName;  // stored name, "\" between parts
  std::int64_t FullSize = 0;
  std::int64_t CompressedSize = 0;
  TDateTime DateTime = 0;  // last write time of the stored file
  std::uint32_t CRC = 0;
  TCompressionMethod Method = coNone;
};

class TCompress : public TComponent {
  ZOT_CLASS(TCompress, TComponent)
 public:
  explicit TCompress(TComponent* owner);
  ~TCompress() override;

  // Published settings.
  // Expanding recreates the stored directories under TargetPath (created as
  // needed); when off, every file lands directly in TargetPath under its
  // bare name.
  bool MakeDirectories = false;
  // File errors (a missing file, an unsafe or unknown entry name, a file
  // that cannot be written) raise; when off the file is left out and the
  // operation goes on.
  bool ExceptionOnFileError = true;
  // Expanding first checks that the target's file system has room for the
  // expanded files.
  bool CheckSpaceBeforeExpand = false;
  // The directory that file names refer to (compressing) and that entries
  // expand into. Empty: the current directory.
  AnsiString TargetPath;
  // An encryption key; archives are not encrypted, and a non-zero key makes
  // every operation fail rather than write or read unprotected data
  // silently.
  int Key = 0;
  TShowProgressEvent OnShowProgress;
  TCheckFileEvent OnCheckFile;
  // Expanding: told each existing file (a native path) that the expansion
  // will replace, once its plan is made and before anything is written.
  // What it returns is held until the expansion ends; an exception stops
  // the expansion with nothing changed. (Table files use it to be replaced
  // only when open nowhere.)
  std::function<std::shared_ptr<void>(const std::string&)> OnReplaceFile;

  // Read-only results of the last operation: the space saved in percent
  // (0 to 100) over the archive's entries, and its duration in ms.
  int CompressedPercentage() const noexcept { return compressed_percentage_; }
  int CompressionTime = 0;

  // Adds the files to the archive (created when missing; an entry of the
  // same name is replaced). Entry names: the path relative to TargetPath
  // when the file lies under it, else the name as given when it is a plain
  // relative path, else the bare file name. The archive is rewritten through
  // a temporary file: a failure or a stop leaves it as it was. An empty list
  // changes nothing.
  void CompressFiles(const AnsiString& archiveName, TStrings* files, TCompressionMethod method);
  // Expands the named entries (all entries for an empty list) into
  // TargetPath, replacing files there; with MakeDirectories the archive's
  // stored directories are created too, also empty ones. Every file is
  // written to a temporary file first and put in place only when all have
  // been: a failure or a stop leaves the target directory as it was (created
  // files and directories removed, replaced files restored). An install
  // journal in TargetPath makes the same hold when the process is killed:
  // the next expand into it, or RecoverExpand, finishes or undoes the
  // killed one. A full disk raises whatever ExceptionOnFileError says.
  void ExpandFiles(const AnsiString& archiveName, TStrings* files);
  // Finishes an expand into `targetPath` that was killed on the way: before
  // all its files were written it is undone, after that it is completed.
  // Nothing happens while that expand is still running.
  static void RecoverExpand(const AnsiString& targetPath);
  // Receives what recovery set aside (an install journal that is a link, a
  // directory or another non-file, renamed so that it no longer blocks
  // expanding into its directory); unset, it goes to the standard error.
  static void SetRecoveryReport(std::function<void(const AnsiString&)> report);
  // Removes the named entries from the archive (rewritten through a
  // temporary file).
  void DeleteFiles(const AnsiString& archiveName, TStrings* files);
  // Clears `list` and fills it with the names of the stored files, each with
  // a TCompressedFileInfo that the caller frees (FreeFileList).
  void ScanCompressedFile(const AnsiString& archiveName, TStrings* list);
  // Writes the named entry's bytes into the stream; false when the archive
  // holds no such entry.
  bool ExpandStreamFromArchive(const AnsiString& archiveName, TStream* stream, const AnsiString& entryName);
  // Frees the information objects of a scanned list and clears it.
  static void FreeFileList(TStrings* list);

  // A stored name (cp1251, "/" or "\" between parts) as a relative path
  // under the target directory, parts joined by "/", empty and "." parts
  // dropped: "" (refused) when the name is empty, absolute, starts with a
  // drive ("C:"), holds a NUL or a ".." part. Expanding refuses a name for
  // which this is "", and also one whose directories lead out of the target
  // through a symbolic link.
  static AnsiString SafeEntryPath(std::string_view storedName);

 private:
  friend struct CompressRun;
  int compressed_percentage_ = 0;
};

// Registers TCompress with the class registry, for form files that hold one.
void RegisterCompressClasses();
