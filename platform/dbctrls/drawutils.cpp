/*
 * Draws bevelled rectangle edges and lays out text on a canvas from bit flags, in the manner of
 * the Win32 calls. Text passes through stages: split into paragraphs, expand tabs, strip '&'
 * marks, wrap to the rectangle's width, then either measure or draw line by line. Measuring and
 * drawing share the same line list, so a measured height matches what is drawn for the same width,
 * font and flags. The pen and brush settings changed on the way are put back before returning.
 */
#include "platform/dbctrls/drawutils.h"

#include <algorithm>
#include <vector>

// Builds the edge from up to two one-pixel rings, outer then inner. Returns false only for a null
// canvas; rect changes only with BF_ADJUST.
bool DrawEdge(TCanvas* canvas, TRect& rect, unsigned edge, unsigned flags) {
  if (!canvas) return false;
  TColor savedPen = canvas->Pen()->Color();
  auto line = [&](int x1, int y1, int x2, int y2, TColor c) {
    canvas->Pen()->SetColor(c);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  // One ring: top-left colour and bottom-right colour.
  auto ring = [&](TRect r, TColor tl, TColor br) {
    if (flags & BF_TOP) line(r.Left, r.Top, r.Right, r.Top, tl);
    if (flags & BF_LEFT) line(r.Left, r.Top, r.Left, r.Bottom, tl);
    // Bottom and right come after top and left, so they own the corner pixels they share with
    // them.
    if (flags & BF_BOTTOM) line(r.Left, r.Bottom - 1, r.Right, r.Bottom - 1, br);
    if (flags & BF_RIGHT) line(r.Right - 1, r.Top, r.Right - 1, r.Bottom, br);
  };
  TRect r = rect;
  int width = 0;
  if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
    bool raised = edge & BDR_RAISEDOUTER;
    ring(r, raised ? clBtnHighlight : clBtnShadow, raised ? cl3DDkShadow : clBtnHighlight);
    width = 1;
  }
  if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
    TRect in = r;
    if (flags & BF_LEFT) ++in.Left;
    if (flags & BF_TOP) ++in.Top;
    if (flags & BF_RIGHT) --in.Right;
    if (flags & BF_BOTTOM) --in.Bottom;
    bool raised = edge & BDR_RAISEDINNER;
    // Without an outer ring the inner one sits on the rectangle's own border instead of one pixel
    // in.
    ring(width ? in : r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight);
    ++width;
  }
  // Only sides named in flags are inset. With both rings and all four sides, 0,0,100,20 becomes
  // 2,2,98,18; with BF_LEFT alone it becomes 2,0,100,20.
  TRect inside = r;
  if (flags & BF_LEFT) inside.Left += width;
  if (flags & BF_TOP) inside.Top += width;
  if (flags & BF_RIGHT) inside.Right -= width;
  if (flags & BF_BOTTOM) inside.Bottom -= width;
  if (flags & BF_MIDDLE) {
    TColor b = canvas->Brush()->Color();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(inside);
    canvas->Brush()->SetColor(b);
  }
  if (flags & BF_ADJUST) rect = inside;
  canvas->Pen()->SetColor(savedPen);
  return true;
}

// The canvas is ignored: the colour is resolved to RGB and cut to its low 24 bits, with no palette
// lookup.
TColor GetNearestColor(TCanvas*, TColor color) { return static_cast<TColor>(ColorToRGB(color) & 0xFFFFFF); }

namespace {

struct Line {
  AnsiString text;
  int underline = -1;  // index of the prefixed character
};

AnsiString ExpandTabs(const AnsiString& s) {
  AnsiString out;
  for (char c : s) {
    // Pads to the next multiple of 8 characters: after "ab" a tab adds 6 spaces, after 8
    // characters a full 8.
    if (c == '\t') out.append(8 - out.size() % 8, ' ');
    else out += c;
  }
  return out;
}

// Removes '&' prefixes; the index of the character marked.
AnsiString StripPrefix(const AnsiString& s, int& marked) {
  AnsiString out;
  marked = -1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // "&&" yields a plain '&', and a lone '&' at the very end is kept. Only the first mark counts:
    // "S&ave" gives "Save" with marked = 1.
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&' && marked < 0) marked = static_cast<int>(out.size());
    }
    out += s[i];
  }
  return out;
}

}  // namespace

