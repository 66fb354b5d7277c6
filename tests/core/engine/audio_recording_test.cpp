// Recording a sound with the hand, frame by frame: a steady open hand gathers the rings, a
// picture comes in, the input is captured until the hand closes or eight seconds are full, the
// take is written and becomes an icon; stopping the session, a new audio format and a second
// hand end attempts on the way. The frames are stepped by the test as the image layer would,
// and the input buffers are handed over as the audio thread would.
#include "core/engine/AudioRecording.h"

#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/HandPass.h"
#include "core/engine/RecordedTake.h"
#include "core/function/Quantize.h"
#include "core/engine/SceneSession.h"
#include "core/engine/UILayer.h"
#include "common/util/Utf.h"
#include "core/gesture/Gesture.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceLocator.h"
#include "core/media/AudioData.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/ItemSelection.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include "RecordingFakes.h"
#include "SessionFakes.h"
#include "core/media/PngFixtures.h"
#include "core/model/SceneTestSupport.h"
#include "support/AtScopeEnd.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WorkUnderLocks.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>


namespace yoreva::core {
namespace {

namespace fs = boost::filesystem;
using A = AudioRecordingAction;
using testing::TextureCalls;
using namespace std::chrono_literals;

constexpr std::uint32_t kRecordRate = 48000;
constexpr std::uint32_t kPeriod = 480;
// Frames from the start of the gathering to the armed take: 3 x 6 ring frames, 21 spinning,
// 7 blinking, 7 of the picture coming in and 11 of it settling.
constexpr int kGatherToArmed = 18 + 21 + 7 + 7 + 11;

// A tracked hand that is near, open and still at (x, y).
std::shared_ptr<Hand> steady_hand(float x, float y) {
  auto hand = std::make_shared<Hand>(1);
  hand->joints[Hand::kPalmJoint].positionWorld.z = 0.3f;
  for (int i = 0; i < 10; ++i) {
    hand->open.history.push(1);
    hand->movement_history.push(2.0f);
  }
  hand->centre = hand->filtered_centre = cv::Point2f(x, y);
  return hand;
}

void set_near(Hand& hand, bool near) { hand.joints[Hand::kPalmJoint].positionWorld.z = near ? 0.3f : 0.9f; }

// A buffer of the test's input: frame f of channel c is `value(f, c)`.
AudioInterleavedBuffer period(std::uint32_t channels, std::uint32_t first, const std::function<float(std::uint32_t, std::uint32_t)>& value) {
  AudioInterleavedBuffer buffer;
  buffer.Resize(channels, kPeriod);
  for (std::uint32_t f = 0; f < kPeriod; ++f)
    for (std::uint32_t c = 0; c < channels; ++c) buffer.data[f * channels + c] = value(first + f, c);
  return buffer;
}

class AudioRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_root_ = ResourceLocator::instance().root();
    fs::create_directories(dir / "res" / "image_source");
    const std::string png = yoreva::testing::encode_png(
        yoreva::testing::rgba_picture(400, 200, [](int, int) { return cv::Vec4b(40, 200, 90, 255); }));
    for (const wchar_t* path : TakePictures::paths()) yoreva::testing::write_file(dir.path() / "res" / fs::path(path), png);
    ResourceLocator::instance().set_root(std::make_shared<ResourceDir>((dir / "res").wstring()));

    config.recording_dir = (dir / "rec").wstring();
    fs::create_directories(dir / "rec");
    session_layer_makers().audio_recording = [](const std::shared_ptr<Session>& s) -> std::shared_ptr<AudioRecordingInterface> {
      return AudioRecording::create(s);
    };
    core = Core::create(config);
    core->setShared(textures);
    stream = std::make_unique<testing::FakeAudioStream>(AudioInfo(2, 2, kRecordRate, kRecordRate));
    core->setAudioStream(stream.get());
    model = fixtures::model_with_rate(kRecordRate);
    scene = Scene::create(model, "scene", L"scene");
    make_session();
  }
  void TearDown() override {
    if (session) core->setSession(ui_thread_tag(), nullptr);
    core->stop();
    core->setAudioStream(nullptr);
    ResourceLocator::instance().set_root(saved_root_);
  }

