#pragma once
// Watches video cameras come and go: a thread with a hidden message window that the capture
// layer notifies, which lists the devices anew after each arrival or removal and emits the list
// on its own thread.
#include "device/camera/dshow/DshowDevice.h"
#include "platform/dshow/DeviceNotify.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace yoreva::device::camera::dshow {

class DshowDeviceWatcher {
 public:
  using DevicesSignal = boost::signals2::signal<void(const std::vector<std::shared_ptr<DshowDeviceInfo>>&)>;

  // Starts the watcher thread and returns once its window listens for devices.
  DshowDeviceWatcher();
  // Stops and joins the thread (within about 50 ms).
  ~DshowDeviceWatcher();
  DshowDeviceWatcher(const DshowDeviceWatcher&) = delete;
  DshowDeviceWatcher& operator=(const DshowDeviceWatcher&) = delete;

  DevicesSignal devices_changed;

 private:
  void Run(std::promise<void>& listening);

  std::atomic<bool> running{true};
  std::thread thread;
};

// The hidden window of the watcher thread.
class DeviceWatcherWindow {
 public:
  explicit DeviceWatcherWindow(DshowDeviceWatcher* watcher) : watcher(watcher) {}
  DeviceWatcherWindow(const DeviceWatcherWindow&) = delete;
  DeviceWatcherWindow& operator=(const DeviceWatcherWindow&) = delete;

  // Creates the window (which runs OnCreate); false when that failed.
  bool Create();
  void Destroy();
  platform::dshow::HWND Handle() const { return window; }

  platform::dshow::LRESULT OnCreate();
  platform::dshow::LRESULT OnDeviceChange(platform::dshow::WPARAM event, platform::dshow::LPARAM data);
  platform::dshow::LRESULT OnDestroy();

 private:
  static platform::dshow::LRESULT Procedure(platform::dshow::HWND hwnd, platform::dshow::UINT message,
                                            platform::dshow::WPARAM wparam, platform::dshow::LPARAM lparam);

  DshowDeviceWatcher* watcher;
  platform::dshow::HDEVNOTIFY notification = nullptr;
  platform::dshow::HWND window = nullptr;
  friend class DshowDeviceWatcher;
};

}  // namespace yoreva::device::camera::dshow
