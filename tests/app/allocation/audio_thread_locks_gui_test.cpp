// Every mutex that the audio thread takes in a show counts its holds (LockHolds.h), and no thread
// does slow work while it holds one: the program's engine behind an audio stream of the device
// layer, its input on and a take recorded, a timeline that switches scenes at every loop end,
// icons and block cells hit by the performer, the item details' sound preview, and the windows
// that follow the audio thread's signals (the stage in its holder, the timeline strip, the level
// bars, the loop editor, the tutorial's end watch), rebound while it plays; the engine goes over
// to a scene session and back to a timeline, the strip rebound first, as the player does. Every
// mutex call of the audio thread, within its buffers, is intercepted (support/MutexCalls.h).
//
// MIDI items and clock come into the show through ShowParts once their messages leave the audio
// thread through a queue.
#include "app/App.h"
#include "app/Config.h"
#include "app/component/Indicators.h"
#include "app/component/Player.h"
#include "app/component/PlayerHolder.h"
#include "app/component/TimelineView.h"
#include "app/component/WaveView.h"
#include "app/creator/DetailEditPanel.h"
#include "app/creator/LoopEditPanel.h"
#include "app/webview/WelcomeDialog.h"
#include "common/ui/ywStaticText.h"
#include "common/util/LockHolds.h"
#include "core/audio/AudioThread.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/AudioRecording.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Icon.h"
#include "core/model/ItemSelection.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "device/audio/AudioStreamImpl.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/allocation/ShowFixtures.h"
#include "tests/app/component/StageTestSupport.h"

#include "core/engine/SessionFakes.h"
#include "support/MutexCalls.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::TestFrame;
namespace mutex_calls = yoreva::testing::mutex_calls;

using testing::kShowBuffersPerFrame;
using testing::kShowFrames;
using testing::kShowRate;
using testing::ShowScene;
using testing::Tone;

// The audio thread's buffers: the calls of the watched thread are noted only within them (its
// own task queue, between them, is the test's).
thread_local bool t_in_buffer = false;
bool InBuffer() { return t_in_buffer && core::audio_thread::here(); }

// An audio stream of the device layer (its mutex around the engine's callbacks, its level
// signals), driven by the test's audio thread.
class ShowStream : public device::audio::AudioStreamImpl {
 public:
  const core::AudioInfo& GetInfo() const override { return info; }
  core::AudioInfo info{2, 2, kShowRate, kShowRate};
};

// The windows that follow the audio thread's signals, each made anew when rebound.
struct Windows {
  Windows(wxWindow* parent, Config& config, const std::shared_ptr<core::Core>& engine, ShowStream& stream)
      : parent(parent), config(config) {
    levels.SetStream(&stream);
    bars = new AudioIndicatorPanel(parent);
    bars->SetSize(1100, 0, 60, 200);
    loop_editor = new LoopEditPanel(parent);
    loop_editor->SetSize(0, 820, 1200, 110);
    RebindStage(engine);
  }

  void RebindStage(const std::shared_ptr<core::Core>& engine) {
    delete holder;
    holder = new PlayerHolder(parent, config);
    holder->SetSize(0, 0, 1000, 600);
    holder->ShowTimeDisplay(true);
    holder->GetPlayer()->SetCore(engine);
  }
  void RebindStrip(const std::shared_ptr<core::TimelineSession>& session) {
    delete strip;
    strip = new TimelineView(parent, wxSize(1000, 80), 0, "timeline");
    strip->SetPosition(wxPoint(0, 610));
    strip->SetTimeline(session);
  }
  void RebindLevels(ShowStream& stream) {
    levels.SetStream(nullptr);
    levels.SetStream(&stream);
  }
  void Follow(const std::shared_ptr<core::Session>& session) {
    loop_editor->SetSession(session);
    end_watch.reset();
    if (const auto timeline = std::dynamic_pointer_cast<core::TimelineSession>(session))
      end_watch = std::make_unique<TimelineEndWatch>(timeline, [this] { ++ends; });
  }

  wxWindow* parent;
  Config& config;
  PlayerHolder* holder = nullptr;
  TimelineView* strip = nullptr;
  AudioIndicator levels;
  AudioIndicatorPanel* bars = nullptr;
  LoopEditPanel* loop_editor = nullptr;
  std::unique_ptr<TimelineEndWatch> end_watch;
  int ends = 0;
};

