#pragma once
// A webcam's running capture: a graph from the device's capture filter to a sample grabber,
// whose every buffer goes to the registered receiver without a copy.
#include "core/stream/CameraStream.h"
#include "platform/dshow/DShow.h"

#include <memory>
#include <mutex>

namespace yoreva::device::camera::dshow {

class DshowStream : public CameraStream, public platform::dshow::ISampleGrabberCB {
 public:
  // Builds and runs the graph for the format `color_index` of the filter's capability list.
  // Throws DshowCameraRuntimeError.
  DshowStream(platform::com::ComPtr<platform::dshow::IBaseFilter> capture, unsigned color_index);
  ~DshowStream() override;
  DshowStream(const DshowStream&) = delete;
  DshowStream& operator=(const DshowStream&) = delete;

  void SetCallback(std::shared_ptr<CameraCallbackInterface> callback) override;
  cv::Size GetSize() const override { return size; }
  CameraDeviceStatus GetStatus() const override { return status; }

  // The flip flags handed to receivers: bit 1 for the YUV and MJPG formats (base), bit 0 for
  // a mirrored picture. The driver model sets them under the stream's mutex.
  int GetBaseOrientation() const { return base_orientation; }
  void SetOrientation(int value);
  int GetOrientation();
  VideoFormat GetFormat() const { return format; }

  // The grabber's callback, on the capture thread.
  platform::com::HRESULT QueryInterface(const platform::com::IID& iid, void** object) override;
  platform::com::ULONG AddRef() override { return 1; }
  platform::com::ULONG Release() override { return 1; }
  platform::com::HRESULT SampleCB(double sample_time, platform::dshow::IMediaSample* sample) override;
  platform::com::HRESULT BufferCB(double sample_time, platform::com::BYTE* buffer, long length) override;

 private:
  cv::Size size{0, 0};
  int base_orientation = 0;
  int orientation = 1;
  platform::com::ComPtr<platform::dshow::IMediaControl> media_control;
  VideoFormat format = VideoFormat::BGR24;
  CameraDeviceStatus status;
  std::mutex mutex;  // guards callback and orientation
  std::shared_ptr<CameraCallbackInterface> callback;
};

}  // namespace yoreva::device::camera::dshow
