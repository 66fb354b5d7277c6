#include "core/engine/AudioLayer.h"

#include "core/audio/AudioSampler.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/media/SoundResource.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include "core/engine/AudioThreadWork.h"
#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

using fixtures::Motion;
using fixtures::picture;

constexpr std::uint32_t kRate = 44100;  // the engine's format before any stream

// A mono sound of `frames` frames of `value`.
std::shared_ptr<SoundResource> constant_sound(std::uint32_t frames, float value) {
  auto sound = make_sound_resource(ResourceEntry(nullptr, L"files/sound.wav"));
  sound->audio = AudioData::allocate(kRate, 1, frames);
  std::fill_n(sound->audio.samples.get(), frames, value);
  return sound;
}

std::shared_ptr<SoundResource> tone_sound(std::uint32_t frames) {
  auto sound = make_sound_resource(ResourceEntry(nullptr, L"files/loop.wav"));
  sound->audio = AudioData::allocate(kRate, 1, frames);
  for (std::uint32_t i = 0; i < frames; ++i) sound->audio.samples[i] = 0.5f * std::sin(0.0628f * i);
  return sound;
}

// A song with one scene of one icon, played by a scene session whose audio layer the tests
// drive by hand.
class AudioLayerTest : public ::testing::Test {
 protected:
  AudioLayerTest() {
    scene = make_scene("scene-a");
    icon = make_icon(*scene, constant_sound(2000, 1.0f));
    session = SceneSession::create(core, scene);
    layer = std::dynamic_pointer_cast<AudioLayer>(session->audio_layer());
  }

  std::shared_ptr<Scene> make_scene(const std::string& id) {
    auto s = Scene::create(model, id, L"scene");
    s->loop->bind_owner();
    return s;
  }

  // An icon on the canvas rectangle (0, 0, 96, 36), past its up state.
  std::shared_ptr<Icon> make_icon(Scene& into, const std::shared_ptr<SoundResource>& sound) {
    std::shared_ptr<Icon> i = Icon::create(model);
    {
      ItemLock lock(*i);
      i->set_image(lock, picture(10, 10));
      i->set_position(lock, {0, 0, 96, 36});
      i->set_sound(lock, sound, {0, -1});
    }
    step(*i);
    into.add_icon(i);
    return i;
  }

  // A loop of one bar of 4 beats: a tone of that length, or silence at 120 bpm.
  void give_loop(Scene& s, bool with_sound) {
    ItemLock lock(*s.loop);
    s.loop->set_loop_data(lock, Loop::LoopData{4, 1, 120.0f});
    if (with_sound) s.loop->set_sound(lock, tone_sound(88200), {0, -1});
  }

  void step(Icon& i) {
    now += 2'000'000;
    ItemLock lock(i);
    i.frame_update(lock, now, motion.diff);
  }

  // The performer moves over the icon for one frame.
  void hit(Icon& i) {
    motion.paint(cv::Rect(0, 0, 32, 16), 200);
    step(i);
    motion.clear();
  }

  void play() {
    Session::Lock lock(*session);
    session->command_play(lock);
  }

  void tick(std::int64_t t, std::int32_t offset = 0) {
    Session::Lock lock(*session);
    layer->tick(TickData{t, t, offset});
  }

  bool triggered(Icon& i) {
    ItemLock lock(i);
    return i.triggered(lock);
  }

  void set_quantize(Icon& i, std::vector<bool> bits) {
    ItemLock lock(i);
    Quantize q;
    q.bits = std::move(bits);
    i.set_quantize(lock, q);
  }

  AudioBuffer render(std::uint32_t channels = 2, std::uint32_t frames = 256) {
    AudioBuffer out;
    out.Resize(channels, frames);
    std::fill_n(out.data, static_cast<std::size_t>(channels) * frames, 9.0f);
    Session::Lock lock(*session);
    layer->process(out);
    return out;
  }

  static void set_volume(AudioVolumeItemInterface& item, std::int32_t volume, std::int32_t pan = 50) {
    ItemLock lock(item);
    AudioVolume v;
    v.volume = volume;
    v.pan = pan;
    v.update_gain();
    item.set_volume(lock, v);
  }

  testing::RealAudioLayers maker;
  Config config;
  std::shared_ptr<Core> core = Core::create(config);
  std::shared_ptr<Model> model = Model::create(core);
  Motion motion;
  std::int64_t now = 0;
  std::shared_ptr<Scene> scene;
  std::shared_ptr<Icon> icon;
  std::shared_ptr<SceneSession> session;
  std::shared_ptr<AudioLayer> layer;
};

