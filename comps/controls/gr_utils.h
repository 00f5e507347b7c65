// Text drawing shared by the data grids (header lines, totals) and the
// boolean reading of report evaluator results shared by the grid attributes
// and the lookup components.
#pragma once

#include "platform/rtl/ansistring.h"
#include "platform/vcl/graphics.h"

struct TQREvResult;

// Writes `text` into `rect` at (start X, rect.Top + dy): left-aligned from
// rect.Left + dx, right-aligned ending 3 pixels inside the right edge,
// centred; never starting left of rect.Left, so a text wider than the
// rectangle keeps its beginning and loses its end. Clipped to `rect`. A
// right-to-left canvas mirrors the alignment unless `rightToLeft`.
void WriteText(TCanvas* canvas, const TRect& rect, int dx, int dy, const AnsiString& text, TAlignment alignment,
               bool rightToLeft);

// The start X that WriteText uses for a text `textWidth` pixels wide.
int WriteTextStartX(const TRect& rect, int dx, int textWidth, TAlignment alignment);

// True only for a boolean result that is true; every other kind of result
// (numbers, strings, errors) counts as false.
bool getBoolResult(const TQREvResult& result);
