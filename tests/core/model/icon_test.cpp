/*
 * Drives an icon by hand through the calls an engine frame and an audio tick make, then checks its
 * state, sound, drawing and records. Motion painted into a difference picture becomes a level in
 * frame_update, a level above 256 sets a latch, and on_tick turns that latch into a trigger on a
 * grid tick. The fixture's step() and tick() share one clock, and SetUp has already taken its icon
 * out of the up state when a test body starts. Tests that need no icon, or a model of their own,
 * use plain TEST instead.
 */
#include "core/model/Icon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestSupport.h"
#include "core/function/TickData.h"
#include "core/audio/AudioBuffer.h"
#include "core/audio/AudioSampler.h"

namespace yoreva::core {
namespace {

using fixtures::constant_sound;
using fixtures::MemoryResource;
using fixtures::model_with_rate;
using fixtures::Motion;
using fixtures::picture;
using fixtures::RecordingContext;
using FrameRange = Icon::FrameRange;
using AnimationFrames = Icon::AnimationFrames;

constexpr std::int64_t kFrameTime = 2'000'000;  // longer than the pictures' 1 ms frames

// Lets a range be checked against a plain pair of begin and end. The checks wrap it in EXPECT_TRUE
// because gtest's EXPECT_EQ would not find it: argument-dependent lookup does not see into an
// unnamed namespace.
bool operator==(const FrameRange& a, std::pair<int, int> b) { return a.begin == b.first && a.end == b.second; }

// An icon on the canvas rectangle (0, 0, 96, 36), 32 x 16 pixels of the 640 x 480 camera
// picture, that has left its up state.
class IconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemLock lock(*icon);
    icon->set_image(lock, picture(10, 10));
    icon->set_position(lock, {0, 0, 96, 36});
    // The first frame_update takes the icon from up to idle. step() locks the icon again while the
    // lock above is still held, so ItemLock has to allow the same thread to take it twice.
    step();
    ASSERT_EQ(icon->state(lock), Icon::Idle);
  }

  // One frame of the engine.
  void step() {
    // The clock moves first, so each call sees a time 2'000'000 later than the last and an
    // animation moves on by one frame per step. tick() reads the same clock without moving it.
    now += kFrameTime;
    ItemLock lock(*icon);
    icon->frame_update(lock, now, motion.diff);
  }

  // One tick of the audio thread at tick `global` of a loop that started with the play,
  // `offset` frames into the buffer.
  void tick(std::int64_t global, std::int32_t offset = 0) {
    ItemLock lock(*icon);
    icon->on_tick(lock, now, TickData{global, global, offset}, nullptr);
  }

  // A frame that measures a level well above a hit.
  void hit() {
    // The painted area is the icon's whole 32 x 16 part of the camera picture. It is cleared after
    // the step so that later steps do not measure the same motion again.
    motion.paint(cv::Rect(0, 0, 32, 16), 200);
    step();
    motion.clear();
  }

  // Declared before the icon because members are initialised in this order and Icon::create takes
  // the model. The fixture also keeps the model alive, since edits of an icon whose model is gone
  // are ignored.
  std::shared_ptr<Model> model = model_with_rate(48000);
  std::shared_ptr<Icon> icon = Icon::create(model);
  Motion motion;
  std::int64_t now = 0;
};

// A command icon (action kind 3) made from its record.
std::shared_ptr<Icon> command_icon(const std::shared_ptr<Model>& model) {
  Icon::Record record;
  record.command = Icon::CommandForward;
  // The record names no picture or sound, so nothing has to be loaded and both batches can end
  // with this function. For the same reason the container may be null.
  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<SoundResource> sounds;
  return Icon::create_from_record(model, nullptr, record, images, sounds);
}

