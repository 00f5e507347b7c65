// Opens the input bytes as a table file and walks it in every index order;
// engine errors are the expected outcome for bad bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/db/engine.h"
#include "tests/common/tempdir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new file per input, in a folder removed when the process ends.
  static const zottest::TempDir dir("zotdbfuzz");
  std::string name = dir.File("inputXXXXXX");
  char* path = name.data();
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (ok) {
    try {
      auto table = dbe::Table::Open(path, dbe::OpenMode::Shared, true);
      dbe::Cursor c(table, dbe::OpenMode::Shared);
      std::vector<std::uint8_t> rec(c.Layout().RecordSize());
      std::string blob;
      for (int order = -1; order < static_cast<int>(table->Indexes().size()); ++order) {
        c.SetOrder(order);
        c.SetToBegin();
        for (int n = 0; n < 1000 && c.Next(rec.data()) == DBIERR_NONE; ++n)
          for (int i = 0; i < c.Layout().FieldCount(); ++i)
            if (dbe::IsBlobType(c.Layout().Field(i).Type)) c.ReadBlob(c.RowId(), i, blob);
        c.ExactRecordCount();
      }
    } catch (const EDBEngineError&) {
    } catch (const EDatabaseError&) {
    }
  }
  std::remove(path);
  std::remove((std::string(path) + "-journal").c_str());
  return 0;
}
