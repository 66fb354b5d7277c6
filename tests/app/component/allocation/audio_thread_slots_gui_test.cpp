// The program's slots on the signals that the audio thread emits (the session's status, scene,
// tempo, position, tick and end, the audio stream's levels, the MIDI output) allocate nothing,
// free nothing and take no lock: each signal is emitted on a thread marked as the audio thread,
// with every allocation, free and mutex lock of that thread counted, once without the slot and
// once with it, and the window then shows the value once the GUI thread has run.
//
// This executable replaces the global allocation operators (support/CountedAllocations.h) and
// pthread_mutex_lock (outside the sanitizers' builds), to count them on the thread that
// turned counting on. It
// installs no log sink: the logger then drops the timeline's Debug record of its end, on the
// audio thread, without formatting it.
#include "app/Config.h"
#include "app/component/IndicatorFakes.h"
#include "app/component/Indicators.h"
#include "app/component/Player.h"
#include "app/component/PlayerHolder.h"
#include "app/component/StageTestSupport.h"
#include "app/component/TimelineView.h"
#include "app/creator/LoopEditPanel.h"
#include "app/webview/WelcomeDialog.h"
#include "common/ui/ywStaticText.h"
#include "core/audio/AudioThread.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/engine/TimelineSession.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "support/CountedAllocations.h"
#include "support/WxTestApp.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The mutexes that the counting thread locked, in order (the first 64).
thread_local std::array<const void*, 64> t_locked{};
thread_local std::size_t t_lock_count = 0;

}  // namespace

// Not under the thread sanitizer: its own interceptor must see who calls, to leave the libraries
// that it is told to ignore alone; the sanitizer watches the locks itself. Nor under the address
// sanitizer: its quarantine keeps freed memory from coming back at once, so the scene copies that
// the loop ends take, made anew for each emission, lie at new addresses in the run with the slot,
// and their locks cannot be told from the slot's own by address.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (yoreva::testing::counted_allocations::t_on) {
    if (t_lock_count < t_locked.size()) t_locked[t_lock_count] = mutex;
    ++t_lock_count;
  }
  return real(mutex);
}
#endif

namespace yoreva::app {
namespace {

using testing::PumpUntil;
using testing::TestFrame;

// What one counted emission did on the audio thread.
struct Counts {
  long allocations = 0;
  long frees = 0;
  std::size_t lock_calls = 0;
  std::vector<const void*> locks;
};

// Runs a call with counting on the calling thread when `on`.
struct Region {
  bool on = false;
  Counts* counts = nullptr;

