#include "platform/dbctrls/dbctrlsreg.h"

#include "platform/dbctrls/dbgrids.h"

void RegisterDBControlClasses() {
  RegisterClasses({
      TDBGrid::StaticClass(), TColumn::StaticClass(), TDBGridColumns::StaticClass(),
  });
}
