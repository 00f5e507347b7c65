// The class registry entries of this layer's component classes, for the
// program's own form files and for tests; the macro run time registers its
// own list.
#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

void RegisterVclClasses() {
  RegisterClasses({
      TForm::StaticClass(), TLabel::StaticClass(), TButton::StaticClass(), TBitBtn::StaticClass(),
      TSpeedButton::StaticClass(), TEdit::StaticClass(), TMemo::StaticClass(), TCheckBox::StaticClass(),
      TRadioButton::StaticClass(), TListBox::StaticClass(), TComboBox::StaticClass(),
      TGroupBox::StaticClass(), TRadioGroup::StaticClass(), TPanel::StaticClass(), TBevel::StaticClass(),
      TImage::StaticClass(), TShape::StaticClass(), TScrollBox::StaticClass(), TSplitter::StaticClass(),
      TPageControl::StaticClass(), TTabSheet::StaticClass(), TNotebook::StaticClass(), TPage::StaticClass(),
      TTimer::StaticClass(),
  });
}
