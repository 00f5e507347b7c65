// TFlash: the stand-in for the Flash movie control on macro forms. Movies
// are NOT played on this platform: the control keeps the movie's path, its
// frame count (read from the movie file's header), the current frame, the
// playing flag and the movie variables, answers every call the bindings
// make, and shows a placeholder with the movie's name and state.
// TOleControl is the base of such wrapped controls, with properties reached
// by dispatch identifier.
#pragma once

#include <map>
#include <string_view>

#include "platform/rtl/variant.h"
#include "platform/vcl/controls.h"

ZOT_DECLARE_EXCEPTION(EOleError, Exception);

class TOleControl : public TWinControl {
  ZOT_CLASS(TOleControl, TWinControl)
 public:
  // A property by dispatch identifier; EOleError "Member not found" for an
  // identifier the control does not have.
  virtual Variant GetDispatchProperty(int dispId) const;
  virtual void SetDispatchProperty(int dispId, const Variant& value);

 protected:
  TOleControl(TComponent* owner, QWidget* widget) : TWinControl(owner, widget) {}
};

ZOT_EVENT(TFlashFSCommand, (TObject * Sender, const AnsiString& command, const AnsiString& args));
ZOT_EVENT(TFlashReadyStateChange, (TObject * Sender, int newState));

// The frame count of a movie file (uncompressed "FWS" or zlib "CWS" header);
// -1 when the file cannot be read or is no movie. The second form reads the
// file's bytes.
int SwfFrameCount(const AnsiString& fileName);
int SwfFrameCountOfBytes(std::string_view bytes);

class TFlash : public TOleControl {
  ZOT_CLASS(TFlash, TOleControl)
 public:
  // Dispatch identifiers of the control's properties.
  static constexpr int DISPID_MOVIE = 102, DISPID_TOTALFRAMES = 124, DISPID_PLAYING = 125;

  explicit TFlash(TComponent* owner);
  ~TFlash() override;

  // The movie's path; setting it reads the frame count and goes to frame 0.
  const AnsiString& Movie() const noexcept { return movie_; }
  void SetMovie(const AnsiString& value);
  bool Playing() const noexcept { return playing_; }
  void SetPlaying(bool value);
  int TotalFrames() const noexcept { return total_frames_; }
  int FrameNum() const noexcept { return frame_; }
  void SetFrameNum(int value) { GotoFrame(value); }
  // 4 once a movie is set ("complete"), 0 without.
  int ReadyState() const { return movie_.empty() || movie_ == " " ? 0 : 4; }

  bool IsPlaying() const { return playing_; }
  void Play() { SetPlaying(true); }
  void Stop() { SetPlaying(false); }
  void StopPlay() { SetPlaying(false); }
  void Back() { GotoFrame(frame_ - 1); }
  void Forward() { GotoFrame(frame_ + 1); }
  void Rewind() { GotoFrame(0); }
  int CurrentFrame() const { return frame_; }
  // Within 0 and TotalFrames - 1 (when the count is known).
  void GotoFrame(int frame);
  // The player version: 0, as no player is present.
  int FlashVersion() const { return 0; }
  void SetVariable(const AnsiString& name, const AnsiString& value);
  AnsiString GetVariable(const AnsiString& name) const;
  // The movie of a layer (layer 0 is the movie itself).
  void LoadMovie(int layer, const AnsiString& url);
  int PercentLoaded() const { return ReadyState() == 4 ? 100 : 0; }

  // Stored for form files.
  int Quality = 1;
  int ScaleMode = 0;
  int AlignMode = 0;
  int BackgroundColor = -1;
  bool Loop = true;
  bool Menu = true;
  AnsiString Base;
  AnsiString SAlign;
  AnsiString WMode = "Window";
  bool DeviceFont = false;
  bool EmbedMovie = false;
  AnsiString FlashVars;

  TFlashFSCommand OnFSCommand;
  TFlashReadyStateChange OnReadyStateChange;

  Variant GetDispatchProperty(int dispId) const override;
  void SetDispatchProperty(int dispId, const Variant& value) override;
  void PaintWidget(QPainter& painter) override;

 private:
  AnsiString movie_;
  bool playing_ = true;
  int total_frames_ = 0;
  int frame_ = 0;
  std::map<AnsiString, AnsiString> variables_;
  std::map<int, AnsiString> layers_;
};
