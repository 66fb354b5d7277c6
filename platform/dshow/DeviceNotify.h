#pragma once
// Hidden message windows and device notifications: a window created on a thread receives its
// messages through that thread's PeekMessageW and DispatchMessageW; a window registered for the
// device interfaces of video cameras is posted WM_DEVICECHANGE when a V4L2 capture node (or a
// virtual camera of the layer) arrives or goes.
#include "platform/com/Com.h"

#include <cstdint>

namespace platform::dshow {

using namespace platform::com;  // NOLINT

struct Window;
using HWND = Window*;
using HDEVNOTIFY = struct DeviceNotification*;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr WPARAM DBT_DEVNODES_CHANGED = 0x0007;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_VOLUME = 2;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

// The wide form: the name (the device's interface path) follows the record, terminated.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  wchar_t dbcc_name[1];
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A message-only window of the calling thread; `proc` gets WM_CREATE before this returns, with
// `lParam` = `param`. Returns null when `proc` answers WM_CREATE with -1.
HWND CreateMessageWindow(WNDPROC proc, void* param);
// Calls `proc` with WM_DESTROY and drops the window's queued messages.
BOOL DestroyWindow(HWND window);
// The `param` given at creation.
void* GetWindowParam(HWND window);

// Takes the oldest message of `window` (or of any window of the calling thread, or a quit
// message, when `window` is null) without waiting. An lParam that points to a record stays
// valid until the next PeekMessageW of the thread.
BOOL PeekMessageW(MSG* message, HWND window, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
void PostQuitMessage(int exit_code);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// `filter` is a DEV_BROADCAST_DEVICEINTERFACE_W of type DBT_DEVTYP_DEVICEINTERFACE; only its
// class KSCATEGORY_VIDEO_CAMERA is notified. Null on failure. Returns once the device folder is
// watched: a camera that appears or becomes openable from then on is announced, one that could be
// opened before is not (the caller lists the cameras after registering).
HDEVNOTIFY RegisterDeviceNotificationW(HWND window, const void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

}  // namespace platform::dshow
