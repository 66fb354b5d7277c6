/*
 * Builds scenes in memory and checks what they hold, how they are saved and copied, and what they
 * do when an item or the model changes. The loading tests pass a record through load, which leaves
 * resource requests in a Batches, and deliver then answers those requests with small generated
 * media. Scene lists are read under the scene's mutex, loops and items under their own ItemLock.
 * An item is signalled through raise with no scene lock held, because the scenes listing it change
 * their lists in response.
 */
#include "core/model/Scene.h"

#include <gtest/gtest.h>

#include "core/function/TickData.h"
#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Timeline.h"
#include "core/model/VisualEffect.h"
#include "tests/core/model/SceneTestSupport.h"

namespace yoreva::core {
namespace {

using fixtures::model_with_rate;
using fixtures::picture;
using SharedLock = boost::shared_lock<core::Scene::Mutex>;
using UniqueLock = boost::unique_lock<core::Scene::Mutex>;
using Record = Scene::Record;

// Collects the requests that loading a scene leaves behind. Loading and delivery are separate
// steps, so a test can count what was asked for before anything arrives.
struct Batches {
  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<ShaderResource> shaders;
  ResourceLoadBatch<SoundResource> sounds;

  // Sums the three media, so zero means that no request of any kind was made.
  std::size_t size() const { return images.size() + shaders.size() + sounds.size(); }

