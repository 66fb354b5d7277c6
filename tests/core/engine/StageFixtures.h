#pragma once
// What the image layer and the hand pass are tested with: pictures whose frames carry textures
// that name them, icons placed on the stage, hands placed in front of the camera, and a stage
// renderer that counts its frames and records what is drawn on each view.
#include "core/gesture/Gesture.h"
#include "core/graphics/gl/IRenderer.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/SceneTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace yoreva::core::testing {

struct NamedTexture : ITexture {
  explicit NamedTexture(std::string n) : name(std::move(n)) {}
  std::string name;
};

// An opaque picture of `frames` frames of 10 x 10 pixels; frame i's texture is named
// "<name> <i>".
inline std::shared_ptr<ImageResource> named_picture(const std::string& name, int frames) {
  auto image = std::make_shared<ImageResource::Wrapper>(ResourceEntry(nullptr, L"files/" + std::wstring(name.begin(), name.end()) + L".png"));
  image->width = 10;
  image->height = 10;
  for (int i = 0; i < frames; ++i) {
    ImageResource::Frame frame;
    frame.delay = 100000;
    frame.image = std::make_shared<ImageResource::CompactImage>();
    frame.image->image = cv::Mat4b(10, 10, cv::Vec4b(200, 100, 50, 255));
    frame.texture = std::make_shared<NamedTexture>(name + " " + std::to_string(i));
    image->frames.push_back(frame);
  }
  return image;
}

// An icon of `model` showing `picture` over the stage rectangle.
inline std::shared_ptr<Icon> placed_icon(const std::shared_ptr<Model>& model, const std::string& picture,
                                         const Rect2f& rect, int frames = 4) {
  auto icon = Icon::create(model);
  ItemLock lock(*icon);
  icon->set_image(lock, named_picture(picture, frames));
  icon->set_position(lock, rect);
  icon->reset_play_state(lock);
  return icon;
}

// The names of the textures drawn, in order.
inline std::vector<std::string> textures_drawn(const fixtures::RecordingContext& context) {
  std::vector<std::string> names;
  for (const auto& call : context.calls) {
    if (call.what != "texture" && call.what != "gray") continue;
    if (const auto* named = dynamic_cast<const NamedTexture*>(call.texture)) names.push_back(named->name);
  }
  return names;
}

// A tracked hand at stage point (x, y), near the camera, open and still for the last ten frames.
inline std::shared_ptr<Hand> near_open_hand(std::int32_t id, float x, float y) {
  auto hand = std::make_shared<Hand>(id);
  hand->joints[Hand::kPalmJoint].positionWorld.z = 0.3f;
  hand->filtered_centre = hand->centre = cv::Point2f(x, y);
  for (int i = 0; i < 10; ++i) {
    hand->movement_history.push(0.0f);
    hand->open.history.push(1);
    hand->closed.history.push(0);
    hand->half_closed.history.push(0);
    hand->thumb_up.history.push(0);
    hand->thumb_down.history.push(0);
  }
  return hand;
}

// The newest three reports of the gesture: set or not.
inline void report(Hand::GestureData& gesture, bool value) {
  for (int i = 0; i < 3; ++i) gesture.history.push(value ? 1 : 0);
  gesture.value = value;
}

// Counts its frames and records what each view draws; the secondary view exists when asked.
class StageRenderer : public IRenderer {
 public:
  bool Initialize() override { return true; }
  void ReleaseGL() override {}
  IGraphicsContext* BeginFrame(int state) override {
    std::lock_guard<std::mutex> lock(mutex_);
    last_state = state;
    main.calls.clear();
    main.grabs.clear();
    return with_main ? &main : nullptr;
  }
  bool EndFrame(int) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++frames_;
    }
    changed_.notify_all();
    return true;
  }
  IGraphicsContext* BeginSecondaryFrame(int) override {
    second.calls.clear();
    return with_second ? &second : nullptr;
  }
  void EndSecondaryFrame(int) override {}

  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  // True once more than `seen` frames were presented within `wait`.
  bool frame_after(int seen, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return frames_ > seen; });
  }

  fixtures::RecordingContext main;
  fixtures::RecordingContext second;
  bool with_main = true;
  bool with_second = false;
  int last_state = -1;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int frames_ = 0;
};

}  // namespace yoreva::core::testing
