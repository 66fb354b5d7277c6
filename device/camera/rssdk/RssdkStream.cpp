/*
 * Opens the camera through an SDK sense manager and passes its colour, depth and hand results to
 * the registered receivers. The constructor enables the streams, initialises, sets up projection
 * and hand tracking, starts streaming and only then sizes the maps. From there the SDK's threads
 * drive the work: OnNewSample splits a sample into OnColor and OnDepth, and OnModuleProcessedFrame
 * handles hands. One mutex guards the camera receiver and another the hand handler, and both are
 * held during the calls into them, so a receiver must not replace itself from inside its own
 * callback.
 */
#include "device/camera/rssdk/RssdkStream.h"

#include "common/logger/Logger.h"
#include "device/camera/DepthRangeMask.h"
#include "device/camera/rssdk/RssdkCameraRuntimeError.h"

#include <algorithm>

namespace yoreva::device::camera::rssdk {
namespace {

// Cameras of these models track no hands.
bool tracks_hands(PXCCapture::DeviceModel model) {
  return model != PXCCapture::DEVICE_MODEL_STEREO && model != PXCCapture::DEVICE_MODEL_STEREO_ENHANCED;
}

void enable(PXCSenseManager* sm, PXCCapture::StreamType type, const PXCCapture::Device::StreamProfile& p) {
  // The pixel format of the mode is not part of the request, which is why OnColor goes by the
  // format that each image reports.
  sm->EnableStream(type, p.imageInfo.width, p.imageInfo.height, p.frameRate.min, p.options);
}

}  // namespace

RssdkStream::RssdkStream(PXCSession* session, const PXCCapture::DeviceInfo& device,
                         const PXCCapture::Device::StreamProfile& color, const PXCCapture::Device::StreamProfile& depth,
                         bool mirror) {
  if (session == nullptr) throw RssdkCameraRuntimeError("invalid session");
  try {
    sense_manager_ = session->CreateSenseManager();
    if (sense_manager_ == nullptr) throw RssdkCameraRuntimeError("Failed to create sense manager");
    PXCCaptureManager* capture = sense_manager_->QueryCaptureManager();
    if (capture == nullptr) throw RssdkCameraRuntimeError("Failed to create capture manager");
    // The SDK call takes a pointer to a record it may change, so it gets a copy.
    PXCCapture::DeviceInfo filter = device;
    capture->FilterByDeviceInfo(&filter);

    enable(sense_manager_, PXCCapture::STREAM_TYPE_COLOR, color);
    enable(sense_manager_, PXCCapture::STREAM_TYPE_DEPTH, depth);
    if (tracks_hands(device.model)) sense_manager_->EnableHand();

    // Streams and hand tracking have to be enabled before Init, and the device can be queried only
    // after it. Passing this registers the object for the SDK's events.
    const pxcStatus init = sense_manager_->Init(this);
    if (init != PXC_STATUS_NO_ERROR) throw RssdkCameraRuntimeError("Failed to init sense manager", init);

    // Without a device projection_ stays null: colour still flows, but OnDepth drops its frames.
    if (PXCCapture::Device* camera = capture->QueryDevice()) {
      PXCCapture::DeviceInfo info{};
      camera->QueryDeviceInfo(&info);
      // The camera mirrors its pictures itself.
      camera->SetProperty(PXCCapture::Device::PROPERTY_DEVICE_MIRROR, mirror ? 1.0f : 0.0f);
      pxcF32 invalid = 32767.0f;
      if (camera->QueryProperty(PXCCapture::Device::PROPERTY_DEPTH_LOW_CONFIDENCE_VALUE, &invalid) < PXC_STATUS_NO_ERROR) {
        // A failed query may have written to the variable, so the default is put back.
        invalid = 32767.0f;
      }
      // Clamped first, because converting a float outside the 16-bit range is undefined.
      invalid_depth_ = static_cast<std::uint16_t>(std::min(65535.0f, std::max(0.0f, invalid)));
      projection_ = camera->CreateProjection();
    }

    // Null when hand tracking was not enabled; hand_data_ then stays null and hand events are
    // ignored.
    if (PXCHandModule* hand = sense_manager_->QueryHand()) {
      hand_module_ = hand;
      if (PXCHandConfiguration* config = hand->CreateActiveConfiguration()) {
        config->SetSmoothingValue(1.0f);
        config->EnableStabilizer(1);
        config->SetSmoothingValue(1.0f);
        config->EnableGesture(L"thumb_up", false);
        config->EnableGesture(L"thumb_down", false);
        // The settings take effect only with this call, after which the configuration object is no
        // longer needed.
        config->ApplyChanges();
        config->Release();
      }
      hand_data_ = hand->CreateOutput();
    }

    // false makes the call return at once, so events may arrive while the rest of the constructor
    // still runs. What they read without a check, such as projection_ and invalid_depth_, must be
    // set before this line.
    const pxcStatus started = sense_manager_->StreamFrames(false);
    if (started != PXC_STATUS_NO_ERROR) throw RssdkCameraRuntimeError("Failed to start stream", started);

    // The sizes are those the SDK really delivers, which may differ from the ones asked for.
    const PXCSizeI32 color_size = capture->QueryImageSize(PXCCapture::STREAM_TYPE_COLOR);
    const PXCSizeI32 depth_size = capture->QueryImageSize(PXCCapture::STREAM_TYPE_DEPTH);
    color_width_ = color_size.width;
    color_height_ = color_size.height;
    depth_width_ = depth_size.width;
    depth_height_ = depth_size.height;
    map_width_ = kMapWidth;
    // A camera that reports no colour width gives an empty map instead of a division by zero.
    map_height_ = color_width_ > 0 ? color_height_ * kMapWidth / color_width_ : 0;
    depth_map_.create(map_height_, map_width_);
    range_mask_.create(map_height_, map_width_);
    // The release store pairs with the acquire load in OnDepth: a thread that sees true also sees
    // the finished maps and sizes.
    maps_ready_.store(true, std::memory_order_release);
    status_ = CameraDeviceStatus{1, 0, 0};
  } catch (...) {
    // The destructor does not run for a constructor that throws. Closing first stops events from
    // reaching the half-built object before its parts are released.
    if (sense_manager_ != nullptr) sense_manager_->Close();
    ReleaseObjects();
    throw;
  }
}

RssdkStream::~RssdkStream() {
  LOG(log::Debug, "[rssdk] Close stream");
  // Has to come first, since the SDK's threads use the projection, the hand data and the maps
  // until streaming ends.
  if (sense_manager_ != nullptr) sense_manager_->Close();  // no event arrives after this
  LOG(log::Debug, "[rssdk] Release projection");
  if (projection_ != nullptr) projection_->Release();
  projection_ = nullptr;
  LOG(log::Debug, "[rssdk] Release hand_data");
  if (hand_data_ != nullptr) hand_data_->Release();
  hand_data_ = nullptr;
  LOG(log::Debug, "[rssdk] Release sense_manager");
  // The pointers set to null above keep ReleaseObjects from releasing them twice; only the sense
  // manager is left for it.
  ReleaseObjects();
  LOG(log::Info, "[rssdk] Shutdown session OK");
}

// Releases what is still held; the sense manager takes its hand module and capture manager.
void RssdkStream::ReleaseObjects() {
  if (projection_ != nullptr) projection_->Release();
  if (hand_data_ != nullptr) hand_data_->Release();
  if (sense_manager_ != nullptr) sense_manager_->Release();
  projection_ = nullptr;
  hand_data_ = nullptr;
  sense_manager_ = nullptr;
  hand_module_ = nullptr;
}

void RssdkStream::SetCallback(std::shared_ptr<CameraCallbackInterface> callback) {
  // The sizes are announced and the receiver is stored under one lock, so no frame can reach a new
  // receiver before its sizes. Once this returns, the previous receiver gets no more frames; null
  // just stops delivery.
  std::lock_guard<std::mutex> lock(callback_mutex_);
  // The depth map is built upside down, the colour picture is turned through its flip flags.
  if (callback) callback->SizeCallback(cv::Size(color_width_, color_height_), cv::Size(map_width_, map_height_), 2);
  callback_ = std::move(callback);
}

cv::Size RssdkStream::GetSize() const { return cv::Size(color_width_, color_height_); }

CameraDeviceStatus RssdkStream::GetStatus() const { return status_; }

// Relaxed order is enough for a single number that guards no other data; the next range mask uses
// it.
void RssdkStream::SetDepthRange(std::uint16_t range) { depth_range_.store(range, std::memory_order_relaxed); }

void RssdkStream::SetHandHandler(HandHandler* handler) {
  // Waits for a running hand callback to end, so after setting null the old handler is no longer
  // called. The stream does not own the handler.
  std::lock_guard<std::mutex> lock(hand_mutex_);
  hand_handler_ = handler;
}

pxcStatus RssdkStream::OnNewSample(pxcUID, PXCCapture::Sample* sample) {
  if (sample == nullptr) return PXC_STATUS_NO_ERROR;
  if (sample->color != nullptr) OnColor(sample->color);
  if (sample->depth != nullptr) OnDepth(sample->depth);
  return PXC_STATUS_NO_ERROR;
}

void RssdkStream::OnColor(PXCImage* image) {
  const PXCImage::ImageInfo info = image->QueryInfo();
  LOG(log::Verbose, "[rssdk] OnNewSample color %dx%d %d", info.width, info.height, static_cast<int>(info.format));
  const bool yuy2 = info.format == PXCImage::PIXEL_FORMAT_YUY2;
  PXCImage::ImageData data{};
  // YUY2 is passed through as it is; for other formats the SDK is asked to convert to 24-bit
  // colour, which is handed on as BGR24.
  if (image->AcquireAccess(PXCImage::ACCESS_READ, yuy2 ? PXCImage::PIXEL_FORMAT_YUY2 : PXCImage::PIXEL_FORMAT_RGB24,
                           &data) < PXC_STATUS_NO_ERROR) {
    return;  // no pixels to pass for this frame
  }
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    if (callback_) {
      // Rows may be padded, so the size is counted from the pitch: 1280 bytes by 480 rows gives
      // 614400. Negative values become 0 before the unsigned conversion, where they would turn
      // huge.
      const auto pitch = static_cast<std::uint64_t>(std::max(0, data.pitches[0]));
      callback_->ColorCallback(yuy2 ? VideoFormat::YUY2 : VideoFormat::BGR24, data.planes[0],
                               pitch * static_cast<std::uint64_t>(std::max(0, info.height)), pitch);
    }
  }
  // The pixels belong to the SDK image and may be read only up to here, so a receiver has to copy
  // what it wants to keep.
  image->ReleaseAccess(&data);
}

