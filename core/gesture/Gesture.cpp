/*
 * Turns the camera SDK's report of each processed frame into per-hand state that other threads can
 * poll. The frame callback matches reported hands to known ones by id, updates gesture values and
 * their histories, then maps positions through the colour picture onto the stage and records how
 * far the smoothed centre moved. Hands not reported in a frame are dropped at its end. Attaching
 * or detaching a stream clears the list, and is ordered so that a frame in progress can still
 * finish.
 */
#include "core/gesture/Gesture.h"

#include "common/logger/Logger.h"

#include <boost/thread/lock_types.hpp>

#include <algorithm>
#include <cmath>

namespace yoreva::core {
namespace {

constexpr float kStageWidth = 1920.0f;
constexpr float kStageHeight = 1080.0f;
// Openness (0 closed fist to 100 open hand) of the three openness gestures.
constexpr int kOpenAbove = 95;
constexpr int kClosedBelow = 40;
constexpr int kHalfClosedBelow = 70;
// Metres: a palm nearer than this is near the camera.
constexpr float kNearDepth = 0.5f;

}  // namespace

// The comparison is strict: with n = 4 and ratio 0.5, two set values are not enough and three are.
// An n above the ring's capacity of 10 can only succeed through forced.
bool Hand::GestureData::active(int n, float ratio) const {
  if (forced) return true;
  if (n < 0 || history.size() < n) return false;
  int count = 0;
  for (int i = 0; i < n; ++i) count += history.newest(i) == 1 ? 1 : 0;
  return static_cast<float>(count) > static_cast<float>(n) * ratio;
}

// With rings of capacity 0 nothing is ever recorded, so is_still on such a hand depends on
// forced_still alone.
Hand::Hand() : centre_history(0), movement_history(0) {}

Hand::Hand(std::int32_t hand_id) : id(hand_id) {}

// The running sum is cut to an integer after each addition, so fractions are lost on the way:
// three movements of 1.9 sum to 1, 2, 3 and give a mean of 1, which is below a threshold of 2.
bool Hand::is_still(int n, int threshold) const {
  boost::shared_lock<boost::shared_mutex> hold(lock);
  if (forced_still) return true;
  if (n <= 0 || movement_history.size() < n) return false;
  int sum = 0;
  for (int i = 0; i < n; ++i) sum = static_cast<int>(static_cast<float>(sum) + movement_history.newest(i));
  return sum / n < threshold;
}

bool Hand::is_near() const { return joints[kPalmJoint].positionWorld.z < kNearDepth; }

// Pushes exactly one history entry per call, fired or not, so that the history counts processed
// frames. The frame callback calls it with the hand's lock held exclusively.
void update_gesture(Hand::GestureData& gesture, const PXCHandData* data, std::int32_t id, const std::wstring& name) {
  bool next = gesture.value;
  PXCHandData::GestureData fired{};
  if (data->IsGestureFiredByHand(name.c_str(), id, fired)) {
    LOG(log::Verbose, L"[rssdk] id=%d %s state=%d", id, name, static_cast<int>(fired.state));
    next = fired.state != PXCHandData::GESTURE_STATE_END;
  } else {
    LOG(log::Verbose, L"[rssdk] [%d] id=%d %s not fired", static_cast<int>(gesture.value), id, name);
  }
  gesture.value = next;
  gesture.history.push(next ? 1 : 0);
}

device::camera::HandTrackingStream* Gesture::stream() {
  std::lock_guard<StreamMutex> hold(stream_mutex_);
  return stream_;
}

// The attach mutex makes concurrent calls run one after another. The pointer is cleared first, so
// a frame that arrives during the detach returns early; the hands are cleared only after the old
// stream has let go, so that no late frame can add to the list again.
void Gesture::set_stream(device::camera::HandTrackingStream* stream) {
  std::lock_guard<std::mutex> attach(attach_mutex_);
  device::camera::HandTrackingStream* old;
  {
    std::lock_guard<StreamMutex> hold(stream_mutex_);
    old = stream_;
    stream_ = nullptr;
  }
  // The stream waits for a frame it is handing over, and that frame reads the stream pointer:
  // no lock of the tracker may be held here.
  if (old) {
    lock_holds::note_work("detaching a hand stream, which waits for its frame");
    old->SetHandHandler(nullptr);
  }
  {
    boost::unique_lock<boost::shared_mutex> list(hands_lock);
    hands.clear();
  }
  {
    // The pointer is set before the handler is attached, otherwise the first frames would find no
    // stream and be discarded.
    std::lock_guard<StreamMutex> hold(stream_mutex_);
    stream_ = stream;
  }
  if (stream) stream->SetHandHandler(this);
}

void Gesture::OnModuleProcessedFrame(PXCHandData* data) {
  if (!data) return;
  cv::Size size;
  PXCProjection* projection = nullptr;
  {
    std::lock_guard<StreamMutex> hold(stream_mutex_);
    if (!stream_) return;
    size = stream_->GetSize();
    projection = stream_->GetProjection();
  }
  // Both sides are divisors just below.
  if (size.width == 0 || size.height == 0) return;
  const float sx = kStageWidth / static_cast<float>(size.width);
  const float sy = kStageHeight / static_cast<float>(size.height);

  // Held until the list has been pruned, so readers see the hands of one whole frame and not a
  // half-updated list.
  boost::unique_lock<boost::shared_mutex> list(hands_lock);
  // Start of a mark and sweep: reported hands are marked again below, and the ones still unmarked
  // are erased at the end.
  for (const auto& hand : hands) hand->seen = false;

  const pxcI32 count = data->QueryNumberOfHands();
  for (pxcI32 i = 0; i < count; ++i) {
    PXCHandData::IHand* reported = nullptr;
    if (data->QueryHandData(PXCHandData::ACCESS_ORDER_BY_TIME, i, reported) != PXC_STATUS_NO_ERROR || !reported)
      continue;
    const std::int32_t id = reported->QueryUniqueId();
    LOG(log::Verbose, "[rssdk] hand [%d] id=%d", static_cast<int>(i), id);

    auto found = std::find_if(hands.begin(), hands.end(), [id](const auto& h) { return h->id == id; });
    if (found == hands.end()) {
      hands.push_back(std::make_shared<Hand>(id));
      found = hands.end() - 1;
    }
    Hand& hand = **found;
    // Taken after hands_lock, in keeping with the lock order, because readers may hold a hand
    // without holding the list.
    boost::unique_lock<boost::shared_mutex> hold(hand.lock);
    hand.seen = true;
    update_gesture(hand.thumb_up, data, id, L"thumb_up");
    update_gesture(hand.thumb_down, data, id, L"thumb_down");

    const pxcI32 openness = reported->QueryOpenness();
    // The three states overlap: an openness of 30 sets both closed and half_closed.
    hand.open.value = openness > kOpenAbove;
    hand.closed.value = openness < kClosedBelow;
    hand.half_closed.value = openness < kHalfClosedBelow;
    hand.open.history.push(hand.open.value ? 1 : 0);
    hand.closed.history.push(hand.closed.value ? 1 : 0);
    hand.half_closed.history.push(hand.half_closed.value ? 1 : 0);

    // Without a projection the gestures are already updated and the hand stays in the list, but
    // its joints and centres keep their earlier values.
    if (!projection) continue;
    std::array<PXCPoint3DF32, Hand::kJoints + 1> points{};
    for (int j = 0; j < Hand::kJoints; ++j) {
      PXCHandData::JointData& joint = hand.joints[static_cast<std::size_t>(j)];
      reported->QueryTrackedJoint(static_cast<PXCHandData::JointType>(j), joint);
      // Depth goes from metres to thousandths for the mapping: 0.5 becomes 500.
      points[static_cast<std::size_t>(j)] = {joint.positionImage.x, joint.positionImage.y,
                                             joint.positionWorld.z * 1000.0f};
    }
    const PXCPointF32 mass_image = reported->QueryMassCenterImage();
    const PXCPoint3DF32 mass_world = reported->QueryMassCenterWorld();
    points[Hand::kJoints] = {mass_image.x, mass_image.y, mass_world.z * 1000.0f};
    std::array<PXCPointF32, Hand::kJoints + 1> mapped{};
    projection->MapDepthToColor(static_cast<pxcI32>(points.size()), points.data(), mapped.data());
    for (std::size_t j = 0; j < mapped.size(); ++j) hand.colour_points[j] = cv::Point2f(mapped[j].x, mapped[j].y);
    const PXCPointF32 mass = mapped[Hand::kJoints];
    // A mass centre that did not map leaves the previous centre in place, so the hand does not
    // jump. On a 640-pixel-wide picture sx is 3, and x = 320 lands at 960.
    if (mass.x != -1.0f && mass.y != -1.0f) hand.centre = cv::Point2f(mass.x * sx, mass.y * sy);

    hand.centre_history.push(hand.centre);
    // The filtered centre is the mean of up to three newest centres, including the one just
    // pushed.
    const int k = std::min(hand.centre_history.size(), 3);
    cv::Point2f filtered(0, 0);
    for (int n = 0; n < k; ++n) filtered += hand.centre_history.newest(n);
    if (k > 0) filtered *= 1.0f / static_cast<float>(k);
    LOG(log::Verbose, "[rssdk] normalized_filtered_center %fx%f", filtered.x, filtered.y);
    if (!hand.centre_history.empty()) {
      // Movement is the distance between successive filtered centres, in stage pixels per
      // processed frame.
      const cv::Point2f d = filtered - hand.filtered_centre;
      hand.movement_history.push(std::sqrt(d.x * d.x + d.y * d.y));
    }
    hand.filtered_centre = filtered;
  }

  // Only the list's reference goes; a reader that copied the shared pointer keeps its hand alive.
  hands.erase(std::remove_if(hands.begin(), hands.end(), [](const auto& h) { return !h->seen; }), hands.end());
}

}  // namespace yoreva::core