// A hit fires on the next firing point of the icon's pattern within one beat: 23 ticks later it
// fires, 24 ticks later it is dropped; without a pattern it fires on the next tick.
TEST_F(AudioLayerTest, HitFiresOnTheNextFiringPointWithinOneBeat) {
  struct Case {
    std::size_t grid;  // one firing point at tick 0 of a pattern of this length; 0: none
    std::int64_t distance;
    bool fires;
  };
  const Case cases[] = {{48, 23, true}, {48, 24, false}, {48, 30, false}, {96, 1, true}, {0, 0, true}};
  play();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "grid " << c.grid << " distance " << c.distance);
    scene->reset_play_state();
    step(*icon);
    std::vector<bool> bits(c.grid, false);
    if (c.grid) bits[0] = true;
    set_quantize(*icon, bits);
    hit(*icon);
    const std::int64_t firing = 96;
    for (std::int64_t t = firing - c.distance; t <= firing; ++t) tick(t);
    EXPECT_EQ(triggered(*icon), c.fires);
  }
}

TEST_F(AudioLayerTest, NothingFiresWhileStopped) {
  hit(*icon);
  tick(1);
  EXPECT_FALSE(triggered(*icon));
}

// A fired sound starts at the tick's frame inside the buffer being computed.
TEST_F(AudioLayerTest, SoundStartsAtTheFrameOfItsTick) {
  set_quantize(*icon, {});
  play();  // every play starts the icons over
  step(*icon);
  hit(*icon);
  tick(5, 100);
  ASSERT_TRUE(triggered(*icon));
  const AudioBuffer out = render();
  EXPECT_EQ(out.channel(0)[99], 0.0f);
  EXPECT_FLOAT_EQ(out.channel(0)[100], std::sqrt(0.5f));  // the icon's equal-power gain at pan 50
  EXPECT_FLOAT_EQ(out.channel(1)[255], std::sqrt(0.5f));
}

