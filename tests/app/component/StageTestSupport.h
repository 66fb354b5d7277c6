#pragma once
// For the stage's window tests: Xlib made ready for several threads before the toolkit opens its
// connection, a thread that stands in for the engine's, and the pixels of a window as the X
// server shows them.
#include "core/graphics/gl/GL.h"
#include "core/engine/Config.h"
#include "core/graphics/gl/Matrix3.h"

#include "platform/glx/Glx.h"
#include "support/ScreenPixels.h"

#include <opencv2/core.hpp>
#include <wx/glcanvas.h>
#include <wx/window.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace yoreva::testing {

// Runs before main, so before the toolkit's environment connects to the display.
inline const bool x_threads_ready = (platform::glx::init_threads(), true);

// One thread that runs the functions it is given, in order, like the engine thread.
class FakeEngineThread {
 public:
  FakeEngineThread() : thread_([this] { Run(); }) {}
  ~FakeEngineThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_ = false;
    }
    condition_.notify_all();
    thread_.join();
  }
  FakeEngineThread(const FakeEngineThread&) = delete;
  FakeEngineThread& operator=(const FakeEngineThread&) = delete;

  // Runs `task` on the thread and waits for its result.
  template <class Task>
  auto Call(Task task) -> decltype(task()) {
    using Result = decltype(task());
    std::packaged_task<Result()> packaged(std::move(task));
    std::future<Result> result = packaged.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.emplace_back([&packaged] { packaged(); });
    }
    condition_.notify_all();
    return result.get();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      condition_.wait(lock, [this] { return !running_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = true;
  std::thread thread_;
};

// What the X server shows in the window's native window, as BGR, top row first; empty when the
// window has no native window or no area.
inline cv::Mat3b ShownPixels(unsigned long xid, int width, int height) {
  cv::Mat3b pixels;
  if (xid == 0) return pixels;
  const std::vector<std::uint32_t> rgb = testing::ScreenPixels(xid, width, height);
  if (rgb.empty()) return pixels;
  pixels.create(height, width);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
      pixels(y, x) = cv::Vec3b(p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff);
    }
  return pixels;
}

// What the X server shows in a canvas's client area.
inline cv::Mat3b CanvasPixels(wxGLCanvas* canvas) {
  const wxSize size = canvas->GetClientSize();
  return ShownPixels(canvas->GetXWindow(), size.x, size.y);
}

// The two mirror settings, as the advanced settings page sets them.
inline void SetMirror(core::Config& config, bool main, bool ext) {
  config.change([&](core::Config::Settings& s) {
    s.mirror.main = main;
    s.mirror.ext = ext;
  });
}

// The unit quad's left or right half, in normalised device coordinates.
inline core::Matrix3 HalfQuad(bool right) { return core::Matrix3({0.5f, 0, 0, 0, 1, 0, right ? 0.5f : -0.5f, 0, 1}); }

}  // namespace yoreva::testing
