// The drawing services the grids draw cells with, after the Windows GDI
// calls of the same names: DrawEdge (3-D edges), GetNearestColor (the colour
// a device shows for a colour) and DrawText with its formatting flags
// (alignment, word break, ellipsis, tabs, prefix characters, measuring).
#pragma once

#include "platform/vcl/graphics.h"

// Edge kinds and the sides to draw.
inline constexpr unsigned BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4,
                          BDR_SUNKENINNER = 0x8;
inline constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
                          EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
                          EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
                          EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr unsigned BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8,
                          BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, BF_MIDDLE = 0x800,
                          BF_ADJUST = 0x2000;

// Draws the edge's lines along the chosen sides of `rect` (outer line on the
// rectangle, inner line one pixel in). BF_MIDDLE fills the inside with the
// button face; BF_ADJUST shrinks `rect` by the edge drawn.
bool DrawEdge(TCanvas* canvas, TRect& rect, unsigned edge, unsigned flags);

// The colour the canvas's device shows for `color`: system colours resolve
// to their RGB value; every RGB value is a solid colour of our 24-bit
// devices, so the result is that value.
TColor GetNearestColor(TCanvas* canvas, TColor color);

inline constexpr unsigned DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                          DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                          DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                          DT_END_ELLIPSIS = 0x8000, DT_RTLREADING = 0x20000;

// Draws `text` in `rect` with the canvas's font (transparently when the
// brush is clear): lines split at line breaks (and, with DT_WORDBREAK, at
// spaces so that each fits the width), aligned by the flags; "&x" shows x
// unless DT_NOPREFIX ("&&" is one "&"); tabs expand to 8 characters with
// DT_EXPANDTABS; DT_END_ELLIPSIS ends a line too wide with "...". Returns
// the height of the text; DT_CALCRECT draws nothing and sets rect's right
// and bottom to what the text needs.
int DrawText(TCanvas* canvas, const AnsiString& text, TRect& rect, unsigned format);
