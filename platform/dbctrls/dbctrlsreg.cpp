#include "platform/dbctrls/dbctrlsreg.h"

#include "platform/dbctrls/dbactns.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"

void RegisterDBControlClasses() {
  RegisterClasses({
      TDBGrid::StaticClass(), TColumn::StaticClass(), TDBGridColumns::StaticClass(),
      TDBNavigator::StaticClass(), TDBText::StaticClass(), TDBEdit::StaticClass(), TDBMemo::StaticClass(),
      TDBListBox::StaticClass(), TDBComboBox::StaticClass(), TDBCheckBox::StaticClass(),
      TDBRadioGroup::StaticClass(),
      TDataSetCancel::StaticClass(), TDataSetDelete::StaticClass(), TDataSetEdit::StaticClass(),
      TDataSetFirst::StaticClass(), TDataSetInsert::StaticClass(), TDataSetLast::StaticClass(),
      TDataSetNext::StaticClass(), TDataSetPost::StaticClass(), TDataSetPrior::StaticClass(),
      TDataSetRefresh::StaticClass(),
  });
}