TEST(AudioThreadLocks, EveryMutexTheAudioThreadTakesInAShowIsCountedAndHeldForNoSlowWork) {
  testing::SetupProgramResources();
  yoreva::testing::TempDir dir;
  core::testing::RealAudioLayers layers;
  Config config;
  config.recording_dir = yoreva::testing::wide(dir.path() / "rec");
  const std::shared_ptr<core::Core> engine = core::Core::create(config);
  engine->dispatcher = GuiThreadDispatcher;
  ShowStream stream;
  engine->setAudioStream(&stream);

  const std::shared_ptr<core::Model> model = core::Model::create(engine);
  const std::vector<std::shared_ptr<core::Scene>> scenes = {ShowScene(model, L"one"), ShowScene(model, L"two"),
                                                            ShowScene(model, L"three")};
  testing::CueInTurn(model, scenes, 30);
  const auto previewed = testing::PreviewedIcon(model);

  TestFrame frame(wxSize(1300, 950));
  Windows windows(frame.get(), config, engine, stream);
  auto* details = new DetailEditPanel(frame.get());
  details->SetSize(0, 700, 1000, 116);
  details->sampler = engine->sampler();
  details->SetItems(core::ItemSelection(previewed), scenes[0]);

  std::shared_ptr<core::TimelineSession> timeline = core::TimelineSession::create(engine, model);
  std::shared_ptr<core::Session> session = timeline;
  engine->setSession(core::ui_thread_tag{}, session);
  windows.RebindStrip(timeline);
  windows.Follow(session);
  testing::Play(*session);
  Pump();
  const auto playing = [&] { return testing::PlayingScene(*session); };

  yoreva::testing::FakeEngineThread audio;
  audio.Call([] { core::audio_thread::mark(); });
  mutex_calls::watch(&InBuffer);
  device::audio::AudioStreamInfo format;
  static_cast<core::AudioInfo&>(format) = stream.info;
  core::AudioBuffer out;
  out.Resize(2, kShowFrames);
  core::AudioInterleavedBuffer in;
  in.Resize(2, kShowFrames);
  for (std::uint32_t i = 0; i < 2 * kShowFrames; ++i) in.data[i] = 0.1f * std::sin(0.01f * static_cast<float>(i));

  const auto at = [](double seconds) { return static_cast<std::uint32_t>(seconds * kShowRate / (kShowFrames * kShowBuffersPerFrame)); };
  const std::uint32_t frames = at(24);
  const std::uint32_t warm = at(2);  // the first loop
  const std::uint32_t take_at = at(2.1);
  const std::uint32_t preview_at = at(5);
  const std::uint32_t switch_at[] = {at(10), at(16)};
  std::shared_ptr<core::AudioRecordingAction> take;
  int switches = 0;
  int rebinds = 0;
  int sessions = 1;
  std::wstring last = playing();
  core::audio_waits::reset();
  core::fixtures::Motion motion;
  std::int64_t now = 0;
  for (std::uint32_t f = 0; f < frames; ++f) {
    if (f == warm) {
      mutex_calls::reset();
      lock_holds::reset();
    }
    audio.Call([&] {
      for (std::uint32_t b = 0; b < kShowBuffersPerFrame; ++b) {
        t_in_buffer = true;
        stream.ProcessInput(format, in);
        stream.ProcessOutput(format, out);
        t_in_buffer = false;
      }
    });
    // The engine thread's frame: the performer moves over the playing scene's items (every third
    // frame), the take's steps, the copies of the scenes that come next, and what the audio
    // thread let go of is freed.
    now += 64'000'000;
    if (const std::shared_ptr<core::Scene> scene = session->GetScene()) testing::MoveOverItems(*scene, motion, f, now);
    if (const auto recording = std::dynamic_pointer_cast<core::AudioRecording>(session->audio_recording())) {
      if (f == take_at) take = recording->start_take(core::pointer_hand(960, 540));
      core::DrawQueue queue;
      recording->process(queue);
    }
    session->after_frame(core::core_thread_tag{});
    core::release::drain();
    // The GUI thread: the windows take what the audio thread's slots stored. Every second and a
    // half the strip and the level bars are rebound. Twice the engine goes over to a new session,
    // the strip rebound first, as the player does: to a scene session of "two" (a new stage in its
    // holder follows it, the strip is left without a timeline), then to a timeline again (the
    // old holder's stage rebinds itself).
    Pump(2);
    if (f == preview_at) details->StartPreview();
    if (f == switch_at[0] || f == switch_at[1]) {
      if (f == switch_at[0]) {
        windows.RebindStage(engine);
        timeline = nullptr;
        session = core::SceneSession::create(engine, scenes[1]);
      } else {
        timeline = core::TimelineSession::create(engine, model);
        session = timeline;
      }
      windows.RebindStrip(timeline);
      engine->setSession(core::ui_thread_tag{}, session);
      windows.Follow(session);
      testing::Play(*session);
      ++sessions;
    } else if (f > warm && f % at(1.5) == 0) {
      windows.RebindStrip(timeline);
      windows.RebindLevels(stream);
      ++rebinds;
    }
    if (const std::wstring scene = playing(); scene != last) {
      ++switches;
      last = scene;
    }
  }
  mutex_calls::watch(nullptr);
  const mutex_calls::Report calls = mutex_calls::report();
  const lock_holds::Record slow = lock_holds::record();

  // The show went on while the windows followed it.
  for (int bar = 0; bar < 2; ++bar) windows.bars->Tick(windows.levels);
  EXPECT_GT(windows.bars->GetLevel(0), 0.0f) << "the input's level";
  EXPECT_GT(windows.bars->GetLevel(1), 0.0f) << "the output's level";
  EXPECT_TRUE(PumpUntil([&] { return windows.holder->GetTitleLabel()->GetLabel().ToStdWstring() == playing(); }))
      << windows.holder->GetTitleLabel()->GetLabel() << " while " << playing() << " plays";
  EXPECT_TRUE(PumpUntil([&] { return windows.strip->playPosition() > 0.0f; })) << windows.strip->playPosition();
  ASSERT_TRUE(take);
  EXPECT_GE(take->state, core::AudioRecordingAction::PictureOut) << "the take was recorded and written";

  engine->setSession(core::ui_thread_tag{}, nullptr);
  engine->setAudioStream(nullptr);
  core::release::drain();

  EXPECT_GE(switches, 7);
  EXPECT_GE(rebinds, 10);
  EXPECT_EQ(sessions, 3);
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
