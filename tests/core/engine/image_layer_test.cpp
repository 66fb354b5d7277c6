// The image layer's frames without OpenGL: what each view draws in each state, the effects it
// paints, the wakes that keep frames coming while it is ready or playing, and the locks its
// drawing leaves free for the audio thread.
#include "core/engine/ImageLayer.h"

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

#include "SessionFakes.h"
#include "StageFixtures.h"
#include "support/LogCapture.h"
#include "support/WorkUnderLocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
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
  const auto block = Block::create(model);
  {
    ItemLock lock(*block);
    block->set_image(lock, testing::named_picture("block", 1));
    block->set_position(lock, {800, 200, 300, 200});
    block->set_element_count(lock, 2);
  }
  {
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    scene->add_block(block);
  }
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


// A place where the stage's work waits, as a draw call may wait for the graphics driver or an
// effect's script run long, until the test lets it go.
class Gate {
 public:
  void wait_here() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  // True once the work has reached the gate within `wait`.
  bool reached(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return held_; });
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

// A stage whose drawing of the textures named `slow...` (or, for "fill", of the filled
// rectangles) waits at its gate, on the main view or on the clone window's.
class SlowStage : public IRenderer {
 public:
  class Context : public fixtures::RecordingContext {
   public:
    Context(SlowStage& stage, bool clone) : stage_(stage), clone_(clone) {}
    void draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                      float alpha) const override {
      const auto* named = dynamic_cast<const testing::NamedTexture*>(texture);
      if (named && named->name.rfind(stage_.slow, 0) == 0) hold();
      RecordingContext::draw_texture(texture, matrix, texture_matrix, alpha);
    }
    void fill_rect(const Matrix3& matrix, const Color& color) const override {
      if (stage_.slow == "fill") hold();
      RecordingContext::fill_rect(matrix, color);
    }

   private:
    void hold() const {
      if (clone_ == stage_.on_clone) stage_.gate.wait_here();
    }
    SlowStage& stage_;
    const bool clone_;
  };

  explicit SlowStage(std::string slow_, bool on_clone_ = false) : slow(std::move(slow_)), on_clone(on_clone_) {}
  bool Initialize() override { return true; }
  void ReleaseGL() override {}
  IGraphicsContext* BeginFrame(int) override { return &main; }
  bool EndFrame(int) override { return true; }
  IGraphicsContext* BeginSecondaryFrame(int) override { return on_clone ? &clone : nullptr; }
  void EndSecondaryFrame(int) override {}

  const std::string slow;
  const bool on_clone;
  Gate gate;
  Context main{*this, false};
  Context clone{*this, true};
};

// An effect script whose paint of the `at`-th painting waits at its gate.
class SlowScript : public Shader::Script {
 public:
  SlowScript(Gate& gate, int at) : gate_(gate), at_(at) {}
  void paint(const Shader::Lock&, Shader&, const Shader::Data&, const std::vector<std::uint8_t>&) override {
    if (++paints_ == at_) gate_.wait_here();
  }

 private:
  Gate& gate_;
  const int at_;
  int paints_ = 0;
};

class StageAndAudioTest : public ImageLayerTest {
 protected:
  StageAndAudioTest() {
    install_audio_layer_maker();
    playing = SceneSession::create(core, scene);
    audio = std::dynamic_pointer_cast<AudioLayer>(playing->audio_layer());
    image = std::dynamic_pointer_cast<ImageLayer>(playing->image_layer());
    Session::Lock lock(*playing);
    playing->command_play(lock);
  }
  ~StageAndAudioTest() override { core->setSession(ui_thread_tag{}, nullptr); }

