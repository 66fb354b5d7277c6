// Every mutex that the audio thread takes in a show counts its holds (LockHolds.h), and no thread
// does slow work while it holds one: the show of ShowFixtures.h (its input on and a take recorded,
// a timeline that switches scenes at every loop end, icons and block cells hit by the performer,
// sounding and sending MIDI, MIDI clock out, the item details' sound preview, the windows rebound
// while it plays), in which the engine also goes over to a scene session and back to a timeline,
// the strip rebound first, as the player does. Every mutex call of the audio thread, within its
// buffers, is intercepted (support/MutexCalls.h).
#include "common/ui/ywStaticText.h"
#include "common/util/LockHolds.h"
#include "core/audio/AudioThread.h"
#include "core/model/AudioThreadWaits.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/allocation/ShowFixtures.h"

#include "support/MutexCalls.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace yoreva::app {
namespace {

using yoreva::testing::PumpUntil;
namespace mutex_calls = yoreva::testing::mutex_calls;
using testing::Show;
using testing::ShowFrameAt;

// The audio thread's buffers: the calls of the watched thread are noted only within them (its
// own task queue, between them, is the test's).
thread_local bool t_in_buffer = false;
bool InBuffer() { return t_in_buffer && core::audio_thread::here(); }

TEST(AudioThreadLocks, EveryMutexTheAudioThreadTakesInAShowIsCountedAndHeldForNoSlowWork) {
  testing::SetupProgramResources();
  yoreva::testing::TempDir dir;
  Config config;
  Show show(config, dir.path(), 30);
  const auto playing = [&] { return testing::PlayingScene(*show.session); };

  mutex_calls::watch(&InBuffer);
  core::audio_waits::reset();
  for (std::uint32_t f = 0; f < ShowFrameAt(24); ++f) {
    if (f == Show::kWarm) {
      mutex_calls::reset();
      lock_holds::reset();
    }
    show.Frame(f, [](auto&& buffer) {
      t_in_buffer = true;
      buffer();
      t_in_buffer = false;
    });
  }
  mutex_calls::watch(nullptr);
  const mutex_calls::Report calls = mutex_calls::report();
  const lock_holds::Record slow = lock_holds::record();

  // The show went on while the windows followed it.
  testing::ShowWindows& windows = show.windows;
  for (int bar = 0; bar < 2; ++bar) windows.bars->Tick(windows.levels);
  EXPECT_GT(windows.bars->GetLevel(0), 0.0f) << "the input's level";
  EXPECT_GT(windows.bars->GetLevel(1), 0.0f) << "the output's level";
  EXPECT_TRUE(PumpUntil([&] { return windows.holder->GetTitleLabel()->GetLabel().ToStdWstring() == playing(); }))
      << windows.holder->GetTitleLabel()->GetLabel() << " while " << playing() << " plays";
  EXPECT_TRUE(PumpUntil([&] { return windows.strip->playPosition() > 0.0f; })) << windows.strip->playPosition();
  ASSERT_TRUE(show.take);
  EXPECT_GE(show.take->state, core::AudioRecordingAction::PictureOut) << "the take was recorded and written";
  show.Stop();
  const testing::VirtualMidiOut::Arrived midi = testing::VirtualMidiOut::arrived();
  EXPECT_GT(midi.notes, 0);
  EXPECT_GT(midi.note_offs, 0);
  EXPECT_GT(midi.controls, 0);
  EXPECT_GT(midi.clocks, 0);

  EXPECT_GE(show.switches, 7);
  EXPECT_GE(show.rebinds, 10);
  EXPECT_EQ(show.sessions, 3);
  EXPECT_EQ(core::audio_waits::scene_copies(), 0) << "a loop end copied its scene";

  std::string stacks;
  for (const std::string& stack : calls.uncounted_stacks) stacks += "\n  a lock of:" + stack;
  EXPECT_EQ(calls.uncounted, 0) << "mutexes that count no holds, taken on the audio thread:" << stacks;
  // The interception saw the counted locks of the show: those of the stream, the engine, the
  // session, its layers and the take, and of the scenes and the items.
  for (const char* name : {"audio stream", "engine session", "session", "loop tracker", "loop tracker's observer",
                           "image layer", "take capture", "scene", "icon", "block", "sampler"}) {
    EXPECT_NE(std::find(calls.counted_locks.begin(), calls.counted_locks.end(), name), calls.counted_locks.end())
        << name << " among the counted locks the audio thread took";
  }
  EXPECT_EQ(slow.count, 0) << (slow.work ? slow.work : "") << " under " << (slow.lock ? slow.lock : "");
}

}  // namespace
}  // namespace yoreva::app
