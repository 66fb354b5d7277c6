// Icons edited on one thread while others fire, mix, draw and follow the output rate, as the
// GUI, audio, engine and audio-format threads do. Meant for the thread-sanitizer build, where a
// data race or a lock-order inversion fails the run. Also the audio thread's waits for an icon.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "SceneTestSupport.h"
#include "support/Eventually.h"
#include "core/function/TickData.h"
#include "core/audio/AudioBuffer.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ItemSelection.h"

namespace yoreva::core {
namespace {

using fixtures::constant_sound;
using fixtures::model_with_rate;
using fixtures::Motion;
using fixtures::picture;
using fixtures::RecordingContext;

TEST(IconThreadsTest, EditFireDrawAndRateChangesAtOnce) {
  auto model = model_with_rate(48000);
  std::vector<std::shared_ptr<Icon>> icons = {Icon::create(model), Icon::create(model)};
  const std::vector<std::shared_ptr<ImageResource>> pictures = {picture(16, 16, 1), picture(16, 8, 4)};
  const std::vector<std::shared_ptr<SoundResource>> sounds = {constant_sound(44100, 300), constant_sound(48000, 200)};
  for (const auto& icon : icons) {
    ItemLock lock(*icon);
    icon->set_image(lock, pictures[0]);
    icon->set_position(lock, {0, 0, 480, 270});
    icon->set_sound(lock, sounds[0]);
  }
  // Model slots run on whichever thread changed an item.
  std::atomic<int> changes{0};
  model->changed.connect([&] { ++changes; });

  constexpr int kRounds = 400;
  std::atomic<bool> editing{true};

  std::thread gui([&] {
    for (int i = 0; i < kRounds; ++i) {
      for (const auto& icon : icons) {
        ItemLock lock(*icon);
        icon->set_position(lock, {float(i % 7), 0, 480, 270});
        AudioVolume v;
        v.volume = 50 + i % 50;
        icon->set_volume(lock, v);
        icon->set_image(lock, pictures[static_cast<std::size_t>(i) % 2]);
        icon->set_sound(lock, sounds[static_cast<std::size_t>(i) % 2]);
        Quantize q;
        q.bits.assign(static_cast<std::size_t>(1 + i % 3), true);
        icon->set_quantize(lock, q);
        icon->set_phonic_mode(lock, static_cast<PhonicMode>(i % 3));
        icon->hit_test(lock, {10, 10});
      }
      ItemSelection selection(icons[0]);
      selection.AddIcon(icons[1]);
      const ItemSelection copies = ItemSelection::Clone(selection.items);
      icons[0]->assign(*icons[1]);
    }
    editing = false;
  });

  std::thread audio([&] {
    AudioBuffer out;
    AudioBuffer scratch;
    out.Resize(2, 128);
    scratch.Resize(2, 128);
    std::int64_t t = 0;
    while (editing) {
      for (const auto& icon : icons) {
        {
          ItemLock lock(*icon);
          icon->on_tick(lock, t, TickData{t, t, 16}, nullptr);
        }
        out.clear();
        icon->process_audio(out, scratch);
      }
      ++t;
    }
  });

  std::thread engine([&] {
    Motion motion;
    motion.paint(cv::Rect(0, 0, 640, 480), 200);
    RecordingContext context;
    std::int64_t now = 0;
    while (editing) {
      now += 2'000'000;
      for (const auto& icon : icons) {
        ItemLock lock(*icon);
        icon->frame_update(lock, now, motion.diff);
        icon->render_frame(lock, context, icon->current_frame(lock), icon->scale(lock));
        icon->render_highlight(lock, context, true, false, true, false);
        icon->render_level_meter(lock, context);
      }
      context.calls.clear();
    }
  });

  std::thread device([&] {
    int i = 0;
    while (editing) model->on_audio_format(AudioInfo(0, 2, 0, (i++ % 2) ? 44100 : 48000));
  });

  gui.join();
  audio.join();
  engine.join();
  device.join();
  EXPECT_GT(changes.load(), 0);
}


// A lock that is always busy when tried, and is then taken at once: a wait for it is certain.
struct BusyLock {
  bool try_lock() { return false; }
  void lock() { ++taken; }
  void unlock() {}
  int taken = 0;
};

// What the benchmarks report: the audio thread's waits for a lock that another thread holds, with
// the lock's site, counted as each begins. A wait of any other thread is not noted.
TEST(IconThreadsTest, OnlyTheAudioThreadsWaitForAnIconIsNoted) {
  audio_waits::reset();
  BusyLock busy;
  std::thread([&] { audio_waits::lock(busy, "icon"); }).join();
  EXPECT_EQ(busy.taken, 1);
  EXPECT_EQ(audio_waits::waits(), 0);
  EXPECT_EQ(audio_waits::longest(), 0);
  std::thread([&] {
    audio_waits::mark_audio_thread();
    audio_waits::lock(busy, "icon");
  }).join();
  EXPECT_EQ(busy.taken, 2);
  EXPECT_EQ(audio_waits::waits(), 1);
  EXPECT_STREQ(audio_waits::first_wait_site(), "icon");

  // An icon's lock goes through the meter: the audio thread's wait for an icon that another thread
  // holds is seen while it waits, and its length once it has the lock.
  auto model = model_with_rate(48000);
  auto icon = Icon::create(model);
  audio_waits::reset();
  std::thread waiter;
  {
    ItemLock lock(*icon);
    waiter = std::thread([&] {
      audio_waits::mark_audio_thread();
      ItemLock waited(*icon);
    });
    EXPECT_TRUE(yoreva::testing::eventually([] { return audio_waits::waits() == 1; }, std::chrono::seconds(60)));
  }
  waiter.join();
  EXPECT_EQ(audio_waits::waits(), 1);
  EXPECT_STREQ(audio_waits::first_wait_site(), "icon");
  EXPECT_STREQ(audio_waits::longest_site(), "icon");
  EXPECT_GT(audio_waits::longest(), 0);
}

}  // namespace
}  // namespace yoreva::core