  void make_session() {
    session = SceneSession::create(core, scene);
    recording = std::dynamic_pointer_cast<AudioRecording>(session->audio_recording());
    ASSERT_TRUE(recording);
    core->setSession(ui_thread_tag(), session);
    journal.take();
  }

  // One frame of the image layer; returns how many marks it queued.
  std::size_t frame() {
    DrawQueue queue;
    recording->process(queue);
    return queue.size();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Steps frames until the attempt reaches `state`; false after `limit` frames.
  bool frames_until(const std::shared_ptr<A>& action, std::int32_t state, int limit = 200) {
    for (int i = 0; i < limit && action->state != state; ++i) frame();
    EXPECT_EQ(action->state, state) << "after " << limit << " frames";
    return action->state == state;
  }

  // An attempt for a steady hand taken to the armed take.
  std::shared_ptr<A> armed_take(const std::shared_ptr<Hand>& hand) {
    const auto action = recording->create_action(hand);
    EXPECT_TRUE(action);
    if (!action) return action;
    EXPECT_TRUE(frames_until(action, A::Armed));
    return action;
  }

  std::vector<fs::path> takes_on_disk() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "rec")) files.push_back(e.path());
    return files;
  }

  // The scene's icons once the engine has run the posted work; the engine thread is started for it.
  // Lets the engine thread run what was posted to it so far.
  void flush_engine() {
    core->start();
    std::promise<void> done;
    core->post([&] { done.set_value(); });
    done.get_future().wait();
  }
  bool scene_has_icons() {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    return !scene->icons().empty();
  }

  std::vector<std::shared_ptr<Icon>> icons_after_engine() {
    core->start();
    for (int i = 0; i < 500; ++i) {
      {
        boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
        if (!scene->icons().empty()) return scene->icons();
      }
      std::this_thread::sleep_for(10ms);
    }
    return {};
  }

  yoreva::testing::TempDir dir;
  testing::Journal journal;
  testing::FakeLayers layers{journal};
  Config config;
  std::shared_ptr<testing::ReadyTextures> textures = std::make_shared<testing::ReadyTextures>();
  std::shared_ptr<Core> core;
  std::unique_ptr<testing::FakeAudioStream> stream;
  std::shared_ptr<Model> model;
  std::shared_ptr<Scene> scene;
  std::shared_ptr<SceneSession> session;
  std::shared_ptr<AudioRecording> recording;

 private:
  std::shared_ptr<Resource> saved_root_;
};

TEST_F(AudioRecordingTest, WithoutAudioInputNoAttemptStarts) {
  core->setAudioStream(nullptr);
  testing::FakeAudioStream output_only(AudioInfo(0, 2, kRecordRate, kRecordRate));
  core->setAudioStream(&output_only);
  EXPECT_EQ(recording->audio_format().input_channels, 0);
  const auto hand = steady_hand(500, 500);
  EXPECT_FALSE(recording->create_action(hand));
  EXPECT_FALSE(recording->start_take(pointer_hand(10, 10)));
  EXPECT_TRUE(recording->actions().empty());
  EXPECT_TRUE(hand->recording.expired());
  core->setAudioStream(stream.get());
}

TEST_F(AudioRecordingTest, TenSteadyFramesStartTheGatheringAndABadOneCostsOne) {
  const auto hand = steady_hand(640, 360);
  const auto action = recording->create_action(hand);
  ASSERT_TRUE(action);
  EXPECT_EQ(hand->recording.lock(), action);
  EXPECT_EQ(action->state, A::Waiting);
  EXPECT_EQ(frame(), 0u);  // waiting draws nothing
  frames(4);
  EXPECT_EQ(action->steadiness, 5);
  set_near(*hand, false);
  frame();
  EXPECT_EQ(action->steadiness, 4);
  set_near(*hand, true);
  frames(5);
  EXPECT_EQ(action->state, A::Waiting);
  frame();
  EXPECT_EQ(action->state, A::Gathering1);
  EXPECT_EQ(action->x, 640);
  EXPECT_EQ(action->y, 360);
  EXPECT_EQ(action->steadiness, 5);
}

