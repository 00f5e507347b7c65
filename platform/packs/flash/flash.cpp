// The Flash stand-in: state only, and a placeholder picture. The movie
// header is read with bounds checks; nothing of the movie is run.
#include "platform/packs/flash/flash.h"

#include <QByteArray>
#include <QFile>
#include <QPainter>

#include "platform/os/paths.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/qtbridge_controls.h"

// ---------------------------------------------------------------------------
ZOT_CLASS_INFO(TOleControl) {}

// The base knows no identifiers at all. A derived control handles its own and passes the rest
// here, which turns them into the error.
Variant TOleControl::GetDispatchProperty(int) const { throw EOleError(AnsiString("Member not found")); }
void TOleControl::SetDispatchProperty(int, const Variant&) { throw EOleError(AnsiString("Member not found")); }

// ---------------------------------------------------------------------------
namespace {
// Applies both to the bytes given and to the unpacked length that a compressed movie declares.
constexpr qint64 kMaxMovie = 64 * 1024 * 1024;
}

// Checks the signature, unpacks the body if needed, then steps over the frame rectangle and frame
// rate to the count. The first 8 bytes are never compressed: three signature bytes, one skipped
// here, and the little-endian length at offset 4.
int SwfFrameCountOfBytes(std::string_view bytes) {
  if (bytes.size() < 8 || static_cast<qint64>(bytes.size()) > kMaxMovie) return -1;
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
  bool compressed = h[0] == 'C';
  if (!((h[0] == 'F' || compressed) && h[1] == 'W' && h[2] == 'S')) return -1;
  quint32 length = ReadLE32(h + 4);
  QByteArray body(bytes.data() + 8, static_cast<qsizetype>(bytes.size() - 8));
  if (compressed) {
    // The declared length includes the 8 header bytes, so a smaller value would wrap around in the
    // subtraction below.
    if (length < 8 || length > kMaxMovie) return -1;
    // qUncompress wants the unpacked size first, big-endian.
    quint32 size = length - 8;
    // For a declared length of 1008 the size is 1000, and the prefix is 00 00 03 E8.
    QByteArray packed;
    packed.append(static_cast<char>(size >> 24)).append(static_cast<char>(size >> 16));
    packed.append(static_cast<char>(size >> 8)).append(static_cast<char>(size));
    packed.append(body);
    // Data that cannot be unpacked comes back empty and is rejected by the check that follows.
    body = qUncompress(packed);
  }
  // The frame rectangle: 5 bits of field width, then four fields.
  if (body.isEmpty()) return -1;
  // The width sits in the top five bits of the first byte. For 0x78 it is 15, so the rectangle
  // takes 5 + 4 * 15 = 65 bits, rounded up to 9 bytes.
  int nbits = static_cast<unsigned char>(body[0]) >> 3;
  int rectBytes = (5 + 4 * nbits + 7) / 8;
  // Two bytes of frame rate and two of frame count must follow the rectangle; with 9 bytes of
  // rectangle the body needs at least 13.
  if (body.size() < rectBytes + 4) return -1;
  const auto* p = reinterpret_cast<const unsigned char*>(body.constData()) + rectBytes + 2;  // after the frame rate
  return ReadLE16(p);
}

int SwfFrameCount(const AnsiString& fileName) {
  if (fileName.empty()) return -1;
  QFile f(QString::fromStdString(os::ResolvePath(fileName)));
  // The size is tested before reading, so that an oversized file is not loaded into memory.
  if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxMovie) return -1;
  QByteArray all = f.readAll();
  return SwfFrameCountOfBytes(std::string_view(all.constData(), static_cast<std::size_t>(all.size())));
}

ZOT_CLASS_INFO(TFlash) {
  c.Property("AlignMode", &TFlash::AlignMode);
  c.Property("BackgroundColor", &TFlash::BackgroundColor);
  c.Property("Base", &TFlash::Base);
  c.Property("DeviceFont", &TFlash::DeviceFont);
  c.Property("EmbedMovie", &TFlash::EmbedMovie);
  c.Property("FlashVars", &TFlash::FlashVars);
  c.Property("FrameNum", &TFlash::FrameNum, &TFlash::SetFrameNum);
  c.Property("Loop", &TFlash::Loop);
  c.Property("Menu", &TFlash::Menu);
  c.Property("Movie", &TFlash::Movie, &TFlash::SetMovie);
  c.Property("Playing", &TFlash::Playing, &TFlash::SetPlaying);
  c.Property("Quality", &TFlash::Quality);
  c.Property("SAlign", &TFlash::SAlign);
  c.Property("ScaleMode", &TFlash::ScaleMode);
  c.Property("WMode", &TFlash::WMode);
  c.Event("OnFSCommand", &TFlash::OnFSCommand);
  c.Event("OnReadyStateChange", &TFlash::OnReadyStateChange);
}

