// What the audio thread does to send MIDI (items' notes and control changes, the clock's ticks
// and transport messages) allocates nothing, frees nothing and takes no mutex of the MIDI tracker
// or of the clock sender: their messages leave through queues, written by their own threads.
//
// This executable replaces the global allocation operators (support/CountedAllocations.h) and,
// outside the thread sanitizer's build, pthread_mutex_lock and pthread_mutex_trylock, to count
// them on the thread that turned counting on. The thread sanitizer's own interceptor must see who
// calls, to leave the libraries that it is told to ignore alone.
#include "common/logger/Deferred.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/MidiClock.h"
#include "core/engine/SceneSession.h"
#include "core/midi/MidiTracker.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "support/CountedAllocations.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The mutexes the counting thread locked, and those of them that lie inside an object the test
// names (the tracker's and the sender's).
thread_local std::size_t t_locks = 0;
thread_local std::size_t t_forbidden = 0;
struct Range {
  std::atomic<const char*> begin{nullptr};
  std::atomic<const char*> end{nullptr};
};
Range g_forbidden[3];

[[maybe_unused]] void count_lock(const void* mutex) {
  if (!yoreva::testing::counted_allocations::t_on) return;
  ++t_locks;
  const char* at = static_cast<const char*>(mutex);
  for (const Range& r : g_forbidden) {
    if (at >= r.begin.load() && at < r.end.load()) ++t_forbidden;
  }
}

template <class T>
void forbid(std::size_t i, const T& object) {
  g_forbidden[i].begin = reinterpret_cast<const char*>(&object);
  g_forbidden[i].end = reinterpret_cast<const char*>(&object) + sizeof(T);
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kLocksCounted = false;
#else
constexpr bool kLocksCounted = true;
#endif

}  // namespace

#if !defined(__SANITIZE_THREAD__)
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  count_lock(mutex);
  return real(mutex);
}
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  count_lock(mutex);
  return real(mutex);
}
#endif

namespace yoreva::core {
namespace {

using Bytes = std::vector<unsigned char>;

// Keeps what its sending threads write, with clock output.
class RecordingStream : public device::midi::MidiStream {
 public:
  bool HasClockOutput() const override { return true; }
  void SendMidiMessage(const std::vector<unsigned char>* message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(*message);
  }
  std::vector<Bytes> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  // The messages of `status`; of a Note On, those with a velocity (not the note-offs).
  std::size_t count(unsigned char status) {
    std::size_t n = 0;
    for (const Bytes& m : sent()) {
      if (m[0] == status && ((status & 0xF0) != 0x90 || m[2] != 0)) ++n;
    }
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<Bytes> sent_;
};

MidiMessage message(std::int32_t kind, int channel, int number, int value, int duration) {
  MidiMessage m;
  m.kind = kind;
  m.channel = channel;
  m.number = static_cast<std::uint8_t>(number);
  m.value = static_cast<std::uint8_t>(value);
  m.duration = duration;
  return m;
}

// What one counted piece of work did on its thread.
struct Counts {
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::size_t locks = 0;
  std::size_t forbidden = 0;
};

template <class F>
Counts counted(F&& work) {
  t_locks = 0;
  t_forbidden = 0;
  Counts counts;
  {
    const yoreva::testing::ThreadAllocations allocations;
    work();
    counts.allocations = allocations.allocations();
    counts.frees = allocations.frees();
  }
  counts.locks = t_locks;
  counts.forbidden = t_forbidden;
  return counts;
}

// The calls of the audio thread, from its first: notes with and without durations in every
// mode (mono cuts, isolated refusals), control changes, tempo changes, clocks of the buffers and
// transport messages, on a thread of its own while the tracker's and the sender's threads write.
// Waiting for the next buffer is the test's: a sleep takes no lock.
TEST(MidiAudioThread, ItsSendsAndClocksAllocateFreeAndLockNothing) {
  RecordingStream out;
  MidiTracker tracker(true);
  tracker.set_output(&out);
  MidiClockSender sender;
  sender.set_output(&out);
  const struct {
    int item;
    MidiMessage message;
    PhonicMode mode;
  } hits[] = {
      {0, message(MidiMessage::NoteOn, 0, 60, 100, 24), PhonicMode::Poly},
      {1, message(MidiMessage::NoteOn, 1, 62, 90, 48), PhonicMode::Mono},
      {2, message(MidiMessage::NoteOn, 2, 64, 80, 96), PhonicMode::Isolated},
      {3, message(MidiMessage::NoteOn, 3, 65, 70, -1), PhonicMode::Isolated},
      {4, message(MidiMessage::NoteOn, 9, 36, 127, 0), PhonicMode::OneShot},
      {5, message(MidiMessage::ControlChange, 4, 7, 64, 0), PhonicMode::Poly},
  };
  const int items[6] = {};
  std::size_t taken = 0;
  std::size_t refused = 0;
  Counts counts;
  std::thread audio([&] {
    counts = counted([&] {
      // Buffers of 2 ms, each after the one before: a faster pace than a stream's.
      const auto start = std::chrono::steady_clock::now();
      for (int b = 0; b < 200; ++b) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(2 * b));
        const std::int64_t now = MidiTracker::steady_now();
        tracker.set_tempo(b % 2 ? 120.0f : 150.0f);
        sender.begin_audio_buffer(now, 256, 48000);
        for (const auto& h : hits) (tracker.send(&items[h.item], h.message, h.mode, now) ? taken : refused) += 1;
        sender.clock_in_buffer(b % 256);
        if (b % 50 == 25) {
          sender.stop();
          sender.song_position(b * 6);
          sender.resume();
          sender.clock();
        }
      }
    });
  });
  audio.join();
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.frees, 0u);
  if (kLocksCounted) {
    EXPECT_EQ(counts.locks, 0u);
  }

