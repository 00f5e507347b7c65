// The frame the report dialogs share: a fixed dialog border, centred on the
// screen, and a 41-pixel bottom panel without a bevel for the buttons.
#pragma once

#include "platform/rtl/ansistring.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

// Sets up `form` (name, caption, client width; the height only when given)
// and returns its bottom button panel.
inline TPanel* SetUpDialogFrame(TForm* form, const char* name, const AnsiString& caption, int clientWidth,
                                int clientHeight = 0) {
  form->SetName(name);
  form->SetCaption(caption);
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);
  form->SetClientWidth(clientWidth);
  if (clientHeight > 0) form->SetClientHeight(clientHeight);
  auto* bottom = new TPanel(form);
  bottom->SetParent(form);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(41);
  bottom->SetBevelOuter(bvNone);
  return bottom;
}
