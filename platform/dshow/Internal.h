#pragma once
// What the layer's parts share: capture sources (V4L2 nodes and virtual devices), the device
// list, injected failures and notifications.
#include "platform/dshow/DShow.h"
#include "platform/dshow/Testing.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::dshow::detail {

// One format of a source as its capability record describes it.
struct SourceFormat {
  GUID subtype;
  int width;
  int height;
  REFERENCE_TIME avg_time_per_frame;
  GUID formattype;
  std::uint32_t native = 0;  // the V4L2 pixel format behind it, 0 for virtual devices
};

// Bytes of one frame of a tightly packed format (rows without gaps); 0 when not known.
std::size_t frame_bytes(const GUID& subtype, int width, int height);
// Bits per pixel written into the bitmap header.
int bit_count(const GUID& subtype);

// Called on the source's capture thread for every frame, with its time in 100 ns units.
using FrameSink = std::function<void(const std::uint8_t* data, std::size_t size, REFERENCE_TIME time)>;

// An opened capture device.
class Source {
 public:
  virtual ~Source() = default;
  virtual const std::vector<SourceFormat>& formats() const = 0;
  // Starts delivering frames of `format` to `sink` on a thread of the source.
  virtual HRESULT start(const SourceFormat& format, FrameSink sink) = 0;
  // Stops delivering; no sink call runs once this returns.
  virtual void stop() = 0;
  // Controls (`camera` true: camera control, else video proc amp), in the interface's terms.
  virtual HRESULT get_range(bool camera, long property, long* min, long* max, long* step, long* def,
                            long* caps) = 0;
  virtual HRESULT set_control(bool camera, long property, long value, long flags) = 0;
  virtual HRESULT get_control(bool camera, long property, long* value, long* flags) = 0;
  virtual bool has_camera_control() const { return true; }
  virtual bool has_video_proc_amp() const { return true; }
};

// One entry of the device list.
struct DeviceEntry {
  std::wstring path;
  std::wstring name;
  // Opens the device; on failure null with *hr set.
  std::function<std::shared_ptr<Source>(HRESULT* hr)> open;
};

// The V4L2 capture nodes of the device folder, then the virtual devices.
std::vector<DeviceEntry> list_devices();
std::vector<DeviceEntry> list_v4l2_devices(const std::string& folder);
std::vector<DeviceEntry> list_virtual_devices();
std::string device_folder();
// The V4L2 calls in use (the system's unless a test set others).
const testing::V4l2Calls& v4l2();
// True when the node opens and is a video capture node with streaming.
bool is_capture_node(const std::string& node);
// A stable path for a node of `folder`: its link under v4l/by-id when there is one (the same
// across replugs), else the node itself.
std::string stable_path(const std::string& folder, const std::string& node);
// Whether a link under v4l/by-id leads to the node.
bool has_stable_link(const std::string& folder, const std::string& node);
// Opens a V4L2 node (used by list_v4l2_devices's entries).
std::shared_ptr<Source> open_v4l2(const std::string& node, HRESULT* hr);

// True (and *hr set) when a failure was injected for `call`, or for `call` ":" `qualifier`.
bool take_failure(const std::string& call, HRESULT* hr, const std::string& qualifier = {});

// Posts WM_DEVICECHANGE with a device-interface record for `path` to the registered windows.
void notify_device(bool arrival, const std::wstring& path);

// Converts one frame to the RGB24 layout (blue, green, red; rows bottom-up). False when the
// subtype is not one the converter knows or the frame is short.
bool convert_to_rgb24(const SourceFormat& format, const std::uint8_t* data, std::size_t size,
                      std::vector<std::uint8_t>& out);
bool can_convert_to_rgb24(const GUID& subtype);

// Encodes a top-down BGR picture into `subtype` (YUY2, NV12, RGB32 bottom-up, MJPG, RGB24).
bool encode_from_bgr(const GUID& subtype, int width, int height, const std::uint8_t* bgr,
                     std::vector<std::uint8_t>& out);

// Reads a PNG or JPEG file into top-down BGR scaled (nearest pixel) to width x height.
bool load_picture(const std::string& path, int width, int height, std::vector<std::uint8_t>& bgr);

}  // namespace platform::dshow::detail
