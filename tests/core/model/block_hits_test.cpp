// The block while a performance plays: the rising motion of its cells per frame, the firing of at
// most one cell per quantize step, the mixing of their sounds and the drawing.
#include <gtest/gtest.h>

#include "core/stream/Stream.h"
#include "core/function/TickData.h"
#include "core/model/UIState.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioSampler.h"
#include "core/midi/MidiTracker.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "tests/core/model/SceneTestSupport.h"
#include "tests/support/CountedAllocations.h"

namespace yoreva::core {
namespace {

using fixtures::Motion;
using fixtures::picture;

constexpr std::int64_t kMs = 1000000;

// A block over the whole canvas (the whole 640 x 480 camera picture) with `cells` cells side by
// side and an opaque picture, so every cell reads its full share of the difference.
class BlockHits : public ::testing::Test {
 protected:
  void make(std::size_t cells, bool vertical = false) {
    block = Block::create(model);
    ItemLock lock(*block);
    block->vertical = vertical;
    block->set_position(lock, Rect2f{0, 0, 1920, 1080});
    block->set_image(lock, picture(64, 48));
    block->set_element_count(lock, cells);
  }

  // The camera rectangle of cell i of a row of three.
  static cv::Rect cell_area(int i) { return cv::Rect(213 * i, 0, 213, 480); }

  // One drawn frame: the cells' difference values, then the hit test.
  void frame(std::initializer_list<std::pair<int, std::uint8_t>> painted, std::int64_t at = 0) {
    motion.clear();
    for (const auto& [cell, value] : painted) motion.paint(cell_area(cell), value);
    ItemLock lock(*block);
    block->detect_hits(lock, motion.diff, at);
  }

  void tick(std::int64_t global, std::int32_t offset = 0, MidiTracker* midi = nullptr) {
    TickData data;
    data.global_tick = global;
    data.tick = global;
    data.offset = offset;
    ItemLock lock(*block);
    block->on_tick(lock, 0, data, midi);
  }

  Block::HitState state() {
    ItemLock lock(*block);
    return block->hit_state(lock);
  }

  bool fired(std::size_t cell) {
    ItemLock lock(*block->elements[cell]);
    return block->elements[cell]->fired(lock);
  }

  void set_quantize(std::vector<bool> bits) {
    ItemLock lock(*block);
    block->set_quantize(lock, Quantize{std::move(bits)});
  }

