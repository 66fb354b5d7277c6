/*
 * Saves a song by first copying its media into the target container and then writing the document
 * that refers to the copies. SaveRun walks the scenes and queues copy tasks, a pool of threads
 * runs them, and a record is kept of the entries they re-point so that a failed save can be
 * undone. Model::save() works on a container it is given, while save_song_file() fills an archive
 * and writes it out as the last step. The saving thread holds the model's mutex throughout; the
 * pool's threads share the run's own mutex, which is not recursive.
 */
#include "core/model/ModelSave.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/lock_types.hpp>

#include "common/logger/Logger.h"
#include "common/util/Digest.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceLocator.h"
#include "core/io/ResourceZip.h"
#include "core/io/TemporaryResource.h"
#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/ICore.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/Timeline.h"
#include "core/model/VisualEffect.h"
#include "core/model/yss/yss.h"

namespace yoreva::core {
namespace {

const std::wstring kMediaPrefix = L"files/";

// The folder in which an effect stored as a folder is packed.
std::wstring packing_folder(const std::shared_ptr<ICore>& engine) {
  if (engine) {
    std::wstring folder = engine->temp_dir();
    if (!folder.empty()) return folder;
  }
  // The form with an error code does not throw; when the system has no such folder either, the
  // result is an empty path.
  boost::system::error_code ec;
  const boost::filesystem::path system = boost::filesystem::temp_directory_path(ec);
  return ec ? std::wstring() : wide_path(system);
}

// The effect kept in the folder `source` packed into one archive in a temporary file, which
// lives while the returned entry (or a stream of it) is held. The archive is written from the
// effect's record as it is in memory, with its banner's bytes, so that an edited effect, or one
// whose folder holds no "shader.json" yet, is saved as the user sees it.
std::optional<ResourceEntry> pack_effect_folder(const std::shared_ptr<ICore>& engine, const ShaderResource& shader,
                                                const ResourceEntry& source) {
  const std::wstring where = packing_folder(engine);
  const ResourceEntry packed = TemporaryResource::create(where);
  if (!packed.resource) {
    LOG(log::Error, "[model] the effect %s cannot be packed: no temporary folder %s", to_utf8(source.path),
        to_utf8(where));
    return std::nullopt;
  }
  auto archive = std::make_shared<ResourceZip>(nullptr, packed.resource->location(), ProgressFunction());
  // The effect is first put into the archive, then the archive is written to the temporary file;
  // if the first step fails, the second is not tried.
  if (!shader.save(archive) || !archive->write_out(ProgressFunction())) {
    LOG(log::Error, "[model] the effect %s could not be packed into %s", to_utf8(source.path), to_utf8(packed.path));
    return std::nullopt;
  }
  return packed;
}

// The song-set record of the model as it stands; `each_scene` is called after each scene. The
// caller holds the model's mutex.
model::YorevaSoundSet song_set_of(Model& model, const std::function<void()>& each_scene) {
  using SharedLock = boost::shared_lock<Scene::Mutex>;
  const Model::SceneList scenes = model.scenes;
  model::YorevaSoundSet record;
  for (const auto& scene : scenes) {
    if (scene) {
      SharedLock scene_lock(scene->mutex);
      // A null scene adds no record, so the record can hold fewer scenes than the list.
      record.scenes.push_back(scene->to_record());
    }
    // Called for null scenes too, because the total in SaveRun::save() counts them; otherwise the
    // progress would stop short of its total.
    if (each_scene) each_scene();
  }
  if (model.timeline) record.timeline = model.timeline->to_record();
  {
    ItemLock lock(*model.master_track);
    record.master_track = model.master_track->volume(lock);
  }
  {
    ItemLock lock(*model.loop_track);
    record.loop_track = model.loop_track->volume(lock);
  }
  {
    std::lock_guard<std::recursive_mutex> slots(model.shader_mutex);
    // Four records are made whatever the slots hold, so a shader keeps its position: with slots 0
    // and 2 filled, records 1 and 3 stay as they were default-made.
    record.shaders.resize(4);
    for (std::size_t i = 0; i < record.shaders.size() && i < model.shaders.size(); ++i) {
      if (!model.shaders[i]) continue;
      Shader::Lock lock(model.shaders[i]->mutex);
      record.shaders[i] = model.shaders[i]->record(lock);
    }
  }
  return record;
}

// One save: the queue of copy tasks drained by a pool, the progress count, and every medium
// entry that the tasks re-pointed, so that a failed save can point them back.
class SaveRun {
 public:
  SaveRun(std::shared_ptr<Resource> target, ProgressFunction progress)
      : target_(std::move(target)), progress_(std::move(progress)) {}

