/*
 * Hands the class references of the data grids, the single-field controls, the navigator, the
 * dataset actions and the RX classes to the class registry in one call. No object is created and
 * no state is kept here. TColumn and TDBGridColumns are listed beside the controls, being classes
 * of their own and not covered by TDBGrid's entry.
 */
#include "platform/dbctrls/dbctrlsreg.h"

#include "platform/dbctrls/dbactns.h"
#include "platform/dbctrls/dbcgrids.h"
#include "platform/dbctrls/dbctrls.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/dbctrls/rxdbctrl.h"

void RegisterDBControlClasses() {
  RegisterClasses({
      TDBGrid::StaticClass(), TColumn::StaticClass(), TDBGridColumns::StaticClass(),
      TDBNavigator::StaticClass(), TDBText::StaticClass(), TDBEdit::StaticClass(), TDBMemo::StaticClass(),
      TDBListBox::StaticClass(), TDBComboBox::StaticClass(), TDBCheckBox::StaticClass(),
      TDBRadioGroup::StaticClass(),
      TDataSetCancel::StaticClass(), TDataSetDelete::StaticClass(), TDataSetEdit::StaticClass(),
      TDataSetFirst::StaticClass(), TDataSetInsert::StaticClass(), TDataSetLast::StaticClass(),
      TDataSetNext::StaticClass(), TDataSetPost::StaticClass(), TDataSetPrior::StaticClass(),
      TDataSetRefresh::StaticClass(), TDBCtrlGrid::StaticClass(),
      // The RX pack's data-aware classes.
      TRxDBGrid::StaticClass(), TRxDBLookupList::StaticClass(), TRxDBLookupCombo::StaticClass(),
      TRxLookupEdit::StaticClass(), TDBDateEdit::StaticClass(), TRxDBCalcEdit::StaticClass(),
      TRxDBComboEdit::StaticClass(), TDBStatusLabel::StaticClass(), TRxDBComboBox::StaticClass(),
  });
}