  template <class F>
  void operator()(F&& call) const {
    if (!on) {
      call();
      return;
    }
    t_lock_count = 0;
    {
      const yoreva::testing::ThreadAllocations counted;
      call();
      counts->allocations = static_cast<long>(counted.allocations());
      counts->frees = static_cast<long>(counted.frees());
    }
    counts->lock_calls = t_lock_count;
    counts->locks.assign(t_locked.begin(), t_locked.begin() + std::min(t_lock_count, t_locked.size()));
  }
};

// One slot: the state without it, connecting it, the emissions (k = 0 to 5; the fifth, k = 4, is
// counted; the six leave the state as it was), what the window shows after the fifth, and
// disconnecting it.
struct Row {
  const char* name;
  std::function<void()> prepare;
  std::function<void()> bind;
  std::function<void(int k)> before;  // on the test's thread, before emission k; may be empty
  std::function<void(int k, const Region& counted)> emit;  // on the audio thread
  std::function<bool()> shows;  // may be empty
  std::function<void()> unbind;
};

std::shared_ptr<core::Scene> AddScene(const std::shared_ptr<core::Model>& model, const std::wstring& name, int bars,
                                      int beats) {
  const std::shared_ptr<core::Scene> scene = core::Model::add_new_scene(model, nullptr, name);
  core::ItemLock lock(*scene->loop);
  scene->loop->set_loop_data(lock, core::Loop::LoopData{beats, bars, 120.0f});
  return scene;
}

// Cues of one scene each; `repeat` 0 loops a cue until a trigger, `key` triggers it.
void SetCues(const std::shared_ptr<core::Model>& model, const std::vector<std::shared_ptr<core::Scene>>& scenes,
             std::int32_t repeat) {
  core::Timeline::CueList cues;
  for (const auto& scene : scenes) {
    auto cue = core::Timeline::Q::create(model->timeline, scene);
    core::ItemLock lock(*cue);
    cue->set_repeat(repeat);
    cue->set_key_event(lock, core::KeyEvent{static_cast<std::int32_t>(scene->name()[0]), 0});
    cues.push_back(cue);
  }
  core::ItemLock lock(*model->timeline);
  model->timeline->set_cues(lock, cues);
}

class AudioThreadSlotsTest : public ::testing::Test {
 protected:
  AudioThreadSlotsTest() {
    audio_.Call([] { core::audio_thread::mark(); });
    core_->dispatcher = [this](std::function<void()> f) { dispatched_.push_back(std::move(f)); };
    scene_ = AddScene(model_, L"one", 2, 4);
    const auto a = AddScene(model_, L"a", 1, 4);
    const auto b = AddScene(model_, L"b", 1, 4);
    SetCues(model_, {a, b}, 0);
    SetCues(ending_model_, {AddScene(ending_model_, L"c", 1, 4)}, 1);
    scene_session_ = core::SceneSession::create(core_, scene_);
    timeline_ = core::TimelineSession::create(core_, model_);
    ending_ = core::TimelineSession::create(core_, ending_model_);
  }
  ~AudioThreadSlotsTest() override { core_->setSession(core::ui_thread_tag{}, nullptr); }

  // Between two loop ends, as the engine thread and the dispatcher have it: the copies of the
  // next scene are made, and what the audio thread let go of is freed.
  void BetweenFrames() {
    timeline_->after_frame(core::core_thread_tag{});
    auto queue = std::move(dispatched_);
    dispatched_.clear();
    for (auto& f : queue) f();
    core::release::drain();
  }

  std::wstring PlayingScene() {
    core::Session::Lock lock(*timeline_);
    const auto scene = timeline_->position(lock).scene;
    return scene ? scene->name() : std::wstring();
  }

  // The row's emissions, the fifth counted; `check` runs after it.
  Counts Measure(const Row& row, const std::function<void()>& check) {
    Counts counts;
    for (int k = 0; k < 6; ++k) {
      if (k == 5 && check) check();
      if (row.before) row.before(k);
      const Region region{k == 4, &counts};
      audio_.Call([&] { row.emit(k, region); });
    }
    return counts;
  }

  // A stage in a holder over the engine, bound to `session`.
  void BindStage(const std::shared_ptr<core::Session>& session) {
    holder_ = new PlayerHolder(frame_.get(), config_);
    holder_->SetSize(0, 0, 1000, 600);
    holder_->ShowTimeDisplay(true);
    holder_->GetPlayer()->SetCore(core_);
    core_->setSession(core::ui_thread_tag{}, nullptr);
    core_->setSession(core::ui_thread_tag{}, session);
  }
  void UnbindStage() {
    delete holder_;
    holder_ = nullptr;
  }
  void BindLoopEditor() {
    loop_editor_ = new LoopEditPanel(frame_.get());
    loop_editor_->SetSize(0, 0, 1200, 110);
    loop_editor_->SetSession(scene_session_);
  }
  void UnbindLoopEditor() {
    delete loop_editor_;
    loop_editor_ = nullptr;
  }
  wxString Shown(ui::ywStaticText* text) const { return text->GetLabel(); }

