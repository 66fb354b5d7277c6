// The hand pass: thumbs stepping the tempo, grab actions picking and dragging icons, and the
// hands offered to the audio recording.
#include "core/engine/HandPass.h"

#include "core/engine/Config.h"
#include "core/engine/Session.h"
#include "core/graphics/gl/StageGeometry.h"
#include "core/model/Scene.h"
#include "core/module/camera/Camera.h"

#include "SessionFakes.h"
#include "StageFixtures.h"
#include "support/AtScopeEnd.h"
#include "support/FakeCameraStream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace yoreva::core {
namespace {

using testing::near_open_hand;
using testing::placed_icon;
using testing::report;

// A recording that counts what the hand pass asks of it; its attempts are fake pointers whose
// state the test sets.
class CountingRecording : public AudioRecordingInterface {
 public:
  void stop_all() override {}
  void on_audio_input(const AudioInfo&, const AudioInterleavedBuffer&) override {}
  bool is_active() override { return active; }
  std::shared_ptr<AudioRecordingAction> create_action(const std::shared_ptr<Hand>& hand) override {
    ++created;
    auto action = attempt();
    hand->recording = action;
    return action;
  }
  void end_recording() override { ++ended; }
  std::int32_t action_state(const AudioRecordingAction&) override { return state; }

  // An attempt: a pointer that is only compared, never dereferenced.
  std::shared_ptr<AudioRecordingAction> attempt() {
    auto owner = std::make_shared<int>(0);
    attempts.push_back(owner);
    return std::shared_ptr<AudioRecordingAction>(owner, reinterpret_cast<AudioRecordingAction*>(owner.get()));
  }

  bool active = false;
  int created = 0;
  int ended = 0;
  std::int32_t state = 1;
  std::vector<std::shared_ptr<int>> attempts;
};

class HandPassTest : public ::testing::Test {
 protected:
  HandPassTest() {
    model = Model::create(nullptr);
    scene = Scene::create(model, "scene", L"scene");
    // The session's recording is the one the hand pass is handed, as in a frame.
    session_layer_makers().audio_recording = [this](const std::shared_ptr<Session>&) { return recording_layer; };
    session = testing::PlainSession::create(journal, nullptr, scene);
    base = session;
    Session::Lock lock(*session);
    session->set_position(session->here);
    session->set_tempo(120);
  }

  void add_hand(const std::shared_ptr<Hand>& hand) {
    boost::unique_lock<boost::shared_mutex> lock(tracker.hands_lock);
    tracker.hands.push_back(hand);
  }
  void remove_hands() {
    boost::unique_lock<boost::shared_mutex> lock(tracker.hands_lock);
    tracker.hands.clear();
  }
  std::shared_ptr<Icon> add_icon(const Rect2f& rect) {
    auto icon = placed_icon(model, "icon", rect);
    scene->add_icon(icon);
    return icon;
  }

  // One frame of the hand pass; the queued drawing lands in `context`.
  void frame(std::int32_t state = 3) {
    queue.clear();
    context.calls.clear();
    context.hands.clear();
    HandPass pass{context, queue, base, &recording, state, actions, gesture, visual_hand, *camera, tracker};
    pass.run();
    for (const auto& draw : queue) draw(context);
  }
  float tempo() {
    Session::Lock lock(*session);
    return session->tempo();
  }
  int count(const std::string& what) const {
    int n = 0;
    for (const auto& call : context.calls) n += call.what == what;
    return n;
  }

  testing::Journal journal;
  testing::FakeLayers layers{journal};
  std::shared_ptr<Model> model;
  std::shared_ptr<Scene> scene;
  std::shared_ptr<testing::PlainSession> session;
  std::shared_ptr<Session> base;
  std::shared_ptr<module::Camera> camera = std::make_shared<module::Camera>();
  Gesture tracker;
  std::shared_ptr<CountingRecording> recording_layer = std::make_shared<CountingRecording>();
  CountingRecording& recording = *recording_layer;
  Config::Gesture gesture;
  bool visual_hand = false;
  DrawQueue queue;
  std::vector<std::shared_ptr<GrabAction>> actions;
  // Records the skeletons too: each hand's matrix and joints.
  struct Context : fixtures::RecordingContext {
    void draw_hand(const Matrix3& matrix, const Hand& hand) const override {
      RecordingContext::draw_hand(matrix, hand);
      hands.emplace_back(matrix, hand.colour_points);
    }
    mutable std::vector<std::pair<Matrix3, decltype(Hand::colour_points)>> hands;
  };
  Context context;
};

TEST_F(HandPassTest, AThumbHeldUpForAHundredFramesRaisesTheTempo26Times) {
  gesture.grab = false;
  auto hand = near_open_hand(1, 500, 500);
  report(hand->thumb_up, true);
  add_hand(hand);
  std::vector<int> steps;
  for (int f = 1; f <= 102; ++f) {
    const float before = tempo();
    frame();
    if (tempo() != before) steps.push_back(f);
    if (f == 60) {
      EXPECT_EQ(tempo(), 126.0f);
    }
  }
  ASSERT_GE(steps.size(), 8u);
  EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 8), (std::vector<int>{10, 20, 30, 40, 50, 60, 62, 64}));
  // 26 in the first hundred frames, then one a frame.
  EXPECT_EQ(tempo(), 120.0f + 26 + 2);

  // Let go for one frame: the count starts again from 0.
  report(hand->thumb_up, false);
  frame();
  EXPECT_EQ(hand->thumb_up_frames, 0);
  report(hand->thumb_up, true);
  for (int f = 1; f <= 9; ++f) frame();
  EXPECT_EQ(tempo(), 148.0f);
  frame();
  EXPECT_EQ(tempo(), 149.0f);
}

