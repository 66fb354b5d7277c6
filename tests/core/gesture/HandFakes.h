#pragma once
// The legacy SDK's hand data and a hand-tracking stream, scripted by the tests: hands with their
// openness, joints, mass centre and fired gestures, and a projection that maps depth pixels to
// colour pixels one to one (or not at all).
#include "core/gesture/Gesture.h"
#include "core/stream/HandTrackingStream.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace yoreva::core::testing {

struct ScriptedHand : PXCHandData::IHand {
  pxcUID id = 1;
  pxcI32 openness = 50;
  // Palm and mass centre in depth-image pixels, depth in metres.
  float x = 100;
  float y = 100;
  float z = 0.4f;
  // Gestures fired this frame, with their state.
  std::map<std::wstring, PXCHandData::GestureStateType> gestures;

  pxcUID QueryUniqueId() const override { return id; }
  pxcI64 QueryTimeStamp() const override { return 0; }
  PXCHandData::BodySideType QueryBodySide() const override { return PXCHandData::BODY_SIDE_UNKNOWN; }
  pxcI32 QueryOpenness() const override { return openness; }
  PXCPointF32 QueryMassCenterImage() const override { return {x, y}; }
  PXCPoint3DF32 QueryMassCenterWorld() const override { return {0, 0, z}; }
  pxcStatus QueryTrackedJoint(PXCHandData::JointType label, PXCHandData::JointData& data) const override {
    data = PXCHandData::JointData{};
    data.positionImage = {x + static_cast<float>(label), y, z * 1000};
    data.positionWorld = {0, 0, z};
    return PXC_STATUS_NO_ERROR;
  }
};

class ScriptedHandData : public PXCHandData {
 public:
  std::vector<ScriptedHand> hands;
  // Indexes whose query fails.
  std::vector<int> failing;

  void* QueryInstance(pxcUID) override { return nullptr; }
  void Release() override {}
  pxcStatus Update() override { return PXC_STATUS_NO_ERROR; }
  pxcI32 QueryNumberOfHands() const override { return static_cast<pxcI32>(hands.size()); }
  pxcStatus QueryHandData(AccessOrderType, pxcI32 index, IHand*& hand) const override {
    for (int f : failing)
      if (f == index) return PXC_STATUS_DATA_UNAVAILABLE;
    hand = const_cast<ScriptedHand*>(&hands[static_cast<std::size_t>(index)]);
    return PXC_STATUS_NO_ERROR;
  }
  pxcBool IsGestureFired(const pxcCHAR*, GestureData&) const override { return 0; }
  pxcBool IsGestureFiredByHand(const pxcCHAR* name, pxcUID id, GestureData& data) const override {
    for (const ScriptedHand& hand : hands) {
      if (hand.id != id) continue;
      const auto found = hand.gestures.find(name);
      if (found == hand.gestures.end()) return 0;
      data.handId = id;
      data.state = found->second;
      return 1;
    }
    return 0;
  }
};

// Depth pixel (x, y) is colour pixel (x, y); with `maps` off every point fails.
class OneToOneProjection : public PXCProjection {
 public:
  void* QueryInstance(pxcUID) override { return nullptr; }
  void Release() override {}
  pxcStatus QueryUVMap(PXCImage*, PXCPointF32*) override { return PXC_STATUS_FEATURE_UNSUPPORTED; }
  pxcStatus MapDepthToColor(pxcI32 n, PXCPoint3DF32* in, PXCPointF32* out) override {
    for (pxcI32 i = 0; i < n; ++i) out[i] = maps ? PXCPointF32{in[i].x, in[i].y} : PXCPointF32{-1, -1};
    return PXC_STATUS_NO_ERROR;
  }
  bool maps = true;
};

// Hands its frames to the handler under a mutex of its own, which SetHandHandler takes too, as
// the legacy SDK's stream does.
class ScriptedHandStream : public device::camera::HandTrackingStream {
 public:
  explicit ScriptedHandStream(cv::Size size) : size_(size) {}

  void SetCallback(std::shared_ptr<device::camera::CameraCallbackInterface>) override {}
  cv::Size GetSize() const override { return size_; }
  device::camera::CameraDeviceStatus GetStatus() const override { return {1, 0, 0}; }
  void SetDepthRange(std::uint16_t) override {}
  void SetHandHandler(HandHandler* handler) override {
    if (before_set_handler) before_set_handler(handler);
    std::lock_guard<std::mutex> hold(hand_mutex_);
    handler_ = handler;
  }
  PXCProjection* GetProjection() const override { return with_projection ? &projection : nullptr; }

  // One processed frame; false when no handler is set.
  bool frame(PXCHandData* data) {
    std::lock_guard<std::mutex> hold(hand_mutex_);
    if (!handler_) return false;
    if (before_handler) before_handler();
    handler_->OnModuleProcessedFrame(data);
    return true;
  }
  HandHandler* handler() {
    std::lock_guard<std::mutex> hold(hand_mutex_);
    return handler_;
  }

  // Runs inside frame(), with the stream's mutex held, before the handler.
  std::function<void()> before_handler;
  // Runs inside SetHandHandler, on the caller's thread, before the stream's mutex is taken.
  std::function<void(HandHandler*)> before_set_handler;
  mutable OneToOneProjection projection;
  bool with_projection = true;

 private:
  cv::Size size_;
  std::mutex hand_mutex_;
  HandHandler* handler_ = nullptr;
};

}  // namespace yoreva::core::testing