  std::shared_ptr<Model> model = fixtures::model_with_rate(48000);
  std::shared_ptr<Block> block;
  Motion motion;
};

TEST_F(BlockHits, ALevelMustRiseAbove256) {
  make(3);
  frame({{0, 1}});  // exactly 256
  EXPECT_EQ(state().best_index, -1);
  EXPECT_EQ(state().last_hit_tick, 0u);

  // 400 pixels more of 2 in cell 0 give 257.
  motion.clear();
  motion.paint(cell_area(0), 1);
  motion.paint(cv::Rect(0, 0, 20, 20), 2);
  {
    ItemLock lock(*block);
    block->detect_hits(lock, motion.diff, 0);
  }
  EXPECT_EQ(state().best_index, 0);
  EXPECT_EQ(state().best_level, 257u);

  // The same level again is no rise.
  ItemLock cell(*block->elements[0]);
  EXPECT_EQ(block->elements[0]->last_level(cell), 257u);
}

TEST_F(BlockHits, EqualLevelsGoToTheLowerIndexAndOnlyAHigherLevelReplacesTheBest) {
  make(3);
  frame({{1, 3}, {2, 3}});
  EXPECT_EQ(state().best_index, 1);
  EXPECT_EQ(state().best_level, 768u);
  EXPECT_EQ(state().last_hit_tick, 1u);

  // Ticks off the grid only count.
  set_quantize({true, false, false, false});
  tick(1);
  tick(2);
  EXPECT_EQ(state().tick_counter, 3u);

  // An equal level keeps the best but renews the last hit tick; a higher one replaces it.
  frame({});
  frame({{0, 3}});
  EXPECT_EQ(state().best_index, 1);
  EXPECT_EQ(state().last_hit_tick, 3u);
  frame({});
  frame({{2, 4}});
  EXPECT_EQ(state().best_index, 2);
  EXPECT_EQ(state().best_level, 1024u);
}

TEST_F(BlockHits, TheGridCountsFromTheStartOfTheLoop) {
  make(3);
  set_quantize({true, false, false, false});
  frame({{1, 3}});
  // A cue change: the global tick runs on (6, off the grid) while the new loop starts at 0.
  TickData data;
  data.global_tick = 6;
  data.tick = 0;
  {
    ItemLock lock(*block);
    block->on_tick(lock, 0, data, nullptr);
  }
  EXPECT_TRUE(fired(1));
}

TEST_F(BlockHits, TheCellThatFiredSitsOutTheNextStep) {
  make(3);
  frame({{2, 3}});
  tick(0);  // every tick is a step without a pattern
  EXPECT_TRUE(fired(2));
  EXPECT_EQ(state().last_fired_index, 2);
  EXPECT_EQ(state().best_index, -1);
  EXPECT_EQ(state().best_level, 0u);
  {
    ItemLock cell(*block->elements[2]);
    block->elements[2]->reset_play_state(cell);
  }

  // The strongest motion in cell 2 again: not a candidate at this step.
  frame({{2, 5}});
  EXPECT_EQ(state().best_index, -1);
  tick(1);
  EXPECT_FALSE(fired(2));
  EXPECT_EQ(state().last_fired_index, -1);

  // At the step after it fires again.
  frame({});
  frame({{2, 5}});
  EXPECT_EQ(state().best_index, 2);
  tick(2);
  EXPECT_TRUE(fired(2));
}

TEST_F(BlockHits, ACandidateOlderThanABeatIsDropped) {
  struct Case {
    int age;  // ticks from the frame with the hit to the step
    bool fires;
  };
  for (const Case c : {Case{1, true}, Case{23, true}, Case{24, false}, Case{40, false}}) {
    SCOPED_TRACE(c.age);
    make(3);
    std::vector<bool> pattern(48, false);
    pattern[0] = true;
    set_quantize(pattern);
    frame({{1, 9}});
    for (int t = 1; t <= c.age; ++t) tick(t);
    tick(48);
    EXPECT_EQ(fired(1), c.fires);
    EXPECT_EQ(state().last_fired_index, 1);
    EXPECT_EQ(state().best_index, -1);
  }
}

TEST_F(BlockHits, OnlyTheSetBitsOfThePatternAreSteps) {
  make(3);
  set_quantize({true, false, false, false});
  frame({{0, 4}});
  for (int t = 5; t <= 7; ++t) tick(t);
  EXPECT_FALSE(fired(0));
  EXPECT_EQ(state().best_index, 0);
  tick(8);
  EXPECT_TRUE(fired(0));
}

TEST_F(BlockHits, ABlockWithoutCellsStillCountsAndClearsOnSteps) {
  make(0);
  frame({{0, 9}});
  tick(0);
  tick(1);
  EXPECT_EQ(state().tick_counter, 3u);
  EXPECT_EQ(state().last_fired_index, -1);

  fixtures::RecordingContext context;
  UIState ui;
  ItemLock lock(*block);
  block->draw_overlay(lock, context, ui, false);
  EXPECT_TRUE(context.calls.empty());
}

TEST_F(BlockHits, ABlockBelowOneCameraPixelIsSkipped) {
  make(1);
  frame({{0, 9}});
  {
    ItemLock lock(*block);
    EXPECT_EQ(block->scaled_mask(lock).size(), cv::Size(640, 480));
    block->set_position(lock, Rect2f{0, 0, 1, 1});
  }
  frame({{0, 9}});
  ItemLock lock(*block);
  EXPECT_TRUE(block->scaled_mask(lock).empty());
}

TEST_F(BlockHits, ANewPictureEmptiesTheScaledMaskAndNoPictureNeverFires) {
  make(1);
  frame({{0, 9}});
  {
    ItemLock lock(*block);
    block->set_image(lock, nullptr);
    EXPECT_TRUE(block->scaled_mask(lock).empty());
    block->reset_play_state();
  }
  frame({});
  frame({{0, 9}});
  EXPECT_EQ(state().best_index, -1);
}

TEST_F(BlockHits, OneShotCellsFireOnceUntilReset) {
  make(3);
  {
    ItemLock lock(*block);
    block->set_phonic_mode(lock, PhonicMode::OneShot);
  }
  frame({{0, 9}});
  tick(0);
  EXPECT_TRUE(fired(0));
  tick(1);  // cell 0 sat out one step
  frame({});
  frame({{0, 9}});
  EXPECT_EQ(state().best_index, -1);
  {
    ItemLock lock(*block->elements[0]);
    EXPECT_EQ(block->elements[0]->last_level(lock), 0u);
  }
  block->reset_play_state();
  EXPECT_FALSE(fired(0));
  frame({{0, 9}});
  EXPECT_EQ(state().best_index, 0);
}

TEST_F(BlockHits, CellsReadOnlyTheirPartInsideTheBlock) {
  make(1);
  const auto& cell = block->elements[0];
  motion.clear();
  motion.paint(cv::Rect(0, 0, 640, 480), 2);
  motion.paint(cv::Rect(100, 0, 100, 480), 6);
  const cv::Mat mask(480, 640, CV_8UC1, cv::Scalar(255));
  {
    ItemLock lock(*cell);
    // The block now covers only x 100..199; the cell still spans the whole picture.
    EXPECT_EQ(cell->hit_level(lock, motion.diff, cv::Rect(100, 0, 100, 480), mask, PhonicMode::Poly, 0, nullptr),
              6u * 256);
    cell->reset_play_state(lock);
  }
  {
    ItemLock block_lock(*block);
    block->set_position(block_lock, Rect2f{1000, 0, 100, 100});
  }
  // No overlap at all: level 0.
  ItemLock lock(*cell);
  EXPECT_EQ(cell->hit_level(lock, motion.diff, cv::Rect(0, 0, 100, 100), mask, PhonicMode::Poly, 0, nullptr), 0u);
}

TEST_F(BlockHits, AFiredSoundPlaysAtTheTickOffsetWithBothGains) {
  make(3);
  {
    ItemLock cell(*block->elements[1]);
    block->elements[1]->set_sound(cell, fixtures::constant_sound(48000, 4800));
  }
  frame({{1, 9}});
  tick(0, 100);
  ASSERT_TRUE(fired(1));

  AudioBuffer output;
  AudioBuffer scratch;
  output.Resize(2, 256);
  scratch.Resize(2, 256);
  std::fill(output.data, output.data + 512, 0.25f);
  EXPECT_TRUE(block->process_audio(output, scratch));
  // Cell and block each at volume 100, pan 50: 0.7071 * 0.7071.
  EXPECT_FLOAT_EQ(output.channel(0)[99], 0.25f);
  EXPECT_NEAR(output.channel(0)[100], 0.75f, 1e-6);
  EXPECT_NEAR(output.channel(1)[255], 0.75f, 1e-6);

  // A pan to the left silences the right row while the sound plays on.
  {
    ItemLock lock(*block);
    AudioVolume volume;
    volume.pan = 0;
    volume.update_gain();
    block->set_volume(lock, volume);
  }
  std::fill(output.data, output.data + 512, 0.0f);
  EXPECT_TRUE(block->process_audio(output, scratch));
  EXPECT_NEAR(output.channel(0)[0], 0.70710677f, 1e-6);
  EXPECT_FLOAT_EQ(output.channel(1)[0], 0.0f);
}

// A cell or an icon fires on the audio thread at a tick, and their sounds are mixed there on
// every buffer: once the sampler has played a sound, firing again and mixing allocate nothing.
TEST_F(BlockHits, ACellAndAnIconFireAndMixWithoutAllocating) {
  make(1);
  BlockElement& cell = *block->elements[0];
  {
    ItemLock lock(cell);
    cell.set_sound(lock, fixtures::constant_sound(48000, 64));
  }
  const std::shared_ptr<Icon> icon = Icon::create(model);
  {
    ItemLock lock(*icon);
    icon->set_sound(lock, fixtures::constant_sound(48000, 64));
  }
  AudioBuffer output;
  AudioBuffer scratch;
  output.Resize(2, 256);
  scratch.Resize(2, 256);
  // Fires both, then mixes until both sounds have ended; true when both were heard.
  const auto fire_and_mix = [&] {
    {
      ItemLock lock(cell);
      cell.reset_play_state(lock);
      cell.trigger(lock, 0, TickData(), block->sampler(), nullptr, PhonicMode::Poly);
    }
    {
      ItemLock lock(*icon);
      icon->reset_play_state(lock);
      icon->trigger(lock, 0, TickData{}, nullptr);
    }
    output.clear();
    const bool heard = block->process_audio(output, scratch) && icon->process_audio(output, scratch);
    output.clear();
    return heard && !block->process_audio(output, scratch) && !icon->process_audio(output, scratch);
  };
  ASSERT_TRUE(fire_and_mix());

  yoreva::testing::CountedAllocations counted;
  EXPECT_TRUE(fire_and_mix());
  EXPECT_EQ(counted.total(), 0u) << "largest " << counted.largest();
}

TEST_F(BlockHits, AFiredCellStepsThroughTheAnimation) {
  struct Case {
    int frames;
    std::vector<int> shown;  // frame index after each drawn frame, 2 ms apart
    std::vector<int> drawn;  // animation frame drawn in the cell then (-1: none)
  };
  const Case cases[] = {
      {4, {1, 2, 3, -1, -1}, {1, 2, 3, 0, 0}},
      {1, {1, -1}, {-1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    // Picture and animation arrive through a record, as in a song load.
    Block::Record record;
    record.position = Rect2f{0, 0, 1920, 1080};
    record.vertical = false;
    record.image = L"picture.png";
    record.animation = L"animation.png";
    record.animation_size = {640, 1080};
    record.elements.resize(3);
    const auto animation = picture(10, 10, c.frames, 255, 1000);
    ResourceLoadBatch<ImageResource> images;
    ResourceLoadBatch<SoundResource> sounds;
    block = Block::load(model, nullptr, record, images, sounds);
    load_requests(
        images,
        [&](const ResourceEntry& entry) { return entry.path == L"animation.png" ? animation : picture(64, 48); }, {});
    {
      ItemLock cell(*block->elements[0]);
      block->elements[0]->set_sound(cell, fixtures::constant_sound(48000, 48));
    }
    frame({{0, 9}}, 0);
    tick(0);
    ASSERT_TRUE(fired(0));
    {
      ItemLock cell(*block->elements[0]);
      ASSERT_EQ(block->elements[0]->frame_index(cell), 0);
    }
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      frame({}, static_cast<std::int64_t>(i + 1) * 2 * kMs);
      ItemLock lock(*block);
      ItemLock cell(*block->elements[0]);
      EXPECT_EQ(block->elements[0]->frame_index(cell), c.shown[i]) << i;
      fixtures::RecordingContext context;
      block->draw_elements(lock, context);
      const ITexture* drawn = nullptr;
      for (const auto& call : context.calls) {
        if (call.matrix == to_mat3(block->elements[0]->animation_transform(cell))) drawn = call.texture;
      }
      const ITexture* expected =
          c.drawn[i] < 0 ? nullptr : animation->frames[static_cast<std::size_t>(c.drawn[i])].texture.get();
      EXPECT_EQ(drawn, expected) << i;
      // Idle cells show the first frame.
      EXPECT_EQ(context.calls.size(), c.drawn[i] < 0 ? 2u : 3u);
    }
  }
}

class RecordingMidi : public device::midi::MidiStream {
 public:
  void SendMidiMessage(const std::vector<unsigned char>* message) override { sent.push_back(*message); }
  std::vector<std::vector<unsigned char>> sent;
};

TEST_F(BlockHits, AMidiCellSendsWithTheBlockAsOwner) {
  make(3);
  {
    ItemLock cell(*block->elements[2]);
    block->elements[2]->set_midi_message(cell, MidiMessage{MidiMessage::ControlChange, 3, 7, 64, 0});
  }
  MidiTracker tracker(false);
  RecordingMidi stream;
  tracker.set_output(&stream);
  frame({{2, 9}});
  tick(0, 0, &tracker);
  tracker.flush();  // a tracker without a thread writes when asked
  ASSERT_EQ(stream.sent.size(), 1u);
  EXPECT_EQ(stream.sent[0], (std::vector<unsigned char>{0xB3, 7, 64}));
  ItemLock cell(*block->elements[2]);
  EXPECT_EQ(block->elements[2]->frame_index(cell), 0);

  // Without a tracker the cell only marks itself fired.
  block->elements[2]->reset_play_state(cell);
  block->elements[2]->trigger(cell, 0, TickData(), block->sampler(), nullptr, PhonicMode::Poly);
  EXPECT_TRUE(block->elements[2]->fired(cell));
  EXPECT_EQ(block->elements[2]->frame_index(cell), -1);
}

using Color = IGraphicsContext::Color;

std::vector<std::string> kinds(const fixtures::RecordingContext& context) {
  std::vector<std::string> out;
  for (const auto& call : context.calls) out.push_back(call.what);
  return out;
}

// Each cell's overlay carries the tip of its own action: texture 9 for a sound, 10 for a MIDI
// message, none without an action, each over its own cell.
TEST_F(BlockHits, EachCellShowsTheTipOfItsOwnAction) {
  make(3);
  ITexture sound_tip;
  ITexture midi_tip;
  {
    ItemLock cell(*block->elements[0]);
    block->elements[0]->set_sound(cell, fixtures::constant_sound(48000, 48));
  }
  {
    ItemLock cell(*block->elements[2]);
    block->elements[2]->set_midi_action(cell, MidiMessage{MidiMessage::NoteOn, 0, 36, 100, 0});
  }
  fixtures::RecordingContext context;
  context.textures = {{9, &sound_tip}, {10, &midi_tip}};
  {
    ItemLock lock(*block);
    block->draw_overlay(lock, context, UIState(), false);
  }
  std::vector<const fixtures::RecordingContext::Call*> tips;
  for (const auto& call : context.calls)
    if (call.what == "texture") tips.push_back(&call);
  ASSERT_EQ(tips.size(), 2u);
  const std::pair<std::size_t, const ITexture*> expected[] = {{0, &sound_tip}, {2, &midi_tip}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& cell = block->elements[expected[i].first];
    ItemLock lock(*cell);
    const Rect2f r = cell->rect(lock);
    EXPECT_EQ(tips[i]->texture, expected[i].second) << "cell " << expected[i].first;
    EXPECT_EQ(tips[i]->matrix, to_mat3(cell->transform(lock)).scale(32.0f / r.width, 32.0f / r.height))
        << "cell " << expected[i].first;
  }
}

TEST_F(BlockHits, OverlayColoursFollowSelectionAndFocus) {
  make(2, true);
  struct Case {
    const char* what;
    bool select, focus;
    Color color;
    std::string frame;
  };
  const Case cases[] = {
      {"unselected", false, false, Color(0, 0, 0, 0.3f), "rect"},
      {"selected", true, false, Color(0, 0, 0, 1), "points"},
      {"selected with focus", true, true, Color(0, 0.5f, 1, 1), "points"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UIState ui;
    if (c.select) ui.selection.AddBlock(block);
    ui.stage_focused = c.focus;
    fixtures::RecordingContext context;
    ItemLock lock(*block);
    block->draw_overlay(lock, context, ui, false);
    ASSERT_EQ(kinds(context), (std::vector<std::string>{c.frame, "rect", "rect"}));
    for (const auto& call : context.calls) EXPECT_EQ(call.color, c.color);
    EXPECT_EQ(context.calls[0].matrix, to_mat3(block->transform(lock)));
  }
}

TEST_F(BlockHits, OverlayMarksSelectedCellsHoverAndDrop) {
  make(2, true);
  const Color hover(1, 0, 0.5f, 1);
  const auto& last = block->elements[1];
  Matrix3 first_cell, last_cell;
  {
    ItemLock a(*block->elements[0]);
    first_cell = to_mat3(block->elements[0]->transform(a));
    ItemLock b(*last);
    last_cell = to_mat3(last->transform(b));
  }

  UIState ui;
  ui.selection.AddElement(block->elements[0]);
  ui.focus = last;
  ui.insert_block = block;
  fixtures::RecordingContext context;
  ItemLock lock(*block);
  block->draw_overlay(lock, context, ui, false);
  ASSERT_EQ(kinds(context), (std::vector<std::string>{"points", "fill", "rect", "rect", "rect", "edge"}));
  EXPECT_EQ(context.calls[1].matrix, first_cell);
  EXPECT_EQ(context.calls[1].color, Color(0, 0, 0, 0.15f));
  EXPECT_EQ(context.calls[4].matrix, last_cell);
  EXPECT_EQ(context.calls[4].color, hover);
  // No drop cell on a vertical block: the bottom edge of the last cell.
  EXPECT_EQ(context.calls[5].matrix, last_cell);
  EXPECT_EQ(context.calls[5].edge, 3);

  // A horizontal block with a drop cell: that cell's left edge. A hovered block: its outline.
  block->vertical = false;
  block->layout_elements(lock);
  ui = UIState();
  ui.focus = block;
  ui.insert_block = block;
  ui.insert_element = last;
  context.calls.clear();
  block->draw_overlay(lock, context, ui, false);
  ASSERT_EQ(kinds(context), (std::vector<std::string>{"rect", "rect", "rect", "rect", "edge"}));
  EXPECT_EQ(context.calls[3].matrix, to_mat3(block->transform(lock)));
  EXPECT_EQ(context.calls[3].color, hover);
  EXPECT_EQ(context.calls[4].edge, 0);
}

TEST_F(BlockHits, BackgroundDrawsTheFirstFrame) {
  make(1);
  fixtures::RecordingContext context;
  ItemLock lock(*block);
  block->draw_background(lock, context);
  ASSERT_EQ(context.calls.size(), 1u);
  EXPECT_EQ(context.calls[0].texture, block->image(lock)->frames[0].texture.get());
  EXPECT_EQ(context.calls[0].matrix, to_mat3(block->transform(lock)));

  block->set_image(lock, nullptr);
  context.calls.clear();
  block->draw_background(lock, context);
  EXPECT_TRUE(context.calls.empty());
}

}  // namespace
}  // namespace yoreva::core
