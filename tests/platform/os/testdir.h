// A scratch directory for one test: made fresh under /tmp, removed with
// everything in it afterwards; helpers to make files and read them back.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/paths.h"

class TTestDir {
 public:
  TTestDir() {
    char tmpl[] = "/tmp/zot-os-XXXXXX";
    char* made = ::mkdtemp(tmpl);
    if (made != nullptr) path_ = made;
  }
  ~TTestDir() {
    std::error_code ec;
    // Read-only entries must become writable again before removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_symlink()) continue;  // chmod would change the link's target
      ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TTestDir(const TTestDir&) = delete;
  TTestDir& operator=(const TTestDir&) = delete;

  // OS path of an entry ("" for the directory itself).
  std::string Native(const std::string& rel = std::string()) const { return rel.empty() ? path_ : path_ + "/" + rel; }
  // The same in the system's form ("\tmp\zot-os-1\Data\x.ini").
  AnsiString Sys(const std::string& rel = std::string()) const { return os::PathFromNative(Native(rel)); }

  void Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Native(rel)).parent_path());
    std::ofstream(Native(rel), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Native(rel), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& rel) const {
    struct stat st;
    return ::lstat(Native(rel).c_str(), &st) == 0;
  }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(Native(rel)); }

 private:
  std::string path_;
};

// Sets an environment variable for the life of the object.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};
