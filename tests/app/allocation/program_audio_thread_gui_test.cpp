// The program's audio thread with what the program attaches to it: its log sinks (standard output
// into a pipe that a reader drains, and the main log at Info) and the show of ShowFixtures.h (the
// windows that follow it, rebound while it plays, a timeline session that switches scenes at
// every loop end, items that sound and send MIDI notes and control changes, MIDI clock out, the
// input on with a take recorded, the item details' sound preview). A minute of sound rendered
// buffer by buffer on a thread of its own, through the device layer's stream into the engine,
// with every allocation and free of that thread counted, and of every thread that asks for
// real-time scheduling (the MIDI tracker's and the clock sender's, which write what the audio
// thread queued to the MIDI port). Once warm, there are none.
//
// This executable replaces the global allocation operators (support/CountedAllocations.h) and
// pthread_setschedparam and sched_setscheduler, to mark the threads that ask for a real-time policy
// (support/RealTimeThreads.h).
#include "app/Config.h"
#include "app/component/WaveView.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/allocation/ShowFixtures.h"
#include "common/logger/Deferred.h"
#include "common/logger/LogSinks.h"
#include "common/ui/ywStaticText.h"
#include "core/audio/ReleaseQueue.h"
#include "core/model/AudioThreadWaits.h"

#include "support/CountedAllocations.h"
#include "support/RealTimeThreads.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::PumpUntil;
using testing::Show;
using testing::ShowFrameAt;

// The process's standard output goes into a pipe while it lives, as when the program's output
// goes to a terminal or the session's journal; a reader thread drains it into a file.
class StandardOutputPipe {
 public:
  explicit StandardOutputPipe(const boost::filesystem::path& file) : out_(std::fopen(file.c_str(), "wb")) {
    int ends[2];
    if (!out_ || ::pipe(ends) != 0) return;
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    reader_ = std::thread([this, from = ends[0]] {
      char bytes[4096];
      for (ssize_t n; (n = ::read(from, bytes, sizeof bytes)) > 0;) std::fwrite(bytes, 1, static_cast<std::size_t>(n), out_);
      ::close(from);
    });
  }
  ~StandardOutputPipe() { restore(); }
  StandardOutputPipe(const StandardOutputPipe&) = delete;
  StandardOutputPipe& operator=(const StandardOutputPipe&) = delete;

