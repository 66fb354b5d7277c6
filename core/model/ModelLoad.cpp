/*
 * Fills a model from a song container in two phases. The first runs on the calling thread: it
 * reads the document into a record and builds shaders, scenes, timeline and volumes from it, while
 * the scenes' requests for media collect in three batches. The second starts worker threads that
 * drain these batches and waits for them. The checks that can refuse a song come before the model
 * takes over the container, which is why a refusal leaves the model unchanged.
 */
#include <algorithm>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/thread/locks.hpp>

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/media/SoundResource.h"
#include "core/model/ICore.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/Timeline.h"
#include "core/model/VisualEffect.h"
#include "core/model/yss/yss.h"

namespace yoreva::core {
namespace {

// Joins the started workers however the starting ends.
class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  // Destroying a std::thread that is still joinable ends the program, and the workers use local
  // variables of load(). Joining here covers the case where starting a later thread throws.
  ~Workers() { join(); }

  template <class Function>
  void start(Function&& function) {
    threads_.emplace_back(std::forward<Function>(function));
  }
  void join() {
    for (auto& thread : threads_) {
      // After an explicit join() the threads are no longer joinable, so the destructor's call does
      // nothing.
      if (thread.joinable()) thread.join();
    }
  }

 private:
  std::vector<std::thread> threads_;
};

constexpr std::size_t kShaderSlots = 4;
constexpr int kImageWorkers = 2;

}  // namespace

bool Model::load(const std::shared_ptr<Resource>& container, const std::function<void(int, int)>& progress) {
  if (!container) {
    LOG(log::Error, "[model] there is no song file to load");
    return false;
  }
  const std::shared_ptr<ICore> core = engine.lock();
  if (!core) {
    LOG(log::Error, "[model] a song cannot be loaded without the engine");
    return false;
  }
  const std::shared_ptr<Model> self = shared_from_this();
  const std::shared_ptr<ITextureManager> textures = core->getShared();
  // One thread at a time can own the lock this way, so a second load of the same model waits here,
  // while shared owners are still admitted.
  boost::upgrade_lock<boost::shared_mutex> hold(model_lock);

  model::YorevaSoundSet record;
  // The song is read into a local record, and a result other than 0 means that it could not be
  // read.
  if (model::yss::load(container, record) != 0) {
    LOG(log::Error, "[model] no song could be read from %s; the open song stays as it was",
        to_utf8(container->location().path));
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> list_lock(mutex);
    resource = container;
  }

  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<ShaderResource> effect_shaders;
  ResourceLoadBatch<SoundResource> sounds;

  // The song's shaders compile on the engine thread one after the other. The slots are not
  // locked while a compilation is waited for: the engine may need them for the frame it draws.
  // A slot saved without texts stays as a new song has it, not compiled: an empty program only
  // fails to compile.
  std::vector<std::shared_ptr<Shader>> compiled;
  for (std::size_t i = 0; i < kShaderSlots && i < record.shaders.size(); ++i) {
    const Shader::Record& shader = record.shaders[i];
    compiled.push_back(Shader::create(self, shader));
    if (shader.conf.empty() && shader.vertex.empty() && shader.geometry.empty() && shader.fragment.empty()) continue;
    std::future<Shader::ShaderStatus> status = compiled.back()->compile_async();
    // The result of the compilation is not looked at, so a shader that does not compile does not
    // stop the load.
    if (status.valid()) status.wait();
  }
  {
    std::lock_guard<std::recursive_mutex> slots(shader_mutex);
    if (shaders.size() < kShaderSlots) shaders.resize(kShaderSlots);
    // Slots beyond those in the record keep their shaders: with two records, slots 2 and 3 stay as
    // they are.
    for (std::size_t i = 0; i < compiled.size(); ++i) shaders[i] = compiled[i];
  }

  SceneList list;
  list.reserve(record.scenes.size());
  for (const auto& scene_record : record.scenes) {
    // Besides building the scene, this call is given the three batches to fill. A record that
    // yields no scene is skipped.
    if (auto scene = Scene::from_record(shared_from_this(), container, scene_record, images, effect_shaders, sounds)) {
      list.push_back(std::move(scene));
    }
  }
  {
    std::lock_guard<std::recursive_mutex> list_lock(mutex);
    // The list is assigned directly and not through set_scenes(), so scenes_changed is not emitted
    // here.
    scenes = std::move(list);
  }
  timeline->load_record(record.timeline);
  {
    ItemLock lock(*master_track);
    master_track->set_volume(lock, record.master_track);
  }
  {
    ItemLock lock(*loop_track);
    loop_track->set_volume(lock, record.loop_track);
  }

  // The total can be taken only now that all scenes are built. With 3 pictures, 1 effect shader
  // and 6 sounds it is 10.
  const int total = static_cast<int>(images.size() + effect_shaders.size() + sounds.size());
  int done = 0;
  std::mutex progress_mutex;
  const std::function<void()> step = [&] {
    std::lock_guard<std::mutex> lock(progress_mutex);
    ++done;
    // Called with the mutex held, so `done` reaches the callback in rising order; a slow callback
    // holds up the other workers at their next step.
    if (progress) progress(done, total);
  };

  {
    Workers workers;
    for (int i = 0; i < kImageWorkers; ++i) {
      workers.start([&images, &textures, step] {
        std::vector<std::uint8_t> work;
        load_image_requests(images, work, textures, step);
      });
    }
    workers.start([&effect_shaders, &self, step] { load_shader_requests(effect_shaders, self, step); });
    // A platform that cannot tell its thread count still gets one sound worker.
    const unsigned sound_workers = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < sound_workers; ++i) {
      workers.start([&sounds, step] { load_sound_requests(sounds, step); });
    }
    workers.join();
  }

  // Cleared last, so that nothing marked as a change during the load leaves the fresh song looking
  // edited.
  modified = false;
  return true;
}

}  // namespace yoreva::core