  // Stores every medium of the song in the target, then the document. On success the target is
  // the model's container and the modified flag is cleared; on failure the model's container
  // and flag are unchanged, while media may stay re-pointed until undo().
  bool save(Model& model);
  // Points every re-pointed medium back at where it was.
  void undo();

 private:
  struct Relink {
    // Keeps the object that contains the entry alive, so that the raw pointer below is still valid
    // in undo() even if the item has dropped its medium by then.
    std::shared_ptr<const void> holder;
    ResourceEntry* entry;
    ResourceEntry old;
  };

  void queue_medium(const std::shared_ptr<const void>& holder, ResourceEntry& entry);
  void queue_effect_shader(const std::shared_ptr<ICore>& engine, const std::shared_ptr<ShaderResource>& shader);
  void repoint(const std::shared_ptr<const void>& holder, ResourceEntry& entry, const ResourceEntry& copy);
  void fail();
  void step();
  void work();
  void run_pool();

  const std::shared_ptr<Resource> target_;
  const ProgressFunction progress_;
  // Guards everything below, and every addition to the target.
  std::mutex mutex_;
  // Filled by the saving thread before the pool starts, which is why the queue functions add to it
  // without the mutex.
  std::deque<std::function<void()>> tasks_;
  int count_ = 0;
  int total_ = 0;
  // Once set it stays set. The remaining tasks still run, and the save looks at it after the pool
  // has ended.
  bool failed_ = false;
  std::vector<Relink> relinks_;
};

}  // namespace

// There are three outcomes: the entry unchanged when it already lives in the target or cannot be
// opened, nothing when reading or storing fails, and otherwise the entry of the copy. The name
// comes from the bytes, so two media with equal content end up at the same path.
std::optional<ResourceEntry> copy_media_into(const ResourceEntry& entry, const std::shared_ptr<Resource>& target,
                                             const std::wstring& prefix, std::mutex& mutex) {
  if (entry.resource == target) return entry;
  std::unique_ptr<std::istream> stream = entry.get_input_stream();
  if (!stream || !*stream) {
    LOG(log::Warning, "[model] the medium %s cannot be opened; it keeps its place", to_utf8(entry.path));
    // A medium that cannot be opened does not fail the save: the caller gets the old entry back
    // and the song goes on referring to it.
    return entry;
  }
  // Hashing is done outside the lock so that several threads can do it at once; just the addition
  // to the target is made one at a time.
  const std::optional<Sha1Digest> digest = try_sha1_of_stream(*stream);
  // The stream has been read for the digest and is let go before the entry itself is handed to the
  // target.
  stream.reset();
  if (!digest) {
    LOG(log::Error, "[model] the medium %s could not be read to its end", to_utf8(entry.path));
    return std::nullopt;
  }
  const std::wstring name = prefix + sha1_to_hex(*digest);
  bool added = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    added = target->add_entry(name, entry);
  }
  if (!added) {
    LOG(log::Error, "[model] the medium %s could not be stored as %s", to_utf8(entry.path), to_utf8(name));
    return std::nullopt;
  }
  return ResourceEntry(target, name);
}

// Does for an effect what copy_media_into() does for other media, with a packing step in front for
// an effect kept as a folder. An effect without a container is returned as it is and counts as no
// failure.
std::optional<ResourceEntry> copy_effect_shader_into(const std::shared_ptr<ICore>& engine, const ShaderResource& shader,
                                                     const std::shared_ptr<Resource>& target,
                                                     const std::wstring& prefix, std::mutex& mutex) {
  ResourceEntry source;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A copy is taken under the lock because another task may be re-pointing the same effect at
    // this moment; the rest works on the copy.
    source = shader.entry;
  }
  if (!source.resource || source.resource == target) return source;
  if (source.resource->is_directory(source.path)) {
    // A folder has no single stream of bytes to hash, so it becomes one archive first. `packed`
    // holds the temporary file until the copy has been made.
    const std::optional<ResourceEntry> packed = pack_effect_folder(engine, shader, source);
    if (!packed) return std::nullopt;
    return copy_media_into(*packed, target, prefix, mutex);
  }
  return copy_media_into(source, target, prefix, mutex);
}

