// The image layer's frames without OpenGL: what each view draws in each state, the effects it
// paints, the wakes that keep frames coming while it is ready or playing, and the locks its
// drawing leaves free for the audio thread.
#include "core/engine/ImageLayer.h"

#include "common/util/LockHolds.h"
#include "core/audio/AudioBuffer.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/HandPass.h"
#include "core/engine/SceneSession.h"
#include "core/engine/Session.h"
#include "core/engine/UILayer.h"
#include "core/model/Block.h"
#include "core/model/BlockLayout.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/VisualEffect.h"

#include <boost/thread/locks.hpp>

#include "AudioThreadWork.h"
#include "SessionFakes.h"
#include "StageFixtures.h"
#include "support/LogCapture.h"
#include "support/WorkUnderLocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace yoreva::core {
namespace {

using namespace std::chrono_literals;
using testing::StageRenderer;
using testing::textures_drawn;

// While it lives, new sessions get the real image layer and nothing else.
class RealImageLayers {
 public:
  RealImageLayers() : saved_(session_layer_makers()) {
    session_layer_makers() = SessionLayerMakers();
    install_image_layer_maker();
  }
  ~RealImageLayers() { session_layer_makers() = saved_; }

 private:
  SessionLayerMakers saved_;
};

// Records every paint of the shaders it is the script of: which shader, with which bytes and
// textures.
class PaintLog {
 public:
  struct Paint {
    const Shader* shader;
    std::vector<std::uint8_t> params;
    std::uint32_t fourth_texture;
    std::int64_t tick;
  };
  class Script : public Shader::Script {
   public:
    explicit Script(PaintLog& log) : log_(log) {}
    void paint(const Shader::Lock&, Shader& shader, const Shader::Data& data,
               const std::vector<std::uint8_t>& params) override {
      lock_holds::note_work("painting an effect");
      log_.paints.push_back({&shader, params, data.textures[3].id, data.tick});
    }

   private:
    PaintLog& log_;
  };
  void watch(Shader& shader) {
    Shader::Lock lock(shader.mutex);
    shader.script = std::make_unique<Script>(*this);
  }
  std::vector<Paint> paints;
};

int count(const fixtures::RecordingContext& context, const std::string& what) {
  return static_cast<int>(
      std::count_if(context.calls.begin(), context.calls.end(), [&](const auto& c) { return c.what == what; }));
}

// A block of two cells showing `picture`, added to the scene.
std::shared_ptr<Block> add_block(const std::shared_ptr<Model>& model, Scene& scene, const std::string& picture) {
  const auto block = Block::create(model);
  {
    ItemLock lock(*block);
    block->set_image(lock, testing::named_picture(picture, 1));
    block->set_position(lock, {800, 200, 300, 200});
    block->set_element_count(lock, 2);
  }
  boost::unique_lock<core::Scene::Mutex> lock(scene.mutex);
  scene.add_block(block);
  return block;
}

class ImageLayerTest : public ::testing::Test {
 protected:
  ImageLayerTest() {
    core = Core::create(config);
    model = Model::create(core);
    scene = Scene::create(model, "scene", L"scene");
    icon = testing::placed_icon(model, "icon", {200, 200, 300, 200});
    {
      ItemLock lock(*icon);
      Icon::AnimationFrames frames;
      frames.up = {0, 0};  // no up animation: playing goes straight to idle
      frames.idle = {1, 2};
      frames.action = {2, 3};
      frames.down = {3, 4};
      icon->set_animation_frames(lock, icon->image(lock), frames);
      icon->reset_play_state(lock);
    }
    scene->add_icon(icon);
    session = SceneSession::create(core, scene);
    layer = std::dynamic_pointer_cast<ImageLayer>(session->image_layer());
  }
  ~ImageLayerTest() override { core->setSession(ui_thread_tag{}, nullptr); }

  void settings(const std::function<void(Config::Settings&)>& edit) { config.change(edit); }
  void frame() { layer->frame_process(core_thread_tag{}, &renderer, TickData{}); }
  void command(int status) {
    Session::Lock lock(*session);
    session->command(lock, status);
  }

