// The program's audio thread with what the program attaches to it: its log sinks (standard output
// into a pipe that a reader drains, and the main log at Info), the stage in its holder and the
// timeline strip bound to a timeline session that switches scenes at every loop end, the item
// details' sound preview, and MIDI clock going out. A minute of sound rendered buffer by buffer on
// a thread of its own, through the engine's audio callback, with every allocation and free of that
// thread counted, and of every thread that asks for real-time scheduling (the MIDI clock's sender).
// Once warm, there are none.
//
// This executable replaces the global allocation operators (support/CountedAllocations.h) and
// pthread_setschedparam and sched_setscheduler, to mark the threads that ask for a real-time policy.
#include "app/Config.h"
#include "app/component/Player.h"
#include "app/component/PlayerHolder.h"
#include "tests/app/component/StageTestSupport.h"
#include "app/component/TimelineView.h"
#include "app/component/WaveView.h"
#include "app/creator/DetailEditPanel.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/allocation/ShowFixtures.h"
#include "common/logger/Deferred.h"
#include "common/logger/LogSinks.h"
#include "common/ui/ywStaticText.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/Core.h"
#include "core/engine/SessionLayers.h"
#include "core/engine/TimelineSession.h"
#include "core/model/Block.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ItemSelection.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "support/CountedAllocations.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <boost/filesystem.hpp>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_realtime_threads{0};

// The calling thread asked for a real-time policy for itself: its allocations count.
void asked_for_real_time(int policy) {
  namespace counted = yoreva::testing::counted_allocations;
  if ((policy != SCHED_FIFO && policy != SCHED_RR) || counted::t_realtime) return;
  counted::t_realtime = true;
  ++g_realtime_threads;
}

}  // namespace

extern "C" int pthread_setschedparam(pthread_t thread, int policy, const sched_param* param) {
  using Set = int (*)(pthread_t, int, const sched_param*);
  static const Set real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "pthread_setschedparam"));
  if (pthread_equal(thread, pthread_self())) asked_for_real_time(policy);
  return real(thread, policy, param);
}

extern "C" int sched_setscheduler(pid_t pid, int policy, const sched_param* param) {
  using Set = int (*)(pid_t, int, const sched_param*);
  static const Set real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "sched_setscheduler"));
  if (pid == 0 || pid == static_cast<pid_t>(::syscall(SYS_gettid))) asked_for_real_time(policy);
  return real(pid, policy, param);
}

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;

using testing::kShowBuffersPerFrame;
using testing::kShowFrames;
using testing::kShowRate;
using testing::ShowScene;
using testing::Tone;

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

// MIDI out that counts the clock's ticks and keeps nothing, so that its sender's allocations are
// the program's own.
class ClockOut : public device::midi::MidiStream {
 public:
  bool HasClockOutput() const override { return true; }
  void SendMidiMessage(const std::vector<unsigned char>* message) override {
    if (message && message->size() == 1 && (*message)[0] == 0xF8) ++clocks;
  }
  std::atomic<int> clocks{0};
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

  core::testing::RealAudioLayers layers;
  Config config;
  const std::shared_ptr<core::Core> engine = core::Core::create(config);
  engine->dispatcher = GuiThreadDispatcher;
  core::testing::FakeAudioStream device(core::AudioInfo{0, 2, kShowRate, kShowRate});
  engine->setAudioStream(&device);
  ClockOut midi;
  engine->setMidiStream(&midi);

  const std::shared_ptr<core::Model> model = core::Model::create(engine);
  const std::vector<std::shared_ptr<core::Scene>> scenes = {ShowScene(model, L"one"), ShowScene(model, L"two"),
                                                            ShowScene(model, L"three")};
  testing::CueInTurn(model, scenes, 30);  // for a minute
  // A sound to preview in the item details: two seconds.
  const auto previewed = testing::PreviewedIcon(model);

  TestFrame frame(wxSize(1300, 900));
  auto* holder = new PlayerHolder(frame.get(), config);
  holder->SetSize(0, 0, 1000, 600);
  holder->ShowTimeDisplay(true);
  holder->GetPlayer()->SetCore(engine);
  auto* strip = new TimelineView(frame.get(), wxSize(1000, 80), 0, "timeline");
  strip->SetPosition(wxPoint(0, 610));
  auto* details = new DetailEditPanel(frame.get());
  details->SetSize(0, 700, 1000, 116);
  details->sampler = engine->sampler();
  details->SetItems(core::ItemSelection(previewed), scenes[0]);

  const auto session = core::TimelineSession::create(engine, model);
  engine->setSession(core::ui_thread_tag{}, session);
  strip->SetTimeline(session);
  testing::Play(*session);
  Pump();
  const auto playing = [&] { return testing::PlayingScene(*session); };

