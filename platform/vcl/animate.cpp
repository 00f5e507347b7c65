// TAnimate plays frames from a strip bitmap on a timer. Image resources are
// strips registered by name; the built-in clips are drawn here (a turning
// set of dots, a page flying between two folders...) so that the control
// shows the same kind of motion as the system's clips.
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <map>

#include "platform/rtl/classinfo.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/qtbridge_controls.h"
#include "platform/vcl/qtbridge_graphics.h"

namespace {

constexpr int kFrameInterval = 1000 / 12;  // twelve frames a second

struct Clip {
  QImage strip;
  int frameWidth = 0;
};

// The map is a function-local static, so it exists by the time the first caller needs it, even one
// that runs during static initialisation. Keys are upper case; RegisterAnimation and LoadClip both
// convert the name before they touch the map.
std::map<AnsiString, Clip>& Clips() {
  static std::map<AnsiString, Clip> clips;
  return clips;
}

// A built-in clip: `frames` frames of 48 x 50 drawn for the kind.
Clip BuiltInClip(TCommonAVI kind) {
  // Eight frames give a strip 384 pixels wide, sixteen give 768; LoadClip divides that width by
  // frameWidth to get the frame count back.
  const int w = 48, h = 50;
  int frames = kind == aviFindFolder || kind == aviFindFile || kind == aviFindComputer ? 8 : 16;
  Clip clip;
  clip.frameWidth = w;
  clip.strip = QImage(w * frames, h, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it has to be cleared before frames are drawn on it.
  clip.strip.fill(Qt::transparent);
  QPainter p(&clip.strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int f = 0; f < frames; ++f) {
    // Each frame shifts the origin to its own cell. Without the matching restore the shifts would
    // add up and later frames would land outside their cells.
    p.save();
    p.translate(f * w, 0);
    // t stops short of 1, so the last frame does not repeat the first and the loop runs evenly.
    double t = static_cast<double>(f) / frames;
    switch (kind) {
      case aviFindFolder:
      case aviFindFile:
      case aviFindComputer: {
        // A magnifier circling over a folder.
        p.fillRect(8, 20, 32, 22, QColor(230, 200, 80));
        // One full turn per pass: frame index 2 of 8 gives t = 0.25, a quarter turn, and puts the
        // lens centre at (24, 32).
        double a = t * 2 * M_PI;
        QPointF c(24 + 10 * std::cos(a), 24 + 8 * std::sin(a));
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(c, 6, 6);
        p.drawLine(c + QPointF(4, 4), c + QPointF(10, 10));
        break;
      }
      default: {
        // A page flying from the left folder to the right one.
        p.fillRect(2, 24, 14, 18, QColor(230, 200, 80));
        p.fillRect(32, 24, 14, 18, QColor(230, 200, 80));
        // The page follows half a sine wave: it starts at (6, 20) and at t = 0.5 is at (21, 6),
        // the top of the arc.
        double x = 6 + t * 30, y = 20 - 14 * std::sin(t * M_PI);
        p.fillRect(QRectF(x, y, 8, 10), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(QRectF(x, y, 8, 10));
        break;
      }
    }
    p.restore();
  }
  return clip;
}

QTimer* TimerOf(void* t) { return static_cast<QTimer*>(t); }

}  // namespace

// Registering a name again replaces its strip for later loads; a control that already shows the
// old one keeps its own image. The width check also protects the division in LoadClip.
void RegisterAnimation(const AnsiString& resName, TBitmap* strip, int frameWidth) {
  if (!strip || strip->Empty() || frameWidth <= 0) throw EInvalidOperation("Cannot open AVI");
  Clips()[AnsiUpperCase(resName)] = Clip{strip->Image().image.convertToFormat(QImage::Format_ARGB32), frameWidth};
}

ZOT_CLASS_INFO(TAnimate) {
  c.Property("Active", &TAnimate::Active, &TAnimate::SetActive);
  c.Property("AutoSize", &TAnimate::AutoSize, &TAnimate::SetAutoSize);
  c.Property("Center", &TAnimate::Center);
  c.Property("CommonAVI", &TAnimate::CommonAVI, &TAnimate::SetCommonAVI);
  c.Property("FileName", &TAnimate::FileName);
  c.Property("Repetitions", &TAnimate::Repetitions, &TAnimate::SetRepetitions);
  c.Property("ResID", &TAnimate::ResID);
  c.Property("ResName", &TAnimate::ResName, &TAnimate::SetResName);
  c.Property("StartFrame", &TAnimate::StartFrame, &TAnimate::SetStartFrame);
  c.Property("StopFrame", &TAnimate::StopFrame, &TAnimate::SetStopFrame);
  c.Property("Transparent", &TAnimate::Transparent);
  c.Event("OnClose", &TAnimate::OnClose);
  c.Event("OnOpen", &TAnimate::OnOpen);
  c.Event("OnStart", &TAnimate::OnStart);
  c.Event("OnStop", &TAnimate::OnStop);
}

// The timer is a child of the widget and is deleted with it, so the destructor only stops it.
// Ticks go through Guarded because an exception from a handler such as OnStop must not unwind
// through Qt's event loop.
TAnimate::TAnimate(TComponent* owner) : TWinControl(owner, new vcl::PaintWidget), timer_(new QTimer(Widget())) {
  QTimer* t = TimerOf(timer_);
  t->setInterval(kFrameInterval);
  QObject::connect(t, &QTimer::timeout, Widget(), [this] { vcl::Guarded(this, [this] { NextFrame(); }); });
  SetBounds(0, 0, 100, 80);
}

TAnimate::~TAnimate() { TimerOf(timer_)->stop(); }

int TAnimate::FrameWidth() const { return frame_width_; }
int TAnimate::FrameHeight() const { return frames_ ? frames_->Height() : 0; }

// A built-in clip and a resource name exclude each other. The name is cleared directly, not
// through SetResName, so that the clip loads only once.
void TAnimate::SetCommonAVI(TCommonAVI value) {
  if (value == common_avi_) return;
  common_avi_ = value;
  if (value != aviNone) res_name_.clear();
  LoadClip();
}

void TAnimate::SetResName(const AnsiString& value) {
  if (value == res_name_) return;
  res_name_ = value;
  if (!value.empty()) common_avi_ = aviNone;
  LoadClip();
}

// Swaps the clip: stop without OnStop, raise OnClose if a clip was open, drop the old frames, load
// the new ones, raise OnOpen, then resume if it was playing. With neither source set the control
// ends up empty and stays stopped.
void TAnimate::LoadClip() {
  if (ComponentState().Contains(csLoading)) return;
  bool wasActive = active_;
  StopPlaying(false);
  if (frame_count_ > 0 && OnClose) OnClose(this);
  frames_.reset();
  frame_count_ = 0;
  frame_width_ = 0;
  current_frame_ = 0;
  Clip clip;
  if (common_avi_ != aviNone) {
    clip = BuiltInClip(common_avi_);
  } else if (!res_name_.empty()) {
    auto it = Clips().find(AnsiUpperCase(res_name_));
    if (it == Clips().end()) throw EInvalidOperation("Cannot open AVI");
    clip = it->second;
  } else {
    Invalidate();
    return;
  }
  frames_ = std::make_unique<TBitmap>();
  frames_->Image().image = clip.strip;
  frame_width_ = clip.frameWidth;
  frame_count_ = clip.strip.width() / clip.frameWidth;
  current_frame_ = 1;
  if (auto_size_) SetBounds(Left(), Top(), frame_width_, FrameHeight());
  if (OnOpen) OnOpen(this);
  Invalidate();
  if (wasActive) SetActive(true);
}

// During loading only the wish to play is stored, since the clip is not there yet; Loaded acts on
// it.
void TAnimate::SetActive(bool value) {
  if (ComponentState().Contains(csLoading)) {
    active_ = value;
    return;
  }
  if (value) Play(start_frame_, stop_frame_, repetitions_);
  else Stop();
}

// New limits apply at the next SetActive(true); a running pass keeps the play_from_ and play_to_
// that Play copied.
void TAnimate::SetStartFrame(int value) { start_frame_ = std::max(value, 1); }
void TAnimate::SetStopFrame(int value) { stop_frame_ = std::max(value, 0); }

void TAnimate::SetAutoSize(bool value) {
  auto_size_ = value;
  if (value && frame_count_ > 0) SetBounds(Left(), Top(), frame_width_, FrameHeight());
}

// A count of 0 or less repeats until stopped. Calling it while already playing restarts from the
// new range without a second OnStart.
void TAnimate::Play(int fromFrame, int toFrame, int count) {
  if (frame_count_ == 0) throw EInvalidOperation("Cannot open AVI");
  // The stop frame is settled first because it is the upper bound for the start frame. With 16
  // frames, Play(20, 0, 1) becomes 16 to 16.
  if (toFrame <= 0 || toFrame > frame_count_) toFrame = frame_count_;
  fromFrame = std::clamp(fromFrame, 1, toFrame);
  play_from_ = fromFrame;
  play_to_ = toFrame;
  play_left_ = count;
  current_frame_ = fromFrame;
  bool starting = !active_;
  active_ = true;
  TimerOf(timer_)->start();
  Invalidate();
  if (starting && OnStart) OnStart(this);
}

void TAnimate::Stop() { StopPlaying(true); }

// The flag is cleared before OnStop runs, so the handler sees a stopped control and may start it
// again.
void TAnimate::StopPlaying(bool raiseEvent) {
  TimerOf(timer_)->stop();
  if (!active_) return;
  active_ = false;
  if (raiseEvent && OnStop) OnStop(this);
}

void TAnimate::Reset() {
  StopPlaying(true);
  current_frame_ = frame_count_ > 0 ? 1 : 0;
  Invalidate();
}

void TAnimate::Seek(int frame) {
  if (frame_count_ == 0) return;
  StopPlaying(true);
  current_frame_ = std::clamp(frame, 1, frame_count_);
  Invalidate();
}

// Play(2, 4, 2) shows 2, 3, 4, lowers play_left_ to 1, shows 2, 3, 4 again and stops on 4.
void TAnimate::NextFrame() {
  if (!active_) return;
  if (current_frame_ < play_to_) {
    ++current_frame_;
  } else if (play_left_ == 1) {
    // The last pass ends on its stop frame.
    StopPlaying(true);
  } else {
    if (play_left_ > 1) --play_left_;
    current_frame_ = play_from_;
  }
  Invalidate();
}

void TAnimate::Loaded() {
  TWinControl::Loaded();
  bool play = active_;
  // Cleared so that LoadClip does not resume playback itself and Play still counts this as a start
  // and raises OnStart. The frame_count_ test below keeps Play from throwing when no clip is set.
  active_ = false;
  LoadClip();
  if (play && frame_count_ > 0) SetActive(true);
}

void TAnimate::PaintWidget(QPainter& painter) {
  if (!Transparent) painter.fillRect(Widget()->rect(), vcl::ToQColor(Color()));
  if (!frames_ || current_frame_ < 1) return;
  // Frames count from 1: frame 3 of a 48-pixel clip starts at x = 96.
  QRect src((current_frame_ - 1) * frame_width_, 0, frame_width_, FrameHeight());
  // In a control smaller than the frame the offsets turn negative, which crops the picture on both
  // sides.
  int x = Center ? (Width() - frame_width_) / 2 : 0;
  int y = Center ? (Height() - FrameHeight()) / 2 : 0;
  painter.drawImage(QPoint(x, y), frames_->Image().image, src);
}