// Ranges are half open, and one that is not given is derived from the picture: up is the empty {0,
// 0}, idle the first frame, action the whole picture and down the last frame.
TEST(IconFramesTest, DefaultRanges) {
  auto hidden = picture(4, 4, 8);
  hidden->first_frame_hidden = true;
  AnimationFrames given;
  given.idle = {2, 5};
  given.down = {3, -1};  // one negative number: the default
  struct Case {
    const char* what;
    std::shared_ptr<ImageResource> image;
    AnimationFrames frames;
    std::pair<int, int> up, idle, action, down;
  };
  // With 8 frames and a hidden first one, the action skips frame 0 and gives {1, 8}, while down is
  // {7, 8}. A given range is kept as it is and not cut to the picture, so idle stays {2, 5} on 3
  // frames. With no frames to show, each range is {-1, -1}, even where one was given.
  const Case cases[] = {
      {"single frame", picture(4, 4, 1), {}, {0, 0}, {0, 1}, {0, 1}, {0, 1}},
      {"hidden first frame", hidden, {}, {0, 0}, {0, 1}, {1, 8}, {7, 8}},
      {"given ranges kept", picture(4, 4, 3), given, {0, 0}, {2, 5}, {0, 3}, {2, 3}},
      {"no image", nullptr, given, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},
      {"no frames", picture(4, 4, 0), given, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AnimationFrames r = Icon::default_frames(c.image, c.frames);
    EXPECT_TRUE(r.up == c.up);
    EXPECT_TRUE(r.idle == c.idle);
    EXPECT_TRUE(r.action == c.action);
    EXPECT_TRUE(r.down == c.down);
  }
}

// The threshold is strict: 256 does not latch and 257 does. Here the level is half the sum under
// the mask: 512 pixels of 1 give 256, and raising two of them to 2 gives 514 / 2 = 257.
TEST_F(IconTest, HitLatchesAboveLevel256) {
  struct Case {
    int extra_pixels;  // pixels of 2 over a field of 1 under the 512-pixel mask
    std::uint32_t level;
    bool latched;
  };
  // The case that must not latch comes first. Both run on the same icon and nothing resets the
  // latch between them.
  const Case cases[] = {{0, 256, false}, {2, 257, true}};
  for (const Case& c : cases) {
    motion.paint(cv::Rect(0, 0, 32, 16), 1);
    if (c.extra_pixels) motion.paint(cv::Rect(0, 0, c.extra_pixels, 1), 2);
    step();
    ItemLock lock(*icon);
    EXPECT_EQ(icon->level(lock), c.level);
    EXPECT_EQ(icon->latched_tick(lock) != 0, c.latched) << c.level;
  }
}

TEST_F(IconTest, NoMeasurementWhenTooSmallUpOrSpentOneShot) {
  motion.paint(cv::Rect(0, 0, 640, 480), 200);
  {
    ItemLock lock(*icon);
    // 96 x 36 units cover 32 x 16 camera pixels, so a pixel is 3 units wide and a width of 2 is
    // two thirds of one. The level is then 0 although the whole camera picture shows motion.
    icon->set_position(lock, {0, 0, 2, 36});  // less than one camera pixel wide
  }
  step();
  {
    ItemLock lock(*icon);
    EXPECT_EQ(icon->level(lock), 0u);
    icon->set_position(lock, {0, 0, 96, 36});
    icon->set_phonic_mode(lock, PhonicMode::OneShot);
  }
  step();
  {
    ItemLock lock(*icon);
    EXPECT_GT(icon->level(lock), 256u);
    // Fires directly, without waiting for a latch or a grid tick. The motion stays painted, so the
    // zero level after the next step comes from the spent one-shot and not from a still picture.
    icon->trigger(lock, now, TickData{}, nullptr);
  }
  step();
  ItemLock lock(*icon);
  EXPECT_EQ(icon->level(lock), 0u);  // a one-shot icon that fired stops measuring
  icon->reset_play_state(lock);
  EXPECT_EQ(icon->state(lock), Icon::Up);
}

TEST_F(IconTest, FiresOnTheNextGridTickThroughTheSamplerAtTheFrameOffset) {
  {
    ItemLock lock(*icon);
    icon->set_sound(lock, constant_sound(48000, 1000));
    Quantize grid;
    // The pattern repeats every 4 ticks with the first one set. Tick 5 falls on position 1 and
    // tick 6 on position 2, where the latch just waits; tick 8 falls on position 0 and fires.
    grid.bits = {true, false, false, false};
    icon->set_quantize(lock, grid);
  }
  hit();
  tick(5, 100);  // off the grid: nothing
  tick(6, 100);
  {
    ItemLock lock(*icon);
    EXPECT_FALSE(icon->triggered(lock));
    EXPECT_NE(icon->latched_tick(lock), 0);
  }
  tick(8, 100);
  {
    ItemLock lock(*icon);
    EXPECT_TRUE(icon->triggered(lock));
    EXPECT_EQ(icon->latched_tick(lock), 0);
    EXPECT_EQ(icon->state(lock), Icon::Action);
  }
  AudioBuffer out;
  AudioBuffer scratch;
  out.Resize(2, 256);
  out.clear();
  scratch.Resize(2, 256);
  EXPECT_TRUE(icon->process_audio(out, scratch));
  // The sound starts 100 frames into the buffer, so sample 99 is still silent and sample 100 is
  // the first one heard. Its 1000 frames outlast the 156 that remain, so the last sample, 255,
  // still sounds.
  EXPECT_EQ(out.channel(0)[99], 0.0f);
  EXPECT_FLOAT_EQ(out.channel(0)[100], 0.70710677f);
  EXPECT_FLOAT_EQ(out.channel(1)[255], 0.70710677f);
}

TEST_F(IconTest, LatchLastsLessThanOneBeat) {
  struct Case {
    std::size_t grid;        // one set bit at tick 0 of a grid of this length; 0: no grid
    std::int64_t distance;   // ticks from the hit to the next set bit
    bool fires;
  };
  // The limit lies between 23 and 24 ticks: a hit 23 ticks ahead of the set bit still fires, and
  // one 24 ahead has lapsed. Without a grid the very first tick fires.
  const Case cases[] = {{48, 30, false}, {48, 24, false}, {48, 23, true}, {48, 20, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "grid " << c.grid << " distance " << c.distance);
    {
      ItemLock lock(*icon);
      // The cases share one icon, so the trigger of the case before has to be undone. This puts
      // the icon back in the up state, which is why a step to idle follows before the hit.
      icon->reset_play_state(lock);
      Quantize q;
      if (c.grid) {
        q.bits.assign(c.grid, false);
        q.bits[0] = true;
      }
      icon->set_quantize(lock, q);
    }
    step();  // up to idle
    hit();
    // 96 is twice 48, so it lands on the set bit of the grid. The longest run starts at 96 - 30 =
    // 66, past the set bit at 48, so each run meets just one.
    const std::int64_t grid_tick = 96;
    for (std::int64_t t = grid_tick - c.distance; t <= grid_tick; ++t) tick(t);
    ItemLock lock(*icon);
    EXPECT_EQ(icon->triggered(lock), c.fires);
    // The latch is gone either way: used up by the trigger, or dropped because it grew too old.
    EXPECT_EQ(icon->latched_tick(lock), 0);
  }
}

TEST_F(IconTest, SingleFrameBounce) {
  {
    ItemLock lock(*icon);
    icon->start_action(lock);
  }
  for (int i = 1; i <= 11; ++i) {
    step();
    ItemLock lock(*icon);
    // Each step halves what is left of the overshoot. Step 10 is exactly 1.0, where the formula
    // would give about 1.000293, and step 11 follows the formula again with about 1.000146. The
    // comparison is exact, so the value is worked out in double and rounded to float once.
    const float want = i == 10 ? 1.0f : static_cast<float>(1.0 + 0.2999999523162842 * std::pow(2.0, -i));
    EXPECT_EQ(icon->scale(lock), want) << "step " << i;
    EXPECT_EQ(icon->state(lock), Icon::Action);
    if (i == 1) {
      EXPECT_FLOAT_EQ(icon->scale(lock), 1.15f);
    }
    if (i == 2) {
      EXPECT_FLOAT_EQ(icon->scale(lock), 1.075f);
    }
  }
  // The twelfth step ends the action: the scale settles at exactly 1 and the icon is idle again.
  step();
  ItemLock lock(*icon);
  EXPECT_EQ(icon->scale(lock), 1.0f);
  EXPECT_EQ(icon->state(lock), Icon::Idle);
}

TEST_F(IconTest, AnimatedActionOnceThenIdleOrDownForOneShot) {
  auto animated = picture(10, 10, 8);
  animated->first_frame_hidden = true;
  for (const bool oneshot : {false, true}) {
    SCOPED_TRACE(oneshot ? "oneshot" : "poly");
    // A new icon for each mode, because a one-shot icon that has fired stays down and would spoil
    // the next pass.
    auto command = command_icon(model);
    {
      ItemLock lock(*command);
      command->set_image(lock, animated);
      command->set_position(lock, {0, 0, 96, 36});
      if (oneshot) command->set_phonic_mode(lock, PhonicMode::OneShot);
    }
    // Does what step() does, but for this icon, and reads the frame under the same lock as the
    // update.
    auto frame_step = [&] {
      now += kFrameTime;
      ItemLock lock(*command);
      command->frame_update(lock, now, motion.diff);
      return command->current_frame(lock);
    };
    EXPECT_EQ(frame_step(), 0);  // idle
    {
      ItemLock lock(*command);
      command->trigger(lock, now, TickData{}, nullptr);
    }
    std::vector<int> shown;
    // The hidden first frame leaves 1 to 7 for the action, one per step, so seven steps play it
    // once. The two extra steps show where it rests: on frame 7 of the down range for a one-shot,
    // on idle frame 0 otherwise.
    for (int i = 0; i < 9; ++i) shown.push_back(frame_step());
    const int last = oneshot ? 7 : 0;
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, last, last}));
    ItemLock lock(*command);
    EXPECT_EQ(command->state(lock), oneshot ? Icon::Down : Icon::Idle);
  }
}

