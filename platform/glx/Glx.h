#pragma once
// OpenGL contexts without a window, on GLX: the contexts of the tests and benchmarks, and of
// any thread that needs OpenGL but draws into no window of its own. Every context is a core
// profile of OpenGL 3.3 or later and may share its objects with another one.
//
// All contexts of this layer live on one X connection of the process. Several threads use it,
// so the first call of this layer initialises Xlib for threads; that must come before the
// process makes any other X connection (call init_threads() first thing when it may).
#include <memory>
#include <string>

namespace platform::glx {

// Initialises Xlib for use by several threads (once; later calls do nothing).
void init_threads();

// Leaves the calling thread without a current context, whichever context and drawable it had
// (made by this layer or by a window's canvas). Nothing when none is current.
void release_current();

class OffscreenContext {
 public:
  // A new context on a 1 x 1 pixel buffer, sharing its objects with `share` when given. Null
  // when there is no display or it offers no such context; `error` then says why.
  static std::unique_ptr<OffscreenContext> create(const OffscreenContext* share = nullptr,
                                                  std::string* error = nullptr);

  // Releases the context from the calling thread if it is current there, then destroys it.
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  // Makes the context current on the calling thread; a context is current on one thread at a
  // time. True on success.
  bool make_current();
  // Leaves the calling thread without a current context.
  void done_current();
  // True when this context is the calling thread's current one.
  bool is_current() const;

 private:
  struct State;
  explicit OffscreenContext(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform::glx