TEST_F(HandPassTest, BothThumbsCountOnTheirOwnAndOnlyNearTheCamera) {
  gesture.grab = false;
  auto up = near_open_hand(1, 500, 500);
  auto down = near_open_hand(2, 900, 500);
  report(up->thumb_up, true);
  report(down->thumb_down, true);
  add_hand(up);
  add_hand(down);
  for (int f = 0; f < 15; ++f) frame();
  EXPECT_EQ(up->thumb_up_frames, 15);
  EXPECT_EQ(down->thumb_down_frames, 15);
  EXPECT_EQ(tempo(), 120.0f);  // one step up, one down
  down->joints[Hand::kPalmJoint].positionWorld.z = 0.6f;
  for (int f = 0; f < 5; ++f) frame();
  EXPECT_EQ(down->thumb_down_frames, 0);
  EXPECT_EQ(tempo(), 121.0f);
  // Not while ready, and not with the setting off.
  frame(1);
  EXPECT_EQ(up->thumb_up_frames, 20);
  gesture.tempo = false;
  frame();
  EXPECT_EQ(up->thumb_up_frames, 20);
}

TEST_F(HandPassTest, TheTempoBarFollowsTheHandAndFadesIn) {
  gesture.grab = false;
  auto hand = near_open_hand(1, 480, 270);
  report(hand->thumb_up, true);
  add_hand(hand);
  frame();
  ASSERT_EQ(queue.size(), 1u);
  // The bar's pictures come from the context; a context without them draws nothing, so the
  // queued function is checked by what it captured through a context that has them.
  struct BarContext : fixtures::RecordingContext {
    ITexture* texture(unsigned id) const override { return id == 11 ? const_cast<testing::NamedTexture*>(&bar) : nullptr; }
    testing::NamedTexture bar{"bar"};
  } bar_context;
  queue[0](bar_context);
  ASSERT_FALSE(bar_context.calls.empty());
  EXPECT_FLOAT_EQ(bar_context.calls[0].alpha, 0.1f);  // one frame of ten
  // The bar stands at the hand's stage point: its pixel (480, 270) is (-0.5, 0.5) on the view.
  const Matrix3& bar = bar_context.calls[0].matrix;
  const float left = bar(0, 2) - bar(0, 0);
  EXPECT_NEAR(left, -0.5f, 1e-5);
  for (int f = 0; f < 9; ++f) frame();
  bar_context.calls.clear();
  queue[0](bar_context);
  EXPECT_FLOAT_EQ(bar_context.calls[0].alpha, 1.0f);
}