TEST_F(AudioRecordingTest, AHandThatHoldsAnIconDoesNotStartTheGathering) {
  const auto hand = steady_hand(640, 360);
  auto grab = std::make_shared<GrabAction>(session, hand);
  grab->state = GrabAction::Holding;
  hand->grab = grab;
  const auto action = recording->create_action(hand);
  frames(20);
  EXPECT_EQ(action->state, A::Waiting);
  EXPECT_EQ(action->steadiness, 0);
  grab->state = GrabAction::Armed;
  frames(10);
  EXPECT_EQ(action->state, A::Gathering1);
  // The gathering lets go of the hand's grab action.
  EXPECT_EQ(grab->state, GrabAction::Fading);
}

TEST_F(AudioRecordingTest, FourBadGatheringFramesAreToleratedAndTheFifthEnds) {
  const auto hand = steady_hand(640, 360);
  const auto action = recording->create_action(hand);
  ASSERT_TRUE(frames_until(action, A::Gathering1));
  set_near(*hand, false);
  frames(4);
  EXPECT_EQ(action->state, A::Gathering1);
  EXPECT_EQ(action->steadiness, 1);
  set_near(*hand, true);
  frame();
  EXPECT_EQ(action->steadiness, 5);
  ASSERT_TRUE(frames_until(action, A::Gathering2));
  set_near(*hand, false);
  frames(4);
  EXPECT_EQ(action->state, A::Gathering2);
  frame();
  EXPECT_EQ(action->state, A::Finished);
  EXPECT_TRUE(recording->actions().empty());
}

TEST_F(AudioRecordingTest, AGoneHandEndsTheWaitAndTheGatheringStopsFollowingIt) {
  auto hand = steady_hand(640, 360);
  auto waiting = recording->create_action(hand);
  hand.reset();
  frame();
  EXPECT_EQ(waiting->state, A::Finished);

  hand = steady_hand(100, 100);
  const auto action = recording->create_action(hand);
  ASSERT_TRUE(frames_until(action, A::Gathering1));
  hand->filtered_centre = cv::Point2f(150, 120);
  frame();
  EXPECT_EQ(action->x, 150);
  ASSERT_TRUE(frames_until(action, A::Gathering2));
  hand.reset();
  frames(4);
  EXPECT_EQ(action->x, 150);
  EXPECT_NE(action->state, A::Finished);
  frame();
  EXPECT_EQ(action->state, A::Finished);
}

TEST_F(AudioRecordingTest, OfTwoHandsOnlyTheFirstToFinishGatheringRecords) {
  const auto first = steady_hand(300, 300);
  const auto second = steady_hand(1500, 300);
  const auto a = recording->create_action(first);
  frames(3);
  const auto b = recording->create_action(second);
  ASSERT_TRUE(b);
  ASSERT_TRUE(frames_until(a, A::Ready));
  EXPECT_EQ(recording->current(), a);
  EXPECT_TRUE(recording->is_active());
  // The other attempt ended and left the list within the pass.
  EXPECT_EQ(b->state, A::Finished);
  EXPECT_EQ(recording->actions(), std::vector<std::shared_ptr<A>>{a});
  // While a take exists, no new attempt starts.
  EXPECT_FALSE(recording->create_action(steady_hand(10, 10)));
  EXPECT_FALSE(recording->start_take(pointer_hand(10, 10)));
}

