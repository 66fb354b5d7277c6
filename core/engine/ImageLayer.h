#pragma once
// The picture side of a session: everything that happens once per drawn frame. The engine
// thread calls frame_process once per wake; in that call the layer brings the camera textures
// and the camera-driven modules up to date, draws the camera picture, the scene's effects and
// the debug overlays, lets the scene's icons and blocks measure their hit levels and animate and
// draws them, runs the hand pass, draws the frame once more for the secondary views, and wakes
// the engine again while it is ready or playing, so that frames follow one another with no
// timer. The items fire later, on the audio thread (the audio layer).
//
// Threads: play, ready, stop and set_scene on any thread (the audio thread's at a loop end), under
// the layer's mutex, which every thread holds only to store or copy the state and the scene (its
// holds are counted, LockHolds.h; a scene put out is let go of after it); frame_process
// on the engine thread only. Locks taken in a frame, each group released before the next: the
// layer's mutex (briefly); the model's shader mutex, the scene's shared lock, a shader's lock, a
// configuration's lock; the scene's shared lock, then an item's or an effect's lock; the UI
// layer's mutex; the gesture tracker's shared lock. The scene's shared lock is held only while
// its lists are copied: a writer waiting for it holds back every new shared holder, the audio
// thread's tick and mix among them. While the scene is ready or playing, the items are drawn
// only after their own locks are released. The engine holds its render mutex and its session
// lock around the whole call.
#include "common/util/LockHolds.h"
#include "core/engine/SessionLayers.h"
#include "core/model/TextureDraw.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::core {

class Block;
class GrabAction;
class Icon;
class IGraphicsContext;

class ImageLayer : public ImageLayerInterface {
 public:
  enum State : std::int32_t { Stopped = 0, Ready = 1, Playing = 3 };

  ImageLayer(std::weak_ptr<Session> owner, bool is_scene_session);
  ~ImageLayer() override;
  ImageLayer(const ImageLayer&) = delete;
  ImageLayer& operator=(const ImageLayer&) = delete;

  // Each stores its change, then wakes the session's engine.
  void play() override;
  void ready() override;
  void stop() override;
  void set_scene(const std::shared_ptr<Scene>& scene) override;

  void frame_process(core_thread_tag, IRenderer* renderer, const TickData& tick) override;

  std::int32_t state();
  std::shared_ptr<Scene> scene();
  bool is_scene_session() const { return is_scene_session_; }
  // The live grab actions, in creation order; engine thread only.
  const std::vector<std::shared_ptr<GrabAction>>& grab_actions() const { return grab_actions_; }

 private:
  void store(std::int32_t state);
  void wake_core();
  // The items' drawing is read under their locks into draws_ and drawn once every lock is
  // released (draw_collected), so that the audio thread, which fires the items under their
  // locks, never waits while the stage draws. Engine thread.
  void collect_backgrounds(const std::vector<std::shared_ptr<Block>>& blocks);
  // Each icon's first frame at its own size.
  void collect_first_frames(const std::vector<std::shared_ptr<Icon>>& icons);
  // The blocks' pictures and cells, then the icons that no grab action holds, as they play.
  void collect_playing(const std::vector<std::shared_ptr<Block>>& blocks,
                       const std::vector<std::shared_ptr<Icon>>& icons);
  // Each icon's level meter ("diff debug"), drawn after the pictures.
  void collect_level_meters(const std::vector<std::shared_ptr<Icon>>& icons);
  void draw_collected(const IGraphicsContext& view);

  using Mutex = lock_holds::Counted<std::mutex>;
  Mutex mutex_{"image layer"};
  std::weak_ptr<Session> owner_;
  const bool is_scene_session_;
  std::int32_t state_ = Stopped;
  std::shared_ptr<Scene> scene_;
  std::vector<std::shared_ptr<GrabAction>> grab_actions_;
  TextureDraws draws_;
  FillDraws meters_;
};

// Lets every new session make its image layer (Session::init calls the maker).
void install_image_layer_maker();

}  // namespace yoreva::core
