// The engine's frames with a session: an icon's "forward" command from the hit in a frame to the
// timeline's next cue, and the gesture tracker following the camera streams.
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/ImageLayer.h"
#include "core/engine/TimelineSession.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "SessionFakes.h"
#include "StageFixtures.h"
#include "core/gesture/HandFakes.h"
#include "support/FakeCameraStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace yoreva::core {
namespace {

using namespace std::chrono_literals;

TEST(EngineFrames, AnIconsForwardCommandMovesTheTimelineToItsNextCue) {
  testing::RealAudioLayers makers;
  install_image_layer_maker();
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  testing::FakeAudioStream output(AudioInfo{0, 2, 48000, 48000});
  core->setAudioStream(&output);
  core->start();  // no renderer: the engine thread runs the posted tasks
  const std::shared_ptr<Model> model = Model::create(core);

  std::shared_ptr<Scene> scenes[2];
  for (int i = 0; i < 2; ++i) {
    scenes[i] = Scene::create(model, i == 0 ? "first" : "second", L"scene");
    ItemLock lock(*scenes[i]->loop);
    scenes[i]->loop->set_loop_data(lock, Loop::LoopData{4, 4, 120.0f});
  }
  {
    Icon::Record record;
    record.id = "forward";
    record.command = Icon::CommandForward;
    record.position = {0, 0, 96, 36};
    ResourceLoadBatch<ImageResource> images;
    ResourceLoadBatch<SoundResource> sounds;
    auto icon = Icon::create_from_record(model, nullptr, record, images, sounds);
    ItemLock lock(*icon);
    icon->set_image(lock, testing::named_picture("forward", 1));
    scenes[0]->add_icon(icon);
  }
  {
    Timeline::CueList cues;
    for (const auto& scene : scenes) cues.push_back(Timeline::Q::create(model->timeline, scene));
    ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, cues);
  }
  const auto session = TimelineSession::create(core, model);
  core->setSession(ui_thread_tag{}, session);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
  }
  const auto playing = [&] { return session->GetScene()->id(); };
  ASSERT_EQ(playing(), "first");

  // The performer moves over the icon: the difference picture is painted where it lies.
  DiffModule& diff = core->diff_module();
  diff.reset(cv::Mat1b(480, 640, std::uint8_t(0)), 0);
  const auto paint = [&](std::uint8_t value) {
    cv::Mat out = diff.output();
    out(cv::Rect(0, out.rows - 16 - 1, 32, 16)).setTo(value);
  };
  testing::StageRenderer stage;
  const auto frame = [&] {
    TickData tick;
    {
      Session::Lock lock(*session);
      tick = session->position(lock).tick_data;
    }
    session->image_layer()->frame_process(core_thread_tag{}, &stage, tick);
  };
  const auto audio = [&](int buffers) {
    for (int b = 0; b < buffers; ++b) {
      AudioBuffer out;
      out.Resize(2, 256);
      out.clear();
      output.callback->audioOutputCallback(output.GetInfo(), out);
    }
  };
  frame();  // the icon leaves its up state
  paint(200);
  frame();  // the hit
  paint(0);
  audio(8);  // a tick fires the icon: its command is armed and its action animation starts
  // The animation plays over the frames (ten bounces, 20 ms apart), then the command runs: the
  // engine thread moves the timeline on.
  for (int i = 0; i < 200 && playing() == "first"; ++i) {
    frame();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(playing(), "second");

  core->setSession(ui_thread_tag{}, nullptr);
  core->setAudioStream(nullptr);
  core->stop();
}

TEST(EngineFrames, TheGestureTrackerFollowsOnlyHandTrackingStreams) {
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  testing::ScriptedHandStream depth(cv::Size(640, 480));
  testing::ScriptedHandData hands;
  hands.hands.resize(1);
  core->setCameraStream(&depth);
  EXPECT_EQ(depth.handler(), &core->gesture());
  ASSERT_TRUE(depth.frame(&hands));
  EXPECT_EQ(core->gesture().hands.size(), 1u);

  // A webcam: the tracker leaves the depth camera and forgets its hands.
  yoreva::testing::FakeCameraStream webcam(cv::Size(640, 480));
  core->setCameraStream(&webcam);
  EXPECT_EQ(depth.handler(), nullptr);
  EXPECT_EQ(core->gesture().stream(), nullptr);
  EXPECT_TRUE(core->gesture().hands.empty());
  EXPECT_TRUE(webcam.attached());
  core->setCameraStream(nullptr);
  EXPECT_FALSE(webcam.attached());
}

}  // namespace
}  // namespace yoreva::core
