// Focus: the drawing services on a bitmap's canvas: measuring and laying
// out text by the DrawText flags, edges by the side flags, nearest colours.
#include <gtest/gtest.h>

#include "platform/dbctrls/drawutils.h"

namespace {

struct DrawUtils : ::testing::Test {
  void SetUp() override {
    bmp.SetSize(200, 100);
    cv = bmp.Canvas();
    cv->Brush()->SetColor(clWhite);
    cv->FillRect(Rect(0, 0, 200, 100));
    cv->Font()->SetColor(clBlack);
  }
  // Columns holding dark pixels.
  std::pair<int, int> InkSpan(int top, int bottom) {
    int first = -1, last = -1;
    for (int x = 0; x < 200; ++x)
      for (int y = top; y < bottom; ++y)
        if ((ColorToRGB(cv->Pixels(x, y)) & 0xFF) < 128) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  TBitmap bmp;
  TCanvas* cv = nullptr;
};

}  // namespace

TEST_F(DrawUtils, MeasuresLinesWordsPrefixesAndTabs) {
  int h = cv->TextHeight("Wg");
  TRect r = Rect(0, 0, 200, 0);
  EXPECT_EQ(DrawText(cv, "Total", r, DT_CALCRECT), h);
  EXPECT_EQ(r.Right, cv->TextWidth("Total"));
  EXPECT_EQ(r.Bottom, h);
  // Word break: each word on its own line when two do not fit.
  r = Rect(0, 0, cv->TextWidth("account") + 2, 0);
  EXPECT_EQ(DrawText(cv, "account balance sheet", r, DT_CALCRECT | DT_WORDBREAK), 3 * h);
  // Line breaks always split, single-line never.
  r = Rect(0, 0, 200, 0);
  EXPECT_EQ(DrawText(cv, "a\r\nb\nc", r, DT_CALCRECT), 3 * h);
  EXPECT_EQ(DrawText(cv, "a\r\nb\nc", r, DT_CALCRECT | DT_SINGLELINE), h);
  // Prefixes and tabs.
  r = Rect(0, 0, 200, 0);
  DrawText(cv, "&File", r, DT_CALCRECT);
  EXPECT_EQ(r.Right, cv->TextWidth("File"));
  DrawText(cv, "&File", r, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(r.Right, cv->TextWidth("&File"));
  DrawText(cv, "a\tb", r, DT_CALCRECT | DT_EXPANDTABS);
  EXPECT_EQ(r.Right, cv->TextWidth("a       b"));
}

TEST_F(DrawUtils, AlignsClipsAndShortensText) {
  TRect r = Rect(10, 0, 190, 20);
  DrawText(cv, "123", r, DT_RIGHT | DT_SINGLELINE);
  auto [first, last] = InkSpan(0, 20);
  EXPECT_GT(first, 150);
  EXPECT_LE(last, 190);
  // Too wide for its rectangle: clipped, or shortened with an ellipsis that
  // still fits.
  r = Rect(10, 30, 60, 50);
  DrawText(cv, "WWWWWWWWWWWWWWWW", r, DT_SINGLELINE | DT_END_ELLIPSIS);
  auto span = InkSpan(30, 50);
  EXPECT_LT(span.second, 60);
  EXPECT_GE(span.first, 10);
  // The ellipsis leaves a gap of white between the letters and the dots:
  // the last dark column is narrower than a W's ink run.
  int run = 0, x = span.second;
  while (x > 10 && (ColorToRGB(cv->Pixels(x, 44)) & 0xFF) < 128) --x, ++run;
  EXPECT_LT(run, cv->TextWidth("W"));
}

TEST_F(DrawUtils, EdgesAndNearestColours) {
  TRect r = Rect(20, 20, 120, 60);
  DrawEdge(cv, r, EDGE_ETCHED, BF_TOP);
  EXPECT_EQ(ColorToRGB(cv->Pixels(50, 20)), ColorToRGB(clBtnShadow));
  EXPECT_EQ(ColorToRGB(cv->Pixels(50, 21)), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(ColorToRGB(cv->Pixels(20, 40)), ColorToRGB(clWhite));  // no left side asked
  TRect a = Rect(20, 70, 120, 95);
  DrawEdge(cv, a, EDGE_RAISED, BF_RECT | BF_ADJUST | BF_MIDDLE);
  EXPECT_EQ(a, Rect(22, 72, 118, 93));
  EXPECT_EQ(ColorToRGB(cv->Pixels(60, 80)), ColorToRGB(clBtnFace));
  EXPECT_EQ(GetNearestColor(cv, clBtnFace), static_cast<TColor>(ColorToRGB(clBtnFace)));
  EXPECT_EQ(GetNearestColor(cv, 0x123456), 0x123456);
}