TEST_F(HandPassTest, ANearOpenStillHandArmsChargesSearchesAndTakesTheNearestIcon) {
  auto icon = add_icon({400, 300, 200, 100});  // centre (500, 350)
  auto hand = near_open_hand(1, 500, 360);
  add_hand(hand);
  frame();
  ASSERT_EQ(actions.size(), 1u);
  const std::shared_ptr<GrabAction> action = actions[0];
  EXPECT_EQ(hand->grab.lock(), action);
  EXPECT_EQ(action->state, GrabAction::Armed);
  for (int f = 0; f < 5; ++f) frame();
  EXPECT_EQ(action->state, GrabAction::Charging);
  for (int f = 0; f < 5; ++f) frame();
  EXPECT_EQ(action->state, GrabAction::Charging);
  EXPECT_FLOAT_EQ(action->alpha, 0.5f);
  frame();
  EXPECT_EQ(action->state, GrabAction::Searching);
  EXPECT_EQ(action->counter, 10);
  frame();
  EXPECT_EQ(action->state, GrabAction::Holding);
  EXPECT_EQ(action->target, icon);
  {
    ItemLock lock(*icon);
    EXPECT_EQ(icon->holder(lock).lock(), action);
  }
  EXPECT_EQ(count("grab"), 1);  // one ring drawn per action and frame
  EXPECT_EQ(actions.size(), 1u);

  // Closing: six frames, then the icon follows the hand.
  report(hand->half_closed, true);
  frame();
  EXPECT_EQ(action->state, GrabAction::Closing);
  for (int f = 0; f < 6; ++f) frame();
  EXPECT_EQ(action->state, GrabAction::Dragging);
  hand->filtered_centre = cv::Point2f(800, 600);
  frame();
  {
    ItemLock lock(*icon);
    const Rect2f r = icon->position(lock);
    EXPECT_FLOAT_EQ(r.x, 700.0f);
    EXPECT_FLOAT_EQ(r.y, 550.0f);
  }
  // Opening drops it; after the drop the action holds the same icon again.
  report(hand->half_closed, false);
  frame();
  EXPECT_EQ(action->state, GrabAction::Dropping);
  for (int f = 0; f < 6; ++f) frame();
  EXPECT_EQ(action->state, GrabAction::Holding);
  EXPECT_EQ(action->target, icon);

  // The hand leaves: the icon is let go at once and the ring fades out, drawn a last time.
  remove_hands();
  hand.reset();
  frame();
  EXPECT_EQ(action->state, GrabAction::Fading);
  {
    ItemLock lock(*icon);
    EXPECT_TRUE(icon->holder(lock).expired());
  }
  for (int f = 0; f < 5; ++f) frame();
  EXPECT_EQ(action->state, GrabAction::Finished);
  EXPECT_EQ(count("grab"), 1);
  EXPECT_TRUE(actions.empty());
}

TEST_F(HandPassTest, NoGrabWhileRecordingOrWithTheSettingOff) {
  auto hand = near_open_hand(1, 500, 360);
  add_hand(hand);
  recording.active = true;
  frame();
  EXPECT_TRUE(actions.empty());
  recording.active = false;
  gesture.grab = false;
  frame();
  EXPECT_TRUE(actions.empty());
  gesture.grab = true;
  frame(1);  // not while ready
  EXPECT_TRUE(actions.empty());
  // A hand whose recording attempt gathers (states 2 to 10) never arms.
  hand->recording = recording.attempt();
  recording.state = 5;
  gesture.recording = false;
  for (int f = 0; f < 20; ++f) frame();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]->state, GrabAction::Armed);
  EXPECT_EQ(actions[0]->counter, 0);
  recording.state = 11;
  for (int f = 0; f < 6; ++f) frame();
  EXPECT_EQ(actions[0]->state, GrabAction::Charging);
}

TEST_F(HandPassTest, ClosingHandsEndTheRecordingAndOtherHandsMayStartOne) {
  gesture.grab = false;
  auto open = near_open_hand(1, 500, 360);
  auto closed = near_open_hand(2, 900, 360);
  add_hand(open);
  add_hand(closed);
  frame(0);  // in every layer state
  EXPECT_EQ(recording.created, 2);
  EXPECT_FALSE(open->recording.expired());
  frame(0);
  EXPECT_EQ(recording.created, 2);  // they hold theirs
  report(closed->closed, true);
  frame(3);
  EXPECT_EQ(recording.ended, 1);
  gesture.recording = false;
  frame(3);
  EXPECT_EQ(recording.ended, 1);
}

TEST_F(HandPassTest, ASearchingHandTakesNoIconAtExactlyTheReachAndOneJustInside) {
  // Centre (500, 560): 200 below the hand, a squared distance of exactly 40000.
  auto icon = add_icon({400, 510, 200, 100});
  add_hand(near_open_hand(1, 500, 360));
  for (int f = 0; f < 12; ++f) frame();
  ASSERT_EQ(actions.size(), 1u);
  const std::shared_ptr<GrabAction> action = actions[0];
  ASSERT_EQ(action->state, GrabAction::Searching);
  for (int f = 0; f < 3; ++f) frame();
  EXPECT_EQ(action->state, GrabAction::Searching);
  EXPECT_EQ(action->target, nullptr);
  {
    ItemLock lock(*icon);
    icon->set_position(lock, {400, 509.99f, 200, 100});  // just inside
  }
  frame();
  EXPECT_EQ(action->state, GrabAction::Holding);
  EXPECT_EQ(action->target, icon);
}