TEST_F(IconTest, HolderStopsTheAnimation) {
  auto animated = picture(10, 10, 4);
  // A live owner standing in for the engine's grab action.
  std::shared_ptr<GrabAction> grab(std::make_shared<int>(0), static_cast<GrabAction*>(nullptr));
  {
    ItemLock lock(*icon);
    icon->set_animation_frames(lock, animated, AnimationFrames{{0, 0}, {0, 4}, {0, 4}, {3, 4}});
    // The pointer itself is null and just its owner is alive, so a hold has to be judged by the
    // owner's life and not by the pointer's value. The icon must not share that ownership either,
    // or the reset below would not let go.
    icon->set_holder(lock, grab);
  }
  for (int i = 0; i < 5; ++i) step();
  {
    ItemLock lock(*icon);
    EXPECT_EQ(icon->current_frame(lock), 0);
  }
  grab.reset();  // the hand lets go
  step();
  // With the holder gone the idle range {0, 4} runs again from where it stood, so two steps lead
  // from frame 0 to frame 2.
  step();
  ItemLock lock(*icon);
  EXPECT_EQ(icon->current_frame(lock), 2);
}

TEST_F(IconTest, ImageFittedKeepsTheCentreAndRestarts) {
  ItemLock lock(*icon);
  icon->set_position(lock, {0, 0, 100, 100});
  icon->set_image_fitted(lock, make_item_picture(picture(0, 100)));  // no size: ignored
  EXPECT_EQ(icon->position(lock), (Rect2f{0, 0, 100, 100}));
  // Cleared after the ignored call, so the check below speaks for the second picture alone.
  model->modified = false;
  icon->set_image_fitted(lock, make_item_picture(picture(200, 100)));
  // The 2:1 picture keeps the width of 100 and gets a height of 50. The centre stays at (50, 50),
  // so the top moves to 50 - 25 = 25.
  EXPECT_EQ(icon->position(lock), (Rect2f{0, 25, 100, 50}));
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(icon->state(lock), Icon::Up);
  // The arguments are the centre followed by half the width and half the height.
  EXPECT_EQ(icon->transform(lock), make_rect_matrix(50, 50, 50, 25));
}