  tracker.flush();
  sender.flush();
  EXPECT_GT(refused, 0u) << "isolated notes are refused while their note-offs pend";
  EXPECT_EQ(tracker.dropped(), 0);
  EXPECT_EQ(sender.dropped(), 0);
  EXPECT_EQ(out.count(0xB4), 200u);
  EXPECT_EQ(out.count(0x90) + out.count(0x91) + out.count(0x92) + out.count(0x93) + out.count(0x99),
            taken - 200);
  EXPECT_EQ(out.count(midi_clock::kStop), 4u);
  EXPECT_EQ(out.count(midi_clock::kSongPosition), 4u);
}

// The threads that write the messages are real-time threads too: they defer their records from
// their first line, so that a record the output makes while they write (a port's error) is
// neither formatted nor written there.
TEST(MidiSendingThreads, DeferTheirRecords) {
  class Asking : public device::midi::MidiStream {
   public:
    bool HasClockOutput() const override { return true; }
    void SendMidiMessage(const std::vector<unsigned char>* message) override {
      std::lock_guard<std::mutex> lock(mutex);
      deferred.push_back(log::deferred_here());
    }
    std::mutex mutex;
    std::vector<bool> deferred;
  };
  Asking out;
  MidiTracker tracker(true);
  tracker.set_output(&out);
  MidiClockSender sender;
  sender.set_output(&out);
  ASSERT_TRUE(tracker.send(&out, message(MidiMessage::ControlChange, 0, 7, 64, 0), PhonicMode::Poly, 0));
  sender.start();
  tracker.flush();
  sender.flush();
  std::lock_guard<std::mutex> lock(out.mutex);
  EXPECT_EQ(out.deferred, (std::vector<bool>{true, true}));
}

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 256;

std::shared_ptr<SoundResource> sine(std::uint32_t frames) {
  auto s = make_sound_resource(ResourceEntry(nullptr, L"files/sound.wav"));
  s->audio = AudioData::allocate(kRate, 2, frames);
  for (std::uint32_t i = 0; i < 2 * frames; ++i) s->audio.samples[i] = 0.2f * std::sin(0.05f * i);
  return s;
}