  // Every medium arrives decoded: pictures of one frame, short sounds, shaders.
  void deliver() {
    // The loader hands the requested entry to the clone, so one generated 40 by 20 picture can
    // answer requests for different files.
    load_requests(images, [](const ResourceEntry &entry) { return ImageResource::clone(*picture(40, 20), entry); }, {});
    // The sound is made at 48000, the same number the loading tests pass to model_with_rate.
    load_requests(
        sounds,
        [](const ResourceEntry &entry) { return make_sound_resource_at(*fixtures::constant_sound(48000, 100), entry); },
        {});
    load_requests(shaders, [](const ResourceEntry &entry) { return ShaderResource::make(entry); }, {});
  }
};

// Wraps Scene::from_record with a new MemoryResource that has had nothing put in it; the content
// comes later from Batches::deliver. The batches are filled by reference, so they must outlive the
// call and be delivered by the caller.
std::shared_ptr<Scene> load(const std::shared_ptr<Model> &model, const Record &record, Batches &batches) {
  return Scene::from_record(model, std::make_shared<fixtures::MemoryResource>(), record, batches.images,
                            batches.shaders, batches.sounds);
}

// A scene record with every kind of content, in the form that loading and
// saving keep.
Record full_record() {
  // Values are picked to be told apart after a round trip: lists have entries of unlike content,
  // and flags appear both set and cleared. A field that saving dropped or swapped would then break
  // the equality check.
  Record record;
  record.id = "5c1e9e0a3f2b4c6d8e7f9a0b1c2d3e4f";
  record.name = L"Verse";
  record.loop.name = L"groove.wav";
  record.loop.audio = L"files/groove.wav";
  record.loop.audio_volume.volume = 80;
  record.loop.beats = 4;
  record.loop.bars = 2;
  record.loop.bpm = 120.0f;

  model::YorevaSoundSet::Icon icon;
  icon.id = "icon-1";
  icon.name = L"kick";
  icon.image = L"files/kick.png";
  icon.animation_frames = {{0, 0}, {0, 1}, {0, 1}, {0, 1}};
  icon.position = Rect2f{10, 20, 100, 100};
  icon.audio = L"files/kick.wav";
  icon.audio_volume.pan = 20;
  icon.audio_range = AudioRange{0, -1};
  // Two unlike bits, so that a reversed pattern would not compare equal.
  icon.quantize.bits = {true, false};
  icon.phonic_mode = PhonicMode::Mono;
  record.icons.push_back(icon);
  // The second icon has a MIDI message but names no picture or sound, which covers the optional
  // fields being left out.
  model::YorevaSoundSet::Icon midi_icon;
  midi_icon.id = "icon-2";
  midi_icon.position = Rect2f{300, 20, 50, 50};
  midi_icon.midi = MidiMessage{MidiMessage::NoteOn, 1, 60, 100, 24};
  record.icons.push_back(midi_icon);

  model::YorevaSoundSet::Block block;
  block.id = "block-1";
  block.image = L"files/block.png";
  block.position = Rect2f{500, 100, 400, 200};
  block.vertical = false;
  block.animation = L"files/anim.png";
  block.animation_size = {200, 100};
  // One element plays a sound and the other sends MIDI, so both kinds pass through the same list
  // and their order is checked.
  block.elements.resize(2);
  block.elements[0].name = L"snare.wav";
  block.elements[0].audio = L"files/snare.wav";
  block.elements[0].audio_range = AudioRange{0, 50};
  block.elements[1].midi = MidiMessage{MidiMessage::ControlChange, 0, 7, 100, 0};
  record.blocks.push_back(block);

  // As many settings as a scene has shader slots, so the list can come back at the same length.
  // Only the second is changed, which makes a shifted slot visible.
  record.shaders.resize(4);
  record.shaders[1].on = true;
  record.shaders[1].params = {{1, 2, 3, 4}};

  // The first effect is off and has parameters, the second is on and has none; neither state may
  // be lost on the way.
  model::YorevaSoundSet::VisualEffect effect;
  effect.shader = L"files/wave.yshd";
  effect.on = false;
  effect.params = {9, 8};
  record.visual_effects.push_back(effect);
  record.visual_effects.push_back(model::YorevaSoundSet::VisualEffect{L"files/blur.yshd", true, {}});
  return record;
}

// A new scene must be usable without any record: four shader configs that are off with parameters
// at 127, a loop object with zero settings, and empty item lists. Creating it must also leave the
// model unmarked, since nothing has been added to the model yet.
TEST(Scene, CreateGivesOneConfigPerShaderSlotAndAnEmptyLoop) {
  auto model = model_with_rate(0);
  // The run of spaces in the name must survive, so names are not normalised.
  auto scene = Scene::create(model, "id", L"Scene   1");
  EXPECT_EQ(scene->id(), "id");
  EXPECT_EQ(scene->name(), L"Scene   1");
  SharedLock lock(scene->mutex);
  ASSERT_EQ(scene->shader_configs.size(), 4u);
  for (const auto &config : scene->shader_configs) {
    EXPECT_FALSE(config->on);
    EXPECT_EQ(config->params, (std::array<std::uint8_t, 4>{{127, 127, 127, 127}}));
  }
  ASSERT_TRUE(scene->loop);
  // The scene's lock does not stand in for the loop's: loop settings are read under the loop's own
  // ItemLock.
  ItemLock loop(*scene->loop);
  EXPECT_EQ(scene->loop->loop_data, (Loop::LoopData{0, 0, 0.0f}));
  EXPECT_TRUE(scene->icons().empty());
  EXPECT_TRUE(scene->blocks().empty());
  EXPECT_FALSE(model->modified);
}

// Settings are assigned to slots by index. Two settings fill slots 0 and 1 and leave 2 and 3 at
// the defaults; with six settings, the first four are used and the last two dropped.
TEST(Scene, ShaderSettingsFillTheSlotsInOrder) {
  struct Case {
    std::size_t settings;
    std::size_t recorded;  // configs that take their values from the record
  };
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{6, 4}}) {
    SCOPED_TRACE(c.settings);
    Record record;
    for (std::size_t i = 0; i < c.settings; ++i) {
      model::YorevaSoundSet::ShaderConfig setting;
      setting.on = true;
      // The first parameter carries the setting's index, so a setting in the wrong slot shows up.
      // Slot 0 stays distinguishable as well, because its recorded 0 differs from the default 127.
      setting.params = {{std::uint8_t(i), 0, 0, 0}};
      record.shaders.push_back(setting);
    }
    Batches batches;
    auto scene = load(model_with_rate(0), record, batches);
    SharedLock lock(scene->mutex);
    ASSERT_EQ(scene->shader_configs.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const auto &config = *scene->shader_configs[i];
      EXPECT_EQ(config.on, i < c.recorded) << i;
      EXPECT_EQ(config.params[0], i < c.recorded ? i : 127u) << i;
      EXPECT_EQ(config.params[3], i < c.recorded ? 0u : 127u) << i;
    }
  }
}

