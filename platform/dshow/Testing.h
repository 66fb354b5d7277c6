#pragma once
// The layer's test interface and the settings of its "Virtual Camera".
//
// The device list holds the V4L2 capture nodes of the device folder (/dev), then the virtual
// devices: the "Virtual Camera" (YUY2, MJPG, NV12 and RGB32 at 640 x 480 and 1280 x 720, 30 frames
// a second), plugged from the start, and whatever a test plugs. The Virtual Camera plays a
// moving shape over a still background, or the pictures (PNG or JPEG, in name order, looping) of
// the folder named by the environment variable YOREVA_VIRTUAL_CAMERA_FOLDER.
#include "platform/dshow/DShow.h"
#include "platform/dshow/DeviceNotify.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct pollfd;

namespace platform::dshow {

// The device path of the Virtual Camera.
extern const wchar_t* const kVirtualCameraPath;
extern const wchar_t* const kVirtualCameraName;

namespace testing {

struct VirtualFormat {
  GUID subtype;
  int width;
  int height;
  REFERENCE_TIME avg_time_per_frame;
  GUID formattype = FORMAT_VideoInfo;  // FORMAT_VideoInfo2 or another type are listed but not streamable
};

struct VirtualDevice {
  std::wstring path;
  std::wstring name;
  std::vector<VirtualFormat> formats;  // empty: the Virtual Camera's formats
  bool camera_control = true;          // offers IAMCameraControl
  bool video_proc_amp = true;          // offers IAMVideoProcAmp
};

// The Virtual Camera's formats in listing order.
std::vector<VirtualFormat> virtual_camera_formats();

// Adds a virtual device (replacing one of the same path) and notifies the registered windows of
// its arrival. Its controls start at their defaults.
void plug(const VirtualDevice& device);
// Removes a virtual device: its running capture stops delivering, and the registered windows
// are notified of its removal. Unknown paths do nothing.
void unplug(const std::wstring& path);

// Posts WM_DEVICECHANGE with `event` to every window registered for notifications: with no
// record when `record` is null, else with a copy of `record_size` bytes of it.
void post_device_change(WPARAM event, const void* record, std::size_t record_size);

// Makes the next `count` calls of the named step answer `hr`. Names: "CoCreateInstance" followed
// by the class (":SystemDeviceEnum", ":CaptureGraphBuilder2", ":FilterGraph", ":SampleGrabber"),
// "ICreateDevEnum::CreateClassEnumerator", "IMoniker::BindToStorage", "IMoniker::BindToObject",
// "IPropertyBag::Read", "ICaptureGraphBuilder2::SetFiltergraph", "IGraphBuilder::AddFilter"
// (optionally ":" and the filter's name), "ICaptureGraphBuilder2::FindInterface",
// "IAMStreamConfig::GetStreamCaps", "IAMStreamConfig::SetFormat", "ISampleGrabber::QueryInterface",
// "ICaptureGraphBuilder2::RenderStream", "IGraphBuilder::QueryInterface", "IMediaControl::Run".
// A success code (S_FALSE) for "IMediaControl::Run" runs the graph and answers that code.
void inject_failure(const std::string& call, HRESULT hr, int count = 1);

// The size that GetNumberOfCapabilities reports for a capability record; 0 restores 128.
void set_capability_size(int size);

// Holds the monitor of the device folder back for `ms` milliseconds when it starts, before it
// watches the folder and looks at the nodes there, as a loaded machine may hold a new thread back.
// Default 0.
void set_monitor_start_delay(int ms);

// The folder whose video* nodes are listed; "" lists none. Default "/dev".
void set_device_folder(const std::string& folder);
// The folder of pictures the Virtual Camera plays; "" plays the generated frames.
void set_picture_folder(const std::string& folder);

// The current value and flags of a virtual device's control (`camera` true: IAMCameraControl);
// false when the device or control does not exist.
bool virtual_control(const std::wstring& path, bool camera, long property, long* value, long* flags);

// Frames delivered by virtual devices since the last reset.
long long virtual_frames_delivered();

// The system calls through which the layer reaches V4L2 nodes: listing, opening, streaming and
// the arrival watch all go through this one table, so that a test can stand a scripted camera
// in for the kernel's.
struct V4l2Calls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  void* (*mmap)(void* start, std::size_t length, int protection, int flags, int fd, std::int64_t offset);
  int (*munmap)(void* start, std::size_t length);
  int (*poll)(pollfd* fds, unsigned long count, int timeout_ms);
};
// libv4l2's calls and the kernel's poll.
V4l2Calls system_v4l2_calls();
void set_v4l2_calls(const V4l2Calls& calls);

// Back to the start: the system's V4L2 calls, only the Virtual Camera plugged, no injected failures, record size 128,
// device folder "/dev", picture folder from the environment, no monitor start delay.
void reset();

}  // namespace testing
}  // namespace platform::dshow
