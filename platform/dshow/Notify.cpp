// Message windows, their queues and device notifications. Arrival and removal of V4L2 nodes are
// watched with inotify on the device folder by one monitor thread, which runs while any window
// is registered for notifications.
#include "platform/dshow/DeviceNotify.h"
#include "platform/dshow/Internal.h"
#include "platform/dshow/Testing.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace platform::dshow {

struct Window {
  WNDPROC proc;
  void* param;
  std::thread::id thread;
  struct Queued {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    std::vector<std::uint8_t> record;  // what lparam points to, when it is a record
  };
  std::deque<Queued> queue;
};

struct DeviceNotification {
  HWND window;
  GUID classguid;
};

namespace {

struct State {
  std::mutex mutex;
  std::set<Window*> windows;
  std::set<DeviceNotification*> registrations;
  // The monitor of the device folder, and its readiness: it watches the folder and has taken
  // the nodes already there as known.
  std::thread monitor;
  std::atomic<bool> monitor_stop{false};
  std::shared_future<void> monitor_ready;
};
State& state() {
  static State s;
  return s;
}

thread_local std::vector<std::uint8_t> t_current_record;
thread_local bool t_quit = false;
thread_local int t_quit_code = 0;

std::vector<std::uint8_t> interface_record(const std::wstring& path) {
  const std::size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(wchar_t);
  std::vector<std::uint8_t> bytes(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)));
  auto* r = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
  r->dbcc_size = static_cast<DWORD>(size);
  r->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  r->dbcc_reserved = 0;
  r->dbcc_classguid = KSCATEGORY_VIDEO_CAMERA;
  std::memcpy(r->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  return bytes;
}

