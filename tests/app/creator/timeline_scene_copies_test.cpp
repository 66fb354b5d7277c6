// A timeline's move to another scene plays that scene as it stands at the loop end, whatever
// changed it after the copy for the move was made ahead of time: the copy is taken only while it
// matches its scene, and the engine thread has it made again between its frames.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/creator/BlockElementCommands.h"
#include "app/creator/CommandSupport.h"
#include "app/creator/IconCommands.h"
#include "app/creator/ItemAddCommands.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/SceneCommands.h"
#include "app/creator/VisualEffectCommands.h"
#include "core/engine/TimelineSession.h"
#include "core/io/ResourceDir.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Loop.h"
#include "core/model/ResourceLoadBatch.h"
#include "core/model/Timeline.h"
#include "core/model/VisualEffect.h"
#include "tests/app/component/StageFixtures.h"

namespace yoreva::app {
namespace {

// An item's volume, pan and quantize grid, as text.
template <class Item>
void DescribeSettings(std::ostream& out, const Item& item, const core::ItemLock& lock) {
  const core::AudioVolume& volume = item.volume(lock);
  out << " volume " << volume.volume << "/" << volume.pan << " quantize ";
  for (const bool bit : item.quantize(lock).bits) out << (bit ? '1' : '0');
}

// What a scene plays and shows, as text: its name, its loop's data and sound, each icon's place,
// name, picture, sound with its range, volume and grid, each block's place, layout, volume and
// grid with each cell's place and sound, and each effect's parameters.
std::string Describe(core::Scene& scene) {
  std::ostringstream out;
  boost::shared_lock<core::Scene::Mutex> lock(scene.mutex);
  const std::wstring name = scene.name();
  out << "scene " << std::string(name.begin(), name.end());
  {
    core::ItemLock loop_lock(*scene.loop);
    out << "; loop " << scene.loop->loop_data.beats << "/" << scene.loop->loop_data.bars << " at "
        << scene.loop->loop_data.tempo << " sound " << scene.loop->sound(loop_lock).get();
  }
  for (const auto& icon : scene.icons()) {
    core::ItemLock icon_lock(*icon);
    const core::Rect2f& r = icon->position(icon_lock);
    const std::wstring icon_name = icon->name(icon_lock);
    const core::AudioData::Range range = icon->range(icon_lock);
    out << "; icon at " << r.x << "," << r.y << " " << std::string(icon_name.begin(), icon_name.end()) << " picture "
        << icon->image(icon_lock).get() << " sound " << icon->sound(icon_lock).get() << " from " << range.begin
        << " to " << range.end;
    DescribeSettings(out, *icon, icon_lock);
  }
  for (const auto& block : scene.blocks()) {
    core::ItemLock block_lock(*block);
    const core::Rect2f& r = block->position(block_lock);
    out << "; block at " << r.x << "," << r.y << " " << r.width << "x" << r.height
        << (block->vertical ? " stacked" : " side by side");
    DescribeSettings(out, *block, block_lock);
    for (const auto& cell : block->elements) {
      core::ItemLock cell_lock(*cell);
      const core::Rect2f& c = cell->rect(cell_lock);
      out << ", cell at " << c.x << "," << c.y << " " << c.width << "x" << c.height << " sound "
          << cell->sound(cell_lock).get();
    }
  }
  for (const auto& effect : scene.visual_effects) {
    std::lock_guard<std::recursive_mutex> effect_lock(effect->mutex);
    out << "; effect";
    for (const std::uint8_t p : effect->params) out << " " << int(p);
  }
  return out.str();
}

// A song of two scenes, "one" and "two", on a timeline of one loop of "one" and then "two" for
// ever. "two" has an icon at x = 10, a block of two cells stacked at x = 300 and an effect.
class TimelineCopies {
 public:
  TimelineCopies() {
    song.core->dispatcher = [this](std::function<void()> f) { dispatched.push_back(std::move(f)); };
    for (const auto& scene : {song.scene, two}) {
      core::ItemLock lock(*scene->loop);
      scene->loop->set_loop_data(lock, core::Loop::LoopData{4, 1, 120.0f});
    }
    {
      core::ItemLock lock(*icon);
      icon->set_image(lock, LoadPicture(*song.model, song.Entry(picture)));
      icon->set_position(lock, {10, 10, 100, 100});
    }
    two->add_icon(icon);
    {
      core::ItemLock lock(*block);
      block->set_position(lock, {300, 300, 200, 100});
      block->set_element_count(lock, 2);
    }
    {
      boost::unique_lock<core::Scene::Mutex> lock(two->mutex);
      two->add_block(block);
    }
    effect->params = {1, 2, 3};
    StoreVisualEffects(two, {effect});

    core::Timeline::CueList cues;
    for (const auto& [scene, repeat] : {std::pair{song.scene, 1}, std::pair{two, 0}}) {
      auto cue = core::Timeline::Q::create(song.model->timeline, scene);
      cue->set_repeat(repeat);
      cues.push_back(cue);
    }
    core::ItemLock lock(*song.model->timeline);
    song.model->timeline->set_cues(lock, cues);
  }