TEST_F(IconTest, HitTestFollowsTheVisibleShape) {
  auto shape = ImageResource::make(ResourceEntry(nullptr, L"files/shape.png"));
  shape->width = 100;
  shape->height = 100;
  ImageResource::Frame frame;
  frame.image = std::make_shared<ImageResource::CompactImage>();
  frame.image->image = cv::Mat4b(10, 10, cv::Vec4b(1, 2, 3, 255));  // opaque 10 x 10 at the corner
  shape->frames.push_back(frame);
  ItemLock lock(*icon);
  // As large as the picture, so one canvas unit is one picture pixel. The point (115, 105) is then
  // pixel (15, 5), a few pixels beyond the opaque corner, while (150, 150) is about 40 away from
  // it in both directions.
  icon->set_position(lock, {100, 100, 100, 100});
  EXPECT_TRUE(icon->hit_test(lock, {150, 150})) << "no mask of this picture yet";
  icon->set_image(lock, shape);
  struct Case {
    cv::Point2f point;
    bool hit;
  };
  const Case cases[] = {
      {{105, 105}, true},   // on the opaque corner
      {{115, 105}, true},   // transparent, within ten pixels
      {{150, 150}, false},  // transparent, far away
      {{99, 105}, false},   // outside the rectangle
      {{200, 105}, false},  // the right edge is outside
  };
  for (const Case& c : cases) EXPECT_EQ(icon->hit_test(lock, c.point), c.hit) << c.point;
}

