// The running instance's side of the single-instance guard: raise requests
// of later starts arrive on the message loop and bring the main window, and
// the modal dialog over it if any, to the front.
#pragma once

#include <memory>

#include "platform/os/instance.h"

// Watches the guard's channel from the message loop while it lives; each
// raise request runs the guard's OnRaise, which it sets to
// BringProgramToFront. The guard must outlive the listener.
class TRaiseListener {
 public:
  explicit TRaiseListener(os::TInstanceGuard& guard);
  ~TRaiseListener();
  TRaiseListener(const TRaiseListener&) = delete;
  TRaiseListener& operator=(const TRaiseListener&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Restores the main window when minimised and brings it to the front; then
// the modal dialogs over it, the most recently active one on top.
void BringProgramToFront();
