/*
 * Draws one frame of the stage, to the main view and, if there is one, a second view. Other
 * callers set the scene and state under the layer's mutex and wake the core; frame_process copies
 * both at its start and works on the copies. It refreshes the camera, difference and wave images,
 * paints the shaders and effects, then the blocks and icons, and last the queue filled by the hand
 * pass and the recording. On the playing and ready stage items are first collected as drawings
 * under their own locks and drawn after those are released.
 */
#include "core/engine/ImageLayer.h"

#include "common/util/LockHolds.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/Core.h"
#include "core/engine/HandPass.h"
#include "core/engine/Session.h"
#include "core/engine/UILayer.h"
#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/graphics/gl/IRenderer.h"
#include "core/graphics/gl/StageGeometry.h"
#include "core/model/Block.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/VisualEffect.h"

#include <boost/thread/lock_types.hpp>

#include <chrono>
#include <variant>

namespace yoreva::core {
namespace {

using SceneLock = boost::shared_lock<Scene::Mutex>;

const IGraphicsContext::Color kStageFocusColour(1.0f, 0.0f, 0.5f, 1.0f);

std::int64_t steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Calls `f` with every item of `list` that is set, under the item's lock.
template <class List, class F>
void each_item(const List& list, F&& f) {
  for (const auto& entry : list) {
    // The copy keeps the item alive while `f` runs, even if the list's entry is its last other
    // holder. It is declared before the lock, so the lock is released before the item can be
    // freed.
    const auto item = entry;
    if (!item) continue;
    ItemLock lock(*item);
    f(*item, lock);
  }
}

// The holder is a weak pointer, so an action that is destroyed without clearing it no longer
// counts.
bool held_by_grab(const Icon& icon, const ItemLock& lock) { return !icon.holder(lock).expired(); }

// The drawing calls take textures as they are handed out; the camera's is not changed by them.
ITexture* drawable(const GLTexture& texture) { return const_cast<GLTexture*>(&texture); }

// Leaves blending switched on for all that follows; frame_process switches it off again at the end
// of each view.
void begin_view() {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The camera picture: through the water of the wave module with a depth camera, else as it is.
void draw_camera_picture(const IGraphicsContext& view, Core& core, const Config::Settings& settings) {
  module::Camera& camera = *core.camera_module();
  // The wave goes first: with depth and the wave setting on, visual.camera is not even looked at.
  // With neither case met, the cleared black stays as the ground.
  if (camera.has_depth() && settings.visual.wave) {
    core.wave().draw(core.core_renderer().quad, camera.camera_texture());
  } else if (settings.visual.camera) {
    view.draw_texture(drawable(camera.camera_texture()), Matrix3(), Matrix3(), 1.0f);
  }
}

// The scene's settings of the song's shader slots, pair by pair. The scene's lock is held for the
// copy of its list only, not while the shaders paint: a writer waiting for it would hold back
// every new shared holder meanwhile, the audio thread's tick and mix among them.
void configuration_pass(Model& model, Scene& scene, const Shader::Data& data) {
  // Held for the whole pass, because model.shaders is walked by reference. The locks nest in the
  // order model, shader, configuration, with the scene's taken and released before the first
  // shader's.
  std::lock_guard<std::recursive_mutex> shaders_lock(model.shader_mutex);
  std::vector<std::shared_ptr<ShaderConfig>> configs;
  {
    SceneLock lock(scene.mutex);
    configs = scene.shader_configs;
  }
  const std::vector<std::shared_ptr<Shader>>& shaders = model.shaders;
  // Slots are matched by index and the surplus of the longer list is ignored: five shaders with
  // three configurations paint three. An empty slot is skipped but keeps its place, so later pairs
  // do not shift.
  const std::size_t n = std::min(shaders.size(), configs.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::shared_ptr<Shader> shader = shaders[i];
    const std::shared_ptr<ShaderConfig> config = configs[i];
    if (!shader || !config) continue;
    Shader::Lock shader_lock(shader->mutex);
    // The copied list shares its configurations with the scene, so `on` and the parameters still
    // need the configuration's own lock.
    std::lock_guard<std::mutex> config_lock(config->mutex);
    if (!config->on) continue;
    const std::vector<std::uint8_t> params(config->params.begin(), config->params.end());
    shader->Paint(shader_lock, data, params);
  }
}

// The scene's effects in order, painted as the configurations are: its lock for the copy only.
void effect_pass(Scene& scene, const Shader::Data& data) {
  Scene::EffectList effects;
  {
    SceneLock lock(scene.mutex);
    effects = scene.visual_effects;
  }
  for (const auto& entry : effects) {
    // An effect taken out of the scene after the copy is still painted in this pass, and stays
    // alive for it.
    const std::shared_ptr<VisualEffect> effect = entry;
    if (!effect) continue;
    std::lock_guard<std::recursive_mutex> effect_lock(effect->mutex);
    if (effect->on) effect->paint(data);
  }
}

// The scene's icons and blocks, copied under its lock (held for nothing else: see above).
struct SceneItems {
  explicit SceneItems(const Scene& scene) {
    // Both lists are copied under one lock, so they belong to the same moment of the scene.
    SceneLock lock(scene.mutex);
    icons = scene.icons();
    blocks = scene.blocks();
  }
  Scene::IconList icons;
  Scene::BlockList blocks;
};

void paint_effects(Model* model, Scene* scene, const Shader::Data& data) {
  // Either one missing skips both passes. The configurations come first, so the effects paint over
  // their result.
  if (!model || !scene) return;
  configuration_pass(*model, *scene, data);
  effect_pass(*scene, data);
}

// Paints the difference image through the colour table into the debug picture.
void paint_heat_map(const cv::Mat& output, cv::Mat& debug, const cv::Mat3b& table) {
  // The loop reads one byte and writes three per pixel without further checks, so a debug picture
  // of another size or type is left untouched.
  if (output.empty() || debug.size() != output.size() || debug.type() != CV_8UC3) return;
  int rows = output.rows;
  int cols = output.cols;
  // Without padding between rows both images are walked as one long row: 480 rows of 640 become 1
  // of 307200.
  if (output.isContinuous() && debug.isContinuous()) {
    cols *= rows;
    rows = 1;
  }
  // Indexed by a byte, so 256 colours must follow one another from the table's first row on.
  const cv::Vec3b* colours = table[0];
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* in = output.ptr<std::uint8_t>(y);
    cv::Vec3b* out = debug.ptr<cv::Vec3b>(y);
    for (int x = 0; x < cols; ++x) out[x] = colours[in[x]];
  }
}

}  // namespace

ImageLayer::ImageLayer(std::weak_ptr<Session> owner, bool is_scene_session)
    : owner_(std::move(owner)), is_scene_session_(is_scene_session) {}

ImageLayer::~ImageLayer() = default;

void ImageLayer::store(std::int32_t state) {
  {
    std::lock_guard<Mutex> lock(mutex_);
    state_ = state;
  }
  // frame_process wakes the core itself only while the state is not Stopped, so a change out of
  // Stopped relies on this call. It comes after the block, so the layer's mutex is not held during
  // it.
  wake_core();
}

void ImageLayer::play() { store(Playing); }
void ImageLayer::ready() { store(Ready); }
void ImageLayer::stop() { store(Stopped); }

void ImageLayer::set_scene(const std::shared_ptr<Scene>& scene) {
  // Starts as a copy of the new scene and holds the old one after the swap, so the lock covers no
  // more than an exchange of pointers. A null scene is allowed and leaves the stage without items.
  std::shared_ptr<Scene> previous = scene;
  {
    std::lock_guard<Mutex> lock(mutex_);
    scene_.swap(previous);
  }
  // The scene put out may have had no other holder: freed after the lock, and off the audio thread.
  release::let_go(std::move(previous));
  wake_core();
}

std::int32_t ImageLayer::state() {
  std::lock_guard<Mutex> lock(mutex_);
  return state_;
}

std::shared_ptr<Scene> ImageLayer::scene() {
  std::lock_guard<Mutex> lock(mutex_);
  return scene_;
}

void ImageLayer::wake_core() {
  // The session and the engine are both held weakly; with either gone there is nothing to wake.
  const std::shared_ptr<Session> session = owner_.lock();
  if (!session) return;
  if (const std::shared_ptr<Core> core = session->engine().lock()) core->wake();
}

void ImageLayer::frame_process(core_thread_tag, IRenderer* renderer, const TickData& tick) {
  const std::shared_ptr<Session> session = owner_.lock();
  if (!session) return;
  const std::shared_ptr<Core> core = session->engine().lock();
  if (!core || !renderer) return;

  // Scene and state are read together and stay fixed for the frame; a change made meanwhile shows
  // in the next one. The local pointer keeps the scene alive even if set_scene replaces it.
  std::shared_ptr<Scene> scene;
  std::int32_t state;
  {
    std::lock_guard<Mutex> lock(mutex_);
    scene = scene_;
    state = state_;
  }
  const std::shared_ptr<Model> model = scene ? scene->owner().lock() : nullptr;
  // A scene whose model is gone still gets camera picture, hands and queue, but its icons and
  // blocks are not drawn.
  const bool items = scene && model;

  // A copy, so both views of the frame follow the same settings even if they are edited meanwhile.
  const Config::Settings settings = core->config().settings();
  const std::shared_ptr<AudioRecordingInterface> recording = session->audio_recording();
  module::Camera& camera = *core->camera_module();
  DiffModule& diff = core->diff_module();
  module::Wave& wave = core->wave();
  CoreRenderer& textures = core->core_renderer();
  const int smoothing = settings.diff.smoothing;

  const IGraphicsContext* main = renderer->BeginFrame(state);
  Shader::Data data;
  data.tick = tick.tick;
  DrawQueue queue;

  // With no main view the hands, the recording and the second view are skipped too, but the wake
  // at the end still happens.
  if (main) {
    begin_view();
    if (state == Stopped) {
      main->draw_background(settings.mirror.main);
    } else {
      bool changed = false;
      // Without a new camera picture the textures keep their last contents, which are drawn again
      // below.
      if (camera.update_textures(changed)) {
        const GLTexture::TextureParams params;
        if (changed) {
          // The difference and wave modules are reset before the textures are made, because those
          // are created from the modules' own images.
          diff.reset(camera.grey(), smoothing);
          wave.reset(camera.depth());
          GLTexture::create_from_mat(textures.depth_texture, camera.depth(), params);
          GLTexture::create_from_mat(textures.grey_texture, diff.current(), params);
          GLTexture::create_from_mat(textures.diff_texture, diff.output(), params);
          GLTexture::create_from_mat(textures.heat_texture, diff.debug_image(), params);
          GLTexture::create_from_mat(textures.mask_texture, camera.mask(), params);
          GLTexture::create_from_mat(textures.wave_mask_texture, wave.near_mask(), params);
          GLTexture::create_from_mat(textures.wave_height_texture, wave.height_image(), params);
        } else {
          // The difference is computed before its output is uploaded, and the wave likewise. The
          // grey and heat textures are left out here; they are uploaded below when their settings
          // show them.
          diff.update_diff(camera.grey(), camera.mask(), smoothing);
          textures.depth_texture.update(camera.depth());
          textures.diff_texture.update(diff.output());
          textures.mask_texture.update(camera.mask());
          wave.update(camera.depth());
          textures.wave_mask_texture.update(wave.near_mask());
          textures.wave_height_texture.update(wave.height_image());
        }
      }
      draw_camera_picture(*main, *core, settings);
      if (settings.visual.effect) {
        // The slots are fixed by position: camera, depth, difference, mask. The second view paints
        // with the same `data`, so it has to be filled here, under the same setting that is tested
        // there.
        data.images[2] = diff.output();
        data.textures[0] = camera.camera_texture();
        data.textures[1] = textures.depth_texture;
        data.textures[2] = textures.diff_texture;
        data.textures[3] = settings.disable_mask_for_visual_effect ? textures.white_texture : textures.mask_texture;
        paint_effects(model.get(), scene.get(), data);
      }
      if (settings.visual.mask) {
        // The setting is a percentage: 40 gives an opacity of 0.4.
        main->draw_gray_texture(&textures.mask_texture, Matrix3(), Matrix3(),
                                static_cast<float>(settings.visual.mask_alpha) * 0.01f);
      }
      if (settings.visual.gray) {
        textures.grey_texture.update(diff.current());
        main->draw_gray_texture(&textures.grey_texture, Matrix3(), Matrix3(), 1.0f);
      }
      if (settings.visual.diff) {
        paint_heat_map(diff.output(), diff.debug_image(), textures.color_table);
        textures.heat_texture.update(diff.debug_image());
        main->draw_texture(&textures.heat_texture, Matrix3(), Matrix3(), 1.0f);
      }
    }

    if (items) {
      // One time for all blocks and icons, so hits found in the same frame carry the same moment.
      const std::int64_t now2 = steady_now();
      const SceneItems copy(*scene);
      const Scene::IconList& icons = copy.icons;
      const Scene::BlockList& blocks = copy.blocks;
      const std::shared_ptr<UILayer>& ui_layer = session->ui_layer();
      const UIState ui = ui_layer ? ui_layer->selection_snapshot() : UIState();
      const bool active =
          ui.dragging || ui.selection.HasItems() || !std::holds_alternative<std::monostate>(ui.focus);
      const bool mirror = settings.mirror.main;
      if (state == Playing) {
        // Each takes its item's lock itself, around the scaling of a mask that no longer fits.
        for (const std::shared_ptr<Block>& block : blocks)
          if (block) block->detect_hits(diff, now2);
        for (const std::shared_ptr<Icon>& icon : icons)
          if (icon) icon->frame_update(now2, diff);
        // Collected after the updates above, so the frame already shows their outcome.
        collect_playing(blocks, icons);
        if (settings.visual.diff_debug) collect_level_meters(icons);
        draw_collected(*main);
      } else if (state == Ready) {
        collect_backgrounds(blocks);
        // In this state the meters take the place of the icons' pictures, while in Playing they
        // are added to them.
        if (settings.visual.diff_debug)
          collect_level_meters(icons);
        else
          collect_first_frames(icons);
        draw_collected(*main);
      } else {
        // The stopped stage draws the items in their edit look under their locks: the audio
        // thread neither ticks nor fires them while stopped, and mixes them without their locks.
        const lock_holds::Exempt drawn_under_the_locks;
        const bool editing = is_scene_session_ && active;
        each_item(blocks, [&](Block& block, const ItemLock& l) { block.draw_background(l, *main); });
        // A second pass over the blocks, so an overlay is not covered by the background of a later
        // block. The icons follow and lie above both.
        if (editing) each_item(blocks, [&](Block& block, const ItemLock& l) { block.draw_overlay(l, *main, ui, mirror); });
        // Compared by address below; when the focus is not an icon, `hover` is null and matches
        // none, since empty entries are skipped.
        const auto* focused_icon = std::get_if<std::shared_ptr<Icon>>(&ui.focus);
        const Icon* hover = focused_icon ? focused_icon->get() : nullptr;
        for (const std::shared_ptr<Icon>& icon : icons) {
          if (!icon) continue;
          ItemLock l(*icon);
          icon->render_frame(l, *main, icon->frames(l).idle.begin, 1.0f);
          if (editing) {
            icon->render_highlight(l, *main, ui.selection.ContainsIcon(icon), icon.get() == hover, ui.stage_focused,
                                   mirror);
          }
        }
        // Not tied to `editing`, so the frame is drawn for any session whose focus is the whole
        // stage.
        if (std::holds_alternative<UIState::all>(ui.focus)) {
          main->draw_rect(to_mat3(make_item_rect_matrix({1, 1, 1918, 1078})), kStageFocusColour, 1.0f);
        }
      }
    }

    // Runs after the items are drawn, so the hands' joints, which go to the view at once, lie
    // above them. The members are filled in the order of their declaration, and several are
    // references to locals of this frame, so the object must not be kept.
    HandPass{*main,
             queue,
             session,
             recording.get(),
             state,
             grab_actions_,
             settings.gesture,
             settings.visual.hand,
             camera,
             core->gesture()}
        .run();
    // Comes before the queue is drawn, so anything it adds appears in this frame and in both
    // views.
    if (recording) recording->process(queue);

    // The queue is not emptied here, because the second view runs the same entries again. They
    // must therefore be repeatable and not rest on state that the first run uses up.
    for (const auto& draw : queue) draw(*main);
    glDisable(GL_BLEND);
    renderer->EndFrame(state);

    if (const IGraphicsContext* second = renderer->BeginSecondaryFrame(state)) {
      begin_view();
      if (state != Stopped) {
        draw_camera_picture(*second, *core, settings);
        if (settings.visual.effect) paint_effects(model.get(), scene.get(), data);
      }
      if (items) {
        // Copied afresh, so an edit made since the main view may already show here. Hits and icon
        // updates are not repeated, which keeps them to one per frame.
        const SceneItems copy(*scene);
        if (state == Playing) {
          collect_playing(copy.blocks, copy.icons);
        } else {
          collect_backgrounds(copy.blocks);
          collect_first_frames(copy.icons);
        }
        draw_collected(*second);
      }
      for (const auto& draw : queue) draw(*second);
      glDisable(GL_BLEND);
      renderer->EndSecondaryFrame(state);
    }
  }

  // Asks for the next frame, so the stage keeps running until it is stopped.
  if (state != Stopped) core->wake();
}

void ImageLayer::collect_backgrounds(const std::vector<std::shared_ptr<Block>>& blocks) {
  each_item(blocks, [&](Block& block, const ItemLock& l) { draws_.push_back(block.background_drawing(l)); });
}

void ImageLayer::collect_first_frames(const std::vector<std::shared_ptr<Icon>>& icons) {
  each_item(icons, [&](Icon& icon, const ItemLock& l) {
    // Takes the first frame of `up` at full scale, where the stopped stage and a grab's preview
    // take that of `idle`.
    draws_.push_back(icon.frame_drawing(l, icon.frames(l).up.begin, 1.0f));
  });
}

void ImageLayer::collect_playing(const std::vector<std::shared_ptr<Block>>& blocks,
                                 const std::vector<std::shared_ptr<Icon>>& icons) {
  // The order of collecting is the order of drawing: all backgrounds, then the blocks' elements,
  // then the icons on top.
  collect_backgrounds(blocks);
  each_item(blocks, [&](Block& block, const ItemLock& l) { block.append_element_drawings(l, draws_); });
  each_item(icons, [&](Icon& icon, const ItemLock& l) {
    // A held icon is left out because draw_grab shows its moved picture from the queue; drawn here
    // as well, it would appear twice.
    if (!held_by_grab(icon, l)) draws_.push_back(icon.frame_drawing(l, icon.current_frame(l), icon.scale(l)));
  });
}

void ImageLayer::collect_level_meters(const std::vector<std::shared_ptr<Icon>>& icons) {
  each_item(icons, [&](Icon& icon, const ItemLock& l) { meters_.push_back(icon.level_meter_drawing(l)); });
}

void ImageLayer::draw_collected(const IGraphicsContext& view) {
  // Uses no item locks, since the drawings were collected beforehand. Meters come after the
  // textures so that they are not covered, and both lists are emptied because the second view
  // collects into the same ones.
  for (const TextureDraw& draw : draws_) draw.draw(view);
  for (const FillDraw& meter : meters_) meter.draw(view);
  draws_.clear();
  meters_.clear();
}

void install_image_layer_maker() {
  // The maker has to be installed before a session asks for its image layer. It passes the session
  // on as a weak pointer, so the layer does not keep its owner alive.
  session_layer_makers().image_layer = [](const std::weak_ptr<Session>& session,
                                          bool is_scene_session) -> std::shared_ptr<ImageLayerInterface> {
    return std::make_shared<ImageLayer>(session, is_scene_session);
  };
}

}  // namespace yoreva::core