int DrawText(TCanvas* canvas, const AnsiString& text, TRect& rect, unsigned format) {
  if (!canvas) return 0;
  int width = rect.Width();
  int lineHeight = canvas->TextHeight("Wg");
  // Split into paragraphs, then lines.
  std::vector<Line> lines;
  std::vector<AnsiString> paragraphs;
  if (format & DT_SINGLELINE) {
    AnsiString one = text;
    std::replace(one.begin(), one.end(), '\r', ' ');
    std::replace(one.begin(), one.end(), '\n', ' ');
    paragraphs.push_back(one);
  } else {
    std::size_t start = 0;
    while (true) {
      std::size_t end = text.find_first_of("\r\n", start);
      // Empty text still gives one empty paragraph, hence a height of one line.
      paragraphs.push_back(text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
      if (end == AnsiString::npos) break;
      start = end + 1;
      // CR LF counts as one break, not two.
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
  }
  for (AnsiString p : paragraphs) {
    if (format & DT_EXPANDTABS) p = ExpandTabs(p);
    int marked = -1;
    if (!(format & DT_NOPREFIX)) p = StripPrefix(p, marked);
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || canvas->TextWidth(p) <= width) {
      lines.push_back({p, marked});
      continue;
    }
    // Word break: as many words as fit; a word wider than the line stays whole.
    std::size_t pos = 0;
    while (pos < p.size()) {
      std::size_t lineEnd = pos, probe = pos;
      while (probe <= p.size()) {
        std::size_t next = p.find(' ', probe);
        if (next == AnsiString::npos) next = p.size();
        // The lineEnd > pos test accepts the first word unmeasured, so every pass advances. At 10
        // pixels a character and width 70, "one two three" splits into "one two" and "three".
        if (lineEnd > pos && canvas->TextWidth(p.substr(pos, next - pos)) > width) break;
        lineEnd = next;
        probe = next + 1;
        if (next == p.size()) break;
      }
      lines.push_back({p.substr(pos, lineEnd - pos), -1});
      pos = lineEnd;
      while (pos < p.size() && p[pos] == ' ') ++pos;
    }
  }
  int height = static_cast<int>(lines.size()) * lineHeight;
  // Measures only: the incoming width still governs wrapping, then Right shrinks or grows to the
  // widest line.
  if (format & DT_CALCRECT) {
    int w = 0;
    for (const Line& l : lines) w = std::max(w, canvas->TextWidth(l.text));
    rect.Right = rect.Left + w;
    rect.Bottom = rect.Top + height;
    return height;
  }
  int y = rect.Top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect.Top + (rect.Height() - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect.Bottom - lineHeight;
  }
  bool rtl = format & DT_RTLREADING;
  for (const Line& l : lines) {
    AnsiString s = l.text;
    if ((format & DT_END_ELLIPSIS) && canvas->TextWidth(s) > width) {
      while (!s.empty() && canvas->TextWidth(s + "...") > width) s.pop_back();
      s += "...";
    }
    int w = canvas->TextWidth(s);
    int x = rect.Left;
    unsigned h = format & (DT_CENTER | DT_RIGHT);
    // Right-to-left reading swaps left and right; centred text stays centred.
    if (rtl) h = h == DT_RIGHT ? DT_LEFT : h == DT_LEFT ? DT_RIGHT : h;
    if (h == DT_RIGHT) x = rect.Right - w;
    else if (h == DT_CENTER) x = rect.Left + (width - w) / 2;
    if (format & DT_NOCLIP) canvas->TextOut(x, y, s);
    else {
      TBrushStyle saved = canvas->Brush()->Style();
      // A clear brush keeps TextRect from filling the rectangle, which would wipe out the lines
      // drawn before.
      canvas->Brush()->SetStyle(bsClear);
      canvas->TextRect(rect, x, y, s);
      canvas->Brush()->SetStyle(saved);
    }
    // The index refers to the text without its prefixes; one past the end of a shortened line
    // draws no underline.
    if (l.underline >= 0 && l.underline < static_cast<int>(s.size())) {
      int ux = x + canvas->TextWidth(s.substr(0, static_cast<std::size_t>(l.underline)));
      int uw = canvas->TextWidth(s.substr(static_cast<std::size_t>(l.underline), 1));
      TColor pen = canvas->Pen()->Color();
      canvas->Pen()->SetColor(canvas->Font()->Color());
      canvas->MoveTo(ux, y + lineHeight - 1);
      canvas->LineTo(ux + uw, y + lineHeight - 1);
      canvas->Pen()->SetColor(pen);
    }
    y += lineHeight;
  }
  return height;
}
