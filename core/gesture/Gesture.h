#pragma once
// Hand tracking for the stage. The legacy depth-camera SDK reports, after each processed frame,
// the hands it follows; the gesture tracker keeps per hand what the engine polls once per
// frame: the two thumb gestures, three openness gestures, the 22 joints, the joints and the
// mass centre in the colour picture, the mass centre on the 1920 x 1080 stage, a filtered
// centre and a short history of how far it moved.
//
// Threads: the SDK's thread runs OnModuleProcessedFrame, the engine thread reads the hands in
// its frames, the thread that hands the engine a camera stream calls set_stream. Locks, in this
// order: the attach mutex (set_stream only), `hands_lock`, a hand's `lock`; `stream_mutex`
// guards only the stream pointer and is never held while another lock is taken or the stream
// is called back. It counts its holds (common/util/LockHolds.h): detaching a stream, which waits
// for the frame it hands over, notes its work.
#include "common/util/LockHolds.h"
#include "core/stream/HandTrackingStream.h"
#include "platform/rssdk/RssdkApi.h"

#include <boost/thread/shared_mutex.hpp>
#include <opencv2/core/types.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace yoreva::core {

class AudioRecordingAction;
class GrabAction;

// The newest values of a series, oldest first; a full ring drops its oldest value for a new
// one, a ring of capacity 0 keeps nothing.
template <class T>
class Ring {
 public:
  static constexpr int kMaxCapacity = 10;

  explicit Ring(int capacity = kMaxCapacity) : capacity_(capacity < 0 ? 0 : std::min(capacity, kMaxCapacity)) {}

  void push(const T& value) {
    if (capacity_ == 0) return;
    if (size_ < capacity_) {
      items_[static_cast<std::size_t>((head_ + size_) % capacity_)] = value;
      ++size_;
    } else {
      items_[static_cast<std::size_t>(head_)] = value;
      head_ = (head_ + 1) % capacity_;
    }
  }
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int capacity() const { return capacity_; }
  // The i-th newest value: 0 is the newest. i is below size().
  const T& newest(int i) const {
    return items_[static_cast<std::size_t>((head_ + size_ - 1 - i) % capacity_)];
  }

 private:
  std::array<T, kMaxCapacity> items_{};
  int capacity_;
  int head_ = 0;
  int size_ = 0;
};

class Hand {
 public:
  static constexpr int kJoints = PXCHandData::NUMBER_OF_JOINTS;
  // The joint whose depth tells whether the hand is near: the palm's centre.
  static constexpr int kPalmJoint = PXCHandData::JOINT_CENTER;

  struct GestureData {
    // Active when at least `n` values are known and more than n x ratio of the newest n are
    // set; always when forced. No locking.
    bool active(int n, float ratio) const;

    // The gesture's state in the latest report.
    bool value = false;
    // Set on virtual hands only.
    bool forced = false;
    Ring<std::uint8_t> history;
  };

  // A virtual hand (the stage's mouse): id 0, no centre or movement history.
  Hand();
  // A tracked hand with the SDK's unique id.
  explicit Hand(std::int32_t hand_id);
  Hand(const Hand&) = delete;
  Hand& operator=(const Hand&) = delete;

  // The integer mean of the newest `n` movements (each sum truncated) is below `threshold`;
  // always when forced still, never with fewer than n movements. Takes `lock` shared.
  bool is_still(int n, int threshold) const;
  // The palm centre is less than half a metre from the camera. No locking.
  bool is_near() const;

  std::int32_t id = 0;
  bool seen = false;
  GestureData thumb_up;
  GestureData thumb_down;
  GestureData open;         // openness above 95
  GestureData closed;       // openness below 40
  GestureData half_closed;  // openness below 70
  std::array<PXCHandData::JointData, kJoints> joints{};
  // The joints, then the mass centre, in colour-picture pixels; (-1, -1) where they did not map.
  std::array<cv::Point2f, kJoints + 1> colour_points{};
  // Stage coordinates.
  cv::Point2f centre;
  cv::Point2f filtered_centre;
  Ring<cv::Point2f> centre_history;
  Ring<float> movement_history;
  bool forced_still = false;
  // Guards the fields above while the tracker writes them.
  mutable boost::shared_mutex lock;
  // Playing frames in a row with the thumb gesture active (the engine's hand pass).
  std::int32_t thumb_up_frames = 0;
  std::int32_t thumb_down_frames = 0;
  std::weak_ptr<GrabAction> grab;
  std::weak_ptr<AudioRecordingAction> recording;
};

// Follows the named gesture for hand `id`: a report sets the value (a report of the gesture's
// end clears it), no report keeps it; the value is then pushed into the history.
void update_gesture(Hand::GestureData& gesture, const PXCHandData* data, std::int32_t id, const std::wstring& name);

class Gesture : public device::camera::HandTrackingStream::HandHandler {
 public:
  Gesture() = default;
  ~Gesture() override = default;
  Gesture(const Gesture&) = delete;
  Gesture& operator=(const Gesture&) = delete;

  // The SDK's hands of one processed frame, on its thread. Nothing without data, a stream or a
  // colour size.
  void OnModuleProcessedFrame(PXCHandData* data) override;

  // Leaves the current stream, forgets every hand and follows `stream` (null: none). The old
  // stream is detached without a lock of the tracker held, so that a frame it is handing over
  // meanwhile can finish.
  void set_stream(device::camera::HandTrackingStream* stream);
  device::camera::HandTrackingStream* stream();

  // Guards `hands` and the hands' list membership: the tracker holds it exclusively while it
  // writes, readers take it shared.
  mutable boost::shared_mutex hands_lock;
  // In the order first seen.
  std::vector<std::shared_ptr<Hand>> hands;

 private:
  using StreamMutex = lock_holds::Counted<std::mutex>;
  std::mutex attach_mutex_;
  StreamMutex stream_mutex_{"hand tracker"};
  device::camera::HandTrackingStream* stream_ = nullptr;
};

}  // namespace yoreva::core
