#pragma once
// The show that the audio thread's program tests play: scenes of one bar with a looping sound,
// icons and a block of cells that the performer hits, some sounding and some sending MIDI notes
// (with durations, in poly, mono and isolated modes) and control changes, on a timeline whose
// cues change the scene at every loop end; MIDI clock out; the audio input on, with a take
// recorded; the item details' sound preview; and the windows that follow the audio thread's
// signals (the stage in its holder, the timeline strip, the level bars, the MIDI lamps, the loop
// editor, the tutorial's end watch), rebound while it plays.
//
// The audio goes through an audio stream of the device layer, driven buffer by buffer on a thread
// of the test's; the MIDI through the engine's MIDI tracker and the session's clock sender, whose
// own threads write it to the device layer's MIDI stream, out of the virtual port of the MIDI
// hub, which keeps what arrives.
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
#include "core/audio/AudioThread.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/AudioRecording.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "core/engine/Session.h"
#include "core/engine/TimelineSession.h"
#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ItemSelection.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"
#include "device/audio/AudioStreamImpl.h"
#include "tests/app/component/StageTestSupport.h"
#include "tests/device/midi/VirtualMidiOut.h"

#include "core/engine/SessionFakes.h"
#include "core/model/SceneTestSupport.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <boost/filesystem.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::app::testing {

constexpr std::uint32_t kShowRate = 48000;
constexpr std::uint32_t kShowFrames = 256;            // a buffer
constexpr std::uint32_t kShowBuffersPerFrame = 12;    // a frame of the stage every 64 ms of sound

// The frame of the show at `seconds` of sound.
constexpr std::uint32_t ShowFrameAt(double seconds) {
  return static_cast<std::uint32_t>(seconds * kShowRate / (kShowFrames * kShowBuffersPerFrame));
}

inline std::shared_ptr<core::SoundResource> Tone(std::uint32_t channels, std::uint32_t frames, float step) {
  auto s = core::make_sound_resource(core::ResourceEntry(nullptr, L"files/tone.wav"));
  s->audio = core::AudioData::allocate(kShowRate, channels, frames);
  for (std::uint32_t i = 0; i < channels * frames; ++i) s->audio.samples[i] = 0.2f * std::sin(step * i);
  return s;
}

// A scene of one 4/4 bar at 120 bpm with its looping sound and, over the top left of the stage:
// four icons that sound (the odd ones mono: a new hit fades the one before out) and a block of
// two cells whose sounds outlast the bar; then four icons that send MIDI, notes that outlast the
// hits a fifth of a second apart in poly, mono (a new note ends the one before) and isolated (no
// new note while one sounds) and a control change, and a mono block whose cells send a note
// and a control change.
inline std::shared_ptr<core::Scene> ShowScene(const std::shared_ptr<core::Model>& model, const std::wstring& name) {
  const std::shared_ptr<core::Scene> scene = core::Model::add_new_scene(model, nullptr, name);
  {
    core::ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, core::Loop::LoopData{4, 1, 120.0f});
    scene->loop->set_sound(lock, Tone(2, 2 * kShowRate, 0.05f), {0, -1});
  }
  const auto hit = Tone(1, kShowRate, 0.03f);  // longer than a hit apart: a mono icon fades its last one
  const auto add_icon = [&](float x, auto&& set) {
    auto icon = core::Icon::create(model);
    core::ItemLock lock(*icon);
    // A picture: an icon without one never leaves its first state, and is never hit.
    icon->set_image(lock, core::fixtures::picture(16, 16));
    icon->set_position(lock, {x, 0, 36, 36});
    set(*icon, lock);
    scene->add_icon(icon);
  };
  for (int i = 0; i < 4; ++i) {
    add_icon(40.0f * i, [&](core::Icon& icon, const core::ItemLock& lock) {
      icon.set_sound(lock, hit, {0, -1});
      if (i % 2) icon.set_phonic_mode(lock, core::Mono);
    });
  }
  const struct {
    core::MidiMessage message;
    core::PhonicMode mode;
  } midi_icons[] = {
      {core::fixtures::midi_note(60, 12), core::Poly},
      {core::fixtures::midi_note(62, 48), core::Mono},
      {core::fixtures::midi_note(64, 48), core::Isolated},
      {core::fixtures::midi_control(7), core::Poly}};
  float x = 200.0f;
  for (const auto& m : midi_icons) {
    add_icon(x, [&](core::Icon& icon, const core::ItemLock& lock) {
      icon.set_midi_action(lock, m.message);
      icon.set_phonic_mode(lock, m.mode);
    });
    x += 40.0f;
  }
  const auto add_block = [&](const core::Rect2f& rect, auto&& set) {
    auto block = core::Block::create(model);
    {
      core::ItemLock lock(*block);
      block->set_position(lock, rect);
      block->set_element_count(lock, 2);
      set(*block, lock);
    }
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    scene->add_block(block);
  };
  add_block({0, 60, 200, 60}, [&](core::Block& block, const core::ItemLock&) {
    for (const auto& cell : block.elements) {
      core::ItemLock cell_lock(*cell);
      cell->set_sound(cell_lock, Tone(1, 3 * kShowRate, 0.02f), {0, -1});
    }
  });
  add_block({200, 60, 160, 60}, [&](core::Block& block, const core::ItemLock& lock) {
    block.set_phonic_mode(lock, core::Mono);
    const core::MidiMessage messages[] = {core::fixtures::midi_note(67, 24), core::fixtures::midi_control(10)};
    for (std::size_t i = 0; i < block.elements.size(); ++i) {
      core::ItemLock cell_lock(*block.elements[i]);
      block.elements[i]->set_midi_action(cell_lock, messages[i % 2]);
    }
  });
  return scene;
}