// Loading and saving must be exact inverses for a complete record, otherwise opening and saving a
// song would change it.
TEST(Scene, RecordRoundTripEqualsTheOriginal) {
  auto model = model_with_rate(48000);
  const Record record = full_record();
  Batches batches;
  auto scene = load(model, record, batches);
  ASSERT_TRUE(scene);
  // Pictures of the icon and the block (and the built-in animation), four
  // sounds, two shaders.
  EXPECT_EQ(batches.images.size(), 3u);
  // The loop, the first icon and the first block element name one sound file each, which makes
  // three. The MIDI icon and the MIDI element ask for none.
  EXPECT_EQ(batches.sounds.size(), 3u);
  EXPECT_EQ(batches.shaders.size(), 2u);
  batches.deliver();

  SharedLock lock(scene->mutex);
  EXPECT_EQ(scene->icons().size(), 2u);
  EXPECT_EQ(scene->blocks().size(), 1u);
  EXPECT_EQ(scene->visual_effects.size(), 2u);
  const Record back = scene->to_record();
  // The parts are compared before the whole record, so that a failure names the part that differs.
  EXPECT_EQ(back.loop, record.loop);
  EXPECT_EQ(back.icons, record.icons);
  EXPECT_EQ(back.blocks, record.blocks);
  EXPECT_EQ(back.shaders, record.shaders);
  EXPECT_EQ(back.visual_effects, record.visual_effects);
  EXPECT_EQ(back, record);
}

// A missing model gives a null scene, and the check for it has to come before any request is
// queued; otherwise the batches would hold requests for a scene that does not exist.
TEST(Scene, FromRecordWithoutModelRequestsNothing) {
  Batches batches;
  EXPECT_FALSE(load(nullptr, full_record(), batches));
  EXPECT_EQ(batches.size(), 0u);
}

std::shared_ptr<Icon> icon_of(const std::shared_ptr<Model> &model) { return Icon::create(model); }

// Signals an item the way its owner would, with the item's lock passed as proof to notify. Call it
// with no scene lock held, since the scenes that list the item edit their lists as a result.
void raise(const std::shared_ptr<IItem> &item) {
  ItemLock lock(*item);
  item->notify(lock);
}

// Null entries are ignored, duplicates are kept, and removal takes out every occurrence: {a, b, a}
// without a is {b}. Removing something that is not listed changes nothing. Here add_icon is called
// before the scene's mutex is taken, while the block and removal calls run under the exclusive
// lock.
TEST(Scene, ListsAddAndRemoveWholeEntries) {
  auto model = model_with_rate(0);
  auto scene = Scene::create(model, "s", L"s");
  auto a = icon_of(model);
  auto b = icon_of(model);
  scene->add_icon(nullptr);
  scene->add_icon(a);
  scene->add_icon(b);
  scene->add_icon(a);
  UniqueLock lock(scene->mutex);
  EXPECT_EQ(scene->icons(), (Scene::IconList{a, b, a}));
  scene->remove_icon(a);
  EXPECT_EQ(scene->icons(), (Scene::IconList{b}));
  scene->remove_icon(a);
  EXPECT_EQ(scene->icons(), (Scene::IconList{b}));

  auto block = Block::create(model);
  scene->add_block(nullptr);
  scene->add_block(block);
  scene->set_blocks({block, block});
  EXPECT_EQ(scene->blocks().size(), 2u);
  scene->remove_block(block);
  EXPECT_TRUE(scene->blocks().empty());
}