  RealImageLayers makers;
  yoreva::testing::LogCapture quiet;
  Config config;
  std::shared_ptr<Core> core;
  std::shared_ptr<Model> model;
  std::shared_ptr<Scene> scene;
  std::shared_ptr<Icon> icon;
  std::shared_ptr<SceneSession> session;
  std::shared_ptr<ImageLayer> layer;
  StageRenderer renderer;
};

TEST_F(ImageLayerTest, EachStateDrawsTheItemsInItsLook) {
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->is_scene_session());
  // Stopped: the checkerboard, then the items in their edit look (the idle range's first frame).
  frame();
  EXPECT_EQ(renderer.last_state, 0);
  ASSERT_FALSE(renderer.main.calls.empty());
  EXPECT_EQ(renderer.main.calls[0].what, "background");
  EXPECT_EQ(textures_drawn(renderer.main), std::vector<std::string>{"icon 1"});
  EXPECT_EQ(count(renderer.main, "rect"), 0);  // no highlights while nobody edits
  settings([](Config::Settings& s) { s.mirror.main = true; });
  frame();
  EXPECT_EQ(renderer.main.calls[0].what, "background mirrored");

  // Ready: the camera picture instead of the checkerboard, the items in their first frame.
  command(1);
  frame();
  EXPECT_EQ(renderer.last_state, 1);
  EXPECT_EQ(count(renderer.main, "background") + count(renderer.main, "background mirrored"), 0);
  EXPECT_EQ(renderer.main.calls[0].texture, &core->camera_module()->camera_texture());
  EXPECT_EQ(textures_drawn(renderer.main), std::vector<std::string>{"icon 0"});

  // Playing: the items measure their level and animate; the current frame is drawn (idle's).
  command(3);
  frame();
  EXPECT_EQ(renderer.last_state, 3);
  {
    ItemLock lock(*icon);
    EXPECT_EQ(icon->state(lock), Icon::Idle);
  }
  EXPECT_EQ(textures_drawn(renderer.main), std::vector<std::string>{"icon 1"});
}

TEST_F(ImageLayerTest, EditHighlightsAndTheStageOutlineWhileSomeoneEdits) {
  session->ui_layer()->set_selection(ItemSelection(icon));
  frame();
  EXPECT_EQ(count(renderer.main, "points"), 1);  // the selected icon's frame with corner points
  EXPECT_EQ(count(renderer.main, "rect"), 0);
  session->ui_layer()->set_focus(UIState::all{});
  frame();
  EXPECT_EQ(count(renderer.main, "rect"), 1);  // the outline inside the stage
  EXPECT_EQ(renderer.main.calls.back().color, IGraphicsContext::Color(1, 0, 0.5, 1));
}

TEST_F(ImageLayerTest, TheSecondaryViewShowsNeitherOverlaysNorHighlights) {
  renderer.with_second = true;
  settings([](Config::Settings& s) {
    s.visual.mask = true;
    s.visual.gray = true;
  });
  session->ui_layer()->set_selection(ItemSelection(icon));
  frame();
  EXPECT_EQ(count(renderer.main, "points"), 1);
  EXPECT_EQ(count(renderer.second, "points"), 0);
  EXPECT_EQ(textures_drawn(renderer.second), std::vector<std::string>{"icon 0"});
  command(1);
  frame();
  EXPECT_EQ(count(renderer.main, "gray"), 2);  // mask and grey picture
  EXPECT_EQ(count(renderer.second, "gray"), 0);
  EXPECT_EQ(renderer.second.calls[0].texture, &core->camera_module()->camera_texture());
}