void RssdkStream::OnDepth(PXCImage* image) {
  // Depth frames that arrive before the constructor has sized the maps are dropped.
  if (!maps_ready_.load(std::memory_order_acquire)) return;
  const PXCImage::ImageInfo info = image->QueryInfo();
  LOG(log::Verbose, "[rssdk] OnNewSample depth %dx%d %d", info.width, info.height, static_cast<int>(info.format));
  PXCImage::ImageData data{};
  if (image->AcquireAccess(PXCImage::ACCESS_READ, PXCImage::PIXEL_FORMAT_DEPTH, &data) < PXC_STATUS_NO_ERROR) return;
  if (projection_ == nullptr || info.width <= 0 || info.height <= 0) {
    image->ReleaseAccess(&data);
    return;
  }
  // A view of the SDK's memory using its row pitch, without a copy; it must not be used after
  // ReleaseAccess.
  const cv::Mat_<std::uint16_t> depth(info.height, info.width, reinterpret_cast<std::uint16_t*>(data.planes[0]),
                                      static_cast<std::size_t>(data.pitches[0]));
  // Allocates only when the frame size changes. The matrix is continuous, as QueryUVMap needs to
  // fill it as one plain array with one point per depth pixel.
  uv_map_.create(info.height, info.width);
  projection_->QueryUVMap(image, reinterpret_cast<PXCPointF32*>(uv_map_.ptr()));
  // With an empty map, from a colour width of 0, nothing is built and the receiver gets empty
  // maps.
  if (uv_map_.size() == depth.size() && !depth_map_.empty()) BuildDepthMap(depth);
  if (!depth_map_.empty() && depth_map_.size() == range_mask_.size()) {
    BuildRangeMask(depth_map_, depth_range_.load(std::memory_order_relaxed), range_mask_);
  }
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    // Both maps are reused for the next depth frame, so their contents hold only during this call.
    if (callback_) callback_->DepthCallback(depth_map_, 0, range_mask_, 0);
  }
  image->ReleaseAccess(&data);
}

