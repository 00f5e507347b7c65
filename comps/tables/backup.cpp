// The backup archive: preparation, progress, stop request and the clean-up
// of the four archive operations.
#include "comps/tables/backup.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/settle.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

ZOT_CLASS_INFO(TBackUp) {
  c.Property("CompressionMode", &TBackUp::CompressionMode, &TBackUp::SetCompressionMode);
  c.Property("ProgressBar", &TBackUp::ProgressBar, &TBackUp::SetProgressBar);
  c.Property("ProgressLabel", &TBackUp::ProgressLabel, &TBackUp::SetProgressLabel);
  c.Property("OverWrite", &TBackUp::OverWrite, &TBackUp::SetOverWrite);
}

TBackUp::TBackUp(TComponent* owner) : TCompress(owner) {}

TBackUp::~TBackUp() = default;

void TBackUp::SetProgressBar(TProgressBar* value) {
  if (value == progress_bar_) return;
  progress_bar_ = value;
  if (value) value->FreeNotification(this);
}

void TBackUp::SetProgressLabel(TLabel* value) {
  if (value == progress_label_) return;
  progress_label_ = value;
  if (value) value->FreeNotification(this);
}

void TBackUp::Notification(TComponent* component, TOperation operation) {
  TCompress::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == progress_bar_) progress_bar_ = nullptr;
  if (component == progress_label_) progress_label_ = nullptr;
}

// ---------------------------------------------------------------------------
// Supporting operations

void TBackUp::DeleteFiles(const AnsiString& fileName) {
  try {
    ::DeleteFile(fileName);
  } catch (...) {
  }
}

void TBackUp::DeleteFiles(TStrings* files) {
  if (!files) return;
  for (int i = 0; i < files->Count(); ++i) DeleteFiles(TargetPath + files->Strings(i));
}

void TBackUp::AddStrings(TStrings* dest, TStrings* source) {
  if (!source) return;
  for (int i = 0; i < source->Count(); ++i) {
    const AnsiString& name = source->Strings(i);
    dest->Add(TargetPath.empty() ? name : IncludeTrailingPathDelimiter(TargetPath) + ExtractFileName(name));
  }
}

void TBackUp::initHandlers() {
  AbortProcess = false;
  MakeDirectories = false;
  ExceptionOnFileError = true;
  CheckSpaceBeforeExpand = true;
  OnShowProgress = [this](int& percent) { ShowProgressEvent(percent); };
  OnCheckFile = [this](AnsiString& fileName, TCProcessMode mode) { CheckFileEvent(fileName, mode); };
  OnReplaceFile = dbe::ReplaceTableFileHold;
  if (progress_bar_) {
    progress_bar_->SetMin(0);
    progress_bar_->SetMax(100);
    progress_bar_->SetPosition(0);
  }
  if (progress_label_) progress_label_->SetCaption("");
}

void TBackUp::ShowProgressEvent(int& percent) {
  if (AbortProcess) {
    percent = -1;
    return;
  }
  if (progress_bar_ && percent > progress_bar_->Position() + 1) {
    progress_bar_->SetPosition(percent);
    if (Application) Application->ProcessMessages();
  }
}

void TBackUp::CheckFileEvent(AnsiString& fileName, TCProcessMode /*mode*/) {
  if (progress_label_) {
    progress_label_->SetCaption(fileName);
    progress_label_->Repaint();
  }
  if (progress_bar_) progress_bar_->SetPosition(0);
}

void TBackUp::ResetProgress() {
  if (progress_bar_) progress_bar_->SetPosition(0);
  if (progress_label_) progress_label_->SetCaption("");
}

// ---------------------------------------------------------------------------
// Archive operations

namespace {

// A name beside `archiveName` for the archive being built in its place.
AnsiString BuildingName(const AnsiString& archiveName) {
  return ExtractFilePath(archiveName) + "~" + ExtractFileName(archiveName) + "." + std::to_string(::getpid()) +
         ".tmp";
}

// Where an entry of that name lands when expanded without directories.
AnsiString ExpandedPath(const AnsiString& targetPath, const AnsiString& name) {
  return targetPath.empty() ? ExtractFileName(name) : IncludeTrailingPathDelimiter(targetPath) + ExtractFileName(name);
}

}  // namespace