TEST_F(AudioRecordingTest, ATakeOfFortyEightKiloHertzStereoFillsEightSecondsAndBecomesAnIcon) {
  const auto hand = steady_hand(960, 540);
  const auto action = recording->create_action(hand);
  ASSERT_TRUE(frames_until(action, A::Ready));
  // From the ready state on the mark stays where the hand was.
  hand->filtered_centre = cv::Point2f(100, 100);
  ASSERT_TRUE(frames_until(action, A::PictureIn));
  EXPECT_EQ(action->x, 960);
  const std::wstring picture = recording->image_path();
  const auto& list = TakePictures::paths();
  EXPECT_NE(std::find(list.begin(), list.end(), picture), list.end());
  ASSERT_TRUE(recording->image());
  EXPECT_EQ(recording->image()->width, 400);
  EXPECT_EQ(frame(), 1u);

  ASSERT_TRUE(frames_until(action, A::Armed));
  EXPECT_EQ(testing::only(journal.take(), "audio volume"), std::vector<std::string>{"audio volume 0"});
  const fs::path file = recording->file_path();
  EXPECT_EQ(file.parent_path(), dir / "rec");
  EXPECT_EQ(file.filename().string().size(), 18u);
  frames(3);
  EXPECT_EQ(action->state, A::Armed);

  // The input: silence, then a loud frame at 100, then a ramp to the end.
  const auto value = [](std::uint32_t f, std::uint32_t c) {
    if (f < 100) return 0.0f;
    if (f == 100) return c == 0 ? 0.9f : -0.9f;
    return 0.25f * static_cast<float>(f % 97) / 97.0f;
  };
  std::uint32_t frames_in = 0;
  recording->on_audio_input(stream->GetInfo(), period(2, frames_in, value));
  frames_in += kPeriod;
  frame();
  EXPECT_EQ(action->state, A::Recording);
  while (frames_in * 2 <= 768000) {
    recording->on_audio_input(stream->GetInfo(), period(2, frames_in, value));
    frames_in += kPeriod;
  }
  EXPECT_EQ(frames_in * 2, 768960u);
  recording->on_audio_input(stream->GetInfo(), period(2, frames_in, value));  // past the end: dropped
  yoreva::testing::LogCapture log;
  frame();
  EXPECT_EQ(action->state, A::PictureOut);
  EXPECT_TRUE(log.has("[audiorec] rec done total_len=768960"));
  ASSERT_TRUE(fs::exists(file));
  {
    std::ifstream in(file.string(), std::ios::binary);
    const AudioData written = load_audio_data(in);
    EXPECT_EQ(written.channels, 2);
    EXPECT_EQ(written.samplerate, 48000);
    EXPECT_EQ(written.frames, 384480);
  }
  ASSERT_TRUE(frames_until(action, A::Finished, 11));
  EXPECT_TRUE(recording->actions().empty());
  EXPECT_FALSE(recording->is_active());
  EXPECT_EQ(testing::only(journal.take(), "audio volume"), std::vector<std::string>{"audio volume 100"});
  EXPECT_TRUE(hand->recording.expired());

  const auto icons = icons_after_engine();
  ASSERT_EQ(icons.size(), 1u);
  const auto& icon = icons.front();
  {
    ItemLock lock(*icon);
    EXPECT_EQ(icon->range(lock), (AudioData::Range{70, -1}));
    const Rect2f r = icon->position(lock);
    EXPECT_EQ(r.x, 860);
    EXPECT_EQ(r.y, 490);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 100);
    EXPECT_EQ(icon->quantize(lock).bits, standard_quantizes()[kDefaultQuantizeIndex].pattern);
    EXPECT_EQ(icon->image(lock), recording->image());
    EXPECT_EQ(icon->sound(lock)->entry.get_input_stream() != nullptr, true);
  }
  // The selection's mutex comes before an item's lock: not with the icon locked.
  EXPECT_EQ(session->ui_layer()->selection(), ItemSelection(icon));
}

