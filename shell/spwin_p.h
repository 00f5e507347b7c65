// The splash window's drawn picture and labels, shared with the restart
// program's window, which looks like the splash. Qt types: .cpp files only.
#pragma once

#include <QImage>

#include "platform/rtl/ansistring.h"

class TForm;
class TLabel;

// A pale field with a title, a subtitle and a rule above the copyright line.
QImage DrawnSplashPicture(int width, int height, const AnsiString& title, const AnsiString& subtitle);
// A transparent fixed-size black label on the picture.
TLabel* MakeSplashLabel(TForm* form, const char* name, int l, int t, int w, int h);