// The timeline of `model`: `count` cues, each playing the next of `scenes` once, so that the scene
// changes at every loop end.
inline void CueInTurn(const std::shared_ptr<core::Model>& model, const std::vector<std::shared_ptr<core::Scene>>& scenes,
                      int count) {
  core::Timeline::CueList cues;
  for (int i = 0; i < count; ++i) {
    auto cue = core::Timeline::Q::create(model->timeline, scenes[static_cast<std::size_t>(i) % scenes.size()]);
    cue->set_repeat(1);
    cues.push_back(cue);
  }
  core::ItemLock lock(*model->timeline);
  model->timeline->set_cues(lock, cues);
}

// The performer over the stage's top left, every third frame, as the engine thread measures it:
// the playing scene's icons and blocks take the frame's motion at `now` (nanoseconds). As in the
// image layer, the scene's lock is held only while its lists are copied.
inline void MoveOverItems(core::Scene& scene, core::fixtures::Motion& motion, std::uint32_t frame, std::int64_t now) {
  motion.clear();
  if (frame % 3 == 0) motion.paint(cv::Rect(0, 0, 128, 40), 200);  // the stage's x 0 to 384, y 0 to 90
  core::Scene::IconList icons;
  core::Scene::BlockList blocks;
  {
    boost::shared_lock<core::Scene::Mutex> scene_lock(scene.mutex);
    icons = scene.icons();
    blocks = scene.blocks();
  }
  for (const auto& icon : icons) icon->frame_update(now, motion.diff);
  for (const auto& block : blocks) block->detect_hits(motion.diff, now);
}

// An icon off the stage with two seconds of sound, ready to be previewed in the item details.
inline std::shared_ptr<core::Icon> PreviewedIcon(const std::shared_ptr<core::Model>& model) {
  auto icon = core::Icon::create(model);
  core::ItemLock lock(*icon);
  icon->set_position(lock, {1500, 800, 100, 100});
  icon->set_sound(lock, Tone(1, 2 * kShowRate, 0.04f), {0, -1});
  icon->prepare_audio(lock, kShowRate);
  return icon;
}

inline void Play(core::Session& session) {
  core::Session::Lock lock(session);
  session.command_play(lock);
}

// The name of the scene the session plays; empty for none.
inline std::wstring PlayingScene(core::Session& session) {
  core::Session::Lock lock(session);
  const std::shared_ptr<core::Scene> scene = session.position(lock).scene;
  return scene ? scene->name() : std::wstring();
}

// An audio stream of the device layer (its mutex around the engine's callbacks, its level
// signals), with an input, driven by the test's audio thread.
class ShowStream : public device::audio::AudioStreamImpl {
 public:
  const core::AudioInfo& GetInfo() const override { return info; }
  core::AudioInfo info{2, 2, kShowRate, kShowRate};
};

using device::midi::testing::VirtualMidiOut;

