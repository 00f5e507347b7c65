// The os tests' scratch folder (tests/common/tempdir.h) with system-form paths,
// and a scoped environment variable.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/os/paths.h"
#include "tests/common/tempdir.h"

// The os tests' scratch folder, with paths in the system's form too.
class TTestDir : public zottest::TempDir {
 public:
  TTestDir() : zottest::TempDir("zot-os") {}

  // OS path of an entry ("" for the directory itself).
  std::string Native(const std::string& rel = std::string()) const { return File(rel); }
  // The same in the system's form ("\tmp\zot-os-1\Data\x.ini").
  AnsiString Sys(const std::string& rel = std::string()) const { return os::PathFromNative(Native(rel)); }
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