TEST_F(ImageLayerTest, TheMaskIsDrawnWithItsOpacityAndTheCameraOnlyWhenAsked) {
  command(1);
  struct Case {
    int alpha;
    float drawn;
  } cases[] = {{50, 0.5f}, {0, 0.0f}, {100, 1.0f}};
  for (const Case& c : cases) {
    settings([&](Config::Settings& s) {
      s.visual.mask = true;
      s.visual.mask_alpha = c.alpha;
    });
    frame();
    ASSERT_EQ(count(renderer.main, "gray"), 1);
    for (const auto& call : renderer.main.calls) {
      if (call.what == "gray") {
        EXPECT_FLOAT_EQ(call.alpha, c.drawn) << c.alpha;
      }
    }
  }
  // A webcam has no depth: the wave setting changes nothing, the camera setting hides it.
  const ITexture* camera = &core->camera_module()->camera_texture();
  settings([](Config::Settings& s) { s.visual.wave = true; });
  frame();
  EXPECT_EQ(renderer.main.calls[0].texture, camera);
  settings([](Config::Settings& s) { s.visual.camera = false; });
  frame();
  for (const auto& call : renderer.main.calls) EXPECT_NE(call.texture, camera);
}

TEST_F(ImageLayerTest, ASceneWithoutModelShowsNoItems) {
  const std::weak_ptr<Model> gone = model;
  model.reset();
  ASSERT_TRUE(gone.expired());
  frame();
  EXPECT_TRUE(textures_drawn(renderer.main).empty());
}

TEST_F(ImageLayerTest, IconsHeldByAGrabActionAreLeftToTheGrabDrawing) {
  renderer.with_second = true;
  command(3);
  auto grab = std::make_shared<GrabAction>(std::weak_ptr<Session>(), std::weak_ptr<Hand>());
  {
    ItemLock lock(*icon);
    icon->set_holder(lock, grab);
  }
  frame();
  EXPECT_TRUE(textures_drawn(renderer.main).empty());
  EXPECT_TRUE(textures_drawn(renderer.second).empty());
  grab.reset();
  frame();
  EXPECT_EQ(textures_drawn(renderer.main).size(), 1u);
}

// The hands' queue (a grab's ring with the icon it holds) is drawn on the main view and again on
// the clone window's with no item's lock held: the audio thread fires the held icon meanwhile.
TEST_F(ImageLayerTest, TheGrabsAreDrawnOnBothViewsWithNoItemLocked) {
  renderer.with_second = true;
  command(3);
  {
    boost::unique_lock<boost::shared_mutex> lock(core->gesture().hands_lock);
    core->gesture().hands.push_back(testing::near_open_hand(1, 350, 310));  // the icon's centre: (350, 300)
  }
  const auto holding = [&] {
    const auto& actions = layer->grab_actions();
    return actions.size() == 1 && actions[0]->state == GrabAction::Holding && actions[0]->target == icon;
  };
  for (int f = 0; f < 30 && !holding(); ++f) frame();
  ASSERT_TRUE(holding());
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { frame(); }), "");
  EXPECT_EQ(count(renderer.main, "grab"), 1);
  EXPECT_EQ(count(renderer.second, "grab"), 1);
}

// While playing, the icons and blocks fit their masks to the camera picture (at their first
// measure, and again when the picture changes size) with their locks released: the audio thread
// fires them meanwhile. The fitted masks measure the movement.
TEST_F(ImageLayerTest, MasksAreFittedToTheCameraPictureWithTheItemsFree) {
  const auto block = add_block(model, *scene, "block");
  command(3);
  for (const cv::Size camera : {cv::Size(640, 480), cv::Size(320, 240)}) {
    SCOPED_TRACE(::testing::Message() << camera);
    core->diff_module().reset(cv::Mat1b(camera, std::uint8_t(0)), 0);
    cv::Mat moved = core->diff_module().output();
    moved.setTo(200);
    EXPECT_EQ(yoreva::testing::WorkUnderALock([&] {
                for (int f = 0; f < 3; ++f) frame();
              }),
              "");
    ItemLock icon_lock(*icon);
    EXPECT_GT(icon->level(icon_lock), Icon::kHitLevel);
    ItemLock block_lock(*block);
    EXPECT_EQ(block->scaled_mask(block_lock).size(), canvas_to_camera({800, 200, 300, 200}, camera).size());
  }
}

