// The data module's databases with their start-up settings (a placeholder
// path and the Paradox driver until a task gives them their directories).

#include "shell/dmodule.h"

#include "platform/db/session.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/stringlist.h"

TDataModule1* DataModule1 = nullptr;

namespace {

TDatabase* MakeDatabase(TComponent* owner, const char* name, const char* databaseName) {
  auto* db = new TDatabase(owner);
  db->SetName(name);
  db->SetDatabaseName(databaseName);
  db->SetDriverName("STANDARD");
  db->Params()->Add("PATH=c:\\");
  db->Params()->Add("DEFAULT DRIVER=PARADOX");
  db->Params()->Add("ENABLE BCD=FALSE");
  return db;
}

}  // namespace

ZOT_CLASS_INFO(TDataModule1) {}

TDataModule1::TDataModule1(TComponent* owner) : TComponent(owner) {
  SetName("DataModule1");
  PDocDBase = MakeDatabase(this, "PDocDBase", "zkPrimDocs");
  TempDBase = MakeDatabase(this, "TempDBase", "zkTemp");
  SharedDBase = MakeDatabase(this, "SharedDBase", "zkShared");
}

TDataModule1::~TDataModule1() {
  if (DataModule1 == this) DataModule1 = nullptr;
}