  // Standard output as it was; the reader has read everything written before.
  void restore() {
    if (saved_ >= 0) {
      std::cout.flush();
      std::fflush(stdout);
      ::dup2(saved_, STDOUT_FILENO);  // closes the pipe's last writing end: the reader ends
      ::close(saved_);
      saved_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (out_) {
      std::fclose(out_);
      out_ = nullptr;
    }
  }

 private:
  std::FILE* out_;
  int saved_ = -1;
  std::thread reader_;
};

TEST(ProgramAudioThread, AShowWithTheProgramsSinksAndWindowsAllocatesAndFreesNothingOnTheAudioThread) {
  testing::SetupProgramResources();
  yoreva::testing::TempDir dir;
  StandardOutputPipe pipe(dir.path() / "stdout.txt");
  // The sinks as the program installs them.
  log::remove_all_sinks();
  log::install_stdout_sink();
  const auto main_log = log::install_main_sink(dir.path(), log::Info, Config().logging.auto_flush);
  const std::int64_t logged_before = log::deferred_records();
  const std::int64_t dropped_before = log::dropped_records();

  Config config;
  Show show(config, dir.path(), 30);  // for a minute
  const auto playing = [&] { return testing::PlayingScene(*show.session); };

  const std::uint32_t frames = ShowFrameAt(60);
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::uint32_t counted_buffers = 0;
  core::audio_waits::reset();
  const std::int64_t overflows_before = core::release::overflows();
  namespace counted = yoreva::testing::counted_allocations;
  for (std::uint32_t f = 0; f < frames; ++f) {
    // The sending threads of a session start and end with it: their counts pause while the
    // engine goes over to another.
    counted::realtime_on = f >= Show::kWarm && !Show::GoesOverAt(f);
    show.Frame(f, [&](auto&& buffer) {
      std::size_t allocated = 0;
      std::size_t freed = 0;
      {
        const yoreva::testing::ThreadAllocations counted;
        buffer();
        allocated = counted.allocations();
        freed = counted.frees();
      }
      if (f >= Show::kWarm) {
        allocations += allocated;
        frees += freed;
        counted_buffers += (allocated | freed) != 0;
      }
    });
  }
  counted::realtime_on = false;
  // Standard output as it was, with every record of the run written (and the test's own
  // messages shown from here on).
  log::remove_sink(main_log);
  log::remove_all_sinks();
  pipe.restore();

  // The windows show the last of it.
  testing::ShowWindows& windows = show.windows;
  EXPECT_TRUE(PumpUntil([&] { return windows.holder->GetTitleLabel()->GetLabel().ToStdWstring() == playing(); }))
      << windows.holder->GetTitleLabel()->GetLabel() << " while " << playing() << " plays";
  EXPECT_TRUE(PumpUntil([&] { return windows.holder->GetTempoText()->GetLabel() == "120"; }))
      << windows.holder->GetTempoText()->GetLabel();
  EXPECT_TRUE(PumpUntil([&] { return windows.strip->playPosition() > 0.0f; })) << windows.strip->playPosition();
  EXPECT_TRUE(show.previewed_once);
  EXPECT_TRUE(show.marker_moved) << "the preview's marker followed the sound";
  EXPECT_TRUE(PumpUntil([&] { return !show.details->wave_view()->play_position(); }))
      << "the preview ended, and its marker went";
  ASSERT_TRUE(show.take);
  EXPECT_GE(show.take->state, core::AudioRecordingAction::PictureOut) << "the take was recorded and written";
  show.Stop();

  EXPECT_GE(show.switches, 24) << "a switch at every loop end, two seconds apart, but while the scene session plays";
  EXPECT_GE(show.rebinds, 30);
  EXPECT_EQ(show.sessions, 3);
  EXPECT_EQ(show.sessions_left_behind, 0) << "a session's threads ended after the engine went over to the next";
  EXPECT_EQ(core::audio_waits::scene_copies(), 0) << "a loop end copied its scene";
  EXPECT_EQ(core::release::overflows() - overflows_before, 0);
  // The items' MIDI and the clock arrived at the port.
  const testing::VirtualMidiOut::Arrived midi = testing::VirtualMidiOut::arrived();
  EXPECT_GT(midi.notes, 100);
  EXPECT_GT(midi.note_offs, 100);
  EXPECT_GT(midi.controls, 100);
  EXPECT_GT(midi.clocks, 2000) << "48 a second";
  EXPECT_EQ(midi.starts, show.sessions) << "each session's Start";
  // Every record of the audio thread was written, none dropped.
  EXPECT_GT(log::deferred_records() - logged_before, 1000);
  EXPECT_EQ(log::dropped_records() - dropped_before, 0);
  const std::string written = yoreva::testing::read_file(dir.path() / "stdout.txt");
  EXPECT_NE(written.find("[audiolooptracker] output loop end"), std::string::npos);
  EXPECT_NE(yoreva::testing::read_file(dir.path() / log::kMainLogName).find("SetTempo"), std::string::npos);

  EXPECT_EQ(allocations, 0u) << "in " << counted_buffers << " buffers";
  EXPECT_EQ(frees, 0u) << "in " << counted_buffers << " buffers";
  EXPECT_GE(yoreva::testing::realtime_threads::asked.load(), 3) << "the engine's and the session's MIDI trackers and the clock sender";
  EXPECT_EQ(counted::realtime_allocations.load(), 0u) << "on the real-time threads";
  EXPECT_EQ(counted::realtime_frees.load(), 0u) << "on the real-time threads";
}

}  // namespace
}  // namespace yoreva::app