TEST_F(ImageLayerTest, EffectsArePaintedWhileReadyOrPlayingWithTheWhiteMask) {
  PaintLog log;
  core->core_renderer().white_texture.id = 71;
  core->core_renderer().mask_texture.id = 72;
  // Three shader slots against five configurations: only three pairs count.
  model->shaders.resize(3);
  for (const auto& shader : model->shaders) log.watch(*shader);
  {
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    scene->shader_configs.clear();
    for (int i = 0; i < 5; ++i) {
      auto config_i = std::make_shared<ShaderConfig>(model);
      config_i->on = i != 1;
      config_i->params = {static_cast<std::uint8_t>(i), 1, 2, 3};
      scene->shader_configs.push_back(config_i);
    }
    auto effect = VisualEffect::make(model);
    effect->shader = Shader::make(model);
    log.watch(*effect->shader);
    effect->params = {9};
    scene->visual_effects = {nullptr, effect};
  }
  frame();
  EXPECT_TRUE(log.paints.empty());  // stopped

  command(1);
  layer->frame_process(core_thread_tag{}, &renderer, TickData{100, 40, 0});
  ASSERT_EQ(log.paints.size(), 3u);
  EXPECT_EQ(log.paints[0].shader, model->shaders[0].get());
  EXPECT_EQ(log.paints[0].params, (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(log.paints[1].shader, model->shaders[2].get());
  EXPECT_EQ(log.paints[2].params, std::vector<std::uint8_t>{9});
  for (const auto& paint : log.paints) {
    EXPECT_EQ(paint.fourth_texture, 71u);
    EXPECT_EQ(paint.tick, 40);  // the tick within the loop
  }
  settings([](Config::Settings& s) { s.disable_mask_for_visual_effect = false; });
  log.paints.clear();
  frame();
  ASSERT_EQ(log.paints.size(), 3u);
  EXPECT_EQ(log.paints[0].fourth_texture, 72u);
  settings([](Config::Settings& s) { s.visual.effect = false; });
  log.paints.clear();
  frame();
  EXPECT_TRUE(log.paints.empty());
}

TEST(ImageLayerWakes, AStoppedLayerDrawsOnlyWhenWokenAReadyOrPlayingOneFrameAfterFrame) {
  RealImageLayers makers;
  yoreva::testing::LogCapture quiet;
  Config config;
  // Made before the engine, so that the engine has stopped before it goes however the test ends.
  StageRenderer renderer;
  const std::shared_ptr<Core> core = Core::create(config);
  core->setRenderer(&renderer);
  core->start();
  auto model = Model::create(core);
  auto scene = Scene::create(model, "scene", L"scene");
  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);

  // Frames come when something wakes the engine, then stop.
  const auto settled = [&] {
    for (int i = 0; i < 100; ++i) {
      const int seen = renderer.frames();
      if (!renderer.frame_after(seen, 200ms)) return true;
    }
    return false;
  };
  const auto keeps_drawing = [&] {
    const int seen = renderer.frames();
    for (int i = 1; i <= 30; ++i)
      if (!renderer.frame_after(seen + i, 2s)) return false;
    return true;
  };
  ASSERT_TRUE(settled());
  EXPECT_GE(renderer.frames(), 1);
  const auto command = [&](int status) {
    Session::Lock lock(*session);
    session->command(lock, status);
  };
  command(1);
  EXPECT_TRUE(keeps_drawing());
  command(0);
  EXPECT_TRUE(settled());
  command(3);
  EXPECT_TRUE(keeps_drawing());
  // Without a context to draw into, a playing layer still asks for the next frame.
  testing::FrameCounter blind;
  core->setRenderer(&blind);
  const int seen = blind.frames();
  EXPECT_TRUE(blind.frame_after(seen + 20, 5s));
  command(0);
  core->setRenderer(&renderer);
  core->setSession(ui_thread_tag{}, nullptr);
  core->stop();
}


// A place where the stage's work waits until the test lets it go.
class Gate {
 public:
  void wait_here() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  // True once the work has reached the gate; false if it has not after a few seconds.
  bool reached() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return held_; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// A stage whose drawing of the textures named `held...` waits at its gate.
class HeldStage : public IRenderer {
 public:
  class Context : public fixtures::RecordingContext {
   public:
    explicit Context(HeldStage& stage) : stage_(stage) {}
    void draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                      float alpha) const override {
      const auto* named = dynamic_cast<const testing::NamedTexture*>(texture);
      if (named && named->name.rfind(stage_.held, 0) == 0) stage_.gate.wait_here();
      RecordingContext::draw_texture(texture, matrix, texture_matrix, alpha);
    }

   private:
    HeldStage& stage_;
  };

  explicit HeldStage(std::string held_) : held(std::move(held_)) {}
  bool Initialize() override { return true; }
  void ReleaseGL() override {}
  IGraphicsContext* BeginFrame(int) override { return &main; }
  bool EndFrame(int) override { return true; }
  IGraphicsContext* BeginSecondaryFrame(int) override { return nullptr; }
  void EndSecondaryFrame(int) override {}

  const std::string held;
  Gate gate;
  Context main{*this};
};

// The stage draws a ready or playing scene's items without holding their locks or the scene's, on
// the main view and on the clone window's: the blocks' pictures, the icons' frames and their level
// meters ("diff debug"). Every drawing call notes itself, so nothing is drawn under a lock that
// the audio thread takes (it ticks while ready too).
TEST_F(ImageLayerTest, AReadyOrPlayingSceneIsDrawnWithNoLockHeld) {
  add_block(model, *scene, "block");
  renderer.with_second = true;
  enum { Ready = 1, Playing = 3 };
  for (const int state : {Ready, Playing}) {
    for (const bool meters : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "state " << state << (meters ? " with level meters" : ""));
      command(state);
      settings([&](Config::Settings& s) { s.visual.diff_debug = meters; });
      EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { frame(); }), "");
      for (const fixtures::RecordingContext* view : {&renderer.main, &renderer.second}) {
        const std::vector<std::string> drawn = textures_drawn(*view);
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), "block 0"), drawn.end());
      }
      EXPECT_EQ(count(renderer.main, "fill") > 0, meters);
    }
  }
}

