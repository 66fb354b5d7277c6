// The legacy depth camera's hands on the stage, offline: the simulated camera's scripted thumbs
// go through the stream into the engine's gesture tracker, and the image layer's frames step
// the playing session's tempo on the thumb schedule. The test runs the camera's frames and the
// stage's frames one by one.
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/ImageLayer.h"
#include "core/engine/SceneSession.h"
#include "core/gesture/Gesture.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "device/camera/rssdk/RssdkStream.h"
#include "platform/rssdk/RssdkTesting.h"

#include "core/engine/SessionFakes.h"
#include "support/LogCapture.h"
#include "support/OffscreenStage.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

namespace yoreva::device::camera::rssdk {
namespace {

namespace sim = platform::rssdk::testing;
using namespace yoreva::core;

// One hand a third of a metre from the camera (near enough for gestures), half closed so that
// it neither grabs nor records, firing `gestures` in this frame.
sim::SimHand hand(std::vector<std::pair<std::wstring, PXCHandData::GestureStateType>> gestures = {}) {
  sim::SimHand h;
  h.id = 7;
  h.z = 0.3f;
  h.openness = 50.0f;
  h.gestures = std::move(gestures);
  return h;
}

TEST(RssdkThumbs, TheSimulatedHandsThumbsStepTheTempoThroughTheGestureTracker) {
  sim::reset();
  sim::set_manual_frames(true);
  // Thumb up from frame 0, held (no report keeps a gesture) until frame 40 ends it and starts
  // the thumb down, held to the end.
  std::vector<sim::HandFrame> script(70, sim::HandFrame{hand()});
  script[0] = {hand({{L"thumb_up", PXCHandData::GESTURE_STATE_START}})};
  script[40] = {hand({{L"thumb_up", PXCHandData::GESTURE_STATE_END}, {L"thumb_down", PXCHandData::GESTURE_STATE_START}})};
  sim::set_hand_script(script, false);

  yoreva::testing::LogCapture quiet;  // the built-in pictures are not here
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  yoreva::testing::OffscreenStage stage(480, 270);
  ASSERT_TRUE(stage.Initialize());
  core->core_renderer().initialize();
  core->camera_module()->initialize_gl();
  core->wave().initialize();

  PXCSession* sdk = PXCSession_Create();
  const sim::SimDevice camera = sim::simulated_camera();
  PXCCapture::DeviceInfo info{};
  std::wcsncpy(info.did, camera.did.c_str(), 255);
  std::wcsncpy(info.name, camera.name.c_str(), 223);
  info.model = camera.model;
  auto stream = std::make_unique<RssdkStream>(sdk, info, camera.color.at(0), camera.depth.at(0), true);
  core->setCameraStream(stream.get());
  ASSERT_EQ(core->gesture().stream(), stream.get());

  core::testing::RealAudioLayers audio_layers;
  install_image_layer_maker();
  core::testing::FakeAudioStream output(AudioInfo{0, 2, 48000, 48000});
  core->setAudioStream(&output);
  const std::shared_ptr<Model> model = Model::create(core);
  const auto scene = Scene::create(model, "scene", L"scene");
  {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 1, 120.0f});
  }
  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
  }
  const auto tempo = [&] {
    Session::Lock lock(*session);
    return session->tempo();
  };
  ASSERT_EQ(tempo(), 120.0f);

  // Each stage frame follows one camera frame, as they do at the camera's rate. The first
  // frame builds the camera module's pictures and takes no camera frame.
  ImageLayerInterface& layer = *session->image_layer();
  layer.frame_process(core_thread_tag{}, &stage, TickData{});
  std::vector<int> up, down;
  for (int frame = 0; frame < 70; ++frame) {
    ASSERT_TRUE(sim::run_frames(1));
    {
      boost::shared_lock<boost::shared_mutex> hands(core->gesture().hands_lock);
      ASSERT_EQ(core->gesture().hands.size(), 1u);
      ASSERT_EQ(core->gesture().hands[0]->id, 7);
    }
    const float before = tempo();
    layer.frame_process(core_thread_tag{}, &stage, TickData{});
    if (tempo() > before) up.push_back(frame);
    if (tempo() < before) down.push_back(frame);
  }
  // A thumb counts from its third report in a row (two of the last three), then steps the
  // tempo at its 10th, 20th, 30th ... frame: up from frame 2, down from frame 41.
  EXPECT_EQ(up, (std::vector<int>{11, 21, 31}));
  EXPECT_EQ(down, (std::vector<int>{50, 60}));
  EXPECT_EQ(tempo(), 121.0f);

  core->setSession(ui_thread_tag{}, nullptr);
  core->setCameraStream(nullptr);
  EXPECT_EQ(core->gesture().stream(), nullptr);
  core->setAudioStream(nullptr);
  stream.reset();
  sdk->Release();
  core->camera_module()->finalize_gl();
  core->wave().release_gl();
  core->core_renderer().release();
  stage.ReleaseGL();
  sim::reset();
}

}  // namespace
}  // namespace yoreva::device::camera::rssdk
