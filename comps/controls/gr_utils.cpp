// Text drawing of the data grids and the boolean reading of evaluator results.
#include "comps/controls/gr_utils.h"

#include <algorithm>

#include "platform/qr/qrexpr.h"

int WriteTextStartX(const TRect& rect, int dx, int textWidth, TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return std::max(rect.Left, rect.Right - textWidth - 3);
    case taCenter: return std::max(rect.Left, rect.Left + rect.Width() / 2 - textWidth / 2);
    default: return rect.Left + dx;
  }
}

void WriteText(TCanvas* canvas, const TRect& rect, int dx, int dy, const AnsiString& text, TAlignment alignment,
               bool rightToLeft) {
  if (!canvas) return;
  // Every colour is a solid colour of our devices, so the text is drawn
  // straight onto the canvas; the off-screen path of palette devices is not
  // needed. Our canvases are never right-to-left, so `rightToLeft` changes
  // nothing here.
  (void)rightToLeft;
  int x = WriteTextStartX(rect, dx, canvas->TextWidth(text), alignment);
  canvas->TextRect(rect, x, rect.Top + dy, text);
}

bool getBoolResult(const TQREvResult& result) { return result.Kind == resBool && result.booResult; }