TEST_F(HandPassTest, HandSkeletonsAreDrawnOverTheCameraPictureWithTheirJoints) {
  visual_hand = true;
  auto hand = near_open_hand(1, 500, 360);
  hand->colour_points.fill(cv::Point2f(-1, -1));
  hand->colour_points[1] = {40, 160};  // the palm's centre, a pixel of the camera picture
  add_hand(hand);
  add_hand(near_open_hand(2, 900, 360));
  frame();
  EXPECT_EQ(count("hand"), 0);  // no camera picture, no size

  // A camera picture of 640 x 480: each hand drawn once, its joints mapped from its pixels.
  yoreva::testing::FakeCameraStream stream({640, 480});
  camera->set_stream(&stream);
  const yoreva::testing::AtScopeEnd unplug([this] { camera->set_stream(nullptr); });
  frame();
  ASSERT_EQ(context.hands.size(), 2u);
  EXPECT_EQ(context.hands[0].first, to_mat3(make_screen_matrix(640, 480)));
  EXPECT_EQ(context.hands[0].second[1], cv::Point2f(40, 160));
  EXPECT_EQ(context.hands[0].second[0], cv::Point2f(-1, -1));
  EXPECT_EQ(context.hands[1].first, context.hands[0].first);

  // Without the setting, no skeleton, with a picture or not.
  visual_hand = false;
  frame();
  EXPECT_EQ(count("hand"), 0);
}

TEST(FindNearestIcon, TheFirstOfTheNearestWithinReach) {
  auto model = Model::create(nullptr);
  auto scene = Scene::create(model, "scene", L"scene");
  auto first = testing::placed_icon(model, "a", {0, 0, 100, 100});      // centre (50, 50)
  auto second = testing::placed_icon(model, "b", {100, 0, 100, 100});   // centre (150, 50)
  auto far = testing::placed_icon(model, "c", {1000, 800, 100, 100});
  scene->add_icon(far);
  scene->add_icon(first);
  scene->add_icon(second);
  float d = -1;
  EXPECT_EQ(find_nearest_icon(*scene, {100, 50}, &d), first);
  EXPECT_FLOAT_EQ(d, 2500.0f);
  EXPECT_EQ(find_nearest_icon(*scene, {151, 50}, nullptr), second);
  // The search gives the distance; whether it is within reach is the hand's (see the test above).
  EXPECT_EQ(find_nearest_icon(*scene, {50, 250}, &d), first);
  EXPECT_FLOAT_EQ(d, 40000.0f);
  auto empty = Scene::create(model, "empty", L"empty");
  d = -1;
  EXPECT_EQ(find_nearest_icon(*empty, {0, 0}, &d), nullptr);
  EXPECT_EQ(d, -1.0f);
}

// An icon that notes when a thread other than the one that made it asks for its lock, before that
// thread waits for it, and when the test says that thread is done.
class WatchedIcon : public Icon {
 public:
  explicit WatchedIcon(const std::shared_ptr<Model>& model) : Icon(model, "watched") {}

  void lock() override {
    if (std::this_thread::get_id() != maker_) note(asked_);
    Icon::lock();
  }
  void done() { note(done_); }
  // Waits until the other thread asked for the lock or is done: true when it asked first.
  bool asked_before_done() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return asked_ || done_; });
    return asked_;
  }

 private:
  void note(bool& flag) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      flag = true;
    }
    changed_.notify_all();
  }

  const std::thread::id maker_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool done_ = false;
};

TEST(FindNearestIcon, ReadsEachRectangleUnderTheIconsLock) {
  auto model = Model::create(nullptr);
  auto scene = Scene::create(model, "scene", L"scene");
  const auto icon = std::make_shared<WatchedIcon>(model);
  {
    ItemLock lock(*icon);
    icon->set_position(lock, {0, 0, 100, 100});
  }
  scene->add_icon(icon);
  std::future<float> searched;
  {
    // An edit moves the icon away and back under its lock; the search started meanwhile asks for
    // the lock before it reads the icon, and so reads it once the edit is over.
    ItemLock lock(*icon);
    icon->set_position(lock, {1000, 0, 3, 100});
    searched = std::async(std::launch::async, [&] {
      float d = 0;
      find_nearest_icon(*scene, {50, 50}, &d);
      icon->done();
      return d;
    });
    EXPECT_TRUE(icon->asked_before_done()) << "the search read the icon without its lock";
    icon->set_position(lock, {0, 0, 100, 100});
  }
  EXPECT_FLOAT_EQ(searched.get(), 0.0f);
}

}  // namespace
}  // namespace yoreva::core
