#include "platform/dbctrls/dbctrlsreg.h"

#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"

void RegisterDBControlClasses() {
  RegisterClasses({
      TDBGrid::StaticClass(), TColumn::StaticClass(), TDBGridColumns::StaticClass(),
      TDBNavigator::StaticClass(), TDBText::StaticClass(), TDBEdit::StaticClass(), TDBMemo::StaticClass(),
      TDBListBox::StaticClass(), TDBComboBox::StaticClass(), TDBCheckBox::StaticClass(),
      TDBRadioGroup::StaticClass(),
  });
}