  // The audio thread: it renders what the test's thread asks for, a frame's worth at a time.
  yoreva::testing::FakeEngineThread audio;
  core::AudioBuffer out;
  out.Resize(2, kShowFrames);
  const std::uint32_t frames = 60 * kShowRate / (kShowFrames * kShowBuffersPerFrame);
  const std::uint32_t warm = 2 * kShowRate / (kShowFrames * kShowBuffersPerFrame);  // the first loop
  const std::uint32_t preview_at = 5 * kShowRate / (kShowFrames * kShowBuffersPerFrame);
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::uint32_t counted_buffers = 0;
  int switches = 0;
  std::wstring last = playing();
  core::audio_waits::reset();
  const std::int64_t overflows_before = core::release::overflows();
  bool previewed_once = false;
  bool marker_moved = false;
  core::fixtures::Motion motion;
  std::int64_t now = 0;
  for (std::uint32_t f = 0; f < frames; ++f) {
    if (f == warm) yoreva::testing::counted_allocations::realtime_on = true;
    audio.Call([&] {
      for (std::uint32_t b = 0; b < kShowBuffersPerFrame; ++b) {
        std::size_t allocated = 0;
        std::size_t freed = 0;
        {
          const yoreva::testing::ThreadAllocations counted;
          device.callback->audioOutputCallback(device.GetInfo(), out);
          allocated = counted.allocations();
          freed = counted.frees();
        }
        if (f >= warm) {
          allocations += allocated;
          frees += freed;
          counted_buffers += (allocated | freed) != 0;
        }
      }
    });
    // What the engine thread does for a frame: the performer moves over the playing scene's
    // items (every third frame), the copies of the scene that comes next are made, and what the
    // audio thread let go of is freed.
    now += 64'000'000;
    if (const std::shared_ptr<core::Scene> scene = session->GetScene()) testing::MoveOverItems(*scene, motion, f, now);
    session->after_frame(core::core_thread_tag{});
    core::release::drain();
    // The GUI thread: the windows take what the audio thread's slots stored.
    Pump(2);
    if (f == preview_at) {
      details->StartPreview();
      previewed_once = details->previewing();
    }
    if (f > preview_at && details->wave_view()->play_position()) marker_moved = true;
    if (const std::wstring scene = playing(); scene != last) {
      ++switches;
      last = scene;
    }
  }

  yoreva::testing::counted_allocations::realtime_on = false;
  // Standard output as it was, with every record of the run written (and the test's own
  // messages shown from here on).
  log::remove_sink(main_log);
  log::remove_all_sinks();
  pipe.restore();

  // The windows show the last of it.
  EXPECT_TRUE(PumpUntil([&] { return holder->GetTitleLabel()->GetLabel().ToStdWstring() == playing(); }))
      << holder->GetTitleLabel()->GetLabel() << " while " << playing() << " plays";
  EXPECT_TRUE(PumpUntil([&] { return holder->GetTempoText()->GetLabel() == "120"; })) << holder->GetTempoText()->GetLabel();
  EXPECT_TRUE(PumpUntil([&] { return strip->playPosition() > 100.0f; })) << strip->playPosition();
  EXPECT_TRUE(previewed_once);
  EXPECT_TRUE(marker_moved) << "the preview's marker followed the sound";
  EXPECT_TRUE(PumpUntil([&] { return !details->wave_view()->play_position(); })) << "the preview ended, and its marker went";

  engine->setSession(core::ui_thread_tag{}, nullptr);
  engine->setAudioStream(nullptr);
  engine->setMidiStream(nullptr);
  core::release::drain();

  EXPECT_GE(switches, 25);
  EXPECT_EQ(core::audio_waits::scene_copies(), 0) << "a loop end copied its scene";
  EXPECT_EQ(core::release::overflows() - overflows_before, 0);
  EXPECT_GT(midi.clocks.load(), 0) << "MIDI clock went out";
  // Every record of the audio thread was written, none dropped.
  EXPECT_GT(log::deferred_records() - logged_before, 1000);
  EXPECT_EQ(log::dropped_records() - dropped_before, 0);
  const std::string written = yoreva::testing::read_file(dir.path() / "stdout.txt");
  EXPECT_NE(written.find("[audiolooptracker] output loop end"), std::string::npos);
  EXPECT_NE(yoreva::testing::read_file(dir.path() / log::kMainLogName).find("SetTempo"), std::string::npos);

  EXPECT_EQ(allocations, 0u) << "in " << counted_buffers << " buffers";
  EXPECT_EQ(frees, 0u) << "in " << counted_buffers << " buffers";
  EXPECT_GE(g_realtime_threads.load(), 1) << "the MIDI clock's sender asks for real-time scheduling";
  EXPECT_EQ(yoreva::testing::counted_allocations::realtime_allocations.load(), 0u) << "on the real-time threads";
  EXPECT_EQ(yoreva::testing::counted_allocations::realtime_frees.load(), 0u) << "on the real-time threads";
}

}  // namespace
}  // namespace yoreva::app