  TestFrame frame_{wxSize(1300, 800)};
  Config config_;
  std::shared_ptr<core::Core> core_ = core::Core::create(config_);
  std::vector<std::function<void()>> dispatched_;
  std::shared_ptr<core::Model> model_ = core::Model::create(core_);
  std::shared_ptr<core::Model> ending_model_ = core::Model::create(core_);
  std::shared_ptr<core::Scene> scene_;
  std::shared_ptr<core::SceneSession> scene_session_;
  std::shared_ptr<core::TimelineSession> timeline_;
  std::shared_ptr<core::TimelineSession> ending_;
  // The audio thread: it runs one call at a time for the test's thread.
  testing::FakeEngineThread audio_;
  PlayerHolder* holder_ = nullptr;
  LoopEditPanel* loop_editor_ = nullptr;
};

TEST_F(AudioThreadSlotsTest, EachSlotOnTheAudioThreadOnlyStoresAndTheWindowShowsItsValue) {
  const auto on_scene_session = [this] { core_->setSession(core::ui_thread_tag{}, scene_session_); };
  const auto on_timeline = [this] { core_->setSession(core::ui_thread_tag{}, timeline_); };
  const auto none = [] {};
  // Ready and stop in turn (from stop), under the session's mutex.
  const auto ready_or_stop = [this](int k, const Region& counted) {
    core::Session::Lock lock(*scene_session_);
    counted([&] { scene_session_->command(lock, k % 2 == 0 ? 1 : 0); });
  };
  const auto tempo = [this](int k, const Region& counted) {
    core::Session::Lock lock(*scene_session_);
    counted([&] { scene_session_->set_tempo(100.0f + static_cast<float>(k)); });
  };
  // The timeline's ticks: the fifth at beat 6, in the second cue's bar (bar 2, beat 3).
  const auto timeline_tick = [this](int k, const Region& counted) {
    const core::TickData tick{24 * (2 + k), 24 * (2 + k), 0};
    counted([&] { timeline_->on_tick(tick); });
  };

  // The stage's level bars and MIDI lamps, which the holder's timer feeds.
  testing::FakeAudioStream audio_stream;
  testing::FakeMidiStream midi_stream;
  AudioIndicator levels;
  MidiIndicator lamps;
  auto* level_bars = new AudioIndicatorPanel(frame_.get());
  auto* lamp_panel = new MidiIndicatorPanel(frame_.get());
  const std::vector<unsigned char> note{0x90, 60, 100};

  // The peak of the five levels is 0.5, which fills the bar to log10(9 x 0.5 + 1).
  const auto level_row = [&](const char* name, device::audio::AudioStream::LevelSignal& signal, int bar) {
    return Row{name, none, [&] { levels.SetStream(&audio_stream); }, nullptr,
               [&signal](int k, const Region& counted) { counted([&] { signal(0.1f * static_cast<float>(k + 1)); }); },
               [&, bar] {
                 level_bars->Tick(levels);
                 return level_bars->GetLevel(bar) == std::log10(9 * 0.5f + 1);
               },
               [&] { levels.SetStream(nullptr); }};
  };
  TimelineView* strip = nullptr;
  int ends = 0;
  std::unique_ptr<TimelineEndWatch> watch;

  const std::vector<Row> rows{
      {"stage: status", on_scene_session, [&] { BindStage(scene_session_); }, nullptr, ready_or_stop,
       [&] { return holder_->GetStatus() == 1; }, [&] { UnbindStage(); }},
      {"stage: tempo", on_scene_session, [&] { BindStage(scene_session_); }, nullptr, tempo,
       [&] { return Shown(holder_->GetTempoText()) == "104"; }, [&] { UnbindStage(); }},
      {"stage: scene at a loop end", on_timeline, [&] { BindStage(timeline_); },
       [&](int) {
         timeline_->key_event(PlayingScene() == L"a" ? 'b' : 'a', 0);
         BetweenFrames();
       },
       [&](int, const Region& counted) { counted([&] { timeline_->on_loop_end(0, core::TickData{96, 96, 0}); }); },
       [&] { return Shown(holder_->GetTitleLabel()) == "b"; }, [&] { UnbindStage(); }},
      {"stage: timeline position", on_timeline, [&] { BindStage(timeline_); }, nullptr, timeline_tick,
       [&] { return Shown(holder_->GetPositionText()) == "02.03"; }, [&] { UnbindStage(); }},
      {"engine: the MIDI tracker's tempo", [&] { core_->setSession(core::ui_thread_tag{}, nullptr); },
       on_scene_session, nullptr, tempo, nullptr, [&] { core_->setSession(core::ui_thread_tag{}, nullptr); }},
      {"timeline strip: position", none,
       [&] {
         strip = new TimelineView(frame_.get(), wxSize(800, 80), 0, "timeline");
         strip->SetTimeline(timeline_);
       },
       nullptr, timeline_tick, [&] { return strip->playPosition() == 6.0f; }, [&] { delete strip; }},
      // From ready, stop and ready in turn: the stop hides the play marker.
      {"loop editor: status",
       [&] {
         core::Session::Lock lock(*scene_session_);
         scene_session_->command(lock, 1);
       },
       [&] { BindLoopEditor(); },
       [&](int k) {
         if (k == 4 && loop_editor_) loop_editor_->wave_view()->SetPlayPosition(0.5f);
       },
       [this](int k, const Region& counted) {
         core::Session::Lock lock(*scene_session_);
         counted([&] { scene_session_->command(lock, k % 2 == 0 ? 0 : 1); });
       },
       [&] { return !loop_editor_->wave_view()->play_position(); },
       [&] {
         UnbindLoopEditor();
         core::Session::Lock lock(*scene_session_);
         scene_session_->command(lock, 0);
       }},
      // The fifth tick is beat 4 of the loop's 8: the marker at the middle.
      {"loop editor: tick", none, [&] { BindLoopEditor(); }, nullptr,
       [this](int k, const Region& counted) {
         const core::TickData tick{24 * k, 24 * k, 0};
         counted([&] { scene_session_->on_tick(tick); });
       },
       [&] { return loop_editor_->wave_view()->play_position() == std::optional<float>(0.5f); },
       [&] { UnbindLoopEditor(); }},
      // The five ends since the last poll open the page once.
      {"tutorial: timeline end", none,
       [&] { watch = std::make_unique<TimelineEndWatch>(ending_, [&] { ++ends; }); }, nullptr,
       [this](int, const Region& counted) { counted([&] { ending_->on_loop_end(0, core::TickData{}); }); },
       [&] { return ends == 1; }, [&] { watch.reset(); }},
      level_row("level bars: output", audio_stream.output, 1),
      level_row("level bars: input", audio_stream.input, 0),
      {"MIDI lamps: output", none, [&] { lamps.SetStream(&midi_stream); }, nullptr,
       [&](int, const Region& counted) { counted([&] { midi_stream.sent(note); }); },
       [&] {
         lamp_panel->Tick(lamps);
         return lamp_panel->GetCounter(MidiIndicator::kNoteOut) == 3;
       },
       [&] { lamps.SetStream(nullptr); }},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare();
    const Counts without = Measure(row, nullptr);
    row.bind();
    const Counts with = Measure(row, [&] {
      if (row.shows) {
        EXPECT_TRUE(PumpUntil(row.shows)) << "the window shows the value";
      }
    });
    row.unbind();
    EXPECT_EQ(with.allocations, 0) << "without the slot: " << without.allocations;
    EXPECT_EQ(with.frees, 0);
    const auto only_with_the_slot = std::count_if(with.locks.begin(), with.locks.end(), [&](const void* mutex) {
      return std::find(without.locks.begin(), without.locks.end(), mutex) == without.locks.end();
    });
    EXPECT_EQ(only_with_the_slot, 0) << "locks of mutexes that the emission takes only with the slot";
    EXPECT_LE(with.lock_calls, t_locked.size()) << "locks beyond those recorded";
  }
}

}  // namespace
}  // namespace yoreva::app
