// The data module TDataModule1: the program's three databases, "zkPrimDocs",
// "zkTemp" and "zkShared". Task loading gives them their directories and
// opens the first two; data components and macros find them by name.
#pragma once

#include "platform/rtl/component.h"

class TDatabase;

class TDataModule1 : public TComponent {
  ZOT_CLASS(TDataModule1, TComponent)
 public:
  explicit TDataModule1(TComponent* owner);
  ~TDataModule1() override;

  TDatabase* PDocDBase;
  TDatabase* TempDBase;
  TDatabase* SharedDBase;
};

extern TDataModule1* DataModule1;
