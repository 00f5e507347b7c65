// Focus: the Flash stand-in keeps the movie state the bindings use: the
// frame count from the movie header (plain and compressed), frames,
// playing, variables and the dispatch properties.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include "platform/packs/flash/flash.h"
#include "platform/vcl/forms.h"
#include "tests/common/tempdir.h"

namespace {

// A movie header: signature, version 6, length, a 5-bit-wide frame
// rectangle (nbits 0 → one byte), frame rate 12, `frames` frames.
QByteArray Movie(int frames, bool compressed) {
  QByteArray body;
  body.append('\0');                 // RECT with nbits 0
  body.append('\0').append('\x0C');  // frame rate 12.0
  body.append(static_cast<char>(frames & 0xFF)).append(static_cast<char>(frames >> 8));
  body.append(QByteArray(10, '\0'));  // tags
  quint32 length = 8 + body.size();
  QByteArray out(compressed ? "CWS" : "FWS");
  out.append('\x06');
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>(length >> (8 * i)));
  out.append(compressed ? qCompress(body).mid(4) : body);
  return out;
}

AnsiString Write(const zottest::TempDir& dir, const char* name, const QByteArray& bytes) {
  QFile f(QString::fromStdString(dir.File(name)));
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return dir.File(name);
}

TEST(Flash, FrameCountFromTheMovieHeader) {
  zottest::TempDir dir("flash");
  EXPECT_EQ(SwfFrameCount(Write(dir, "a.swf", Movie(37, false))), 37);
  EXPECT_EQ(SwfFrameCount(Write(dir, "b.swf", Movie(300, true))), 300);
  EXPECT_EQ(SwfFrameCount(Write(dir, "c.swf", "GIF89a")), -1);
  EXPECT_EQ(SwfFrameCount(Write(dir, "d.swf", QByteArray("FWS\x06\x20\0\0\0", 8))), -1);  // cut short
  EXPECT_EQ(SwfFrameCount(Write(dir, "e.swf", QByteArray("CWS\x06\x20\0\0\0garbage", 15))), -1);
  EXPECT_EQ(SwfFrameCount(dir.File("none.swf")), -1);
}

TEST(Flash, KeepsTheMovieState) {
  zottest::TempDir dir("flash");
  TForm form(nullptr);
  auto* f = new TFlash(&form);
  f->SetParent(&form);
  EXPECT_EQ(f->TotalFrames(), 0);
  AnsiString path = Write(dir, "intro.swf", Movie(10, false));
  f->SetDispatchProperty(TFlash::DISPID_MOVIE, Variant(AnsiString(" ")));
  f->SetDispatchProperty(TFlash::DISPID_MOVIE, Variant(path));
  f->SetDispatchProperty(TFlash::DISPID_PLAYING, Variant(false));
  EXPECT_EQ(VarToStr(f->GetDispatchProperty(TFlash::DISPID_TOTALFRAMES)), "10");
  EXPECT_FALSE(f->IsPlaying());
  f->Play();
  EXPECT_TRUE(f->IsPlaying());
  f->GotoFrame(4);
  f->Forward();
  EXPECT_EQ(f->CurrentFrame(), 5);
  f->GotoFrame(50);
  EXPECT_EQ(f->CurrentFrame(), 9);
  f->Back();
  f->Rewind();
  EXPECT_EQ(f->CurrentFrame(), 0);
  f->Back();
  EXPECT_EQ(f->CurrentFrame(), 0);
  f->SetVariable("name", "value");
  EXPECT_EQ(f->GetVariable("name"), "value");
  EXPECT_EQ(f->GetVariable("other"), "");
  EXPECT_THROW(f->GetDispatchProperty(999), EOleError);
  EXPECT_EQ(f->FlashVersion(), 0);
}

}  // namespace
