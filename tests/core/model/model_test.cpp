/*
 * Checks the Model on its own: its starting state, how it follows the audio output rate, its
 * locks, its change signals, its scene list and the move to another container. Most tests create
 * it without an engine and count signals through connected handlers. The modified flag is checked
 * beside the signals, because edits must set it while rate reports and a change of container must
 * not.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/io/ResourceDir.h"
#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/Timeline.h"
#include "core/model/VisualEffect.h"

namespace yoreva::core {
namespace {

// Without an engine there is no output rate to take over, so it stays 0 and the weak engine
// pointer is empty. Shaders and the timeline refer back to their model through weak pointers,
// hence the lock() calls.
TEST(Model, StartsEmpty) {
  auto model = Model::create(nullptr);
  ASSERT_EQ(model->shaders.size(), 4u);
  for (const auto& shader : model->shaders) {
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->owner.lock(), model);
  }
  for (const auto& track : {model->master_track, model->loop_track}) {
    ASSERT_TRUE(track);
    // A track's volume is read with the track locked; the lock object passed in is the proof of
    // that.
    ItemLock lock(*track);
    EXPECT_EQ(track->volume(lock).volume, 100);
    EXPECT_EQ(track->volume(lock).pan, 50);
  }
  EXPECT_TRUE(model->scenes.empty());
  ASSERT_TRUE(model->timeline);
  EXPECT_TRUE(model->timeline->cues.empty());
  EXPECT_EQ(model->timeline->owner().lock(), model);
  EXPECT_EQ(model->output_rate, 0u);
  EXPECT_FALSE(model->modified);
  EXPECT_TRUE(model->engine.expired());
}

TEST(Model, StartsWithTheEngineRate) {
  Config config;
  auto engine = Core::create(config);
  auto model = Model::create(engine);
  EXPECT_EQ(model->engine.lock(), engine);
  unsigned rate = 0;
  // The rate is handed to a function that runs under the rate lock, so it is copied out for the
  // check afterwards.
  model->with_output_rate([&](std::uint32_t r) { rate = r; });
  EXPECT_GT(rate, 0u);
  // A model that is gone is no longer called.
  model.reset();
}

// Each report is passed on, even one that repeats the current rate: two reports of 48000 and one
// of 44100 give three signals.
TEST(Model, FollowsTheReportedRate) {
  auto model = Model::create(nullptr);
  std::vector<std::uint32_t> reported;
  model->rate_changed.connect([&](std::uint32_t rate) {
    reported.push_back(rate);
    // Handlers may read the rate while the follower holds the lock upgradable.
    EXPECT_EQ(model->output_rate, rate);
  });
  // Only the output rate is changed below, and it is the value that the model is expected to
  // follow.
  AudioInfo info(2, 2, 48000, 48000);
  model->on_audio_format(info);
  model->on_audio_format(info);
  info.output_sample_rate = 44100;
  model->on_audio_format(info);
  EXPECT_EQ(reported, (std::vector<std::uint32_t>{48000, 48000, 44100}));
  EXPECT_EQ(model->output_rate, 44100u);
  // The rate belongs to the audio device and not to the song, so there is nothing new to save.
  EXPECT_FALSE(model->modified);
}

TEST(Model, WithOutputRateReleasesTheLockWhenTheFunctionThrows) {
  auto model = Model::create(nullptr);
  EXPECT_THROW(model->with_output_rate([](std::uint32_t) { throw std::runtime_error("x"); }), std::runtime_error);
  // An exclusive try_lock succeeds only when nobody holds the lock, so one left behind by the
  // exception would show here. It has to be released by hand afterwards.
  EXPECT_TRUE(model->rate_lock.try_lock());
  model->rate_lock.unlock();
}

TEST(Model, NotifyOwnerMarksAndSignals) {
  auto model = Model::create(nullptr);
  int changes = 0;
  model->changed.connect([&] { ++changes; });
  // A weak pointer does not keep the model alive, so the reset below really destroys it.
  std::weak_ptr<Model> owner = model;
  notify_owner(owner);
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(changes, 1);
  model.reset();
  notify_owner(owner);  // nothing happens for a model that is gone
}

TEST(Model, TrackTryLockFailsWhileAnotherThreadHoldsIt) {
  auto model = Model::create(nullptr);
  auto& track = *model->master_track;
  ASSERT_TRUE(track.try_lock());
  EXPECT_TRUE(track.try_lock());  // recursive on the same thread
  // Undoes one of the two locks. The track is still held once, which is what the other thread must
  // run into.
  track.unlock();
  // Starts as true, so the expected false must have been written by the thread.
  std::atomic<bool> got{true};
  std::thread([&] { got = track.try_lock(); }).join();
  EXPECT_FALSE(got);
  track.unlock();
}

struct Counts {
  int changed = 0;
  int scenes = 0;
};

// The handlers count into the caller's object, which must therefore outlive any signal the model
// sends. The returned value is just a copy made when connecting, and the tests read their own
// object.
Counts watch(Model& model, Counts& counts) {
  model.changed.connect([&counts] { ++counts.changed; });
  model.scenes_changed.connect([&counts](const Model::SceneList&) { ++counts.scenes; });
  return counts;
}

TEST(Model, AddNewScene) {
  // A null model is allowed and gives no scene.
  EXPECT_EQ(Model::add_new_scene(nullptr, nullptr, L"x"), nullptr);
  auto model = Model::create(nullptr);
  Counts counts;
  watch(*model, counts);
  auto first = Model::add_new_scene(model, nullptr, L"Scene   1");
  ASSERT_TRUE(first);
  EXPECT_EQ(counts.scenes, 1);
  // The loop's new settings, the new list and the scene itself each mark the song.
  EXPECT_EQ(counts.changed, 3);
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(first->name(), L"Scene   1");
  EXPECT_EQ(first->id().size(), 32u);
  {
    ItemLock lock(*first->loop);
    // A new scene starts with these loop settings.
    EXPECT_EQ(first->loop->loop_data, (Loop::LoopData{4, 4, 120.0f}));
  }
  auto second = Model::add_new_scene(model, nullptr, L"b");
  // The second argument is the scene to insert in front of; null appends.
  auto before_second = Model::add_new_scene(model, second, L"c");
  // Belongs to the model but is not in its list, so there is no place to insert at and the next
  // scene goes to the end.
  auto stranger = Scene::create(model, "x", L"x");
  auto last = Model::add_new_scene(model, stranger, L"d");
  // The list grows from first to first, b, then first, c, b, and then d is appended.
  EXPECT_EQ(model->scenes, (Model::SceneList{first, before_second, second, last}));
}

TEST(Model, SetScenes) {
  auto model = Model::create(nullptr);
  auto a = Scene::create(model, "a", L"a");
  auto b = Scene::create(model, "b", L"b");
  // Held around each call of set_scenes and around the reads of the list. The mutex is recursive,
  // so code called from here on this thread may lock it again.
  std::lock_guard<std::recursive_mutex> hold(model->mutex);
  model->set_scenes({a, b});
  // The first call has marked the song. The flag is cleared and the counters are connected after
  // it, so they show the later calls alone.
  model->modified = false;
  Counts counts;
  watch(*model, counts);
  // The same scenes in the same order are no change: no signal and no mark.
  model->set_scenes({a, b});
  EXPECT_EQ(counts.changed + counts.scenes, 0);
  EXPECT_FALSE(model->modified);
  // A new order alone counts as a change and sends one signal of each kind.
  model->set_scenes({b, a});
  EXPECT_EQ(counts.scenes, 1);
  EXPECT_EQ(counts.changed, 1);
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(model->scenes, (Model::SceneList{b, a}));
}

// Covers each place that holds a medium: icon, block, block element, loop and effect. Entries in
// the old container move to the new one with their paths kept, and entries from elsewhere stay
// put.
TEST(Model, SetResourceMovesMediaOfTheOldContainer) {
  auto model = Model::create(nullptr);
  // The folders do not exist, as the test compares entries and never needs the contents of a file.
  auto old_container = std::make_shared<ResourceDir>(L"/nonexistent/old");
  auto built_in = std::make_shared<ResourceDir>(L"/nonexistent/res");
  auto new_container = std::make_shared<ResourceDir>(L"/nonexistent/new");
  // Assigned directly, so that nothing is moved before the call under test.
  model->resource = old_container;
  auto scene = Model::add_new_scene(model, nullptr, L"s");

  auto icon = Icon::create(model);
  auto res_icon = Icon::create(model);
  auto block = Block::create(model);
  auto effect = VisualEffect::make(model);
  effect->shader_resource = ShaderResource::make({old_container, L"files/fx"});
  {
    ItemLock lock(*icon);
    icon->set_image(lock, ImageResource::make({old_container, L"files/pic"}));
    icon->set_sound(lock, make_sound_resource({old_container, L"files/snd"}));
    ItemLock res_lock(*res_icon);
    res_icon->set_image(res_lock, ImageResource::make({built_in, L"images/star.png"}));
    ItemLock block_lock(*block);
    block->set_image(block_lock, ImageResource::make({old_container, L"files/blk"}));
    // The block needs a cell before a sound can be put into elements[0].
    block->set_element_count(block_lock, 1);
    ItemLock cell(*block->elements[0]);
    block->elements[0]->set_sound(cell, make_sound_resource({old_container, L"files/cell"}));
    ItemLock loop(*scene->loop);
    scene->loop->set_sound(loop, make_sound_resource({old_container, L"files/loop"}));
  }
  scene->add_icon(icon);
  scene->add_icon(res_icon);
  {
    // add_block and the effect list are used with the scene's exclusive lock held by the caller,
    // while add_icon above is called without it.
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    scene->add_block(block);
    scene->visual_effects.push_back(effect);
  }
  // Building the scene has marked the song, so the flag is cleared to show that set_resource
  // leaves it alone.
  model->modified = false;

  model->set_resource(new_container);
  EXPECT_EQ(model->resource, new_container);
  EXPECT_FALSE(model->modified);
  ItemLock lock(*icon);
  EXPECT_EQ(icon->image(lock)->resource, new_container);
  EXPECT_EQ(icon->image(lock)->path, L"files/pic");
  EXPECT_EQ(icon->sound(lock)->entry.resource, new_container);
  ItemLock res_lock(*res_icon);
  // This picture never belonged to the old container, so it must keep its own.
  EXPECT_EQ(res_icon->image(res_lock)->resource, built_in);
  ItemLock block_lock(*block);
  EXPECT_EQ(block->image(block_lock)->resource, new_container);
  ItemLock cell(*block->elements[0]);
  EXPECT_EQ(block->elements[0]->sound(cell)->entry.resource, new_container);
  EXPECT_EQ(effect->shader_resource->entry.resource, new_container);
  ItemLock loop(*scene->loop);
  EXPECT_EQ(scene->loop->sound(loop)->entry.resource, new_container);
  EXPECT_EQ(scene->loop->sound(loop)->entry.path, L"files/loop");
}

}  // namespace
}  // namespace yoreva::core
