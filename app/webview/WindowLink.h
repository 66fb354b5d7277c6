#pragma once
// A window as other threads reach it: the window owns its link and cuts it first thing in its
// destructor; until then any thread may ask whether the window is there and queue work on it,
// which then runs on the GUI thread unless the window is destroyed first (its queue dies with
// it).
#include <wx/window.h>

#include <functional>
#include <memory>
#include <mutex>

namespace yoreva::app {

class WindowLink {
 public:
  explicit WindowLink(wxWindow* window) : window_(window) {}

  // Called by the window's destructor, on the GUI thread; queues nothing afterwards.
  void Cut() {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = nullptr;
  }
  bool Alive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_ != nullptr;
  }
  // Queues `work` on the window; false, with nothing queued, once the link is cut. Any thread.
  bool Post(std::function<void()> work) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!window_) return false;
    window_->CallAfter(std::move(work));
    return true;
  }

 private:
  mutable std::mutex mutex_;
  wxWindow* window_;
};

}  // namespace yoreva::app
