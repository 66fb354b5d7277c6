// The gesture tracker: gesture and movement histories, the hands of each processed frame, and
// the change of stream.
#include "common/util/LockHolds.h"
#include "core/gesture/Gesture.h"

#include "core/gesture/HandFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace yoreva::core {
namespace {

using testing::ScriptedHand;
using testing::ScriptedHandData;
using testing::ScriptedHandStream;

Hand::GestureData history(std::initializer_list<int> values) {
  Hand::GestureData g;
  for (int v : values) g.history.push(static_cast<std::uint8_t>(v));
  return g;
}

TEST(HandGesture, ActiveWhenMostOfTheNewestValuesAreSet) {
  struct Case {
    std::initializer_list<int> values;  // newest last
    bool active;
  } cases[] = {
      {{1, 1, 0}, true}, {{1, 0, 0}, false}, {{0, 1, 1}, true}, {{1, 1}, false}, {{0, 0, 0, 1, 1, 0}, true},
      {{1, 1, 1, 1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    const Hand::GestureData g = history(c.values);
    EXPECT_EQ(g.active(3, 0.5f), c.active) << ::testing::PrintToString(std::vector<int>(c.values));
  }
  Hand::GestureData forced;
  forced.forced = true;
  EXPECT_TRUE(forced.active(3, 0.5f));
  // The ring keeps the newest ten: eleven pushes leave the first behind.
  Hand::GestureData ring = history({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ring.history.size(), 10);
  EXPECT_FALSE(ring.active(10, 0.0f));
}

TEST(HandGesture, StillWhenTheTruncatedMeanMovementIsBelowTheThreshold) {
  Hand hand(7);
  for (int i = 0; i < 2; ++i) hand.movement_history.push(9.9f);
  EXPECT_FALSE(hand.is_still(3, 100));  // two movements only
  hand.movement_history.push(9.9f);
  // 9, then 18, then 27: mean 9.
  EXPECT_TRUE(hand.is_still(3, 10));
  EXPECT_FALSE(hand.is_still(3, 9));

  Hand virtual_hand;
  EXPECT_EQ(virtual_hand.id, 0);
  EXPECT_EQ(virtual_hand.movement_history.capacity(), 0);
  virtual_hand.movement_history.push(500.0f);
  EXPECT_TRUE(virtual_hand.movement_history.empty());
  EXPECT_FALSE(virtual_hand.is_still(3, 10));
  virtual_hand.forced_still = true;
  EXPECT_TRUE(virtual_hand.is_still(3, 10));
}

class GestureTracking : public ::testing::Test {
 protected:
  GestureTracking() { tracker.set_stream(&stream); }
  ~GestureTracking() override { tracker.set_stream(nullptr); }

  void frame() { ASSERT_TRUE(stream.frame(&data)); }
  std::shared_ptr<Hand> hand(std::size_t i) {
    boost::shared_lock<boost::shared_mutex> lock(tracker.hands_lock);
    return i < tracker.hands.size() ? tracker.hands[i] : nullptr;
  }
  std::size_t count() {
    boost::shared_lock<boost::shared_mutex> lock(tracker.hands_lock);
    return tracker.hands.size();
  }

  // A 640 x 480 colour picture: stage pixels are three depth pixels across, 2.25 down.
  ScriptedHandStream stream{cv::Size(640, 480)};
  ScriptedHandData data;
  Gesture tracker;
};

TEST_F(GestureTracking, HandsJoinInTheOrderSeenAndLeaveWhenNoLongerReported) {
  data.hands.resize(2);
  data.hands[0].id = 5;
  data.hands[1].id = 3;
  frame();
  ASSERT_EQ(count(), 2u);
  const std::shared_ptr<Hand> five = hand(0);
  EXPECT_EQ(five->id, 5);
  EXPECT_EQ(hand(1)->id, 3);
  EXPECT_TRUE(five->seen);

  data.hands.erase(data.hands.begin());
  frame();
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(hand(0)->id, 3);
  // The hand that left lives on for whoever holds it; one that comes back starts afresh.
  EXPECT_EQ(five->thumb_up.history.size(), 1);
  data.hands.push_back(ScriptedHand());
  data.hands.back().id = 5;
  frame();
  ASSERT_EQ(count(), 2u);
  EXPECT_NE(hand(1), five);
  EXPECT_EQ(hand(1)->thumb_up.history.size(), 1);

  // A hand whose data cannot be read this frame is not seen.
  data.failing = {0};
  frame();
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(hand(0)->id, 5);
}

TEST_F(GestureTracking, AGestureStaysActiveUntilItsEndIsReported) {
  data.hands.resize(1);
  data.hands[0].gestures[L"thumb_up"] = PXCHandData::GESTURE_STATE_START;
  frame();
  data.hands[0].gestures.clear();
  for (int i = 0; i < 4; ++i) frame();
  const std::shared_ptr<Hand> h = hand(0);
  EXPECT_TRUE(h->thumb_up.value);
  EXPECT_TRUE(h->thumb_up.active(3, 0.5f));
  EXPECT_FALSE(h->thumb_down.active(3, 0.5f));
  data.hands[0].gestures[L"thumb_up"] = PXCHandData::GESTURE_STATE_END;
  frame();
  EXPECT_FALSE(h->thumb_up.value);
  EXPECT_TRUE(h->thumb_up.active(3, 0.5f));  // two of the newest three still set
  data.hands[0].gestures.clear();
  frame();
  EXPECT_FALSE(h->thumb_up.active(3, 0.5f));
}

TEST_F(GestureTracking, OpennessGivesTheThreeHandShapes) {
  struct Case {
    int openness;
    bool open, closed, half_closed;
  } cases[] = {{96, true, false, false}, {95, false, false, false}, {69, false, false, true},
               {39, false, true, true}, {40, false, false, true}};
  data.hands.resize(1);
  for (const Case& c : cases) {
    data.hands[0].openness = c.openness;
    frame();
    const std::shared_ptr<Hand> h = hand(0);
    EXPECT_EQ(h->open.value, c.open) << c.openness;
    EXPECT_EQ(h->closed.value, c.closed) << c.openness;
    EXPECT_EQ(h->half_closed.value, c.half_closed) << c.openness;
  }
}

TEST_F(GestureTracking, CentresOnTheStageAndHowFarTheyMove) {
  data.hands.resize(1);
  data.hands[0].x = 100;
  data.hands[0].y = 200;
  data.hands[0].z = 0.45f;
  frame();
  const std::shared_ptr<Hand> h = hand(0);
  EXPECT_TRUE(h->is_near());
  EXPECT_FLOAT_EQ(h->centre.x, 300.0f);
  EXPECT_FLOAT_EQ(h->centre.y, 450.0f);
  EXPECT_FLOAT_EQ(h->colour_points[0].x, 100.0f);   // the wrist
  EXPECT_FLOAT_EQ(h->colour_points[21].x, 121.0f);  // the little finger's tip
  EXPECT_FLOAT_EQ(h->colour_points[22].y, 200.0f);  // the mass centre
  // The first movement is measured from (0, 0).
  ASSERT_EQ(h->movement_history.size(), 1);
  EXPECT_FLOAT_EQ(h->movement_history.newest(0), std::hypot(300.0f, 450.0f));

  frame();
  frame();
  EXPECT_FALSE(h->is_still(3, 100));  // the first distance is still among the newest three
  frame();
  EXPECT_TRUE(h->is_still(3, 1));

  // Moving 30 depth pixels right: the filtered centre follows over three frames.
  data.hands[0].x = 130;
  frame();
  EXPECT_FLOAT_EQ(h->filtered_centre.x, 330.0f);
  frame();
  frame();
  EXPECT_FLOAT_EQ(h->filtered_centre.x, 390.0f);
  EXPECT_FLOAT_EQ(h->movement_history.newest(0), 30.0f);

  // A mass centre that does not map repeats the last centre.
  stream.projection.maps = false;
  data.hands[0].x = 500;
  frame();
  EXPECT_FLOAT_EQ(h->centre.x, 390.0f);
  EXPECT_FLOAT_EQ(h->centre_history.newest(0).x, 390.0f);
  EXPECT_EQ(h->colour_points[3], cv::Point2f(-1, -1));

  data.hands[0].z = 0.5f;
  frame();
  EXPECT_FALSE(h->is_near());
}

TEST_F(GestureTracking, WithoutProjectionOnlyGesturesAreFollowed) {
  stream.with_projection = false;
  data.hands.resize(1);
  data.hands[0].openness = 100;
  frame();
  const std::shared_ptr<Hand> h = hand(0);
  EXPECT_TRUE(h->open.value);
  EXPECT_TRUE(h->centre_history.empty());
  EXPECT_TRUE(h->movement_history.empty());
}

TEST(GestureStream, AColourSizeWithAZeroSideChangesNothing) {
  ScriptedHandStream stream(cv::Size(0, 480));
  ScriptedHandData data;
  data.hands.resize(1);
  Gesture tracker;
  tracker.set_stream(&stream);
  ASSERT_TRUE(stream.frame(&data));
  EXPECT_TRUE(tracker.hands.empty());
  tracker.OnModuleProcessedFrame(nullptr);
  tracker.set_stream(nullptr);
  // Without a stream the data are not read.
  tracker.OnModuleProcessedFrame(&data);
  EXPECT_TRUE(tracker.hands.empty());
}

TEST(GestureStream, ANewStreamStartsWithoutHandsAndTheOldOneIsLeft) {
  ScriptedHandStream first(cv::Size(640, 480));
  ScriptedHandStream second(cv::Size(640, 480));
  ScriptedHandData data;
  data.hands.resize(1);
  Gesture tracker;
  tracker.set_stream(&first);
  EXPECT_EQ(first.handler(), &tracker);
  ASSERT_TRUE(first.frame(&data));
  EXPECT_EQ(tracker.hands.size(), 1u);
  tracker.set_stream(&second);
  EXPECT_EQ(first.handler(), nullptr);
  EXPECT_EQ(second.handler(), &tracker);
  EXPECT_EQ(tracker.stream(), &second);
  EXPECT_TRUE(tracker.hands.empty());
  tracker.set_stream(nullptr);
  EXPECT_EQ(second.handler(), nullptr);
  EXPECT_EQ(tracker.stream(), nullptr);
}

// The stream hands a frame over under its own mutex, which detaching waits for; the frame reads
// the tracker's stream pointer. A change of stream that comes while the stream has begun to hand
// a frame over must not hold what the frame needs while it waits: once the change has come to
// the detach, the record holds nothing done under a lock of the tracker, and the tracker's hands
// are free. Then the frame goes on, and both end.
TEST(GestureStream, AStreamChangeDuringAFrameHoldsNothingTheFrameNeeds) {
  auto stream = std::make_shared<ScriptedHandStream>(cv::Size(640, 480));
  auto data = std::make_shared<ScriptedHandData>();
  data->hands.resize(1);
  auto tracker = std::make_shared<Gesture>();
  tracker->set_stream(stream.get());
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  stream->before_handler = [&entered, released] {
    entered.set_value();
    released.wait();
  };
  auto detaching = std::make_shared<std::promise<void>>();
  stream->before_set_handler = [detaching](device::camera::HandTrackingStream::HandHandler* handler) {
    if (!handler) detaching->set_value();
  };

  lock_holds::reset();
  std::thread sdk([stream, data] { stream->frame(data.get()); });
  entered.get_future().wait();
  auto changed = std::make_shared<std::promise<void>>();
  std::future<void> done = changed->get_future();
  std::thread engine([tracker, changed] {
    tracker->set_stream(nullptr);
    changed->set_value();
  });
  // The bound only ends a change that never comes to the detach.
  ASSERT_EQ(detaching->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const lock_holds::Record record = lock_holds::record();
  const bool hands_free = tracker->hands_lock.try_lock_shared();
  if (hands_free) tracker->hands_lock.unlock_shared();
  EXPECT_EQ(record.count, 0) << record.work << " under the " << (record.lock ? record.lock : "?") << "'s lock";
  EXPECT_TRUE(hands_free) << "the change holds the tracker's hands";
  if (record.count != 0 || !hands_free) {
    // The frame would wait for the change: leave the threads behind rather than hang the run.
    sdk.detach();
    engine.detach();
    return;
  }
  release.set_value();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  sdk.join();
  engine.join();
  EXPECT_EQ(stream->handler(), nullptr);
  EXPECT_TRUE(tracker->hands.empty());
}

}  // namespace
}  // namespace yoreva::core