  // The session at the start: the copy of "two" is asked for, and made.
  void Start() {
    session = core::TimelineSession::create(song.core, song.model);
    RunDispatched();
  }
  void RunDispatched() {
    auto queue = std::move(dispatched);
    dispatched.clear();
    for (auto& f : queue) f();
  }
  // The engine thread between two frames, then the GUI thread.
  void BetweenFrames() {
    session->after_frame(core::core_thread_tag{});
    RunDispatched();
  }
  // The end of the loop of "one": the timeline moves to "two".
  void LoopEnd() {
    core::TickData at;
    {
      core::Session::Lock lock(*session);
      at = session->position(lock).tick_data;
    }
    at.tick = 96;
    at.global_tick += 96;
    session->on_loop_end(0, at);
  }
  // A short sound file, "hit.wav".
  core::ResourceEntry Sound() const { return song.Entry(song.Wav("hit.wav")); }
  std::shared_ptr<core::Scene> Playing() {
    core::Session::Lock lock(*session);
    return session->position(lock).scene;
  }

  testing::StageSong song;
  std::shared_ptr<core::Scene> two = core::Model::add_new_scene(song.model, nullptr, L"two");
  std::wstring picture = song.Png("icon.png", 8, 8);
  std::shared_ptr<core::Icon> icon = core::Icon::create(song.model);
  std::shared_ptr<core::Block> block = core::Block::create(song.model);
  std::shared_ptr<core::VisualEffect> effect = core::VisualEffect::make(song.model);
  std::vector<std::function<void()>> dispatched;
  std::shared_ptr<core::TimelineSession> session;
  // What a row keeps between the moments before and after the copy.
  std::shared_ptr<ICommand> edit;
  core::ResourceLoadBatch<core::ImageResource> images;
};

std::shared_ptr<IconCommand> MoveIcon(TimelineCopies& t, float x) {
  return ChangeItem(t.two, t.icon, [&](const core::ItemLock& lock) { t.icon->set_position(lock, {x, 10, 100, 100}); });
}

std::shared_ptr<core::BlockElement> FirstCell(TimelineCopies& t) {
  core::ItemLock lock(*t.block);
  return t.block->elements.front();
}

// The icon and the block, selected together.
core::ItemSelection::ItemList IconAndBlock(TimelineCopies& t) { return {t.icon, t.block}; }

struct ChangeRow {
  const char* name;
  // Done before the copy is made (may be empty).
  std::function<void(TimelineCopies&)> before;
  // The change of "two" after its copy was made.
  std::function<void(TimelineCopies&)> change;
};

void PrintTo(const ChangeRow& row, std::ostream* out) { *out << row.name; }

class ChangedBeforeTheLoopEnd : public ::testing::TestWithParam<ChangeRow> {};

// Each change of "two" after its copy: at the loop end "two" plays as it stands. Asked for at
// once, the loop end copies it on the spot (and counts the copy); once the engine thread has had
// a frame, a new copy is ready and the loop end takes it.
TEST_P(ChangedBeforeTheLoopEnd, TheMovePlaysTheSceneAsItStands) {
  const ChangeRow& row = GetParam();
  for (const bool frame_between : {false, true}) {
    SCOPED_TRACE(frame_between ? "with a frame between the change and the loop end" : "at once");
    TimelineCopies t;
    if (row.before) row.before(t);
    t.Start();
    const std::string copied = Describe(*t.two);
    row.change(t);
    const std::string now = Describe(*t.two);
    ASSERT_NE(now, copied) << "the change changed nothing";
    if (frame_between) t.BetweenFrames();
    core::audio_waits::reset();
    t.LoopEnd();
    const std::shared_ptr<core::Scene> playing = t.Playing();
    ASSERT_TRUE(playing);
    EXPECT_NE(playing, t.two) << "the song's own scene plays";
    EXPECT_EQ(Describe(*playing), now);
    EXPECT_EQ(core::audio_waits::scene_copies(), frame_between ? 0 : 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedBeforeTheLoopEnd,
    ::testing::Values(
        ChangeRow{"AnIconMoved", nullptr, [](TimelineCopies& copies) { ASSERT_TRUE(MoveIcon(copies, 500)->Execute()); }},
        ChangeRow{"AnIconAdded", nullptr,
                  [](TimelineCopies& copies) {
                    const auto command = CreateIconAddCommand(copies.two, copies.song.Entry(copies.picture), {900, 500});
                    ASSERT_TRUE(command && command->Execute());
                  }},
        ChangeRow{"AnEffectsParameter", nullptr,
                  [](TimelineCopies& copies) {
                    auto command = std::make_shared<VisualEffectParamCommand>(copies.two, copies.effect);
                    {
                      std::lock_guard<std::recursive_mutex> lock(copies.effect->mutex);
                      copies.effect->set_params({1, 200, 3});
                    }
                    ASSERT_TRUE(command->Execute());
                  }},
        ChangeRow{"AnEditUndone",
                  [](TimelineCopies& copies) {
                    copies.edit = MoveIcon(copies, 300);
                    copies.edit->Execute();
                  },
                  [](TimelineCopies& copies) { copies.edit->Undo(); }},
        ChangeRow{"AnEditRedone",
                  [](TimelineCopies& copies) {
                    copies.edit = MoveIcon(copies, 300);
                    copies.edit->Execute();
                    copies.edit->Undo();
                  },
                  [](TimelineCopies& copies) { copies.edit->Redo(); }},
        ChangeRow{"ASoundSetByACommand", nullptr,
                  [](TimelineCopies& copies) {
                    const auto command = CreateIconSoundCommand(copies.two, copies.icon, copies.Sound());
                    ASSERT_TRUE(command && command->Execute());
                  }},
        ChangeRow{"TheLoopsTempo", nullptr,
                  [](TimelineCopies& copies) {
                    core::ItemLock lock(*copies.two->loop);
                    copies.two->loop->set_loop_data(lock, core::Loop::LoopData{4, 1, 90.0f});
                  }},
        ChangeRow{"ARename", nullptr,
                  [](TimelineCopies& copies) {
                    boost::unique_lock<core::Scene::Mutex> lock(copies.two->mutex);
                    copies.two->set_name(L"renamed");
                  }},
        // The played part alone: the sound and the name stay.
        ChangeRow{"AnIconsSoundRange",
                  [](TimelineCopies& copies) {
                    const auto command = CreateIconSoundCommand(copies.two, copies.icon, copies.Sound());
                    ASSERT_TRUE(command && command->Execute());
                  },
                  [](TimelineCopies& copies) {
                    AudioRangeItemCommand command(copies.two, copies.icon, core::AudioData::Range{100, 2000});
                    ASSERT_TRUE(command.Execute());
                  }},
        // The loop's sound alone, through the loop command (a dropped file also renames the loop
        // and sets its loop data, which count on their own).
        ChangeRow{"TheLoopsSound", nullptr,
                  [](TimelineCopies& copies) {
                    const auto command = MakeLoopCommand(copies.two);
                    const core::ReadySound sound = core::load_sound_entry(copies.song.model, copies.Sound());
                    {
                      core::ItemLock lock(*command->loop);
                      command->loop->set_sound(lock, sound);
                    }
                    ASSERT_TRUE(command->Execute());
                  }},
        ChangeRow{"AnEffectAdded", nullptr,
                  [](TimelineCopies& copies) {
                    const auto added = core::VisualEffect::make(copies.song.model);
                    added->params = {7, 8};
                    VisualEffectAddCommand command(copies.two, added, nullptr);
                    ASSERT_TRUE(command.Execute());
                  }},
        ChangeRow{"AnEffectRemoved", nullptr,
                  [](TimelineCopies& copies) {
                    const auto command = CreateVisualEffectRemoveCommand(copies.two, copies.effect);
                    ASSERT_TRUE(command && command->Execute());
                  }},
        // The cell already bears the file's name, so the sound is all that changes.
        ChangeRow{"ABlockCellsSound",
                  [](TimelineCopies& copies) {
                    const auto cell = FirstCell(copies);
                    core::ItemLock lock(*cell);
                    cell->set_name(lock, L"hit.wav");
                  },
                  [](TimelineCopies& copies) {
                    const auto command = CreateBlockElementSoundCommand(copies.two, FirstCell(copies), copies.Sound());
                    ASSERT_TRUE(command && command->Execute());
                  }},
        ChangeRow{"TheBlocksDivision", nullptr,
                  [](TimelineCopies& copies) {
                    const auto command = CreateBlocksElementsCommand(copies.two, core::ItemSelection(copies.block), 3);
                    ASSERT_TRUE(command && command->Execute());
                  }},
        ChangeRow{"TheBlocksOrientation", nullptr,
                  [](TimelineCopies& copies) {
                    BlocksVerticalCommand command(copies.two, core::ItemSelection(copies.block), false);
                    ASSERT_TRUE(command.Execute());
                  }},
        // As the knob does: each item takes its new volume while it is dragged, and the command
        // records the drag.
        ChangeRow{"TheVolume", nullptr,
                  [](TimelineCopies& copies) {
                    AudioVolumeItemCommand command(copies.two, IconAndBlock(copies));
                    ASSERT_EQ(command.entries.size(), 2u);
                    for (auto& entry : command.entries) {
                      entry.new_value.volume = 60;
                      entry.new_value.pan = 20;
                      entry.new_value.update_gain();
                      core::ItemLock lock(*entry.item);
                      entry.item->set_volume(lock, entry.new_value);
                    }
                    ASSERT_TRUE(command.Execute());
                  }},
        ChangeRow{"TheQuantize", nullptr,
                  [](TimelineCopies& copies) {
                    const core::Quantize grid{{true, false, true, false}};
                    ItemQuantizeCommand command(copies.two, IconAndBlock(copies), grid);
                    ASSERT_EQ(command.entries.size(), 2u);
                    ASSERT_TRUE(command.Execute());
                  }},
        ChangeRow{"APictureThatArrivesAfterTheLoad",
                  [](TimelineCopies& copies) {
                    // An icon read from the song file, whose picture the loader delivers later.
                    core::Icon::Record record;
                    record.image = L"icon.png";
                    record.position = {700, 10, 100, 100};
                    core::ResourceLoadBatch<core::SoundResource> sounds;
                    copies.two->add_icon(core::Icon::create_from_record(
                        copies.song.model, std::make_shared<core::ResourceDir>(copies.song.dir.path().wstring()), record, copies.images,
                        sounds));
                  },
                  [](TimelineCopies& copies) {
                    core::load_requests(
                        copies.images,
                        [&](const core::ResourceEntry& entry) {
                          auto image = core::ImageResource::make(entry);
                          std::vector<std::uint8_t> work;
                          EXPECT_TRUE(image->load(work, copies.song.core->getShared()));
                          return image;
                        },
                        {});
                  }}),
    [](const ::testing::TestParamInfo<ChangeRow>& row) { return std::string(row.param.name); });

// A loop end that copies its scene on the spot, on the audio thread, takes the scene's effect
// chain and shader settings as they are, without their locks: on the engine thread a shader
// paints, and compiles, under them. Another thread holds the effect's and a setting's lock for
// as long as the loop end runs; the scene plays as it stands, its effect's parameters with it.
TEST(TimelineCopiesOnTheSpot, ALoopEndWaitsForNoEffectNorShaderSetting) {
  TimelineCopies t;
  t.Start();
  ASSERT_TRUE(MoveIcon(t, 500)->Execute());  // the copy made ahead matches no more
  ASSERT_FALSE(t.two->shader_configs.empty());
  const std::shared_ptr<core::ShaderConfig> setting = t.two->shader_configs.front();
  std::promise<void> held;
  std::promise<void> release;
  std::thread painter([&] {
    std::lock_guard<std::recursive_mutex> effect_lock(t.effect->mutex);
    std::lock_guard<std::mutex> setting_lock(setting->mutex);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  core::audio_waits::reset();
  std::promise<void> ended;
  std::thread audio([&] {
    t.LoopEnd();
    ended.set_value();
  });
  // A failure guard only: a loop end that waits for those locks ends once they are released.
  const bool ended_while_held = ended.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  release.set_value();
  painter.join();
  audio.join();
  EXPECT_TRUE(ended_while_held) << "the loop end waited for the effect's or the setting's lock";
  EXPECT_EQ(core::audio_waits::scene_copies(), 1);
  const std::shared_ptr<core::Scene> playing = t.Playing();
  ASSERT_TRUE(playing);
  EXPECT_NE(playing, t.two) << "the song's own scene plays";
  EXPECT_EQ(Describe(*playing), Describe(*t.two));
}

}  // namespace
}  // namespace yoreva::app
