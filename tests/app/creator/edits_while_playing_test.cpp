// Edits of a scene while it plays: whatever an edit loads, decodes or prepares, it does before it
// takes the lock of the item (or the scene) that it changes, and holds that lock only to store
// the result. The audio thread fires and mixes the items under those locks, so its tick and its
// buffer go on while the edit is still at its work.
//
// That is shown by what the edits did: the record of work done under a lock that the audio thread
// takes (LockHolds.h) stays empty. Each loader row runs one edit with a dropped file whose read
// notes itself as such work, as decoding, resampling and making a picture's masks do.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/thread/locks.hpp>
#include <functional>
#include <ostream>
#include <sstream>

#include "app/creator/BlockCommands.h"
#include "app/creator/BlockElementCommands.h"
#include "app/creator/IconCommands.h"
#include "app/creator/ItemCommands.h"
#include "app/creator/SceneCommands.h"
#include "app/creator/TimelineCommands.h"
#include "app/creator/VisualEffectCommands.h"
#include "core/audio/AudioInfo.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/function/TickData.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/ItemPicture.h"
#include "core/model/Loop.h"
#include "core/model/Timeline.h"
#include "common/util/LockHolds.h"
#include "support/WorkUnderLocks.h"
#include "tests/app/component/StageFixtures.h"

namespace yoreva::app {
namespace {

// A container of one file, whose read is slow work (as a file on a slow disk is).
class DroppedFile : public core::Resource {
 public:
  explicit DroppedFile(std::string bytes) : bytes_(std::move(bytes)) {}

  core::ResourceEntry location() const override { return {}; }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring&) const override {
    lock_holds::note_work("reading a dropped file");
    read_ = true;
    return std::make_unique<std::istringstream>(bytes_);
  }
  bool read() const { return read_; }

 private:
  const std::string bytes_;
  mutable bool read_ = false;
};

// The stage's song playing in a scene session at 48 kHz: an icon and a block cell with sounds,
// and a loop of one 4/4 bar at 120 bpm that sounds. The cell's sound plays from the start.
struct Playing {
  Playing() {
    song.model->on_audio_format(core::AudioInfo(0, 2, 48000, 48000));
    icon = song.AddIcon({100, 100, 200, 200}, song.Png("icon.png", 8, 8));
    block = song.AddBlock({400, 100, 200, 200}, 2);
    cell = testing::StageSong::Cells(block)[0];
    for (core::SoundItemImpl* item : std::initializer_list<core::SoundItemImpl*>{icon.get(), cell.get()}) {
      core::ItemLock lock(*item);
      item->set_sound(lock, Sound(44100, 4410));
    }
    {
      core::ItemLock lock(*song.scene->loop);
      song.scene->loop->set_loop_data(lock, core::Loop::LoopData{4, 1, 120.0f});
      song.scene->loop->set_sound(lock, Sound(48000, 96000));
    }
    {
      core::ItemLock lock(*cell);
      cell->trigger(lock, 0, core::TickData{}, block->sampler(), nullptr, core::PhonicMode::Poly);
    }
    core::install_audio_layer_maker();
    session = core::SceneSession::create(song.core, song.scene);
    core::Session::Lock lock(*session);
    session->command_play(lock);
  }
  ~Playing() {
    core::Session::Lock lock(*session);
    session->command_stop();
  }

  static std::shared_ptr<core::SoundResource> Sound(std::uint32_t rate, std::uint32_t frames) {
    auto sound = core::make_sound_resource(core::ResourceEntry(nullptr, L"sounds/long.wav"));
    sound->audio = core::AudioData::allocate(rate, 1, frames);
    for (std::uint32_t i = 0; i < frames; ++i) sound->audio.samples[i] = 0.1f;
    return sound;
  }