TEST_F(IconTest, RecordsWriteOnlyTheAction) {
  MidiMessage note;
  note.kind = MidiMessage::NoteOn;
  note.number = 60;
  ItemLock lock(*icon);
  icon->set_name(lock, L"Kick");
  icon->set_midi_message(lock, note);
  // Setting the sound after the MIDI message makes the sound the icon's action, so the record
  // below has the sound's path and range but no MIDI message.
  icon->set_sound(lock, constant_sound(48000, 10), {1, 5});
  Icon::Record record;
  icon->to_record(record);
  EXPECT_EQ(record.id, icon->id());
  EXPECT_EQ(record.name, L"Kick");
  EXPECT_EQ(record.audio, L"files/sound.wav");
  EXPECT_EQ(record.audio_range, (AudioData::Range{1, 5}));
  EXPECT_EQ(record.midi.kind, MidiMessage::None);
  EXPECT_EQ(record.image, L"files/picture.png");
  EXPECT_EQ(record.position, (Rect2f{0, 0, 96, 36}));
}

TEST(IconRecordTest, LoadRequestsMediaAndAppliesThemOnArrival) {
  auto model = model_with_rate(48000);
  auto container = std::make_shared<MemoryResource>();
  Icon::Record record;
  record.id = "icon-1";
  record.name = L"Pad";
  record.image = L"files/pad.png";
  record.audio = L"files/pad.wav";
  record.audio_volume.volume = 80;
  record.audio_volume.update_gain();
  record.audio_range = {0, 100};
  record.midi.kind = MidiMessage::NoteOn;  // the sound wins
  record.position = {10, 20, 30, 40};
  record.phonic_mode = PhonicMode::Mono;
  record.quantize.bits = {true, false};
  record.animation_frames.idle = {1, 2};
  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<SoundResource> sounds;
  // Creation just queues the media in the batches. The action, volume, phonic mode and transform
  // are ready at once; the picture and sound stay empty until load_requests hands them over.
  auto icon = Icon::create_from_record(model, container, record, images, sounds);
  auto twin = Icon::create_from_record(model, container, record, images, sounds);
  EXPECT_EQ(images.size(), 1u);  // the same picture once for both
  EXPECT_EQ(sounds.size(), 1u);
  {
    ItemLock lock(*icon);
    EXPECT_EQ(icon->id(), "icon-1");
    EXPECT_EQ(icon->action(lock), ActionSound);
    EXPECT_FALSE(icon->image(lock));
    EXPECT_EQ(icon->volume(lock).volume, 80);
    EXPECT_EQ(icon->live_gain().left, record.audio_volume.gain.left);  // what the audio thread reads
    EXPECT_EQ(icon->sampler()->mode(), PhonicMode::Mono);
    // The rectangle {10, 20, 30, 40} has its centre at (10 + 15, 20 + 20) and half sizes of 15 and
    // 20.
    EXPECT_EQ(icon->transform(lock), make_rect_matrix(25, 40, 15, 20));
  }
  int picture_loads = 0;
  load_requests(
      images,
      [&](const ResourceEntry& entry) {
        ++picture_loads;
        EXPECT_EQ(entry.resource, container);
        return picture(8, 8, 3);
      },
      nullptr);
  load_requests(sounds, [](const ResourceEntry&) { return constant_sound(48000, 500); }, nullptr);
  EXPECT_EQ(picture_loads, 1);
  // The one loaded picture reaches both icons. The idle range from the record is kept, and the
  // action range, left open there, becomes {0, 3} once the picture's 3 frames are known. The sound
  // has 500 frames, cut to 100 by the record's range.
  for (const auto& item : {icon, twin}) {
    ItemLock lock(*item);
    ASSERT_TRUE(item->image(lock));
    EXPECT_TRUE(item->frames(lock).idle == std::make_pair(1, 2));
    EXPECT_TRUE(item->frames(lock).action == std::make_pair(0, 3));
    EXPECT_EQ(item->masks(lock).size(), 3u);
    EXPECT_EQ(item->audio_data(lock).frames, 100);
    EXPECT_EQ(item->quantize(lock), record.quantize);
  }
  // A path that leaves the container is refused: the icon loads without that medium.
  record.image = L"../outside.png";
  // A fresh batch, so its size shows whether this one path was queued.
  ResourceLoadBatch<ImageResource> more_images;
  EXPECT_TRUE(Icon::create_from_record(model, container, record, more_images, sounds));
  EXPECT_EQ(more_images.size(), 0u);
  // Without a model no icon is made at all, unlike the refused path, which costs just the picture.
  EXPECT_FALSE(Icon::create_from_record(nullptr, container, record, more_images, sounds));
}

