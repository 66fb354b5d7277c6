// A scene played the way the engine plays it, while the GUI thread edits it: the engine thread
// measures and draws every block and icon under the scene's shared lock, the audio thread fires
// them on ticks and mixes them, the engine reports new output rates, and the GUI thread moves,
// resizes, re-divides and re-volumes blocks and cells, replaces the block list, copies the scene
// and saves it. Meant for the ThreadSanitizer build, where a data race or a lock taken against
// the model's lock order fails the test.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include "core/stream/Stream.h"
#include "core/function/TickData.h"
#include "core/model/UIState.h"
#include "core/audio/AudioBuffer.h"
#include "core/midi/MidiTracker.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Scene.h"
#include "tests/core/model/SceneTestSupport.h"

namespace yoreva::core {
namespace {

using SharedLock = boost::shared_lock<core::Scene::Mutex>;
using UniqueLock = boost::unique_lock<core::Scene::Mutex>;

// Fixes the length of the test: the GUI loop runs this often, and the other threads go on until it
// sets the flag.
constexpr int kRounds = 300;

// Gives the tracker an output to send to without a device behind it.
class SilentMidi : public device::midi::MidiStream {
 public:
  void SendMidiMessage(const std::vector<unsigned char>*) override {}
};

// Builds a block with three cells, two with sounds and the last with a MIDI note, so that ticks
// reach both the mixer and the tracker.
std::shared_ptr<Block> playable_block(const std::shared_ptr<Model>& model, float x) {
  Block::Record record;
  record.position = Rect2f{x, 0, 600, 1080};
  record.vertical = true;
  record.animation = L"animation.png";
  record.animation_size = {300, 300};
  record.elements.resize(3);
  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<SoundResource> sounds;
  auto block = Block::load(model, nullptr, record, images, sounds);
  // Block::load only queues its media. Draining the batch here supplies a generated picture for
  // the animation, so no file is read.
  load_requests(images, [](const ResourceEntry&) { return fixtures::picture(16, 16, 3, 255, 100); }, {});
  ItemLock lock(*block);
  block->set_image(lock, fixtures::picture(60, 108));
  for (std::size_t i = 0; i < block->elements.size(); ++i) {
    // The cell is locked inside its block, the same nesting that the GUI loop uses below.
    ItemLock cell(*block->elements[i]);
    if (i == 2) {
      block->elements[i]->set_midi_message(cell, MidiMessage{MidiMessage::NoteOn, 0, 60, 100, 2});
    } else {
      block->elements[i]->set_sound(cell, fixtures::constant_sound(48000, 2000));
    }
  }
  return block;
}

TEST(SceneConcurrency, EditsFiringAndDrawingRunTogether) {
  // OpenCV's own worker threads are not what this test looks at.
  cv::setNumThreads(0);

  auto model = fixtures::model_with_rate(48000);
  auto scene = Scene::create(model, "scene", L"Scene");
  {
    UniqueLock lock(scene->mutex);
    // Blocks 600 wide, placed 660 apart, leave a gap of 60 between neighbours.
    for (float x : {0.0f, 660.0f, 1320.0f}) scene->add_block(playable_block(model, x));
  }
  for (int i = 0; i < 2; ++i) {
    auto icon = Icon::create(model);
    ItemLock lock(*icon);
    icon->set_position(lock, Rect2f{100.0f + 800.0f * float(i), 500, 200, 200});
    icon->set_image(lock, fixtures::picture(20, 20));
    icon->set_sound(lock, fixtures::constant_sound(48000, 1000));
    scene->add_icon(icon);
  }

  fixtures::Motion motion;
  // Painted before the threads start and only read by the engine thread afterwards, so it needs no
  // lock.
  motion.paint(cv::Rect(0, 0, 640, 480), 40);
  std::atomic<bool> done{false};

  std::thread engine([&] {
    std::int64_t now = 0;
    fixtures::RecordingContext context;
    while (!done) {
      // Time is stepped by hand, so hits and animation do not depend on how fast the machine runs.
      now += 16000000;
      UIState ui;
      SharedLock lock(scene->mutex);
      for (const auto& block : scene->blocks()) {
        ui.selection.AddBlock(block);
        // Each item lock ends with its loop pass, so this thread holds one item at a time under
        // the scene lock.
        ItemLock block_lock(*block);
        block->detect_hits(block_lock, motion.diff, now);
        block->draw_background(block_lock, context);
        block->draw_elements(block_lock, context);
        block->draw_overlay(block_lock, context, ui, false);
      }
      for (const auto& icon : scene->icons()) {
        ItemLock icon_lock(*icon);
        icon->frame_update(icon_lock, now, motion.diff);
        icon->render_frame(icon_lock, context, icon->current_frame(icon_lock), icon->scale(icon_lock));
      }
      // Drops the recorded draw calls, which would otherwise pile up for the whole run.
      context.calls.clear();
      // Released before the sleep, or the GUI thread would rarely find a moment to take the lock
      // exclusively.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  std::thread audio([&] {
    MidiTracker tracker(false);
    SilentMidi midi;
    tracker.set_output(&midi);
    tracker.set_tempo(120.0f);
    AudioBuffer output;
    AudioBuffer scratch;
    output.Resize(2, 128);
    scratch.Resize(2, 128);
    TickData tick;
    while (!done) {
      ++tick.global_tick;
      ++tick.tick;
      // Runs from 0 to 99 and stays below the buffer length of 128; tick 250 gives 50.
      tick.offset = static_cast<std::int32_t>(tick.global_tick % 100);
      const std::int64_t now = tick.global_tick * 20000000;
      SharedLock lock(scene->mutex);
      for (const auto& block : scene->blocks()) {
        ItemLock block_lock(*block);
        block->on_tick(block_lock, now, tick, &tracker);
      }
      for (const auto& icon : scene->icons()) {
        ItemLock icon_lock(*icon);
        icon->on_tick(icon_lock, now, tick, &tracker);
      }
      // Cleared on each pass, since blocks and icons are all mixed into this one buffer.
      output.clear();
      // Mixing is called with the scene's shared lock but without an ItemLock, unlike on_tick
      // above.
      for (const auto& block : scene->blocks()) block->process_audio(output, scratch);
      for (const auto& icon : scene->icons()) icon->process_audio(output, scratch);
      tracker.send_due(now);
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });

  std::thread rates([&] {
    for (int i = 0; !done; ++i) {
      // Alternates between the two rates, starting with 48000, so sounds are in use while the rate
      // changes under them.
      model->on_audio_format(AudioInfo(0, 2, 0, i % 2 ? 44100 : 48000));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  // The GUI thread.
  for (int round = 0; round < kRounds; ++round) {
    // The list is copied under a short shared lock. The shared pointers keep the blocks alive, and
    // the edits below need just the item locks, so they truly overlap with drawing and mixing.
    Scene::BlockList blocks;
    {
      SharedLock lock(scene->mutex);
      blocks = scene->blocks();
    }
    for (const auto& block : blocks) {
      ItemLock lock(*block);
      const Rect2f rect = block->position(lock);
      block->set_position(lock, Rect2f{rect.x, float(round % 7) * 10.0f, rect.width, 1000});
      // Goes through 2, 3 and 4 cells, so the MIDI cell disappears and comes back. With at least
      // two cells, elements[0] used below is always there.
      block->set_element_count(lock, 2 + std::size_t(round % 3));
      AudioVolume volume;
      volume.volume = 50 + round % 50;
      // Called after the level is set and before the volume is handed over, so block and cell get
      // a matching gain.
      volume.update_gain();
      block->set_volume(lock, volume);
      if (round % 5 == 0) {
        block->vertical = !block->vertical;
        // Assigning the field moves nothing by itself, so the cells are laid out again under the
        // same lock.
        block->layout_elements(lock);
      }
      ItemLock cell(*block->elements[0]);
      block->elements[0]->set_volume(cell, volume);
      if (round % 11 == 0) block->elements[0]->set_sound(cell, fixtures::constant_sound(44100, 500));
    }
    {
      // Replace the block list by copies, as an undo of a removal does.
      boost::upgrade_lock<core::Scene::Mutex> read(scene->mutex);
      Scene::BlockList replaced;
      for (const auto& block : scene->blocks()) replaced.push_back(block->clone());
      // Waits until the readers have left; from here the scene is held exclusively.
      boost::upgrade_to_unique_lock<core::Scene::Mutex> write(read);
      scene->set_blocks(replaced);
    }
    if (round % 10 == 0) {
      // Called with no scene lock held by this thread; the shared lock is taken afterwards for the
      // record.
      auto copy = scene->clone("copy");
      ASSERT_TRUE(copy);
      SharedLock lock(scene->mutex);
      const Scene::Record record = scene->to_record();
      EXPECT_EQ(record.blocks.size(), 3u);
      ItemLock loop(*scene->loop);
      // This runs in every tenth round, so the value is 1 or 3: round 10 gives 1 + 2.
      scene->loop->set_loop_data(loop, Loop::LoopData{4, 1 + round % 4, 120.0f});
    }
  }
  // Called while the other threads are still playing the scene, so the reset is part of the race
  // test too.
  scene->reset_play_state();
  done = true;
  engine.join();
  audio.join();
  rates.join();

  // The number of blocks must have survived 300 replacements of the list.
  SharedLock lock(scene->mutex);
  EXPECT_EQ(scene->blocks().size(), 3u);
  EXPECT_EQ(scene->icons().size(), 2u);
}

}  // namespace
}  // namespace yoreva::core
