// The task's environment tree: the table-definitions catalogue datadefs.xml
// of the task's System folder, read once when the task loads and kept until
// it closes. Macros receive it as an object (host service 1042); the text
// stays Windows-1251 bytes.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/object.h"

namespace pugi {
class xml_document;
}

class TEnvironmentTree : public TObject {
  ZOT_CLASS(TEnvironmentTree, TObject)
 public:
  // An empty tree in the given encoding ("Windows-1251").
  explicit TEnvironmentTree(const AnsiString& encoding = "Windows-1251");
  ~TEnvironmentTree() override;

  // Reads the file; raises EFOpenError when it cannot be read and Exception
  // "XML error at offset N: ..." when it is no XML document.
  void LoadFromFile(const AnsiString& fileName);

  const AnsiString& Encoding() const noexcept { return encoding_; }
  const AnsiString& FileName() const noexcept { return file_name_; }
  // The document (pugixml); its texts are the file's cp1251 bytes.
  const pugi::xml_document& Document() const noexcept { return *doc_; }
  // Names of the top-level elements in document order.
  std::vector<AnsiString> TopLevelNames() const;

 private:
  AnsiString encoding_;
  AnsiString file_name_;
  std::unique_ptr<pugi::xml_document> doc_;
};