// The windows that follow the audio thread's signals, each made anew when rebound.
struct ShowWindows {
  ShowWindows(wxWindow* parent, Config& config, const std::shared_ptr<core::Core>& engine, ShowStream& stream,
              device::midi::MidiStream* midi)
      : parent(parent), config(config), midi(midi) {
    levels.SetStream(&stream);
    lamps.SetStream(midi);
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
  // The level bars leave their stream and take it again; the MIDI lamps leave theirs until
  // the next frame (RelightLamps), while the MIDI goes on.
  void RebindIndicators(ShowStream& stream) {
    levels.SetStream(nullptr);
    levels.SetStream(&stream);
    lamps.SetStream(nullptr);
  }
  void RelightLamps() {
    if (!lamps.GetStream()) lamps.SetStream(midi);
  }
  void Follow(const std::shared_ptr<core::Session>& session) {
    loop_editor->SetSession(session);
    end_watch.reset();
    if (const auto timeline = std::dynamic_pointer_cast<core::TimelineSession>(session))
      end_watch = std::make_unique<TimelineEndWatch>(timeline, [this] { ++ends; });
  }

  wxWindow* parent;
  Config& config;
  device::midi::MidiStream* midi;
  PlayerHolder* holder = nullptr;
  TimelineView* strip = nullptr;
  AudioIndicator levels;
  AudioIndicatorPanel* bars = nullptr;
  MidiIndicator lamps;
  LoopEditPanel* loop_editor = nullptr;
  std::unique_ptr<TimelineEndWatch> end_watch;
  int ends = 0;
};

// The whole show: made playing its timeline, it plays a frame at a time (Frame). What the audio
// thread does runs on `audio`, which is marked as the engine's audio thread from the start.
class Show {
  // Every session made has the engine's audio layer and nothing else.
  core::testing::RealAudioLayers layers_;

 public:
  // When, in frames: the first loop has played once warm; then the take starts, the preview
  // starts, the strip and the indicators are rebound every second and a half, and twice the
  // engine goes over to a new session (GoOverTo): to a scene session of "two", which a new stage
  // in its holder follows (the strip is left without a timeline), then to a timeline again,
  // which the holder's stage follows.
  static constexpr std::uint32_t kWarm = ShowFrameAt(2);
  static constexpr std::uint32_t kTakeAt = ShowFrameAt(2.1);
  static constexpr std::uint32_t kPreviewAt = ShowFrameAt(5);
  static constexpr std::uint32_t kRebindEvery = ShowFrameAt(1.5);
  static constexpr std::uint32_t kSceneSessionAt = ShowFrameAt(10);
  static constexpr std::uint32_t kTimelineAgainAt = ShowFrameAt(16);
  static constexpr bool GoesOverAt(std::uint32_t f) { return f == kSceneSessionAt || f == kTimelineAgainAt; }

  // `cues` scenes in turn, a loop each.
  Show(Config& config, const boost::filesystem::path& folder, int cues)
      : engine(MakeEngine(config, folder)),
        frame(wxSize(1300, 950)),
        windows(frame.get(), config, engine, stream, midi.stream()) {
    engine->setAudioStream(&stream);
    engine->setMidiStream(midi.stream());
    model = core::Model::create(engine);
    scenes = {ShowScene(model, L"one"), ShowScene(model, L"two"), ShowScene(model, L"three")};
    CueInTurn(model, scenes, cues);
    previewed = PreviewedIcon(model);
    details = new DetailEditPanel(frame.get());
    details->SetSize(0, 700, 1000, 116);
    details->sampler = engine->sampler();
    details->SetItems(core::ItemSelection(previewed), scenes[0]);

    GoOverTo(core::TimelineSession::create(engine, model));
    yoreva::testing::Pump();

    audio.Call([] { core::audio_thread::mark(); });
    static_cast<core::AudioInfo&>(format_) = stream.info;
    out_.Resize(2, kShowFrames);
    in_.Resize(2, kShowFrames);
    for (std::uint32_t i = 0; i < 2 * kShowFrames; ++i) in_.data[i] = 0.1f * std::sin(0.01f * static_cast<float>(i));
    last_scene_ = PlayingScene(*session);
  }
  ~Show() { Stop(); }
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;