// One item may be listed in several scenes, and a single signal has to take it out of each of them
// while the other items stay.
TEST(Scene, AnItemThatSignalsLeavesEveryScene) {
  auto model = model_with_rate(0);
  auto one = Scene::create(model, "1", L"1");
  auto two = Scene::create(model, "2", L"2");
  auto kept = icon_of(model);
  auto left = icon_of(model);
  auto block = Block::create(model);
  for (const auto &scene : {one, two}) {
    scene->add_icon(kept);
    scene->add_icon(left);
    UniqueLock lock(scene->mutex);
    scene->add_block(block);
  }
  // The loop above has released both scene locks by now, as raise requires.
  raise(left);
  raise(block);
  for (const auto &scene : {one, two}) {
    SharedLock lock(scene->mutex);
    EXPECT_EQ(scene->icons(), (Scene::IconList{kept}));
    EXPECT_TRUE(scene->blocks().empty());
  }

  // An icon that a new list left out no longer reaches the scene; one that it
  // holds does.
  {
    UniqueLock lock(one->mutex);
    one->set_icons({left});
  }
  // The scene dropped this icon in the new list, so its signal must have no effect there, while
  // the next one empties the list.
  raise(kept);
  raise(left);
  SharedLock lock(one->mutex);
  EXPECT_TRUE(one->icons().empty());
  // The scene lets go of the items it no longer lists.
  EXPECT_EQ(left.use_count(), 1);
}

// A clone has its own loop, items, configs and effects under the new scene id, while item ids are
// kept and effects go on sharing their shader objects. Editing the copy therefore leaves the
// source's lists alone.
TEST(Scene, CloneCopiesEverythingIntoFreshObjects) {
  auto model = model_with_rate(48000);
  Batches batches;
  auto scene = load(model, full_record(), batches);
  batches.deliver();
  {
    // Changes the loop after loading, so that the later comparison proves the clone takes the
    // current state and not the record the scene came from. The block releases both locks before
    // clone is called.
    SharedLock lock(scene->mutex);
    ItemLock loop(*scene->loop);
    scene->loop->set_loop_data(loop, Loop::LoopData{3, 3, 90.0f});
  }
  auto copy = scene->clone("copy-id");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->id(), "copy-id");
  EXPECT_EQ(copy->name(), L"Verse");

  std::shared_ptr<Icon> copied_icon;
  {
    SharedLock source_lock(scene->mutex);
    SharedLock lock(copy->mutex);
    ASSERT_TRUE(copy->loop);
    EXPECT_NE(copy->loop, scene->loop);
    ASSERT_EQ(copy->icons().size(), 2u);
    EXPECT_NE(copy->icons()[0], scene->icons()[0]);
    // Same id but another object: code that looks items up by id finds the counterpart in the
    // copy, so identity has to be compared by pointer.
    EXPECT_EQ(copy->icons()[0]->id(), scene->icons()[0]->id());
    ASSERT_EQ(copy->blocks().size(), 1u);
    EXPECT_NE(copy->blocks()[0], scene->blocks()[0]);
    ASSERT_EQ(copy->shader_configs.size(), 4u);
    EXPECT_NE(copy->shader_configs[1], scene->shader_configs[1]);
    ASSERT_EQ(copy->visual_effects.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_NE(copy->visual_effects[i], scene->visual_effects[i]);
      // The shader and its resource are shared, so a clone needs no new shader load.
      EXPECT_EQ(copy->visual_effects[i]->shader_resource, scene->visual_effects[i]->shader_resource);
      EXPECT_EQ(copy->visual_effects[i]->shader, scene->visual_effects[i]->shader);
    }

    // Saved, the copy is the source under another id; loaded again, its effect
    // chain is the same.
    Record copied = copy->to_record();
    Record source = scene->to_record();
    EXPECT_EQ(copied.id, "copy-id");
    // The id is the one intended difference; with it evened out, the records must match
    // completely.
    copied.id = source.id;
    EXPECT_EQ(copied, source);
    Batches again;
    auto reloaded = load(model, copy->to_record(), again);
    again.deliver();
    SharedLock reloaded_lock(reloaded->mutex);
    EXPECT_EQ(reloaded->to_record().visual_effects, source.visual_effects);
    // Kept beyond this block so that the icon can be signalled once the scene locks are gone.
    copied_icon = copy->icons()[0];
  }

  // The copy's items are independent of the source's (raised with no scene lock
  // held).
  raise(copied_icon);
  SharedLock lock(scene->mutex);
  EXPECT_EQ(scene->icons().size(), 2u);
  SharedLock copy_lock(copy->mutex);
  EXPECT_EQ(copy->icons().size(), 1u);
}