int TBackUp::CompressFiles(const AnsiString& archiveName, TStrings* files) {
  auto list = std::make_unique<TStringList>();
  const bool existed = FileExists(archiveName);
  // With OverWrite the archive is built under another name and put in place
  // when complete: the old archive survives a failure or a stop.
  const AnsiString building = overwrite_ && existed ? BuildingName(archiveName) : archiveName;
  try {
    initHandlers();
    AddStrings(list.get(), files);
    // A table file open on a local disk keeps its latest commits in its log
    // beside it: they go into the file before it is read.
    for (int i = 0; i < list->Count(); ++i) dbe::SettleTableFile(os::ResolvePath(list->Strings(i)));
    if (building != archiveName) DeleteFiles(building);  // a leftover of an earlier run
    TCompress::CompressFiles(building, list.get(), compression_mode_);
    if (building != archiveName) {
      if (FileExists(building)) {
        std::error_code ec;
        std::filesystem::rename(os::ResolvePath(building), os::ResolvePath(archiveName), ec);
        if (ec)
          throw ECompressError(Format(AnsiString(CP1251("Не удается заменить архив %s: %s")),
                                      {archiveName, AnsiString(ec.message())}));
      } else {
        // Nothing was written (an empty list): the archive holds no file.
        DeleteFiles(archiveName);
      }
    }
  } catch (...) {
    ResetProgress();
    if (building != archiveName) DeleteFiles(building);
    else if (!existed) DeleteFiles(archiveName);
    throw;
  }
  ResetProgress();
  return list->Count();
}

int TBackUp::ExpandFiles(const AnsiString& archiveName, TStrings* files) {
  auto list = std::make_unique<TStringList>();
  // The files the expansion may bring in that are not in the target yet:
  // only these may be removed after a failure.
  std::vector<AnsiString> fresh;
  try {
    initHandlers();
    if (files) list->AddStrings(files);
    std::vector<AnsiString> names;
    if (list->Count() == 0) {
      // An empty list expands every entry.
      TStringList scanned;
      try {
        TCompress::ScanCompressedFile(archiveName, &scanned);
      } catch (...) {
      }
      for (int i = 0; i < scanned.Count(); ++i) names.push_back(scanned.Strings(i));
      TCompress::FreeFileList(&scanned);
    } else {
      for (int i = 0; i < list->Count(); ++i) names.push_back(list->Strings(i));
    }
    for (const AnsiString& name : names) {
      AnsiString path = ExpandedPath(TargetPath, name);
      if (!FileExists(path)) fresh.push_back(path);
    }
    TCompress::ExpandFiles(archiveName, list.get());
  } catch (...) {
    ResetProgress();
    for (const AnsiString& path : fresh) DeleteFiles(path);
    throw;
  }
  ResetProgress();
  return list->Count();
}

int TBackUp::DeleteFiles(const AnsiString& archiveName, TStrings* files) {
  auto list = std::make_unique<TStringList>();
  try {
    if (files) list->AddStrings(files);
    initHandlers();
    TCompress::DeleteFiles(archiveName, list.get());
  } catch (...) {
    ResetProgress();
    throw;
  }
  ResetProgress();
  return list->Count();
}

int TBackUp::ListCompressedFile(const AnsiString& archiveName, TStrings* list) {
  auto work = std::make_unique<TStringList>();
  try {
    initHandlers();
    TCompress::ScanCompressedFile(archiveName, work.get());
    list->Clear();
    for (int i = 0; i < work->Count(); ++i) list->Add(work->Strings(i));
  } catch (...) {
    TCompress::FreeFileList(work.get());
    throw;
  }
  const int count = work->Count();
  TCompress::FreeFileList(work.get());
  return count;
}
