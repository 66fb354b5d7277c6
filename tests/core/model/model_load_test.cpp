/*
 * Writes small songs into folders, loads them into models and checks what arrives: scenes, decoded
 * media, shaders and progress calls. A test fills a SongRecord, puts the media files beside it and
 * writes the record before loading, because the load reads from the song's container. The fixture
 * owns the engine and a log of progress calls, which most success cases here compare with the
 * number of distinct media. Failed loads are checked against the state the model had before.
 * Loaded items are read under their own locks, after the scene's lock where they come from its
 * lists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <boost/thread/lock_types.hpp>

#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Loop.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/VisualEffect.h"
#include "tests/core/model/SongFileFixtures.h"
#include "common/logger/LogSinks.h"

namespace yoreva::core {
namespace {

using namespace fixtures;

using Calls = std::vector<std::pair<int, int>>;

// Records the progress calls with the threads they came from, and whether two overlapped.
struct ProgressLog {
  // The returned function captures this log, so the log has to outlive the load that calls it.
  std::function<void(int, int)> function() {
    return [this](int done, int total) {
      // exchange returns the old value: true means that another call has entered and not yet left.
      if (inside.exchange(true)) overlapped = true;
      {
        // Guards the containers even when calls do overlap, so that an overlap is reported without
        // damaging the log.
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(done, total);
        threads.insert(std::this_thread::get_id());
      }
      // Gives other threads a chance to run while `inside` is still set, which makes an overlap
      // likelier to be seen.
      std::this_thread::yield();
      inside = false;
    };
  }
  std::mutex mutex;
  Calls calls;
  std::set<std::thread::id> threads;
  std::atomic<bool> inside{false};
  bool overlapped = false;
};

// For a total of 3 this gives {1, 3}, {2, 3}, {3, 3}. Comparing with it checks the order as well
// as the count, so a skipped or repeated step fails.
Calls steps(int total) {
  Calls calls;
  for (int i = 1; i <= total; ++i) calls.emplace_back(i, total);
  return calls;
}

// The scene's lock covers the lookup and ends on return; the shared pointer keeps the icon alive
// afterwards. The caller still has to lock the icon before reading it.
std::shared_ptr<Icon> icon_at(const std::shared_ptr<Model>& model, std::size_t scene, std::size_t icon) {
  boost::shared_lock<core::Scene::Mutex> lock(model->scenes.at(scene)->mutex);
  return model->scenes.at(scene)->icons().at(icon);
}

class ModelLoad : public ::testing::Test {
 protected:
  // A new model of the engine with `song` loaded into it, its progress in `progress`.
  std::shared_ptr<Model> load(const SongFolder& song) {
    // Uses EXPECT because the fatal ASSERT macros return without a value and cannot stand in a
    // function that returns the model.
    auto model = Model::create(engine.core);
    EXPECT_TRUE(model->load(song.container, progress.function()));
    return model;
  }

  Engine engine;
  ProgressLog progress;
};

TEST_F(ModelLoad, SixDistinctMediaGiveSixStepsFromTheLoaders) {
  SongFolder song;
  song.put("files/a.png", png_file(1));
  song.put("files/b.png", png_file(2));
  for (int i = 0; i < 3; ++i) song.put("files/s" + std::to_string(i) + ".wav", sound_file(i));
  song.put_effect("fx", {L"fx", L"conf", L"vertex", L"", L"fragment"}, png_file(3));

  SongRecord record;
  auto scene = scene_record("one");
  scene.loop.audio = L"files/s0.wav";
  scene.icons.push_back(icon_record("i1", L"files/a.png", L"files/s1.wav"));
  scene.icons.push_back(icon_record("i2", L"files/b.png", L"files/s2.wav"));
  scene.icons.push_back(icon_record("i3", L"files/a.png", L"files/s1.wav"));  // same media again
  scene.visual_effects.push_back({L"fx", true, {1, 2}});
  record.scenes.push_back(scene);
  record.master_track.volume = 80;
  song.write(record);

  auto model = load(song);

  // Two pictures, three sounds and one effect make six. The third icon repeats files of the first
  // and adds no step.
  EXPECT_EQ(progress.calls, steps(6));
  EXPECT_FALSE(progress.overlapped);
  // The thread that called load made none of the progress calls, so a progress function has to
  // cope with being called from elsewhere.
  EXPECT_EQ(progress.threads.count(std::this_thread::get_id()), 0u);
  EXPECT_FALSE(model->modified);
  EXPECT_EQ(model->resource, song.container);
  ASSERT_EQ(model->scenes.size(), 1u);

  // Every item holds its decoded media; items naming one file share one resource.
  auto first = icon_at(model, 0, 0);
  auto third = icon_at(model, 0, 2);
  {
    ItemLock a(*first);
    ItemLock c(*third);
    ASSERT_TRUE(first->image(a));
    EXPECT_EQ(first->image(a)->width, 8);
    EXPECT_EQ(first->image(a)->frames.size(), 1u);
    // Compares pointers, so both icons have to hold the same resource and not two equal pictures.
    EXPECT_EQ(first->image(a), third->image(c));
    ASSERT_TRUE(first->sound(a));
    EXPECT_TRUE(first->sound(a)->audio.samples);
    EXPECT_EQ(first->sound(a), third->sound(c));
  }
  {
    const auto& loop = model->scenes[0]->loop;
    ItemLock lock(*loop);
    ASSERT_TRUE(loop->sound(lock));
    EXPECT_EQ(loop->sound(lock)->entry.path, L"files/s0.wav");
  }
  {
    const auto& effect = model->scenes[0]->visual_effects.at(0);
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    ASSERT_TRUE(effect->shader_resource);
    EXPECT_EQ(effect->shader_resource->entry, ResourceEntry(song.container, L"fx"));
    // The effect's shader was read and its program built from the stored texts.
    EXPECT_EQ(effect->shader_resource->record.fragment, L"fragment");
    EXPECT_EQ(effect->shader_resource->banner_image.cols, 8);
    ASSERT_TRUE(effect->shader);
    // The shader has a mutex of its own, taken here while the effect's is held.
    std::lock_guard<std::mutex> shader_lock(effect->shader->mutex);
    EXPECT_EQ(effect->shader->vertex, L"vertex");
    EXPECT_EQ(effect->shader->resource, effect->shader_resource);
    EXPECT_EQ(effect->params, (std::vector<std::uint8_t>{1, 2}));
  }
  ItemLock master(*model->master_track);
  EXPECT_EQ(model->master_track->volume(master).volume, 80);
}

TEST_F(ModelLoad, TenIconsOfOnePictureDecodeItOnce) {
  SongFolder song;
  song.put("files/pic.png", png_file(5));
  SongRecord record;
  auto scene = scene_record("s");
  for (int i = 0; i < 10; ++i) scene.icons.push_back(icon_record("i" + std::to_string(i), L"files/pic.png"));
  record.scenes.push_back(scene);
  song.write(record);

  auto model = load(song);
  EXPECT_EQ(progress.calls, steps(1));
  // Raw pointers serve as identities; the icons in the model keep the pictures alive.
  std::set<const ImageResource*> pictures;
  for (std::size_t i = 0; i < 10; ++i) {
    auto icon = icon_at(model, 0, i);
    ItemLock lock(*icon);
    pictures.insert(icon->image(lock).get());
  }
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ((*pictures.begin())->frames.size(), 1u);
}

TEST_F(ModelLoad, AMissingSoundStillLoadsTheSong) {
  SongFolder song;
  SongRecord record;
  auto scene = scene_record("s");
  scene.icons.push_back(icon_record("i", L"", L"files/gone.wav"));
  record.scenes.push_back(scene);
  song.write(record);

  auto model = Model::create(engine.core);
  // A main log that passes errors only.
  yoreva::testing::TempDir logs;
  const auto sink = log::install_main_sink(logs.path(), log::Error, true);
  const bool loaded = model->load(song.container, nullptr);
  // The sink is removed before the result is asserted, because a failing ASSERT leaves the test at
  // once and would keep the sink installed.
  log::remove_sink(sink);
  ASSERT_TRUE(loaded);
  const std::string errors = yoreva::testing::read_file(logs / log::kMainLogName);
  EXPECT_NE(errors.find("[Error] [model] cannot load the sound files/gone.wav"), std::string::npos) << errors;
  auto icon = icon_at(model, 0, 0);
  ItemLock lock(*icon);
  // The icon keeps a resource for the missing file, just without samples, so code that plays it
  // has to check the samples and not the pointer alone.
  ASSERT_TRUE(icon->sound(lock));
  EXPECT_FALSE(icon->sound(lock)->audio.samples);
}

TEST_F(ModelLoad, FailuresLeaveTheModelAsItWas) {
  SongFolder good;
  SongRecord record;
  record.scenes.push_back(scene_record("kept"));
  good.write(record);
  SongFolder empty;  // no song document

  // The container is good here, so the missing engine alone makes the load fail.
  const std::shared_ptr<Model> without_engine = Model::create(nullptr);
  EXPECT_FALSE(without_engine->load(good.container, nullptr));
  EXPECT_TRUE(without_engine->scenes.empty());
  EXPECT_FALSE(without_engine->resource);

  auto model = Model::create(engine.core);
  ASSERT_TRUE(model->load(good.container, nullptr));
  // A copy of the list to compare with after the failed loads, which must leave the same scenes in
  // place.
  const Model::SceneList scenes = model->scenes;
  // A successful load leaves the model unmodified, so the flag is set here to show that a failed
  // one does not clear it.
  model->mark_modified();

  struct Case {
    const char* what;
    std::shared_ptr<Resource> container;
  };
  for (const Case& c : {Case{"no container", nullptr}, Case{"no song document", empty.container}}) {
    SCOPED_TRACE(c.what);
    bool called = false;
    EXPECT_FALSE(model->load(c.container, [&](int, int) { called = true; }));
    EXPECT_FALSE(called);
    // Nothing half-open: a later save still goes to the song that is open.
    EXPECT_EQ(model->resource, good.container);
    EXPECT_EQ(model->scenes, scenes);
    EXPECT_TRUE(model->modified);
  }
}

TEST_F(ModelLoad, TheSongsShadersCompileOnTheEngineThread) {
  SongFolder song;
  SongRecord record;
  record.shaders.push_back({L"", L"conf0", L"v0", L"", L"f0"});
  record.shaders.push_back({L"", L"conf1", L"v1", L"g1", L"f1"});
  song.write(record);

  // Gives the engine its thread, whose id the compile calls are compared with below.
  engine.core->start();
  std::mutex mutex;
  std::vector<std::pair<std::wstring, std::uint32_t>> compiled;
  // The replacement compiler runs on the engine thread, hence the mutex around the list it shares
  // with the test.
  Shader::set_compiler([&](Shader& shader) {
    std::lock_guard<std::mutex> lock(mutex);
    compiled.emplace_back(shader.conf, Core::current_thread_id());
    Shader::ShaderStatus status;
    // The load has to store the returned status: the 3 is looked for in the model's shader
    // afterwards.
    status.link.status = 3;
    return status;
  });
  auto model = Model::create(engine.core);
  const auto kept = Shader::make(model);
  // The song names two shaders, for slots 0 and 1. Slot 2 gets a shader of its own so that the
  // test can tell whether the load replaces it.
  model->shaders[2] = kept;
  const bool loaded = model->load(song.container, nullptr);
  // The compiler refers to local variables, so it is taken out before an ASSERT can end the test
  // and destroy them.
  Shader::set_compiler(nullptr);
  ASSERT_TRUE(loaded);

  const std::uint32_t engine_thread = engine.core->engine_thread_id();
  // The untouched slots 2 and 3 are not compiled, so there are two entries for four slots.
  ASSERT_EQ(compiled.size(), 2u);
  EXPECT_EQ(compiled[0], std::make_pair(std::wstring(L"conf0"), engine_thread));
  EXPECT_EQ(compiled[1], std::make_pair(std::wstring(L"conf1"), engine_thread));
  ASSERT_EQ(model->shaders.size(), 4u);
  ASSERT_TRUE(model->shaders[1]);
  {
    Shader::Lock lock(model->shaders[1]->mutex);
    EXPECT_EQ(model->shaders[1]->geometry, L"g1");
    EXPECT_EQ(model->shaders[1]->status.link.status, 3);
  }
  EXPECT_EQ(model->shaders[2], kept);
  // A slot the song names no shader for keeps the empty shader it was created with.
  ASSERT_TRUE(model->shaders[3]);
  Shader::Lock lock(model->shaders[3]->mutex);
  EXPECT_TRUE(model->shaders[3]->conf.empty());
  EXPECT_EQ(model->shaders[3]->status.link.status, 0);
}

TEST_F(ModelLoad, BlocksAndTheirCellsGetTheirMedia) {
  SongFolder song;
  song.put("files/back.png", png_file(1, 16, 16));
  song.put("files/anim.png", png_file(2));
  song.put("files/cell.wav", sound_file(3));
  SongRecord record;
  auto scene = scene_record("s");
  model::YorevaSoundSet::Block block;
  block.id = "b";
  block.image = L"files/back.png";
  block.animation = L"files/anim.png";
  block.position = Rect2f{300.0f, 300.0f, 400.0f, 200.0f};
  model::YorevaSoundSet::BlockElement cell;
  cell.audio = L"files/cell.wav";
  // Both cells name one sound, so the block needs three media in total: background, animation and
  // that sound.
  block.elements = {cell, cell};
  scene.blocks.push_back(block);
  record.scenes.push_back(scene);
  song.write(record);

  auto model = load(song);
  EXPECT_EQ(progress.calls, steps(3));
  std::shared_ptr<Block> loaded;
  {
    boost::shared_lock<core::Scene::Mutex> lock(model->scenes.at(0)->mutex);
    loaded = model->scenes[0]->blocks().at(0);
  }
  ItemLock lock(*loaded);
  ASSERT_TRUE(loaded->image(lock));
  // The background was written 16 pixels wide, unlike the animation with its default size, so a
  // mix-up of the two would show here.
  EXPECT_EQ(loaded->image(lock)->width, 16);
  ASSERT_TRUE(loaded->animation(lock));
  ASSERT_EQ(loaded->elements.size(), 2u);
  std::shared_ptr<SoundResource> sounds[2];
  for (std::size_t i = 0; i < 2; ++i) {
    // A cell has its own lock, taken while the block's lock is held for access to the list of
    // cells.
    ItemLock cell_lock(*loaded->elements[i]);
    sounds[i] = loaded->elements[i]->sound(cell_lock);
  }
  ASSERT_TRUE(sounds[0]);
  EXPECT_TRUE(sounds[0]->audio.samples);
  EXPECT_EQ(sounds[0], sounds[1]);
}

}  // namespace
}  // namespace yoreva::core
