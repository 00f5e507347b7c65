// Reading module form files: the resource header is skipped, the component
// stream is read into the caller's form, and handler names are numbered in
// the order the reader meets them.
#include "macro/forms/formreader.h"

#include "macro/compiler/formdecl.h"
#include "platform/rtl/classes.h"

TFormStream::TFormStream(const AnsiString& path, std::vector<AnsiString>* names, std::uint16_t mode)
    : TFileStream(path, mode), Names(names) {}

TFormStream::TFormStream(const AnsiString& path, TObjectList* holders, std::uint16_t mode)
    : TFileStream(path, mode), Holders(holders) {}

TFormReader::TFormReader(TFormStream& stream, int /*bufferSize*/) : TReader(stream), stream_(stream) {}

int TFormReader::FindMethod(TComponent*, const AnsiString& methodName) {
  if (stream_.Holders) return stream_.Holders->Add(new TMethodNameHolder(methodName)) + 1;
  stream_.Names->push_back(methodName);
  return static_cast<int>(stream_.Names->size());
}

TComponent* TFormReader::FindGlobalComponent(const AnsiString& name) {
  return KeepRootName ? nullptr : TReader::FindGlobalComponent(name);
}

namespace {

TComponent* ReadWith(TFormStream& stream, TComponent* root, bool keepRootName) {
  ReadResHeader(stream);
  TFormReader reader(stream);
  reader.KeepRootName = keepRootName;
  return reader.ReadRootComponent(root);
}

}  // namespace

TComponent* ReadFormFile(const AnsiString& path, TComponent* root, std::vector<AnsiString>& names) {
  TFormStream stream(path, &names);
  return ReadWith(stream, root, false);
}

TComponent* ReadFormFile(const AnsiString& path, TComponent* root, TObjectList& holders) {
  TFormStream stream(path, &holders);
  return ReadWith(stream, root, true);
}