  testing::StageSong song;
  std::shared_ptr<core::Icon> icon;
  std::shared_ptr<core::Block> block;
  std::shared_ptr<core::BlockElement> cell;
  std::shared_ptr<core::SceneSession> session;
};

struct LoaderRow {
  const char* name;
  const wchar_t* path;
  std::string (*file)();
  // Runs the edit with the dropped file at `entry`.
  std::function<void(Playing&, const core::ResourceEntry&)> edit;
  // Checks what the edit did once it ran (may be empty).
  std::function<void(Playing&)> check;
};

std::string Wav() { return core::fixtures::wav_file(44100, 44100); }
std::string Png() {
  return yoreva::testing::encode_png(
      yoreva::testing::rgba_picture(40, 20, [](int, int) { return cv::Vec4b(0, 0, 255, 255); }));
}
std::string NotAnEffect() { return "not an effect"; }

template <class Item>
std::wstring NameOf(const std::shared_ptr<Item>& item) {
  core::ItemLock lock(*item);
  return item->name(lock);
}

void PrintTo(const LoaderRow& row, std::ostream* out) { *out << row.name; }

class LoaderTable : public ::testing::TestWithParam<LoaderRow> {};

TEST_P(LoaderTable, TheDroppedFileLoadsWithNoLockHeld) {
  const LoaderRow& row = GetParam();
  Playing p;
  const auto file = std::make_shared<DroppedFile>(row.file());
  const core::ResourceEntry entry(file, row.path);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { row.edit(p, entry); }), "");
  EXPECT_TRUE(file->read()) << "the edit never read the file";
  if (row.check) row.check(p);
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, LoaderTable,
    ::testing::Values(LoaderRow{"SoundOnAnIcon", L"dropped.wav", Wav,
                                [](Playing& p, const core::ResourceEntry& entry) {
                                  const auto command = CreateIconSoundCommand(p.song.scene, p.icon, entry);
                                  ASSERT_TRUE(command && command->Execute());
                                },
                                [](Playing& p) { EXPECT_EQ(NameOf(p.icon), L"dropped.wav"); }},
                      LoaderRow{"SoundOnABlockCell", L"dropped.wav", Wav,
                                [](Playing& p, const core::ResourceEntry& entry) {
                                  const auto command = CreateBlockElementSoundCommand(p.song.scene, p.cell, entry);
                                  ASSERT_TRUE(command && command->Execute());
                                },
                                [](Playing& p) { EXPECT_EQ(NameOf(p.cell), L"dropped.wav"); }},
                      LoaderRow{"SoundOfTheLoop", L"dropped.wav", Wav,
                                [](Playing& p, const core::ResourceEntry& entry) {
                                  const auto command = MakeLoopSoundCommand(p.song.scene, entry);
                                  ASSERT_TRUE(command && command->Execute());
                                },
                                [](Playing& p) { EXPECT_EQ(NameOf(p.song.scene->loop), L"dropped.wav"); }},
                      LoaderRow{"PictureOnAnIcon", L"dropped.png", Png,
                                [](Playing& p, const core::ResourceEntry& entry) {
                                  const auto command = CreateIconImageCommand(p.song.scene, p.icon, entry);
                                  ASSERT_TRUE(command && command->Execute());
                                },
                                [](Playing& p) {
                                  EXPECT_EQ(p.song.RectOf(p.icon), (core::Rect2f{100, 150, 200, 100}));
                                }},
                      LoaderRow{"PictureOnABlock", L"dropped.png", Png,
                                [](Playing& p, const core::ResourceEntry& entry) {
                                  const auto command = CreateBlockImageCommand(p.song.scene, p.block, entry);
                                  ASSERT_TRUE(command && command->Execute());
                                },
                                [](Playing& p) {
                                  EXPECT_EQ(p.song.RectOf(p.block), (core::Rect2f{400, 150, 200, 100}));
                                }},
                      // An effect's file is read and compiled before the scene's chain is touched.
                      LoaderRow{"Effect",
                                L"dropped.yvfx",
                                NotAnEffect,
                                [](Playing& p, const core::ResourceEntry& entry) {
                                  EXPECT_FALSE(CreateVisualEffectAddCommand(p.song.scene, entry, nullptr));
                                },
                                {}}),
    [](const ::testing::TestParamInfo<LoaderRow>& row) { return std::string(row.param.name); });

// A new range of an icon's sound at another rate than the output's: the cut sound is resampled
// before the icon's lock is taken, and again for the old range when the edit is undone.
TEST(EditsWhilePlaying, ANewRangeIsResampledBeforeTheItemIsLocked) {
  Playing p;
  const auto frames = [&] {
    core::ItemLock lock(*p.icon);
    return p.icon->audio_data(lock).frames;
  };
  const std::int32_t whole = frames();
  const auto command = std::make_shared<AudioRangeItemCommand>(p.song.scene, p.icon, core::AudioData::Range{10, 2000});
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { EXPECT_TRUE(command->Execute()); }), "");
  EXPECT_EQ(frames(), core::prepare_sound_data(Playing::Sound(44100, 4410)->audio, {10, 2000}, 48000).frames);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { command->Undo(); }), "") << "undo";
  EXPECT_EQ(frames(), whole);
}

std::wstring APicture(Playing& p) { return p.song.Png("picture.png", 300, 300, {0, 255, 0, 255}); }

// The icon's state copies that undo and redo set back bring their masks and prepared sound:
// nothing is made under the icon's lock. Both states have a picture and a sound at 44.1 kHz,
// which plays resampled.
TEST(EditsWhilePlaying, UndoAndRedoOfASoundAndAPictureMakeNothingUnderTheIconsLock) {
  Playing p;
  const core::ResourceEntry file = p.song.Entry(APicture(p));
  struct State {
    std::shared_ptr<core::ImageResource> picture;
    std::shared_ptr<core::SoundResource> sound;
    std::int32_t frames = 0;
  };
  // Two loads of the file: two pictures, whose masks are made anew when either is set by itself.
  const State before{LoadPicture(*p.song.model, file), Playing::Sound(44100, 44100)};
  const State after{LoadPicture(*p.song.model, file), Playing::Sound(44100, 22050)};
  ASSERT_TRUE(before.picture && after.picture);
  const auto set = [&](const State& state) {
    const core::ItemPicture ready = core::make_item_picture(state.picture);
    const core::ReadySound loaded = core::make_ready_sound(p.song.model, state.sound, {0, -1});
    return ChangeItem(p.song.scene, p.icon, [&](const core::ItemLock& lock) {
      p.icon->set_animation_frames(lock, ready, core::Icon::default_frames(state.picture, {}));
      p.icon->set_sound(lock, loaded);
    });
  };
  set(before)->Execute();
  const std::shared_ptr<IconCommand> command = set(after);
  ASSERT_TRUE(command->Execute());
  const auto expect_state = [&](const State& state) {
    core::ItemLock lock(*p.icon);
    EXPECT_EQ(p.icon->sound(lock), state.sound);
    EXPECT_EQ(p.icon->image(lock), state.picture);
    EXPECT_EQ(p.icon->audio_data(lock).frames, core::prepare_sound_data(state.sound->audio, {0, -1}, 48000).frames);
  };
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { command->Undo(); }), "") << "undo";
  expect_state(before);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { command->Redo(); }), "") << "redo";
  expect_state(after);
}

