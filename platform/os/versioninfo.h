// TVersionInfo: the version block of a program (file and product version,
// maker, copyright...). On this platform a program's block is compiled into
// it and registered once at start (RegisterProgramVersion); TVersionInfo of
// the running program's file (or of "") reads that block. The blocks of
// other program files cannot be read here: Valid() is false for them.
#pragma once

#include <cstdint>

#include "platform/rtl/ansistring.h"

struct TVersionBlock {
  AnsiString CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks,
      OriginalFilename, ProductName, ProductVersion, Comments;
};

// The running program's block (each program calls it once, before use).
void RegisterProgramVersion(const TVersionBlock& block);

class TVersionInfo {
 public:
  // The block of `fileName` (a system path; "" or ParamStr(0): this program).
  explicit TVersionInfo(const AnsiString& fileName = AnsiString());

  const AnsiString& FileName() const { return file_name_; }
  bool Valid() const { return valid_; }
  const AnsiString& CompanyName() const { return block_.CompanyName; }
  const AnsiString& FileDescription() const { return block_.FileDescription; }
  const AnsiString& FileVersion() const { return block_.FileVersion; }
  const AnsiString& InternalName() const { return block_.InternalName; }
  const AnsiString& LegalCopyright() const { return block_.LegalCopyright; }
  const AnsiString& LegalTrademarks() const { return block_.LegalTrademarks; }
  const AnsiString& OriginalFilename() const { return block_.OriginalFilename; }
  const AnsiString& ProductName() const { return block_.ProductName; }
  const AnsiString& ProductVersion() const { return block_.ProductVersion; }
  const AnsiString& Comments() const { return block_.Comments; }
  // "a.b.c.d" of FileVersion packed as the system's long version: a in the
  // top 16 bits, then b, c, d (missing or non-numeric parts are 0).
  std::uint64_t FileLongVersion() const;
  // The value of a block entry by name ("CompanyName"...); "" when unknown.
  AnsiString GetVerValue(const AnsiString& name) const;

 private:
  AnsiString file_name_;
  TVersionBlock block_;
  bool valid_ = false;
};