TEST_F(IconTest, AssignAndClone) {
  auto command = command_icon(model);
  {
    ItemLock lock(*icon);
    icon->set_sound(lock, constant_sound(48000, 10));
    AudioVolume quiet;
    quiet.volume = 10;
    icon->set_volume(lock, quiet);
  }
  // Takes over the action and the picture, including the lack of one, so the icon loses its own
  // sound and image.
  icon->assign(*command);
  {
    ItemLock lock(*icon);
    EXPECT_EQ(icon->action(lock), ActionCommand);
    EXPECT_EQ(icon->command(lock), Icon::CommandForward);
    EXPECT_FALSE(icon->sound(lock));
    EXPECT_FALSE(icon->image(lock));
    EXPECT_EQ(icon->volume(lock).volume, 10);  // the volume is not copied
  }

  int emitted = 0;
  {
    ItemLock lock(*icon);
    icon->set_image(lock, picture(10, 10));
    // Counts position changes of the original. The copy is moved at the end, so any count would
    // mean that clone() had carried this listener over.
    icon->connect_position(lock, [&](const Rect2f&) { ++emitted; });
  }
  hit();
  const std::shared_ptr<Icon> copy = icon->clone();
  ItemLock lock(*copy);
  EXPECT_EQ(copy->id(), icon->id());
  // The copy keeps the id but has a sampler of its own, so the two do not share playing voices. It
  // also starts in the up state with no latch, whatever the original was doing.
  EXPECT_NE(copy->sampler(), icon->sampler());
  EXPECT_EQ(copy->action(lock), ActionCommand);
  EXPECT_EQ(copy->masks(lock).size(), 1u);
  EXPECT_EQ(copy->latched_tick(lock), 0);
  EXPECT_EQ(copy->state(lock), Icon::Up);
  copy->set_position(lock, {1, 1, 1, 1});
  EXPECT_EQ(emitted, 0);
}