// Each depth pixel lands at (trunc(320 u), H - trunc(H v)) of the map, so that the map comes
// out upside down; where several land in one cell the nearer depth stays, and a depth of 0
// clears the cell.
void RssdkStream::BuildDepthMap(const cv::Mat_<std::uint16_t>& depth) {
  // Cells that no depth pixel reaches in this frame must read 0 and not keep the last frame's
  // depth.
  depth_map_.setTo(0);
  const int w = depth_map_.cols, h = depth_map_.rows;
  for (int j = 0; j < depth.rows; ++j) {
    const cv::Vec2f* uv = uv_map_[j];
    const std::uint16_t* d = depth[j];
    for (int i = 0; i < depth.cols; ++i) {
      // Range checks on the floats first, so that no value outside an int is converted.
      const float fx = static_cast<float>(w) * uv[i][0], fy = static_cast<float>(h) * uv[i][1];
      // The negated form also rejects NaN, for which every comparison is false. A value such as
      // -0.5 passes because it truncates to 0.
      if (!(fx > -1.0f && fx < static_cast<float>(w))) continue;          // trunc(fx) in [0, w)
      // Row 0 is reached at fy = h, so the valid range is shifted up by one and a v of 0 is
      // dropped.
      if (!(fy >= 1.0f && fy < static_cast<float>(h) + 1.0f)) continue;  // h - trunc(fy) in [0, h)
      // In a 320 x 240 map, u = 0.5 and v = 0.25 give fx = 160 and fy = 60, so the pixel lands at
      // x = 160, y = 180.
      const int x = static_cast<int>(fx), y = h - static_cast<int>(fy);
      // Pixels without depth leave the cell alone, whereas a depth of 0 would clear it.
      if (d[i] == invalid_depth_) continue;
      std::uint16_t& cell = depth_map_(y, x);
      // 0 stands for an empty cell, so the first depth is taken as it is: 1200 followed by 800
      // leaves 800, and a later 900 changes nothing.
      cell = cell == 0 ? d[i] : std::min(cell, d[i]);
    }
  }
}

pxcStatus RssdkStream::OnModuleProcessedFrame(pxcUID mid, PXCBase*, PXCCapture::Sample*) {
  // The event names the module that finished; only the hand module's results are used.
  if (mid != PXCHandModule::CUID) return PXC_STATUS_NO_ERROR;
  LOG(log::Verbose, "[rssdk] OnModuleProcessedFrame hand");
  if (hand_data_ != nullptr) {
    // Loads the newest tracking results into hand_data_, which the handler would otherwise see
    // with the state of an earlier frame.
    hand_data_->Update();
    std::lock_guard<std::mutex> lock(hand_mutex_);
    if (hand_handler_ != nullptr) hand_handler_->OnModuleProcessedFrame(hand_data_);
  }
  return PXC_STATUS_NO_ERROR;
}

}  // namespace yoreva::device::camera::rssdk
