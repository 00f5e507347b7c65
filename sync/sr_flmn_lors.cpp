// On-demand fetching of shared files for TFileServerManager. A local path is
// first made canonical ("." and ".." resolved as text); only a path inside
// the local root maps to the same relative path under the shared directory,
// so no request reaches a file outside the shared tree. Copies go to a
// temporary file beside the target and are renamed over it, keeping the
// shared file's modification time (the age the update policies compare).
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/db/settle.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "shell/core/global.h"
#include "sync/sr_flmn.h"

namespace fs = std::filesystem;

namespace {

// "." and ".." resolved, "/" read as "\"; false when ".." climbs above the
// path's start. A leading "\" (or drive) stays.
bool Canonical(const AnsiString& path, AnsiString& out) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  std::string lead;
  std::size_t i = 0;
  if (p.size() >= 2 && p[1] == ':') {
    lead = p.substr(0, 2);
    i = 2;
  }
  if (i < p.size() && p[i] == '\\') {
    lead += '\\';
    ++i;
  }
  std::vector<std::string> parts;
  while (i <= p.size()) {
    std::size_t j = p.find('\\', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  out = lead;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '\\';
    out += parts[k];
  }
  if (!p.empty() && p.back() == '\\' && !parts.empty()) out += '\\';
  return true;
}

}  // namespace

AnsiString TFileServerManager::RootDir() const {
  return LocalRoot.empty() ? LocalConfig.Directories.MainPath() : LocalRoot;
}

bool TFileServerManager::lorsParseMainPath(const AnsiString& directory, AnsiString& relative) const {
  AnsiString dir, root;
  if (!Canonical(NormalDir(directory), dir) || !Canonical(NormalDir(RootDir()), root)) return false;
  dir = NormalDir(dir);
  root = NormalDir(root);
  if (root.empty() || root == "\\" || dir.compare(0, root.size(), root) != 0) return false;
  relative = dir.substr(root.size());
  return true;
}

bool TFileServerManager::Map(const AnsiString& localPath, AnsiString& canonical, AnsiString& shared) const {
  if (!Canonical(localPath, canonical)) return false;
  AnsiString name = ExtractFileName(canonical);
  AnsiString relative;
  if (name.empty() || !lorsParseMainPath(ExtractFilePath(canonical), relative)) return false;
  shared = NormalDir(NormalDir(SharedPath) + relative) + name;
  return true;
}

bool TFileServerManager::lorsLoadFile(const AnsiString& sharedPath, const AnsiString& localPath) {
  std::error_code ec;
  fs::path from = os::ResolvePath(sharedPath);
  fs::path to = os::ResolvePath(localPath);
  if (!fs::is_directory(to.parent_path(), ec)) return false;
  fs::path tmp = to.parent_path() / (".zot-fetch-" + std::to_string(getpid()) + "-" + to.filename().string());
  // A shared table open on the machine that holds it keeps its latest
  // commits in its log: they go into the file before it is copied.
  dbe::SettleTableFile(from.string());
  // A local table still open (its openers would go on with the old file and
  // its log) is not replaced; a journal or log left beside it goes first.
  dbe::TableFileReplace replace(to.string());
  if (!replace.Allowed()) return false;
  if (!fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(tmp, ec);
    return false;
  }
  auto age = fs::last_write_time(from, ec);
  if (!ec) fs::last_write_time(tmp, age, ec);
  fs::rename(tmp, to, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

bool TFileServerManager::lorsIsFileUpdated(const AnsiString& localPath) const {
  AnsiString canonical;
  if (!Canonical(localPath, canonical)) return false;
  return updated_files_.count(os::ResolvePath(canonical)) != 0;
}

void TFileServerManager::lorsAddFileIsUpdated(const AnsiString& localPath) {
  AnsiString canonical;
  if (Canonical(localPath, canonical)) updated_files_.insert(os::ResolvePath(canonical));
}

bool TFileServerManager::lorsLoadIfNecessary(const AnsiString localPath) {
  switch (LocalConfig.LORSMode) {
    case 1: return lorsLoadIfNotExist(localPath);
    case 2: return lorsLoadOnceIfUpdated(localPath);
    case 3: return lorsLoadIfUpdated(localPath);
    default: return true;
  }
}

bool TFileServerManager::lorsLoadIfNotExist(const AnsiString localPath) {
  if (FileExists(localPath)) return true;
  AnsiString canonical, shared;
  if (Map(localPath, canonical, shared) && FileExists(shared)) return lorsLoadFile(shared, canonical);
  return false;
}

bool TFileServerManager::lorsLoadIfUpdated(const AnsiString localPath) {
  if (!FileExists(localPath)) return lorsLoadIfNotExist(localPath);
  AnsiString canonical, shared;
  if (Map(localPath, canonical, shared) && FileExists(shared) && FileAge(canonical) < FileAge(shared))
    return lorsLoadFile(shared, canonical);
  return true;
}

bool TFileServerManager::lorsLoadOnceIfUpdated(const AnsiString localPath) {
  AnsiString canonical, shared;
  if (FileExists(localPath)) {
    if (lorsIsFileUpdated(localPath)) return true;
    if (!Map(localPath, canonical, shared) || !FileExists(shared)) return true;
    bool result = true;
    if (FileAge(canonical) < FileAge(shared)) result = lorsLoadFile(shared, canonical);
    if (result) lorsAddFileIsUpdated(canonical);
    return result;
  }
  bool result = Map(localPath, canonical, shared) && FileExists(shared) && lorsLoadFile(shared, canonical);
  if (result) lorsAddFileIsUpdated(canonical);
  return result;
}

bool TFileServerManager::lorsLoadAlways(const AnsiString localPath) {
  AnsiString canonical, shared;
  if (Map(localPath, canonical, shared) && FileExists(shared)) return lorsLoadFile(shared, canonical);
  return true;
}

bool TFileServerManager::lorsFileExists(const AnsiString localPath) { return lorsLoadIfNotExist(localPath); }