TEST_F(IconTest, DroppedSoundAndMidi) {
  auto container = std::make_shared<MemoryResource>();
  container->files[L"drums/kick.wav"] = fixtures::wav_file(48000, 100);
  MidiMessage cc;
  cc.kind = MidiMessage::ControlChange;
  cc.number = 7;
  ItemLock lock(*icon);
  icon->set_midi_message(lock, cc);
  // A sound that cannot be found must not cost the icon the action it already has.
  icon->set_sound_entry(lock, load_sound_entry(model, ResourceEntry(container, L"drums/missing.wav")));
  EXPECT_EQ(icon->action(lock), ActionMidi);  // unchanged
  icon->set_sound_entry(lock, load_sound_entry(model, ResourceEntry(container, L"drums/kick.wav")));
  // A dropped sound names the icon after the last part of its path and replaces the MIDI message.
  // The file has the model's rate of 48000, so its 100 frames stay 100.
  EXPECT_EQ(icon->name(lock), L"kick.wav");
  EXPECT_EQ(icon->action(lock), ActionSound);
  EXPECT_EQ(icon->midi_message(lock).kind, MidiMessage::None);
  EXPECT_EQ(icon->audio_data(lock).frames, 100);

  model->modified = false;
  icon->set_midi_action(lock, MidiMessage());  // no kind: only marks the song
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(icon->action(lock), ActionSound);
  // A message with a kind replaces the sound and also clears the name that came with it.
  icon->set_midi_action(lock, cc);
  EXPECT_EQ(icon->action(lock), ActionMidi);
  EXPECT_FALSE(icon->sound(lock));
  EXPECT_EQ(icon->name(lock), L"");
}

TEST(IconOwnerTest, EditsOfADroppedModelAreIgnored) {
  auto model = model_with_rate(48000);
  auto icon = Icon::create(model);
  // Drops the one reference held here, so the test relies on the icon not owning its model. The
  // icon can still be locked and read, but the three edits below must change nothing.
  model.reset();
  auto container = std::make_shared<MemoryResource>();
  container->files[L"kick.wav"] = fixtures::wav_file(48000, 100);
  MidiMessage cc;
  cc.kind = MidiMessage::ControlChange;
  ItemLock lock(*icon);
  icon->set_image_fitted(lock, make_item_picture(picture(10, 10)));
  icon->set_sound_entry(lock, load_sound_entry(model, ResourceEntry(container, L"kick.wav")));
  icon->set_midi_action(lock, cc);
  EXPECT_FALSE(icon->image(lock));
  EXPECT_FALSE(icon->sound(lock));
  EXPECT_EQ(icon->action(lock), ActionNone);
}