  // Whether the audio thread's work of a tick (which fires the items under their locks, under
  // the scene's shared lock) and of a buffer ends within two seconds while `gate` holds the
  // frame's work.
  bool audio_goes_on_while(Gate& gate, IRenderer& stage) {
    std::thread frame([&] { image->frame_process(core_thread_tag{}, &stage, TickData{}); });
    EXPECT_TRUE(gate.reached(5s));
    // An edit that wants the scene meanwhile: a shared lock held by the frame would keep it
    // waiting, and new shared holders (the audio thread) behind it.
    std::thread editor([&] { boost::unique_lock<core::Scene::Mutex> edit(scene->mutex); });
    auto audio_work = std::async(std::launch::async, [&] {
      Session::Lock lock(*playing);
      audio->tick(TickData{1, 1, 0});
      AudioBuffer out;
      out.Resize(2, 256);
      audio->process(out);
    });
    const bool done = audio_work.wait_for(2s) == std::future_status::ready;
    gate.release();
    frame.join();
    editor.join();
    audio_work.wait();
    return done;
  }

  std::shared_ptr<SceneSession> playing;
  std::shared_ptr<AudioLayer> audio;
  std::shared_ptr<ImageLayer> image;
};

// The stage draws a ready or playing scene's items without holding their locks or the scene's, on
// the main view and on the clone window's: while a block's picture, an icon or an icon's level
// meter ("diff debug") takes long to draw, the audio thread's work of a tick (it ticks while ready
// too) and of a buffer goes on, and nothing is drawn under a lock. So does the mix while the
// stopped stage draws the items in their edit look.
TEST_F(StageAndAudioTest, TheAudioThreadFiresTheItemsWhileTheStageDrawsThem) {
  const auto block = Block::create(model);
  {
    ItemLock lock(*block);
    block->set_image(lock, testing::named_picture("slow block", 1));
    block->set_position(lock, {800, 200, 300, 200});
    block->set_element_count(lock, 2);
  }
  {
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    scene->add_block(block);
  }
  {
    ItemLock lock(*icon);
    icon->set_image(lock, testing::named_picture("slow icon", 4));
  }
  settings([](Config::Settings& s) { s.visual.diff_debug = true; });

  enum { Stopped = 0, Ready = 1, Playing = 3 };
  const struct {
    const char* slow;
    bool clone;
    int state;
  } cases[] = {{"slow block", false, Playing}, {"slow icon", false, Playing}, {"fill", false, Playing},
               {"slow block", true, Playing},  {"slow icon", true, Playing},  {"slow block", false, Ready},
               {"fill", false, Ready},         {"slow block", true, Ready},   {"slow icon", true, Ready},
               {"slow icon", false, Stopped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.slow << (c.clone ? " in the clone window" : "") << " in state " << c.state);
    {
      Session::Lock lock(*playing);
      playing->command(lock, c.state);
    }
    SlowStage stage(c.slow, c.clone);
    bool went_on = false;
    EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { went_on = audio_goes_on_while(stage.gate, stage); }), "");
    EXPECT_TRUE(went_on) << "the audio thread waited for the stage's drawing";
  }
}

// The effects are painted without the scene's lock, on either view: while a shader of the song
// (with the scene's configuration) or an effect of the scene paints long, an edit takes the
// scene, and the audio thread's tick and mix go on.
TEST_F(StageAndAudioTest, TheAudioThreadGoesOnWhileTheStagePaintsTheEffects) {
  model->shaders.resize(1);
  {
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    auto config_0 = std::make_shared<ShaderConfig>(model);
    config_0->on = true;
    scene->shader_configs = {config_0};
    auto effect = VisualEffect::make(model);
    effect->shader = Shader::make(model);
    scene->visual_effects = {effect};
  }
  const struct {
    const char* what;
    Shader* shader;
    bool clone;
  } cases[] = {{"song's shader", model->shaders[0].get(), false},
               {"scene's effect", scene->visual_effects[0]->shader.get(), false},
               {"scene's effect in the clone window", scene->visual_effects[0]->shader.get(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SlowStage stage("none", true);
    {
      Shader::Lock lock(c.shader->mutex);
      c.shader->script = std::make_unique<SlowScript>(stage.gate, c.clone ? 2 : 1);
    }
    EXPECT_TRUE(audio_goes_on_while(stage.gate, stage)) << "the audio thread waited for an effect's painting";
    Shader::Lock lock(c.shader->mutex);
    c.shader->script.reset();
  }
}

}  // namespace
}  // namespace yoreva::core