TFlash::TFlash(TComponent* owner) : TOleControl(owner, new vcl::PaintWidget) { SetBounds(0, 0, 192, 192); }

TFlash::~TFlash() = default;

// Setting the same path again does nothing: the file is not read again and the current frame
// stays.
void TFlash::SetMovie(const AnsiString& value) {
  if (value == movie_) return;
  // Must be taken before movie_ changes, since ReadyState is computed from it. The event then
  // fires only on a change between no movie and some movie, not from one path to another.
  int before = ReadyState();
  movie_ = value;
  frame_ = 0;
  // A single space counts as no movie, as in ReadyState. An unreadable file gives 0 frames, yet
  // the state is still 4 because only the path decides it.
  int frames = SwfFrameCount(value == " " ? AnsiString() : value);
  total_frames_ = frames < 0 ? 0 : frames;
  Invalidate();
  if (ReadyState() != before && OnReadyStateChange) OnReadyStateChange(this, ReadyState());
}

// Changes only the flag and the text drawn; no timer starts and the frame does not advance.
void TFlash::SetPlaying(bool value) {
  if (value == playing_) return;
  playing_ = value;
  Invalidate();
}

// With 10 frames, 12 becomes 9 and -1 becomes 0, so Back and Forward stop at the ends. While the
// count is 0 (unknown), only the lower bound holds.
void TFlash::GotoFrame(int frame) {
  if (frame < 0) frame = 0;
  if (total_frames_ > 0 && frame >= total_frames_) frame = total_frames_ - 1;
  if (frame == frame_) return;
  frame_ = frame;
  Invalidate();
}

void TFlash::SetVariable(const AnsiString& name, const AnsiString& value) { variables_[name] = value; }

// An unknown name gives the same empty string as a variable that was set to empty.
AnsiString TFlash::GetVariable(const AnsiString& name) const {
  auto it = variables_.find(name);
  return it == variables_.end() ? AnsiString() : it->second;
}

void TFlash::LoadMovie(int layer, const AnsiString& url) {
  // Only layer 0 goes through SetMovie, with its frame reset and event; for other layers the path
  // is merely recorded.
  if (layer == 0) SetMovie(url);
  else layers_[layer] = url;
}

Variant TFlash::GetDispatchProperty(int dispId) const {
  switch (dispId) {
    case DISPID_MOVIE: return Variant(movie_);
    case DISPID_TOTALFRAMES: return Variant(total_frames_);
    case DISPID_PLAYING: return Variant(playing_);
    default: return TOleControl::GetDispatchProperty(dispId);
  }
}

// The total frame count can be read but not set, so writing it ends in the base's "Member not
// found".
void TFlash::SetDispatchProperty(int dispId, const Variant& value) {
  switch (dispId) {
    case DISPID_MOVIE: SetMovie(VarToStr(value)); break;
    case DISPID_PLAYING: SetPlaying(value.AsBoolean()); break;
    default: TOleControl::SetDispatchProperty(dispId, value);
  }
}

void TFlash::PaintWidget(QPainter& p) {
  QRect r(0, 0, Width(), Height());
  // A negative colour, the default, means none was chosen and gives light grey.
  p.fillRect(r, BackgroundColor >= 0 ? vcl::ToQColor(BackgroundColor) : QColor(230, 230, 230));
  p.setPen(QColor(128, 128, 128));
  // Qt draws an outline one pixel beyond the rectangle's width and height, so it is shrunk to keep
  // the right and bottom edges visible.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  AnsiString name = movie_.empty() || movie_ == " " ? AnsiString("(no movie)") : ExtractFileName(movie_);
  // Frames count from 0 internally but are shown from 1: frame 0 of 10 reads "frame 1 / 10".
  QString text =
      QStringLiteral("Flash\n") + QStringFromAnsi(name) +
      QString("\nframe %1 / %2, %3").arg(frame_ + 1).arg(total_frames_).arg(playing_ ? "playing" : "stopped") +
      QStringLiteral("\n(movies are not played)");
  p.setPen(Qt::black);
  p.drawText(r.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
}