TEST_F(AudioRecordingTest, AClosingHandEndsTheTakeWithWhatWasRecorded) {
  const auto action = armed_take(steady_hand(960, 540));
  recording->end_recording();  // armed, not recording yet: nothing
  EXPECT_EQ(action->state, A::Armed);
  for (int i = 0; i < 10; ++i) recording->on_audio_input(stream->GetInfo(), period(2, i * kPeriod, [](auto f, auto c) {
    return (c ? -1.0f : 1.0f) * static_cast<float>(f) / 10000.0f;
  }));
  // The buffers arrived since the last frame: the end takes them all.
  recording->end_recording();
  EXPECT_EQ(action->state, A::Writing);
  recording->on_audio_input(stream->GetInfo(), period(2, 0, [](auto, auto) { return 0.3f; }));
  frame();
  std::ifstream in(fs::path(recording->file_path()).string(), std::ios::binary);
  const AudioData written = load_audio_data(in);
  ASSERT_EQ(written.frames, 4800);
  for (std::int32_t f = 0; f < written.frames; ++f) {
    ASSERT_NEAR(written.samples[2 * f], static_cast<float>(f) / 10000.0f, 1.0f / 16384) << f;
    ASSERT_NEAR(written.samples[2 * f + 1], -static_cast<float>(f) / 10000.0f, 1.0f / 16384) << f;
  }
}

TEST_F(AudioRecordingTest, StoppingTheSessionEndsEveryAttemptWritesNothingAndRestoresTheVolume) {
  const auto hand = steady_hand(960, 540);
  const auto action = recording->create_action(hand);
  frames(3);
  const auto other_hand = steady_hand(100, 100);
  const auto other = recording->create_action(other_hand);
  ASSERT_TRUE(frames_until(action, A::Armed));
  EXPECT_EQ(other->state, A::Finished);
  recording->on_audio_input(stream->GetInfo(), period(2, 0, [](auto, auto) { return 0.5f; }));
  frame();
  ASSERT_EQ(action->state, A::Recording);
  journal.take();
  {
    Session::Lock lock(*session);
    session->command(lock, 3);
    session->command(lock, 0);
  }
  EXPECT_EQ(action->state, A::Finished);
  EXPECT_TRUE(recording->actions().empty());
  EXPECT_FALSE(recording->is_active());
  EXPECT_EQ(testing::only(journal.take(), "audio volume"), std::vector<std::string>{"audio volume 100"});
  recording->on_audio_input(stream->GetInfo(), period(2, 0, [](auto, auto) { return 0.5f; }));
  frames(30);
  EXPECT_TRUE(takes_on_disk().empty());
}

TEST_F(AudioRecordingTest, ANewAudioFormatEndsTheTakeAndGivesTheVolumeBack) {
  const auto action = armed_take(steady_hand(960, 540));
  journal.take();
  testing::FakeAudioStream mono(AudioInfo(1, 2, 44100, 44100));
  core->setAudioStream(&mono);
  EXPECT_EQ(action->state, A::Finished);
  EXPECT_FALSE(recording->is_active());
  EXPECT_EQ(recording->audio_format(), AudioInfo(1, 2, 44100, 44100));
  // Nothing else gives a take's muting back when the format changes while the session stands.
  EXPECT_EQ(testing::only(journal.take(), "audio volume"), std::vector<std::string>{"audio volume 100"});
  frames(30);
  EXPECT_TRUE(recording->actions().empty());
  EXPECT_TRUE(takes_on_disk().empty());
  core->setAudioStream(stream.get());
}

TEST_F(AudioRecordingTest, WithoutASceneTheTakeEndsBeforeItIsArmed) {
  const auto hand = steady_hand(960, 540);
  const auto action = recording->create_action(hand);
  ASSERT_TRUE(frames_until(action, A::PictureSettles));
  {
    Session::Lock lock(*session);
    session->set_position(Session::Position{});
  }
  // Taking the session to no scene stops the recordings too; an attempt made afterwards finds
  // no scene when it would arm.
  EXPECT_EQ(action->state, A::Finished);
  const auto again = recording->create_action(hand);
  ASSERT_TRUE(frames_until(again, A::PictureSettles));
  frames(10);
  EXPECT_EQ(again->state, A::PictureSettles);
  frame();
  EXPECT_EQ(again->state, A::Finished);
  EXPECT_TRUE(testing::only(journal.take(), "audio volume 0").empty());
}

