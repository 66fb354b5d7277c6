/*
 * Builds waitable events on Linux eventfds and waits on them with poll. A handle points to a
 * heap-allocated Event that CloseHandle destroys, so no thread may still use it or wait on it
 * then. SetEvent raises the counter, and a wait that finds it raised either leaves it (manual
 * reset) or reads it back to 0 (auto reset).
 */
#include "platform/wasapi/Event.h"
#include "platform/wasapi/Internal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace platform::wasapi {
namespace {

// An event is an eventfd: signalled while its counter is above 0.
struct Event {
  int fd;
  bool manual_reset;
};

Event* as_event(HANDLE h) { return static_cast<Event*>(h); }

// Reading an eventfd takes the whole counter, so three SetEvent calls before a wait wake it once.
// The descriptor does not block: a counter already at 0 makes the read fail, and the answer is
// false.
bool consume(Event* e) {
  std::uint64_t value;
  return ::read(e->fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

}  // namespace

HANDLE CreateEventW(void*, BOOL manual_reset, BOOL initial_state, LPCWSTR) {
  HRESULT injected;
  if (detail::injected("CreateEvent", &injected)) return nullptr;
  const int fd = ::eventfd(initial_state ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return nullptr;
  return new Event{fd, manual_reset != 0};
}

BOOL SetEvent(HANDLE h) {
  if (h == nullptr) return 0;
  const std::uint64_t one = 1;
  return ::write(as_event(h)->fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one) ? 1 : 0;
}

BOOL ResetEvent(HANDLE h) {
  if (h == nullptr) return 0;
  consume(as_event(h));
  return 1;
}

BOOL CloseHandle(HANDLE h) {
  if (h == nullptr) return 0;
  Event* e = as_event(h);
  ::close(e->fd);
  delete e;
  return 1;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
  HRESULT injected;
  if (detail::injected("WaitForMultipleObjects", &injected)) return WAIT_FAILED;
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr || wait_all) return WAIT_FAILED;
  pollfd fds[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    if (handles[i] == nullptr) return WAIT_FAILED;
    fds[i] = pollfd{as_event(handles[i])->fd, POLLIN, 0};
  }
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
  for (;;) {
    // The time left is worked out anew each round, so an interrupted poll or a lost race for an
    // auto-reset event does not restart the wait. -1 lets poll wait without limit.
    int timeout = -1;
    if (milliseconds != INFINITE) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    const int n = ::poll(fds, count, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WAIT_FAILED;
    }
    if (n == 0) return WAIT_TIMEOUT;
    // Events are tried in array order and only the one returned is consumed; others signalled at
    // the same time stay so for the next wait.
    for (DWORD i = 0; i < count; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      Event* e = as_event(handles[i]);
      // An auto-reset event that another waiter took first is waited for again.
      if (e->manual_reset || consume(e)) return WAIT_OBJECT_0 + i;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (fds[i].revents & (POLLERR | POLLNVAL)) return WAIT_FAILED;
    }
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, 0, milliseconds);
}

}  // namespace platform::wasapi