// The tips of the two action kinds that have one: textures 9 (a sound) and 10 (a MIDI message),
// 32 units square at a drawable 1920 wide, over the icon's corner and mirrored with the stage.
TEST_F(IconTest, TheFrameShowsTheTipOfItsActionKind) {
  RecordingContext context;
  // The two textures are told apart by address alone.
  ITexture sound_tip;
  ITexture midi_tip;
  context.textures = {{9, &sound_tip}, {10, &midi_tip}};
  const struct {
    const char* what;
    ActionKind kind;
    const ITexture* tip;
  } cases[] = {{"none", ActionNone, nullptr}, {"sound", ActionSound, &sound_tip}, {"midi", ActionMidi, &midi_tip}};
  // The order matters: the icon keeps its action from one case to the next, so the case without an
  // action has to run first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemLock lock(*icon);
    if (c.kind == ActionSound) icon->set_sound(lock, fixtures::constant_sound(48000, 10));
    if (c.kind == ActionMidi) icon->set_midi_action(lock, MidiMessage{MidiMessage::NoteOn, 0, 36, 100, 0});
    ASSERT_EQ(icon->action(lock), c.kind);
    const Rect2f r = icon->position(lock);
    // The transform holds half sizes, 48 and 18 for this icon. Scaling by 32 / 96 and 32 / 36
    // makes both 16, a square of 32 units whatever the icon's shape.
    const Matrix3 tip = to_mat3(icon->transform(lock)).scale(32.0f / r.width, 32.0f / r.height);
    for (const bool mirror : {false, true}) {
      context.calls.clear();
      icon->render_highlight(lock, context, false, false, false, mirror);
      std::vector<const RecordingContext::Call*> tips;
      // render_highlight records fills and outlines as well, so the tip is picked out by its kind
      // of call and not by position.
      for (const auto& call : context.calls)
        if (call.what == "texture") tips.push_back(&call);
      if (!c.tip) {
        EXPECT_TRUE(tips.empty());
        continue;
      }
      ASSERT_EQ(tips.size(), 1u) << "mirror " << mirror;
      EXPECT_EQ(tips[0]->texture, c.tip);
      EXPECT_EQ(tips[0]->matrix, mirror ? Matrix3(tip).scale(-1.0f, 1.0f) : tip) << "mirror " << mirror;
    }
  }
}

TEST_F(IconTest, Drawing) {
  RecordingContext context;
  ItemLock lock(*icon);
  const Transform2f t = icon->transform(lock);
  icon->render_frame(lock, context, 0, 2.0f);
  // The icon's picture has a single frame, so index 1 draws nothing and the call count stays at
  // one.
  icon->render_frame(lock, context, 1, 1.0f);  // no such frame
  ASSERT_EQ(context.calls.size(), 1u);
  EXPECT_EQ(context.calls[0].what, "texture");
  EXPECT_EQ(context.calls[0].matrix, to_mat3(t.scale(2, 2)));

  context.calls.clear();
  icon->render_highlight(lock, context, true, false, true, false);
  icon->render_highlight(lock, context, false, true, false, false);
  icon->render_highlight(lock, context, false, false, false, false);
  // Three calls give four drawing steps. The icon has no action here, so no tip is among them.
  ASSERT_EQ(context.calls.size(), 4u);
  EXPECT_EQ(context.calls[0].what, "fill");
  EXPECT_EQ(context.calls[0].color, IGraphicsContext::Color(0, 0, 0, 0.15f));
  EXPECT_EQ(context.calls[1].what, "points");
  EXPECT_EQ(context.calls[1].color, IGraphicsContext::Color(0, 0.5f, 1, 1));
  EXPECT_EQ(context.calls[2].what, "rect");
  EXPECT_EQ(context.calls[2].color, IGraphicsContext::Color(1, 0, 0.5f, 1));
  EXPECT_EQ(context.calls[3].color, IGraphicsContext::Color(0, 0, 0, 0.3f));

  context.calls.clear();
  icon->render_level_meter(lock, context);
  ASSERT_EQ(context.calls.size(), 1u);
  // No motion was painted, so the level and with it the height factor are 0. The last translate
  // moves the bar's base to its origin, so that it grows from the edge at local y = -1 and not
  // from its middle.
  EXPECT_EQ(context.calls[0].matrix, to_mat3(t.translate(-1, -1).scale(0.1f, 0).translate(0, 1)));

  context.calls.clear();
  icon->render_preview(lock, context, 0, 6, 0, 2, 2);
  ASSERT_EQ(context.calls.size(), 1u);
  // The 6 moves the centre from 48 to 54, and the two 2s are added to the half sizes: 48 + 2 = 50
  // and 18 + 2 = 20.
  EXPECT_EQ(context.calls[0].matrix, to_mat3(make_rect_matrix(54, 18, 50, 20)));
}

}  // namespace
}  // namespace yoreva::core