void SaveRun::repoint(const std::shared_ptr<const void>& holder, ResourceEntry& entry, const ResourceEntry& copy) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A medium shared by two items is queued twice. The later task finds the entry already at the
  // copy and returns, as does a task whose medium kept its place, so no needless undo record is
  // made.
  if (entry == copy) return;
  // The old value must be recorded before the next line overwrites it.
  relinks_.push_back({holder, &entry, entry});
  entry = copy;
}

void SaveRun::queue_medium(const std::shared_ptr<const void>& holder, ResourceEntry& entry) {
  ResourceEntry* slot = &entry;
  // The task captures `holder` so that the medium outlives the queue, even if its item lets go of
  // it; `slot` points into that medium.
  tasks_.push_back([this, holder, slot] {
    ResourceEntry source;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Read when the task runs, not when it is queued. If another task has re-pointed the entry
      // by then, copy_media_into() sees that it lives in the target and returns at once.
      source = *slot;
    }
    const std::optional<ResourceEntry> copy = copy_media_into(source, target_, kMediaPrefix, mutex_);
    if (copy) {
      repoint(holder, *slot, *copy);
    } else {
      fail();
    }
  });
}

void SaveRun::queue_effect_shader(const std::shared_ptr<ICore>& engine, const std::shared_ptr<ShaderResource>& shader) {
  // The shared pointer captured here keeps the effect's resource alive and serves as the holder of
  // its entry as well.
  tasks_.push_back([this, engine, shader] {
    const std::optional<ResourceEntry> copy = copy_effect_shader_into(engine, *shader, target_, kMediaPrefix, mutex_);
    if (copy) {
      repoint(shader, shader->entry, *copy);
    } else {
      fail();
    }
  });
}

void SaveRun::fail() {
  std::lock_guard<std::mutex> lock(mutex_);
  failed_ = true;
}

void SaveRun::step() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  // The callback runs under the run's mutex, so calls do not overlap and the counts rise. It must
  // not wait for another thread of the pool, which may itself be waiting for this mutex.
  if (progress_) progress_(count_, total_);
}

void SaveRun::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Running tasks add no new ones, so an empty queue means that this thread is done.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run after the lock is released: tasks take the same mutex themselves and would block forever
    // if it were still held here.
    task();
    step();
  }
}

void SaveRun::run_pool() {
  // Reading and hashing wait on the storage more than on the processor, so the pool has more
  // threads than the hardware.
  const unsigned threads = std::thread::hardware_concurrency() * 2 + 1;
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back([this] { work(); });
  // The calling thread drains the queue too, then waits for tasks that others are still running.
  work();
  for (auto& thread : pool) thread.join();
}

void SaveRun::undo() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Goes backwards because an entry may have been re-pointed more than once. After A to B and then
  // B to C, the reverse order restores B and then A; the forward order would end at B.
  for (auto it = relinks_.rbegin(); it != relinks_.rend(); ++it) *it->entry = it->old;
  relinks_.clear();
}