// The mixer: master and layer volume scale everything, the loop volume the loop alone; even
// rows take the left gains, odd rows the right ones, and rows beyond the first two carry what
// the loop and the samplers give them: nothing.
TEST_F(AudioLayerTest, MixerVolumesAndRows) {
  give_loop(*scene, true);
  play();
  struct Case {
    const char* what;
    std::int32_t master;
    std::int32_t master_pan;
    std::int32_t loop;
    std::int32_t layer;
    bool left;   // rows 0 carry sound
    bool right;  // rows 1 carry sound
    bool loop_heard;
  };
  const Case cases[] = {
      {"default", 100, 50, 100, 100, true, true, true},
      {"master off", 0, 50, 100, 100, false, false, false},
      {"layer muted", 100, 50, 100, 0, false, false, false},
      {"loop off", 100, 50, 0, 100, true, true, false},
      {"master left", 100, 0, 100, 100, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_volume(*model->master_track, c.master, c.master_pan);
    set_volume(*model->loop_track, c.loop);
    layer->set_layer_volume(c.layer);
    for (int i = 0; i < 20; ++i) render(4);  // past the stretcher's start
    {
      ItemLock lock(*icon);
      icon->trigger(lock, now, TickData{0, 0, 0}, nullptr);
    }
    const AudioBuffer out = render(4);
    float peak[4] = {0, 0, 0, 0};
    bool constant = true;  // the icon's constant sound alone
    for (std::uint32_t r = 0; r < 4; ++r)
      for (std::uint32_t f = 0; f < 256; ++f) {
        peak[r] = std::max(peak[r], std::fabs(out.channel(r)[f]));
        if (r == 0 && out.channel(0)[f] != out.channel(0)[0]) constant = false;
      }
    EXPECT_EQ(peak[0] > 0.1f, c.left);
    EXPECT_EQ(peak[1] > 0.1f, c.right);
    EXPECT_EQ(peak[2], 0.0f);
    EXPECT_EQ(peak[3], 0.0f);
    if (c.left) {
      EXPECT_EQ(!constant, c.loop_heard);
    }
  }
}

// The mix reads the gains of what it plays without their locks: while another thread holds a
// playing icon or block cell, the playing loop or a mixer volume inside an edit, the audio thread's buffer is
// mixed, with the gain that the edit has just set.
TEST_F(AudioLayerTest, TheMixGoesOnWhileAnotherThreadHoldsWhatItPlays) {
  give_loop(*scene, true);
  const std::shared_ptr<Block> block = Block::create(model);
  {
    ItemLock lock(*block);
    block->set_element_count(lock, 1);
    ItemLock cell(*block->elements[0]);
    block->elements[0]->set_sound(cell, constant_sound(2000, 1.0f), {0, -1});
  }
  scene->add_block(block);
  play();
  for (int i = 0; i < 20; ++i) render();  // past the stretcher's start
  {
    ItemLock lock(*icon);
    icon->trigger(lock, now, TickData{}, nullptr);
    ItemLock block_lock(*block);
    ItemLock cell(*block->elements[0]);
    block->elements[0]->trigger(cell, now, TickData{}, block->sampler(), nullptr, PhonicMode::Poly);
  }
  const std::pair<const char*, AudioVolumeItemInterface*> held[] = {{"icon", icon.get()},
                                                                     {"block's cell", block->elements[0].get()},
                                                                     {"loop", scene->loop.get()},
                                                                     {"loop volume", model->loop_track.get()},
                                                                     {"master volume", model->master_track.get()}};
  for (const auto& [what, held_item] : held) {
    SCOPED_TRACE(what);
    AudioVolumeItemInterface& item = *held_item;
    std::promise<void> holding;
    std::promise<void> release;
    std::thread editor([&] {
      ItemLock lock(item);
      set_volume(item, 0);
      holding.set_value();
      release.get_future().wait();
    });
    holding.get_future().wait();
    AudioBuffer out;
    EXPECT_EQ(testing::lock_the_audio_thread_waited_for([&] { out = render(); }, [&] { release.set_value(); }), "")
        << "the mix waited for a thread that held what it plays";
    editor.join();
    // The master volume's 0, set by the edit that still holds it, is heard at once.
    if (held_item == model->master_track.get()) {
      for (std::uint32_t f = 0; f < 256; ++f) ASSERT_EQ(out.channel(0)[f], 0.0f) << f;
    }
  }
}

// The icons of a scene left keep ringing until their sounds end, then leave; an icon of both
// scenes is not kept twice, and the same scene again changes nothing.
TEST_F(AudioLayerTest, ItemsOfTheSceneLeftRingOut) {
  const std::shared_ptr<Scene> other = make_scene("scene-b");
  const std::shared_ptr<Icon> shared = make_icon(*scene, constant_sound(100, 1.0f));
  other->add_icon(shared);
  play();
  {
    ItemLock lock(*icon);
    icon->trigger(lock, now, TickData{}, nullptr);
  }
  Session::Lock lock(*session);
  layer->set_position(SessionPosition{other, other, TickData{}}, nullptr);
  EXPECT_EQ(layer->trailing_count(), 1u);  // `icon`; `shared` plays on in the new scene
  layer->set_position(SessionPosition{other, other, TickData{}}, nullptr);
  EXPECT_EQ(layer->trailing_count(), 1u);
  lock.unlock();

  // 2000 frames of sound: heard through the eighth buffer, gone after it.
  for (int b = 0; b < 7; ++b) {
    const AudioBuffer out = render();
    EXPECT_GT(out.channel(0)[255], 0.5f) << b;
  }
  AudioBuffer out = render();
  EXPECT_GT(out.channel(0)[207], 0.5f);
  EXPECT_EQ(out.channel(0)[208], 0.0f);
  render();
  EXPECT_EQ(layer->trailing_count(), 0u);

  // Back in the first scene its icon is no longer trailing, and the other scene's is.
  lock.lock();
  layer->set_position(SessionPosition{scene, scene, TickData{}}, nullptr);
  EXPECT_EQ(layer->trailing_count(), 0u);  // `shared` is in this scene too
}

// A loop end that the session answers with neither a restart nor a stop (here: the layer has
// gone over to following received clock meanwhile) yields no frames; the fill ends instead of
// repeating the same loop end for ever.
TEST_F(AudioLayerTest, ALoopEndThatYieldsNoFramesEndsTheFill) {
  give_loop(*scene, false);
  play();
  std::vector<TickData> ends;
  {
    Session::Lock lock(*session);
    layer->set_status(Status::SyncPlay);
  }
  session->connect_tick([&](const TickData& t) {
    if (t.tick == 96) ends.push_back(t);
  });
  // One 4-beat loop at 120 bpm is 88200 frames, 345 buffers; each buffer after its end hears
  // of it at most twice.
  std::size_t before = 0;
  for (int b = 0; b < 360; ++b) {
    render();
    EXPECT_LE(ends.size() - before, 2u) << b;
    before = ends.size();
  }
  EXPECT_FALSE(ends.empty());
  EXPECT_TRUE(layer->loop_tracker().running());
}

}  // namespace
}  // namespace yoreva::core