  // Frame `f` of the show. The audio thread renders its buffers, each through `render`, which it
  // calls with the buffer's work (the input, then the output). Then the engine thread's work of
  // a frame: the performer moves over the playing scene's items (every third frame), the take's
  // steps, the copies of the scenes that come next, and what the audio thread let go of is
  // freed. Then the GUI thread's: the windows take what the audio thread's slots stored, the
  // preview, the rebinding of the windows and the sessions.
  template <class Render>
  void Frame(std::uint32_t f, Render&& render) {
    audio.Call([&] {
      for (std::uint32_t b = 0; b < kShowBuffersPerFrame; ++b) {
        render([this] {
          stream.ProcessInput(format_, in_);
          stream.ProcessOutput(format_, out_);
        });
      }
    });
    now_ += 64'000'000;
    if (const std::shared_ptr<core::Scene> scene = session->GetScene()) MoveOverItems(*scene, motion_, f, now_);
    if (const auto recording = std::dynamic_pointer_cast<core::AudioRecording>(session->audio_recording())) {
      if (f == kTakeAt) take = recording->start_take(core::pointer_hand(960, 540));
      core::DrawQueue queue;
      recording->process(queue);
    }
    session->after_frame(core::core_thread_tag{});
    core::release::drain();

    yoreva::testing::Pump(2);
    windows.RelightLamps();
    if (f == kPreviewAt) {
      details->StartPreview();
      previewed_once = details->previewing();
    }
    if (f > kPreviewAt && details->wave_view()->play_position()) marker_moved = true;
    if (f == kSceneSessionAt) {
      windows.RebindStage(engine);
      GoOverTo(core::SceneSession::create(engine, scenes[1]));
    } else if (f == kTimelineAgainAt) {
      GoOverTo(core::TimelineSession::create(engine, model));
    } else if (f > kWarm && f % kRebindEvery == 0) {
      windows.RebindStrip(timeline);
      windows.RebindIndicators(stream);
      ++rebinds;
    }
    if (const std::wstring scene = PlayingScene(*session); scene != last_scene_) {
      ++switches;
      last_scene_ = scene;
    }
  }

  // The engine lets go of the session and the streams: everything the sending threads were given
  // has arrived at the port.
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    engine->setSession(core::ui_thread_tag{}, nullptr);
    engine->setAudioStream(nullptr);
    engine->setMidiStream(nullptr);
    core::release::drain();
  }

  std::shared_ptr<core::Core> const engine;
  VirtualMidiOut midi;
  ShowStream stream;
  std::shared_ptr<core::Model> model;
  std::vector<std::shared_ptr<core::Scene>> scenes;
  std::shared_ptr<core::Icon> previewed;
  yoreva::testing::TestFrame frame;
  ShowWindows windows;
  DetailEditPanel* details = nullptr;
  std::shared_ptr<core::TimelineSession> timeline;  // null while a scene session plays
  std::shared_ptr<core::Session> session;
  yoreva::testing::FakeEngineThread audio;

  // What happened.
  std::shared_ptr<core::AudioRecordingAction> take;
  int switches = 0;  // of the playing scene
  int rebinds = 0;
  int sessions = 0;
  bool previewed_once = false;
  bool marker_moved = false;
  // A session gone over from that was still held once the engine had the next.
  int sessions_left_behind = 0;

 private:
  static std::shared_ptr<core::Core> MakeEngine(Config& config, const boost::filesystem::path& folder) {
    config.recording_dir = yoreva::testing::wide(folder / "rec");
    const std::shared_ptr<core::Core> engine = core::Core::create(config);
    engine->dispatcher = GuiThreadDispatcher;
    return engine;
  }

  // The engine goes over to `next`, the strip rebound first, as the player does. Once this
  // returns, the session before is gone with its sending threads, and those of `next` have
  // started and taken what was queued: none of them does the work of its start or its end later.
  void GoOverTo(const std::shared_ptr<core::Session>& next) {
    std::weak_ptr<core::Session> before = session;
    session = next;
    timeline = std::dynamic_pointer_cast<core::TimelineSession>(next);
    windows.RebindStrip(timeline);
    engine->setSession(core::ui_thread_tag{}, session);
    windows.Follow(session);
    Play(*session);
    ++sessions;
    if (!before.expired()) ++sessions_left_behind;
    if (const auto layer = std::dynamic_pointer_cast<core::AudioLayer>(session->audio_layer())) layer->midi_tracker().flush();
    session->clock_sender()->flush();
  }

 private:
  device::audio::AudioStreamInfo format_;
  core::AudioBuffer out_;
  core::AudioInterleavedBuffer in_;
  core::fixtures::Motion motion_;
  std::int64_t now_ = 0;
  std::wstring last_scene_;
  bool stopped_ = false;
};

}  // namespace yoreva::app::testing
