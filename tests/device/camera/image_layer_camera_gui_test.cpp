// The whole road of a camera frame, offline: the Virtual Camera's moving disc through the webcam
// stream into the engine's camera module, the difference module and the image layer's frames,
// which find the icons it passes over; the audio callback, driven buffer by buffer, then plays
// the icon on its next quantize tick. The frames drawn are kept as pictures.
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/ImageLayer.h"
#include "core/engine/SceneSession.h"
#include "core/engine/UILayer.h"
#include "core/graphics/gl/GLTextureManager.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "device/camera/LayerReset.h"
#include "device/camera/dshow/DshowDevice.h"
#include "device/camera/dshow/DshowStream.h"

#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "support/Artefacts.h"
#include "support/GLTestContext.h"
#include "support/OffscreenStage.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace yoreva::device::camera::dshow {
namespace {

using namespace yoreva::core;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 256;

using yoreva::testing::OffscreenStage;

// A picture of one opaque frame of `colour` (R, G, B, A), its texture made by `manager`.
std::shared_ptr<ImageResource> picture(ITextureManager& manager, const cv::Vec4b& colour) {
  auto image = std::make_shared<ImageResource::Wrapper>(ResourceEntry(nullptr, L"files/tile.png"));
  image->width = image->height = 16;
  ImageResource::Frame frame;
  frame.image = std::make_shared<ImageResource::CompactImage>();
  frame.image->image = cv::Mat4b(16, 16, colour);
  frame.texture = manager.CreateTexture(cv::Size(16, 16), frame.image->image, cv::Point(0, 0)).get();
  image->frames.push_back(frame);
  return image;
}

TEST(ImageLayerCamera, AShapeMovingOverAnIconMakesItFireOnItsNextQuantizeTick) {
  LayerReset reset;
  yoreva::testing::LogCapture quiet;  // the built-in pictures are not here
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);

  // The stage's context on this thread, and a texture thread sharing its objects.
  OffscreenStage stage(960, 540);
  ASSERT_TRUE(stage.Initialize());
  auto worker = platform::glx::OffscreenContext::create(&stage.gl.context());
  ASSERT_TRUE(worker);
  auto manager = std::make_shared<GLTextureManager>();
  manager->activate = [&] { return worker->make_current(); };
  manager->deactivate = [&] { worker->done_current(); };
  manager->start();
  core->setShared(manager);
  core->core_renderer().initialize();
  core->camera_module()->initialize_gl();
  core->wave().initialize();

  DshowDevice device(platform::dshow::kVirtualCameraPath, nullptr);
  int format = -1;
  for (const auto& entry : device.GetColorInfoList()) {
    const auto& info = static_cast<const DshowColorInfo&>(*entry);
    if (format < 0 && info.width == 640 && info.height == 480) format = info.index;
  }
  ASSERT_GE(format, 0);
  DshowStream stream(device.filter, static_cast<unsigned>(format));
  core->setCameraStream(&stream);

  yoreva::core::testing::RealAudioLayers audio_layers;
  install_image_layer_maker();
  yoreva::core::testing::FakeAudioStream output(AudioInfo{0, 2, kRate, kRate});
  core->setAudioStream(&output);

