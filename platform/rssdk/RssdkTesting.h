#pragma once
// The test interface of the simulated legacy-SDK depth camera: the capture modules and devices a
// session lists, what their frames hold, the scripted hands, and failures at named calls.
#include "platform/rssdk/RssdkApi.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::rssdk::testing {

// A property of the simulated camera: its range, step and default, whether it can be automatic,
// and its value and automatic mode when it opens.
struct SimProperty {
  float min = 0.0f;
  float max = 100.0f;
  float step = 1.0f;
  float def = 0.0f;
  bool can_auto = false;
  float value = 0.0f;
  bool automatic = false;
};

struct SimDevice {
  std::wstring name;
  std::wstring did;  // the device id text, which the sense manager's filter matches
  PXCCapture::DeviceModel model = PXCCapture::DEVICE_MODEL_SHORT_RANGE;
  std::vector<PXCCapture::Device::StreamProfile> color;
  std::vector<PXCCapture::Device::StreamProfile> depth;
  bool projection = true;              // the device gives a projection
  bool answers_low_confidence = true;  // property 201 can be read
  float low_confidence = 0.0f;         // its value: the depth of pixels without depth
  // The reported properties by id; others answer PXC_STATUS_ITEM_UNAVAILABLE until written.
  std::map<int, SimProperty> properties;
};

struct SimModule {
  std::wstring name;
  pxcUID iuid = 0;
  PXCSession::ImplVersion version{1, 0};
  bool fails = false;  // its creation fails
  std::vector<SimDevice> devices;
};

// One tracked hand in one frame. Positions are fractions of the depth picture (0 to 1, left to
// right and top to bottom) and metres from the camera.
struct SimHand {
  pxcUID id = 1;
  float openness = 50.0f;
  float x = 0.5f;
  float y = 0.5f;
  float z = 0.6f;
  // The gestures that fire for this hand in this frame, with their state.
  std::vector<std::pair<std::wstring, PXCHandData::GestureStateType>> gestures;
};
using HandFrame = std::vector<SimHand>;

// A stream profile at a fixed size and rate.
PXCCapture::Device::StreamProfile profile(int width, int height, PXCImage::PixelFormat format, float fps,
                                          PXCCapture::Device::StreamOption options = PXCCapture::Device::STREAM_OPTION_ANY);

// The simulated camera offered by default: "Simulated Depth Camera", id "SIM0001", a model
// with hand tracking; colour YUY2 640x480 and 1920x1080, RGB32 640x480, at 30 fps; depth 640x480
// at 30 fps and 320x240 at 60 fps, then a confidence profile that ends the depth list. It reports
// the colour properties 1 to 11 (exposure and white balance can be automatic), the depth
// confidence threshold and the laser, accuracy, filter, motion-range and exposure-priority ones.
SimDevice simulated_camera();
// The capture module that lists it ("Simulated Depth Camera Capture").
SimModule simulated_module();

// Back to the default: the SDK installed, the simulated module with its camera, the power state
// available, frames in real time, the default hand script, no failures.
void reset();
void set_modules(std::vector<SimModule> modules);
// Without the SDK runtime, no session can be created.
void set_sdk_installed(bool installed);
void set_power_state_available(bool available);

// The next `count` calls of the named step fail with `status`. Steps: "PXCSession_Create",
// "CreateImpl:capture", "CreateImpl:sense_manager", "CreateDevice", "QueryCaptureManager",
// "Init", "StreamFrames", "AcquireAccess", "QueryUVMap".
void inject_failure(const std::string& step, pxcStatus status, int count = 1);

// The hands of frame 0, 1, ... of every stream started from now on; after the last frame the
// script starts again when `repeat` is set, otherwise no hand is tracked. The default script
// is one hand circling slowly in front of the camera, without gestures.
void set_hand_script(std::vector<HandFrame> frames, bool repeat);
// The depth in millimetres at pixel (x, y) of a depth picture of width x height in frame n; by
// default a wall, the performer and the scripted hands.
using DepthSource = std::function<pxcU16(int x, int y, int width, int height, std::uint64_t n)>;
void set_depth_source(DepthSource source);
// The colour coordinates of depth pixel (x, y); by default the depth picture covers the colour
// picture exactly, and pixels without depth map to (-1, -1).
using UvSource = std::function<PXCPointF32(int x, int y, int width, int height, pxcU16 depth)>;
void set_uv_source(UvSource source);

// Frames in real time (false, the default), or only when a test runs them.
void set_manual_frames(bool manual);
// Runs n frames on the streaming thread of the running sense manager; false when none runs or
// the frames did not complete within the time-out.
bool run_frames(int n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// The last value written to a device property (the mirror, 304, for example); -1 when none.
float written_property(const std::wstring& did, PXCCapture::Device::Property property);
// The automatic mode last set on a device property; -1 when none was set.
int written_property_auto(const std::wstring& did, PXCCapture::Device::Property property);
// The gestures enabled by the last hand configuration that was applied, with their flags.
std::vector<std::pair<std::wstring, bool>> enabled_gestures();
// The power state last set, or -1.
int power_state();
// Sense managers that are initialised and not yet closed.
int open_sense_managers();

}  // namespace platform::rssdk::testing