// Posts to every window registered for video cameras; with the state locked.
void post_to_registered(State& s, WPARAM event, const std::vector<std::uint8_t>* record) {
  std::set<Window*> targets;
  for (auto* r : s.registrations)
    if (r->classguid == KSCATEGORY_VIDEO_CAMERA && s.windows.count(r->window)) targets.insert(r->window);
  for (Window* w : targets) {
    Window::Queued q{WM_DEVICECHANGE, event, 0, record ? *record : std::vector<std::uint8_t>()};
    w->queue.push_back(std::move(q));
  }
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// How long a node that appeared (or whose owner or mode changed) is tried until it opens: udev
// grants access to a fresh node a while after creating it.
constexpr auto kOpenableWithin = std::chrono::seconds(5);
// How long an openable node waits for its by-id link, which udev makes later still, before it is
// announced under its own path.
constexpr auto kLinkWithin = std::chrono::seconds(3);
constexpr auto kRetryEvery = std::chrono::milliseconds(50);

std::atomic<int> g_monitor_start_delay_ms{0};

struct Pending {
  std::chrono::steady_clock::time_point tried_until;
  std::chrono::steady_clock::time_point openable_since{};
  bool openable = false;
};

// Tells `ready` once the folder is watched and the nodes already there are known (or once it
// cannot watch): a node that appears or opens after that is announced, and one that opened before
// is for the registering caller's own listing.
void monitor_loop(std::string folder, std::promise<void> ready) {
  using clock = std::chrono::steady_clock;
  auto& s = state();
  if (const int delay = g_monitor_start_delay_ms.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    ready.set_value();
    return;
  }
  const std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;
  if (inotify_add_watch(fd, folder.c_str(), mask) < 0) {
    ::close(fd);
    ready.set_value();
    return;
  }
  // The by-id links: their folder is made with the first camera's link.
  const std::string v4l = folder + "/v4l", by_id = v4l + "/by-id";
  inotify_add_watch(fd, v4l.c_str(), IN_CREATE | IN_ONLYDIR);
  inotify_add_watch(fd, by_id.c_str(), IN_CREATE | IN_MOVED_TO);
  // The nodes announced (capture nodes when seen), with the path they were announced under, so
  // that their removal is told under it too.
  std::map<std::string, std::wstring> known;
  for (int i = 0; i < 256; ++i) {
    const std::string node = folder + "/video" + std::to_string(i);
    if (detail::is_capture_node(node)) known[node] = widen(detail::stable_path(folder, node));
  }
  ready.set_value();
  std::map<std::string, Pending> pending;
  alignas(inotify_event) char buffer[4096];
  while (!s.monitor_stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      for (ssize_t off = 0; n > 0 && off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (ev->len == 0) continue;
        if (std::strcmp(ev->name, "v4l") == 0) inotify_add_watch(fd, v4l.c_str(), IN_CREATE | IN_ONLYDIR);
        if (std::strcmp(ev->name, "by-id") == 0) inotify_add_watch(fd, by_id.c_str(), IN_CREATE | IN_MOVED_TO);
        if (std::strncmp(ev->name, "video", 5) != 0) continue;  // by-id links are looked for below
        const std::string node = folder + "/" + ev->name;
        if (ev->mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) {
          if (!known.count(node)) pending[node].tried_until = clock::now() + kOpenableWithin;
        } else {
          pending.erase(node);
          const auto it = known.find(node);
          if (it == known.end()) continue;
          const std::wstring path = it->second;
          known.erase(it);
          detail::notify_device(false, path);
        }
      }
    }
    // Nodes that appeared: announced once they open and have their by-id link (or waited long
    // enough for it); dropped when they do not open in time.
    const auto now = clock::now();
    for (auto it = pending.begin(); it != pending.end();) {
      Pending& w = it->second;
      if (!w.openable && detail::is_capture_node(it->first)) {
        w.openable = true;
        w.openable_since = now;
      }
      const bool linked = w.openable && detail::has_stable_link(folder, it->first);
      if (w.openable && (linked || now - w.openable_since >= kLinkWithin)) {
        const std::wstring path = widen(detail::stable_path(folder, it->first));
        known[it->first] = path;
        detail::notify_device(true, path);
        it = pending.erase(it);
      } else if (!w.openable && now >= w.tried_until) {
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    if (!pending.empty()) std::this_thread::sleep_for(kRetryEvery);
  }
  ::close(fd);
}

// Starts or stops the monitor to match the registrations; with the state locked for the
// start, unlocked for the join. A start does not wait for the monitor to be ready.
void update_monitor(std::unique_lock<std::mutex>& lock) {
  auto& s = state();
  const bool want = !s.registrations.empty();
  if (want && !s.monitor.joinable()) {
    s.monitor_stop = false;
    const std::string folder = detail::device_folder();
    if (!folder.empty()) {
      std::promise<void> ready;
      s.monitor_ready = ready.get_future().share();
      s.monitor = std::thread(monitor_loop, folder, std::move(ready));
    }
  } else if (!want && s.monitor.joinable()) {
    std::thread t = std::move(s.monitor);
    s.monitor_ready = {};
    s.monitor_stop = true;
    lock.unlock();  // the monitor posts under the same mutex
    t.join();
    lock.lock();
  }
}

}  // namespace

HWND CreateMessageWindow(WNDPROC proc, void* param) {
  if (!proc) return nullptr;
  auto* w = new Window{proc, param, std::this_thread::get_id(), {}};
  {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.windows.insert(w);
  }
  if (proc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.windows.erase(w);
    delete w;
    return nullptr;
  }
  return w;
}

BOOL DestroyWindow(HWND window) {
  auto& s = state();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.windows.count(window)) return FALSE;
  }
  window->proc(window, WM_DESTROY, 0, 0);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.windows.erase(window);
  bool dropped = false;
  for (auto it = s.registrations.begin(); it != s.registrations.end();) {
    if ((*it)->window == window) {
      delete *it;
      it = s.registrations.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  delete window;
  if (dropped) update_monitor(lock);
  return TRUE;
}

void* GetWindowParam(HWND window) { return window ? window->param : nullptr; }

BOOL PeekMessageW(MSG* message, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
  if (!message) return FALSE;
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto self = std::this_thread::get_id();
  for (Window* w : s.windows) {
    if (w->thread != self || (window && w != window)) continue;
    for (auto it = w->queue.begin(); it != w->queue.end(); ++it) {
      if ((filter_min || filter_max) && (it->message < filter_min || it->message > filter_max)) continue;
      message->hwnd = w;
      message->message = it->message;
      message->wParam = it->wparam;
      if (remove & PM_REMOVE) {
        t_current_record = std::move(it->record);
        message->lParam = t_current_record.empty() ? it->lparam : reinterpret_cast<LPARAM>(t_current_record.data());
        w->queue.erase(it);
      } else {
        message->lParam = it->record.empty() ? it->lparam : reinterpret_cast<LPARAM>(it->record.data());
      }
      return TRUE;
    }
  }
  if (!window && t_quit) {
    if (remove & PM_REMOVE) t_quit = false;
    *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(t_quit_code), 0};
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
  if (!message || !message->hwnd) return 0;
  {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.windows.count(message->hwnd)) return 0;
  }
  return message->hwnd->proc(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exit_code) {
  t_quit = true;
  t_quit_code = exit_code;
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) { return 0; }

HDEVNOTIFY RegisterDeviceNotificationW(HWND window, const void* filter, DWORD flags) {
  if (!window || !filter || flags != DEVICE_NOTIFY_WINDOW_HANDLE) return nullptr;
  const auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  if (f->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return nullptr;
  auto& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.windows.count(window)) return nullptr;
  auto* r = new DeviceNotification{window, f->dbcc_classguid};
  s.registrations.insert(r);
  update_monitor(lock);
  // Returns once the monitor is ready, so that a node that opens right after, before the monitor
  // has looked, is announced rather than taken as already there. The wait is unlocked: the
  // monitor's first look opens the nodes, which may take a while.
  const std::shared_future<void> ready = s.monitor_ready;
  lock.unlock();
  if (ready.valid()) ready.wait();
  return r;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
  auto& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.registrations.erase(notification)) return FALSE;
  delete notification;
  update_monitor(lock);
  return TRUE;
}

namespace detail {
void notify_device(bool arrival, const std::wstring& path) {
  auto& s = state();
  const auto record = interface_record(path);
  std::lock_guard<std::mutex> lock(s.mutex);
  post_to_registered(s, arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, &record);
}
}  // namespace detail

namespace testing {
void set_monitor_start_delay(int ms) { g_monitor_start_delay_ms = ms; }

void post_device_change(WPARAM event, const void* record, std::size_t record_size) {
  auto& s = state();
  std::vector<std::uint8_t> bytes;
  if (record) bytes.assign(static_cast<const std::uint8_t*>(record), static_cast<const std::uint8_t*>(record) + record_size);
  std::lock_guard<std::mutex> lock(s.mutex);
  post_to_registered(s, event, record ? &bytes : nullptr);
}
}  // namespace testing

}  // namespace platform::dshow