bool SaveRun::save(Model& model) {
  // Model::save() and save_song_file() already hold this mutex, which is recursive. It keeps the
  // scene list fixed from the queueing to the end of the document.
  std::lock_guard<std::recursive_mutex> hold(model.mutex);
  if (!target_) {
    LOG(log::Error, "[model] a song cannot be saved without a container");
    return false;
  }
  const Model::SceneList scenes = model.scenes;
  using SharedLock = boost::shared_lock<Scene::Mutex>;

  // Pictures are queued first, then effects, then sounds, and the pool takes tasks in that order.
  // The scene and item locks are held just while queueing, so they are free again during the slow
  // copying.
  for (const auto& scene : scenes) {
    if (!scene) continue;
    SharedLock scene_lock(scene->mutex);
    for (const auto& icon : scene->icons()) {
      ItemLock lock(*icon);
      if (auto image = icon->image(lock)) queue_medium(image, *image);
    }
    for (const auto& block : scene->blocks()) {
      ItemLock lock(*block);
      if (auto image = block->image(lock)) queue_medium(image, *image);
      if (auto animation = block->animation(lock)) queue_medium(animation, *animation);
    }
  }
  // May be empty when the engine is gone; a folder effect is then packed in the system's temporary
  // folder.
  const std::shared_ptr<ICore> engine = model.engine.lock();
  for (const auto& scene : scenes) {
    if (!scene) continue;
    SharedLock scene_lock(scene->mutex);
    for (const auto& effect : scene->visual_effects) {
      if (!effect) continue;
      std::lock_guard<std::recursive_mutex> lock(effect->mutex);
      if (effect->shader_resource) queue_effect_shader(engine, effect->shader_resource);
    }
  }
  for (const auto& scene : scenes) {
    if (!scene) continue;
    SharedLock scene_lock(scene->mutex);
    if (scene->loop) {
      ItemLock lock(*scene->loop);
      if (auto sound = scene->loop->sound(lock)) queue_medium(sound, sound->entry);
    }
    for (const auto& icon : scene->icons()) {
      ItemLock lock(*icon);
      if (auto sound = icon->sound(lock)) queue_medium(sound, sound->entry);
    }
    for (const auto& block : scene->blocks()) {
      ItemLock lock(*block);
      for (const auto& element : block->elements) {
        if (!element) continue;
        ItemLock element_lock(*element);
        if (auto sound = element->sound(element_lock)) queue_medium(sound, sound->entry);
      }
    }
  }

  // With 5 copy tasks and 2 scenes the total is 7: the pool counts to 5, and song_set_of() counts
  // the last two.
  total_ = static_cast<int>(tasks_.size() + scenes.size());
  count_ = 0;
  run_pool();
  // All threads of the pool have been joined, so the flag can be read without the mutex.
  if (failed_) {
    LOG(log::Error, "[model] the song was not saved: some of its media could not be stored");
    return false;
  }

  // The record is taken after the pool has finished, so that it sees the re-pointed entries and
  // not the old places of the media.
  const model::YorevaSoundSet record = song_set_of(model, [this] { step(); });
  if (model::yss::save(target_, record) != 0) {
    LOG(log::Error, "[model] the song's document could not be written");
    return false;
  }
  // Flag and container change only after the document was written; the failures above return with
  // both untouched.
  model.modified = false;
  model.resource = target_;
  return true;
}

bool Model::save(const std::shared_ptr<Resource>& target, const std::function<void(int, int)>& progress) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  SaveRun run(target, progress);
  if (run.save(*this)) return true;
  // Still under the model's mutex, so no other thread that takes it sees media that point into a
  // target whose save failed.
  run.undo();
  return false;
}

std::string song_set_record(Model& model) {
  std::lock_guard<std::recursive_mutex> hold(model.mutex);
  // No media are copied or re-pointed here, so the document describes them where they are now.
  return model::yss::song_document(song_set_of(model, nullptr));
}

bool save_song_file(const std::shared_ptr<Model>& model, const std::wstring& path, const ProgressFunction& progress) {
  // The one callback serves both phases, first the filling of the archive and then its writing.
  return save_song_file(model, path, progress, progress);
}

bool save_song_file(const std::shared_ptr<Model>& model, const std::wstring& path, const ProgressFunction& fill,
                    const ProgressFunction& write) {
  if (!model) return false;
  std::lock_guard<std::recursive_mutex> hold(model->mutex);
  // Remembered because a successful run.save() already switches the container and clears the flag,
  // while writing out the archive can still fail after that.
  const std::shared_ptr<Resource> previous = model->resource;
  const bool was_modified = model->modified;
  auto archive = std::make_shared<ResourceZip>(nullptr, ResourceEntry(ResourceAbsolute::instance(), path),
                                               ProgressFunction());
  SaveRun run(archive, fill);
  // The archive is written out only when all media and the document were put into it.
  if (run.save(*model) && archive->write_out(write)) return true;
  LOG(log::Error, "[model] the song could not be saved as %s; the file is left as it was", to_utf8(path));
  // Without this the media would go on pointing into an archive that was not written to the file.
  run.undo();
  // Assigned directly, so `changed` is not emitted. When run.save() itself failed, both members
  // still have these values and the assignments change nothing.
  model->resource = previous;
  model->modified = was_modified;
  return false;
}

}  // namespace yoreva::core
