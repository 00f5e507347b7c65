// The form reader of macro modules: reads a module's binary form file (with
// its resource header) into a form the caller supplies and turns every event
// handler name in the file into a 1-based position in a list of handler
// names, so that the module loader and the compiler can bind or check them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/filer.h"

class TComponent;
class TObjectList;

// A read-only form file that carries the caller's list of handler names
// (not owned). Exactly one of the two lists is set.
class TFormStream : public TFileStream {
 public:
  TFormStream(const AnsiString& path, std::vector<AnsiString>* names, std::uint16_t mode = fmOpenRead | fmShareDenyWrite);
  TFormStream(const AnsiString& path, TObjectList* holders, std::uint16_t mode = fmOpenRead | fmShareDenyWrite);
  std::vector<AnsiString>* Names = nullptr;
  TObjectList* Holders = nullptr;  // of TMethodNameHolder, owned by the list
};

// The component reader of module forms: each event handler name becomes a
// new entry of the stream's list and the event keeps the list's new size as
// its method code, so a name used by two events gets two entries.
class TFormReader : public TReader {
 public:
  static constexpr int kBufferSize = 4096;
  // Reads the binary component stream at the stream's position.
  TFormReader(TFormStream& stream, int bufferSize = kBufferSize);
  int FindMethod(TComponent* root, const AnsiString& methodName) override;
  // With KeepRootName the root keeps the name the file gives it even when a
  // form of that name is on the screen (the compiler's form is never shown,
  // and its name is the name of a module variable).
  TComponent* FindGlobalComponent(const AnsiString& name) override;
  bool KeepRootName = false;

 private:
  TFormStream& stream_;
};

// Reads the form file at `path` into `root` (its properties, and its
// components created with `root` as owner) and returns `root`. Handler names
// are appended to `names`. Failures are the class library's stream and
// reader errors: a missing file, a text form file or one without a resource
// header, an unregistered component class.
TComponent* ReadFormFile(const AnsiString& path, TComponent* root, std::vector<AnsiString>& names);
// The same for the compiler: names are appended to `holders` as
// TMethodNameHolder objects, and the root keeps its name from the file.
TComponent* ReadFormFile(const AnsiString& path, TComponent* root, TObjectList& holders);