TEST_F(AudioRecordingTest, AMissingPictureIsWarnedAboutAndTheTakeIsKeptWithoutAnIcon) {
  ResourceLocator::instance().set_root(std::make_shared<ResourceDir>((dir / "rec").wstring()));
  yoreva::testing::LogCapture log;
  const auto action = armed_take(steady_hand(960, 540));
  EXPECT_TRUE(log.has("rec texture is empty: " + to_utf8(recording->image_path())));
  EXPECT_EQ(frame(), 0u);  // an armed take without a picture shows nothing
  recording->on_audio_input(stream->GetInfo(), period(2, 0, [](auto, auto) { return 0.5f; }));
  frame();
  recording->end_recording();
  ASSERT_TRUE(frames_until(action, A::Finished));
  EXPECT_EQ(takes_on_disk().size(), 1u);
  flush_engine();
  EXPECT_FALSE(scene_has_icons());
}

TEST_F(AudioRecordingTest, AFileThatCannotBeWrittenIsReportedAndMakesNoIcon) {
  config.recording_dir = (dir / "rec" / "take.wav" / "inside").wstring();
  yoreva::testing::write_file(dir / "rec" / "take.wav", "not a folder");
  yoreva::testing::LogCapture log;
  const auto action = armed_take(steady_hand(960, 540));
  recording->on_audio_input(stream->GetInfo(), period(2, 0, [](auto, auto) { return 0.5f; }));
  frame();
  recording->end_recording();
  ASSERT_TRUE(frames_until(action, A::Finished));
  EXPECT_TRUE(log.has("[audiorec] cannot write")) << log.text();
  EXPECT_EQ(testing::only(journal.take(), "audio volume"), (std::vector<std::string>{"audio volume 0", "audio volume 100"}));
  flush_engine();
  EXPECT_FALSE(scene_has_icons());
}

TEST_F(AudioRecordingTest, TheMouseTakeStartsGatheringAtThePointer) {
  const auto hand = pointer_hand(400, 700);
  const std::shared_ptr<A> action = recording->start_take(hand);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->state, A::Gathering1);
  EXPECT_EQ(action->x, 400);
  EXPECT_EQ(action->y, 700);
  EXPECT_EQ(hand->recording.lock(), action);
  ASSERT_TRUE(frames_until(action, A::Armed, kGatherToArmed));
  recording->on_audio_input(stream->GetInfo(), period(2, 0, [](auto, auto) { return 0.5f; }));
  frame();
  recording->end_recording();
  ASSERT_TRUE(frames_until(action, A::Finished));
  const auto icons = icons_after_engine();
  ASSERT_EQ(icons.size(), 1u);
  ItemLock lock(*icons.front());
  EXPECT_EQ(icons.front()->position(lock).x, 300);
  EXPECT_EQ(icons.front()->position(lock).y, 650);
}