// A picture dropped on an icon or a block: its masks are made before the item is locked.
TEST(EditsWhilePlaying, APicturesMasksAreMadeBeforeTheItemIsLocked) {
  Playing p;
  const core::ResourceEntry entry = p.song.Entry(APicture(p));
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { ASSERT_TRUE(CreateIconImageCommand(p.song.scene, p.icon, entry)); }),
            "")
      << "a picture on the icon";
  EXPECT_EQ(
      yoreva::testing::WorkUnderALock([&] { ASSERT_TRUE(CreateBlockImageCommand(p.song.scene, p.block, entry)); }), "")
      << "a picture on the block";
  core::ItemLock icon(*p.icon);
  ASSERT_EQ(p.icon->masks(icon).size(), 1u);
  EXPECT_EQ(p.icon->masks(icon)[0].size(), cv::Size(300, 300));
  core::ItemLock block(*p.block);
  EXPECT_EQ(p.block->mask(block).size(), cv::Size(300, 300));
}

// "Convert to Block" copies what it takes of the icon under the icon's lock and builds the block
// (its mask, its cell's sound, its animation) once the lock is released.
TEST(EditsWhilePlaying, ConvertingAnIconBuildsTheBlockAfterTheIconsLock) {
  Playing p;
  {
    const auto picture = LoadPicture(*p.song.model, p.song.Entry(APicture(p)));
    const core::ItemPicture ready = core::make_item_picture(picture, 1);
    core::ItemLock lock(*p.icon);
    p.icon->set_animation_frames(lock, ready, core::Icon::default_frames(picture, {}));
    p.icon->set_sound(lock, Playing::Sound(44100, 44100));
  }
  const auto command = MakeBlockConvertCommand(p.song.scene, p.icon);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { EXPECT_TRUE(command->Execute()); }), "");
  EXPECT_EQ(p.song.Blocks().size(), 2u);
}

// A cue added before the playing one, and the edit undone, while the timeline plays: the session
// lays the cues out again and stays at its tick, which the new cue's scene now holds. The layout
// and the copy of that scene are made before the session's lock is taken (the audio thread takes
// it at every tick), and the scene plays.
TEST(EditsWhilePlaying, ATimelineEditLaysTheCuesOutAndCopiesTheSceneBeforeTheSessionIsLocked) {
  testing::StageSong song;
  std::vector<std::function<void()>> dispatched;
  song.core->dispatcher = [&](std::function<void()> f) { dispatched.push_back(std::move(f)); };
  const auto run_dispatched = [&] {
    auto queue = std::move(dispatched);
    dispatched.clear();
    for (auto& f : queue) f();
  };
  const auto two = core::Model::add_new_scene(song.model, nullptr, L"two");
  const auto three = core::Model::add_new_scene(song.model, nullptr, L"three");
  core::Timeline::CueList cues;
  for (const auto& scene : {song.scene, two, three}) {
    core::ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, core::Loop::LoopData{4, 1, 120.0f});
  }
  for (const auto& scene : {song.scene, three}) cues.push_back(core::Timeline::Q::create(song.model->timeline, scene));
  {
    core::ItemLock lock(*song.model->timeline);
    song.model->timeline->set_cues(lock, cues);
  }
  const auto session = core::TimelineSession::create(song.core, song.model);
  {
    core::Session::Lock lock(*session);
    session->command_play(lock);
  }
  run_dispatched();
  const auto playing = [&] {
    core::Session::Lock lock(*session);
    return session->position(lock);
  };
  ASSERT_EQ(playing().scene->id(), song.scene->id());

  const auto command =
      std::make_shared<TimelineAddCommand>(song.model->timeline, core::Timeline::Q::create(song.model->timeline, two),
                                           cues[0]);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] {
              ASSERT_TRUE(command->Execute());
              run_dispatched();
            }),
            "");
  EXPECT_EQ(playing().scene->id(), two->id());
  EXPECT_NE(playing().scene, two);  // a play copy
  EXPECT_EQ(playing().tick_data.global_tick, 0);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] {
              command->Undo();
              run_dispatched();
            }),
            "")
      << "undo";
  EXPECT_EQ(playing().scene->id(), song.scene->id());
  core::Session::Lock lock(*session);
  session->command_stop();
}

}  // namespace
}  // namespace yoreva::app