// The effects are painted without the scene's lock or an item's, on either view: a shader of the
// song (with the scene's configuration) and an effect of the scene, whose paints note themselves.
TEST_F(ImageLayerTest, TheEffectsArePaintedWithNoLockHeld) {
  PaintLog log;
  model->shaders.resize(1);
  log.watch(*model->shaders[0]);
  {
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    auto config_0 = std::make_shared<ShaderConfig>(model);
    config_0->on = true;
    scene->shader_configs = {config_0};
    auto effect = VisualEffect::make(model);
    effect->shader = Shader::make(model);
    log.watch(*effect->shader);
    scene->visual_effects = {effect};
  }
  renderer.with_second = true;
  command(3);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { frame(); }), "");
  const auto paints_of = [&](const Shader* shader) {
    return std::count_if(log.paints.begin(), log.paints.end(), [&](const auto& p) { return p.shader == shader; });
  };
  // Each on the main view and the clone window's.
  EXPECT_EQ(paints_of(model->shaders[0].get()), 2);
  EXPECT_EQ(paints_of(scene->visual_effects[0]->shader.get()), 2);
}

// The stopped stage draws the items in their edit look under their locks; the audio thread's tick
// and mix take none of them then: while the stage is held in its drawing of the icon, the audio
// thread's work waits for no lock.
TEST_F(ImageLayerTest, TheAudioThreadWaitsForNoItemWhileTheStoppedStageDrawsIt) {
  install_audio_layer_maker();
  const auto stopped = SceneSession::create(core, scene);
  const auto audio = std::dynamic_pointer_cast<AudioLayer>(stopped->audio_layer());
  const auto image = std::dynamic_pointer_cast<ImageLayer>(stopped->image_layer());
  ASSERT_TRUE(audio && image);
  HeldStage stage("icon");
  std::thread drawing([&] { image->frame_process(core_thread_tag{}, &stage, TickData{}); });
  EXPECT_TRUE(stage.gate.reached()) << "the stage did not draw the icon";
  EXPECT_EQ(testing::lock_the_audio_thread_waited_for(
                [&] {
                  Session::Lock lock(*stopped);
                  audio->tick(TickData{1, 1, 0});
                  AudioBuffer out;
                  out.Resize(2, 256);
                  audio->process(out);
                },
                [&] { stage.gate.release(); }),
            "");
  drawing.join();
}

}  // namespace
}  // namespace yoreva::core