  // Sixteen icons over the stage, four by four, each playing a constant sound on quarter notes.
  const std::shared_ptr<Model> model = Model::create(core);
  auto scene = Scene::create(model, "scene", L"scene");
  {
    ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 1, 120.0f});
  }
  std::vector<std::shared_ptr<Icon>> icons;
  for (int i = 0; i < 16; ++i) {
    auto icon = Icon::create(model);
    ItemLock lock(*icon);
    icon->set_image(lock, picture(*manager, cv::Vec4b(60 + 12 * i, 200 - 8 * i, 240, 255)));
    icon->set_position(lock, {static_cast<float>(i % 4) * 480 + 40, static_cast<float>(i / 4) * 270 + 25, 400, 220});
    icon->set_sound(lock, fixtures::constant_sound(kRate, 4800));
    icon->set_name(lock, L"[0" + std::to_wstring(i % 10) + L"] tile " + std::to_wstring(i) + L".wav");
    Quantize quarter;
    quarter.bits.assign(24, false);
    quarter.bits[0] = true;
    icon->set_quantize(lock, quarter);
    icon->reset_play_state(lock);
    icons.push_back(icon);
    scene->add_icon(icon);
  }
  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);
  ImageLayerInterface& layer = *session->image_layer();
  const auto position = [&] {
    Session::Lock lock(*session);
    return session->position(lock).tick_data;
  };

  // The creator's look: the checkerboard, the icons, the selected one's frame and the labels.
  session->ui_layer()->set_selection(ItemSelection(icons[5]));
  layer.frame_process(core_thread_tag{}, &stage, position());
  ASSERT_FALSE(stage.last.empty());
  EXPECT_TRUE(yoreva::testing::write_png(yoreva::testing::artefact_path("image_layer_editing.png"), stage.last));
  // Icon 5's label over its top-left corner, 14 pixels tall: white text at half opacity over a
  // band darkened by its black.
  {
    const cv::Rect band(520 / 2, 295 / 2 + 1, 40, 14);
    int text = 0;
    int dark = 0;
    for (int y = band.y; y < band.y + band.height; ++y)
      for (int x = band.x; x < band.x + band.width; ++x) {
        text += stage.last(y, x)[1] > 140;
        dark += stage.last(y, x)[1] == 68;  // the band: half of the selected icon's green, 136
      }
    EXPECT_GT(text, 20);
    EXPECT_GT(dark, 200);
  }
  session->ui_layer()->set_selection(ItemSelection());

  std::int64_t buffer_start = 0;
  struct Heard {
    TickData tick;
    std::int64_t frame;
  };
  std::vector<Heard> ticks;
  session->connect_tick([&](const TickData& t) { ticks.push_back({t, buffer_start + t.offset}); });
  config.change([](Config::Settings& s) { s.visual.diff_debug = true; });
  {
    Session::Lock lock(*session);
    session->command_play(lock);
  }
  ticks.clear();

  std::vector<float> left;
  std::size_t hit_after = 0;  // the ticks heard before the frame that found the hit
  int hit_frame = -1;
  for (int frame = 0; frame < 240 && (hit_frame < 0 || frame < hit_frame + 30); ++frame) {
    layer.frame_process(core_thread_tag{}, &stage, position());  // waits for the camera's next frame
    std::uint32_t highest = 0;
    for (const auto& icon : icons) {
      ItemLock lock(*icon);
      highest = std::max(highest, icon->level(lock));
    }
    if (hit_frame < 0 && highest > Icon::kHitLevel) {
      hit_frame = frame;
      hit_after = ticks.size();
      EXPECT_TRUE(yoreva::testing::write_png(yoreva::testing::artefact_path("image_layer_playing.png"), stage.last));
    }
    // A camera frame's worth of sound: 32 ms.
    for (int b = 0; b < 6; ++b) {
      AudioBuffer out;
      out.Resize(2, kFrames);
      out.clear();
      output.callback->audioOutputCallback(output.GetInfo(), out);
      left.insert(left.end(), out.channel(0), out.channel(0) + kFrames);
      buffer_start += kFrames;
    }
  }
  ASSERT_GE(hit_frame, 0) << "the moving disc never raised an icon's level above 256";

  // The camera picture is on the stage: the Virtual Camera's background is no checkerboard.
  EXPECT_NE(stage.last(5, 480), cv::Vec4b(255, 255, 255, 255));

  // Nothing sounds before the hit; the sound starts on the first quarter-note tick after it.
  std::size_t fired = hit_after;
  while (fired < ticks.size() && ticks[fired].tick.tick % 24 != 0) ++fired;
  ASSERT_LT(fired, ticks.size());
  const std::int64_t start = ticks[fired].frame;
  ASSERT_LT(start + 4800, static_cast<std::int64_t>(left.size()));
  for (std::int64_t f = 0; f < start; ++f) ASSERT_LT(std::fabs(left[f]), 1e-3f) << f;
  EXPECT_GE(left[start], 1.0f * std::sqrt(0.5f) * 0.7f - 1e-3f);

  core->setSession(ui_thread_tag{}, nullptr);
  core->setCameraStream(nullptr);
  core->setAudioStream(nullptr);
  core->camera_module()->finalize_gl();
  core->wave().release_gl();
  core->core_renderer().release();
  icons.clear();
  manager->stop();
  stage.ReleaseGL();
}

}  // namespace
}  // namespace yoreva::device::camera::dshow