// A scene does not keep its model alive. Once the model is gone, clone gives null and
// remove_from_model returns without harm, and the scene's own data can still be read.
TEST(Scene, CloneOfASceneWithoutModelIsEmpty) {
  auto model = model_with_rate(0);
  auto scene = Scene::create(model, "s", L"s");
  model.reset();
  EXPECT_FALSE(scene->clone("x"));
  scene->remove_from_model();
  EXPECT_EQ(scene->id(), "s");
}

// Play state is moved away from its starting point first, because a reset of untouched items would
// prove nothing. The block's tick counter starts at 1, one tick makes it 2, and the reset brings
// it back to 1.
TEST(Scene, ResetGivesEveryItemItsStartingPlayState) {
  auto model = model_with_rate(0);
  auto scene = Scene::create(model, "s", L"s");
  auto icon = icon_of(model);
  auto block = Block::create(model);
  scene->add_icon(icon);
  {
    UniqueLock lock(scene->mutex);
    scene->add_block(block);
  }
  TickData tick;
  {
    ItemLock lock(*icon);
    icon->trigger(lock, 0, tick, nullptr);
    ItemLock block_lock(*block);
    block->on_tick(block_lock, 0, tick, nullptr);
    EXPECT_TRUE(icon->triggered(lock));
    EXPECT_EQ(block->hit_state(block_lock).tick_counter, 2u);
  }
  scene->reset_play_state();
  ItemLock lock(*icon);
  EXPECT_FALSE(icon->triggered(lock));
  ItemLock block_lock(*block);
  EXPECT_EQ(block->hit_state(block_lock).tick_counter, 1u);
}

// Removal drops the scene from the model's list together with the cues that play it. Cues are
// matched by scene id: the cue made for the playback copy goes too, although that copy is another
// object and was never listed.
TEST(Scene, RemoveFromModelTakesItsCuesAlong) {
  auto model = model_with_rate(0);
  auto first = Scene::create(model, "first", L"1");
  auto second = Scene::create(model, "second", L"2");
  auto third = Scene::create(model, "third", L"3");
  auto playback_copy = second->clone("second");  // a copy that keeps the id
  {
    // The model's mutex is taken before the timeline's lock; the same order everywhere avoids a
    // deadlock.
    std::lock_guard<std::recursive_mutex> lock(model->mutex);
    model->set_scenes({first, second, third});
    ItemLock timeline(*model->timeline);
    model->timeline->set_cues(timeline, {model->timeline->create_cue(first), model->timeline->create_cue(second),
                                         model->timeline->create_cue(playback_copy)});
  }
  int changes = 0;
  int lists = 0;
  model->changed.connect([&] { ++changes; });
  model->scenes_changed.connect([&](const Model::SceneList &) { ++lists; });

  second->remove_from_model();
  EXPECT_EQ(model->scenes, (Model::SceneList{first, third}));
  EXPECT_EQ(lists, 1);
  {
    ItemLock timeline(*model->timeline);
    ASSERT_EQ(model->timeline->cues.size(), 1u);
    EXPECT_EQ(model->timeline->cues[0]->scene, first);
  }

  // A listed scene without cues: the change signal twice; one no longer listed:
  // once.
  changes = 0;
  // This scene is listed, so the scene list is announced a second time even though no cue has to
  // go.
  third->remove_from_model();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(model->scenes, (Model::SceneList{first}));
  changes = 0;
  // Repeating the call is allowed: it raises the change signal once more, but the scene list is
  // not announced again and its count stays at 2.
  third->remove_from_model();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(lists, 2);
}
}  // namespace
}  // namespace yoreva::core
