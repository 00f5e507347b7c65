// The splash window's picture and labels, shared with the restart program's
// window, which looks like the splash.
#pragma once

#include "platform/rtl/ansistring.h"

class TForm;
class TImage;
class TLabel;

// Shows the skin folder's SPLASH picture in `image`, or, when the program
// ships none or it is damaged, a drawn pale field with the title, the
// subtitle and a rule above the copyright line (382 x 375).
void LoadSplashPicture(TImage* image, const AnsiString& title, const AnsiString& subtitle);
// A transparent fixed-size black label on the picture.
TLabel* MakeSplashLabel(TForm* form, const char* name, int l, int t, int w, int h);
