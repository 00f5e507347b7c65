// The class registry entries of this layer's component classes, for the
// program's own form files and for tests; the macro run time registers its
// own list.
#include "platform/vcl/actnlist.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/controlbar.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/mask.h"
#include "platform/vcl/menus.h"

void RegisterVclClasses() {
  RegisterClasses({
      TForm::StaticClass(), TLabel::StaticClass(), TButton::StaticClass(), TBitBtn::StaticClass(),
      TSpeedButton::StaticClass(), TEdit::StaticClass(), TMemo::StaticClass(), TCheckBox::StaticClass(),
      TRadioButton::StaticClass(), TListBox::StaticClass(), TComboBox::StaticClass(),
      TGroupBox::StaticClass(), TRadioGroup::StaticClass(), TPanel::StaticClass(), TBevel::StaticClass(),
      TImage::StaticClass(), TShape::StaticClass(), TScrollBox::StaticClass(), TSplitter::StaticClass(),
      TControlBar::StaticClass(), TPageControl::StaticClass(), TTabSheet::StaticClass(),
      TNotebook::StaticClass(), TPage::StaticClass(), TTimer::StaticClass(),
      // Menus, actions, images and bars.
      TMainMenu::StaticClass(), TPopupMenu::StaticClass(), TMenuItem::StaticClass(),
      TActionList::StaticClass(), TAction::StaticClass(), TImageList::StaticClass(),
      TToolBar::StaticClass(), TToolButton::StaticClass(), TStatusBar::StaticClass(),
      TProgressBar::StaticClass(), TUpDown::StaticClass(), TTrackBar::StaticClass(),
      // Common controls, grids, masked edits, check lists, paint boxes, dialogs.
      TDateTimePicker::StaticClass(), TMonthCalendar::StaticClass(), TRichEdit::StaticClass(),
      TTreeView::StaticClass(), TListView::StaticClass(), TAnimate::StaticClass(), TStringGrid::StaticClass(),
      TDrawGrid::StaticClass(), TMaskEdit::StaticClass(), TCheckListBox::StaticClass(),
      TPaintBox::StaticClass(), TOpenDialog::StaticClass(), TSaveDialog::StaticClass(),
      TFindDialog::StaticClass(), TPrintDialog::StaticClass(), TPrinterSetupDialog::StaticClass(),
  });
}