// The image layer's hand pass offers the tracked hands to the recording, and a hand that closes
// near the camera ends the take.
TEST_F(AudioRecordingTest, TheHandPassStartsAnAttemptAndAClosingHandEndsTheTake) {
  const auto hand = steady_hand(960, 540);
  {
    boost::unique_lock<boost::shared_mutex> lock(core->gesture().hands_lock);
    core->gesture().hands.push_back(hand);
  }
  TextureCalls main;
  std::vector<std::shared_ptr<GrabAction>> grabs;
  const auto hand_pass = [&] {
    DrawQueue queue;
    HandPass pass{main, queue, session, recording.get(), 0, grabs, Config::Gesture{}, false,
                  *core->camera_module(), core->gesture()};
    pass.run();
  };
  hand_pass();
  const auto action = hand->recording.lock();
  ASSERT_TRUE(action);
  EXPECT_EQ(recording->actions(), std::vector<std::shared_ptr<A>>{action});
  hand_pass();  // the hand holds its attempt: no second one
  EXPECT_EQ(recording->actions().size(), 1u);
  ASSERT_TRUE(frames_until(action, A::Armed));
  recording->on_audio_input(stream->GetInfo(), period(2, 0, [](auto, auto) { return 0.5f; }));
  frame();
  ASSERT_EQ(action->state, A::Recording);
  for (int i = 0; i < 3; ++i) hand->closed.history.push(1);
  hand_pass();
  EXPECT_EQ(action->state, A::Writing);
  {
    boost::unique_lock<boost::shared_mutex> lock(core->gesture().hands_lock);
    core->gesture().hands.clear();
  }
}

// The take's picture loads with no lock of the recording or the session held: its decoding,
// done by the time the load waits for a busy texture thread, is recorded under no lock. Meanwhile
// the audio thread's buffer and input and the session's commands go on.
TEST_F(AudioRecordingTest, ThePictureLoadsWithoutHoldingTheAudioThreadOrTheSession) {
  const auto hand = steady_hand(960, 540);
  const auto action = recording->create_action(hand);
  ASSERT_TRUE(frames_until(action, A::Ready));
  textures->hold();
  std::future<void> engine;
  const yoreva::testing::AtScopeEnd let_go([&] { textures->let_go(); });
  ASSERT_EQ(yoreva::testing::WorkUnderALock([&] {
              engine = std::async(std::launch::async, [this] { frames(7); });  // the 7th loads the picture
              ASSERT_TRUE(textures->request_waits());
            }),
            "");
  AudioBuffer out;
  out.Resize(2, kPeriod);
  core->audioOutputCallback(stream->GetInfo(), out);
  recording->on_audio_input(stream->GetInfo(), period(2, 0, [](auto, auto) { return 0.1f; }));
  EXPECT_TRUE(recording->is_active());
  {
    Session::Lock lock(*session);
    session->command(lock, 3);
    session->command(lock, 1);  // ready from play: stops the recordings
  }
  textures->let_go();
  engine.get();
  // The stop came during the load: the picture is not kept for a take that is gone.
  EXPECT_EQ(action->state, A::Finished);
  EXPECT_FALSE(recording->image());
}

// A session command holds the session's mutex when it stops the recordings, and takes the
// recording's lock; the take's start reads the session while the recording's attempts are
// stepped, so it takes the session's mutex first: the frame that arms the take waits for the
// session holding no lock of the recording (its wait is recorded otherwise). A command that holds
// the session while that frame runs then meets it without a deadlock, whichever comes first.
TEST_F(AudioRecordingTest, TheTakesStartAndASessionCommandTakeTheLocksInOneOrder) {
  {
    Session::Lock lock(*session);
    session->command(lock, 3);
  }
  const auto hand = steady_hand(960, 540);
  const auto action = recording->create_action(hand);
  ASSERT_TRUE(frames_until(action, A::PictureSettles));
  frames(9);
  ASSERT_EQ(yoreva::testing::WorkUnderALock([&] { frame(); }), "");
  ASSERT_EQ(action->state, A::PictureSettles);
  ASSERT_EQ(action->count, 10);  // the next frame arms the take

  std::promise<void> held;
  std::promise<void> release;
  std::thread command([&] {
    Session::Lock lock(*session);
    held.set_value();
    release.get_future().wait();
    session->command(lock, 1);  // ready: stops the recordings
  });
  held.get_future().wait();
  std::thread engine([&] { frame(); });
  release.set_value();
  command.join();
  engine.join();
  EXPECT_EQ(action->state, A::Finished);
}

}  // namespace
}  // namespace yoreva::core
