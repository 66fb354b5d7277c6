#include "device/camera/dshow/DshowDeviceWatcher.h"

#include "common/logger/Logger.h"

#include <chrono>
#include <cstring>
#include <future>

namespace yoreva::device::camera::dshow {

using namespace platform::dshow;

DshowDeviceWatcher::DshowDeviceWatcher() {
  // Returns once the window listens, so that no camera plugged in right after is missed.
  std::promise<void> listening;
  auto ready = listening.get_future();
  thread = std::thread([this, &listening] { Run(listening); });
  ready.wait();
}

DshowDeviceWatcher::~DshowDeviceWatcher() {
  running = false;
  if (thread.joinable()) thread.join();
}

void DshowDeviceWatcher::Run(std::promise<void>& listening) {
  CoInitialize(nullptr);
  DeviceWatcherWindow window(this);
  window.Create();
  listening.set_value();
  while (running) {
    MSG message;
    if (window.Handle() && PeekMessageW(&message, window.Handle(), 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  window.Destroy();
  CoUninitialize();
}

bool DeviceWatcherWindow::Create() {
  // The window procedure finds this object through the creation parameter.
  window = CreateMessageWindow(&DeviceWatcherWindow::Procedure, this);
  return window != nullptr;
}

void DeviceWatcherWindow::Destroy() {
  if (window) DestroyWindow(window);
  window = nullptr;
}

LRESULT DeviceWatcherWindow::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = static_cast<DeviceWatcherWindow*>(GetWindowParam(hwnd));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CREATE:
      self->window = hwnd;
      return self->OnCreate();
    case WM_DEVICECHANGE: return self->OnDeviceChange(wparam, lparam);
    case WM_DESTROY: return self->OnDestroy();
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT DeviceWatcherWindow::OnCreate() {
  LOG(log::Debug, "OnCreate");
  DEV_BROADCAST_DEVICEINTERFACE_W filter;
  std::memset(&filter, 0, sizeof filter);
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = KSCATEGORY_VIDEO_CAMERA;
  notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  return 0;
}

LRESULT DeviceWatcherWindow::OnDeviceChange(WPARAM event, LPARAM data) {
  if (event == DBT_DEVICEARRIVAL) {
    LOG(log::Debug, "OnDeviceChange arrival");
  } else if (event == DBT_DEVICEREMOVECOMPLETE) {
    LOG(log::Debug, "OnDeviceChange remove");
  } else {
    LOG(log::Debug, "OnDeviceChange %d", static_cast<int>(event));
    return 0;
  }
  if (data == 0) return 0;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(data);
    LOG(log::Debug, "%s", to_utf8(record->dbcc_name));
  }
  watcher->devices_changed(EnumDeviceList());
  return 0;
}

LRESULT DeviceWatcherWindow::OnDestroy() {
  LOG(log::Debug, "OnDestroy");
  if (notification) UnregisterDeviceNotification(notification);
  notification = nullptr;
  PostQuitMessage(0);
  return 0;
}

}  // namespace yoreva::device::camera::dshow