// Twenty seconds of a scene played through the engine's audio callback, clock out on: icons
// that send notes with durations in poly, mono and isolated modes and control changes, and a
// block whose cells send notes, hit by the performer on their grid. Once warm, the audio thread
// allocates and frees nothing, and locks no mutex of the MIDI tracker, of the engine's tracker
// or of the clock sender; the messages reach the output.
TEST(MidiAudioThread, AShowWithMidiItemsAndClockSendsWithoutAllocatingOrTakingTheirLocks) {
  core::testing::RealAudioLayers maker;
  Config config;
  const std::shared_ptr<Core> core = Core::create(config);
  core::testing::FakeAudioStream device{AudioInfo{0, 2, 48000, 48000}};
  core->setAudioStream(&device);
  const std::shared_ptr<Model> model = Model::create(core);
  const std::shared_ptr<Scene> scene = Scene::create(model, "scene", L"scene");
  {
    ItemLock lock(*scene->loop);
    scene->loop->bind_owner();
    scene->loop->set_loop_data(lock, Loop::LoopData{4, 2, 120.0f});
    scene->loop->set_sound(lock, sine(4 * kRate), {0, -1});
  }
  const PhonicMode modes[] = {PhonicMode::Poly, PhonicMode::Mono, PhonicMode::Isolated};
  std::vector<std::shared_ptr<Icon>> icons;
  for (int i = 0; i < 9; ++i) {
    auto icon = Icon::create(model);
    {
      ItemLock lock(*icon);
      icon->set_image(lock, fixtures::picture(16, 16));
      icon->set_position(lock, {40.0f * i, 0, 36, 36});
      icon->set_midi_action(lock, i == 8 ? message(MidiMessage::ControlChange, 5, 1, 64, 0)
                                         : message(MidiMessage::NoteOn, i, 60 + i, 100, i % 2 ? 48 : 6));
      icon->set_phonic_mode(lock, modes[i % 3]);
      icon->set_quantize(lock, Quantize{{true, false, false}});
    }
    scene->add_icon(icon);
    icons.push_back(icon);
  }
  auto block = Block::create(model);
  {
    ItemLock lock(*block);
    block->set_position(lock, {600, 300, 300, 100});
    block->set_image(lock, fixtures::picture(30, 10));
    block->set_element_count(lock, 3);
    block->set_phonic_mode(lock, PhonicMode::Mono);
    for (std::size_t c = 0; c < block->elements.size(); ++c) {
      ItemLock cell(*block->elements[c]);
      block->elements[c]->set_midi_action(cell, message(MidiMessage::NoteOn, 12, 40 + static_cast<int>(c), 90, 12));
    }
  }
  {
    boost::unique_lock<Scene::Mutex> lock(scene->mutex);
    scene->add_block(block);
  }
  const auto session = SceneSession::create(core, scene);
  core->setSession(ui_thread_tag{}, session);
  RecordingStream out;
  core->setMidiStream(&out);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
    session->set_tempo(150);
  }
  MidiTracker& items_tracker = session->audio_layer()->midi_tracker();
  forbid(0, items_tracker);
  forbid(1, *core->midi_tracker());
  forbid(2, *session->clock_sender());

  fixtures::Motion motion;
  std::int64_t now = 0;
  AudioBuffer buffer;
  buffer.Resize(2, kFrames);
  const std::uint32_t buffers = 20 * kRate / kFrames;
  const std::uint32_t warm = kRate / kFrames;  // the first second
  Counts after_warm;
  std::size_t locks = 0;
  for (std::uint32_t b = 0; b < buffers; ++b) {
    if (b % 12 == 0) {
      // A frame: the performer moves over an icon, and now and then over the block.
      now += 50'000'000;
      const int i = static_cast<int>(b / 12) % 9;
      motion.clear();
      if ((b / 12) % 2 == 0) motion.paint(cv::Rect(40 * i / 3, 0, 12, 12), 200);
      if ((b / 12) % 5 == 0) motion.paint(cv::Rect(200, 100, 100, 34), 200);
      {
        ItemLock lock(*icons[static_cast<std::size_t>(i)]);
        icons[static_cast<std::size_t>(i)]->frame_update(lock, now, motion.diff);
      }
      ItemLock lock(*block);
      block->detect_hits(lock, motion.diff, now);
    }
    const Counts c = counted([&] { device.callback->audioOutputCallback(device.GetInfo(), buffer); });
    locks += c.locks;
    if (b < warm) continue;
    after_warm.allocations += c.allocations;
    after_warm.frees += c.frees;
    after_warm.forbidden += c.forbidden;
  }
  for (Range& r : g_forbidden) r.begin = r.end = nullptr;
  EXPECT_EQ(after_warm.allocations, 0u);
  EXPECT_EQ(after_warm.frees, 0u);
  if (kLocksCounted) {
    EXPECT_GT(locks, 0u) << "the locks of the audio thread are counted";
    EXPECT_EQ(after_warm.forbidden, 0u);
  }

  items_tracker.flush();
  session->clock_sender()->flush();
  // 20 s at 150 beats a minute: 1200 ticks, some kept back by the stretcher; sent or waiting.
  EXPECT_GT(out.count(midi_clock::kTimingClock) + session->clock_sender()->queued(), 1100u);
  EXPECT_EQ(out.count(midi_clock::kStart), 1u);
  EXPECT_GT(out.count(0xB5), 0u);
  EXPECT_GT(out.count(0x9C), 0u) << "the block's cells";
  std::size_t notes = 0;
  for (unsigned char status = 0x90; status < 0x98; ++status) notes += out.count(status);
  EXPECT_GT(notes, 20u);
  EXPECT_EQ(items_tracker.dropped(), 0);

  // The session lets go of the stream before it goes, with the note-offs still pending.
  core->setMidiStream(nullptr);
  core->setSession(ui_thread_tag{}, nullptr);
  core->setAudioStream(nullptr);
}

}  // namespace
}  // namespace yoreva::core
