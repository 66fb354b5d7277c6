/*
 * Calls the engine's audio, MIDI and camera entry points directly on the test's own thread,
 * without starting the engine, and checks what reaches the session and what comes back. The first
 * two tests take the output mix alone, with plain buffers. The others share a fixture that makes
 * each new session use a layer of constant sound and a recorder of input, both writing to one
 * journal. A test builds a session, hands it to the engine with setSession, empties the journal of
 * the set-up's entries with take(), then acts and compares what was written since. Streams are
 * locals of the tests, so they are unplugged from the engine before they go.
 */
#include "core/audio/AudioSampler.h"
#include "core/engine/AudioCallback.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"

#include "SessionFakes.h"
#include "support/AtScopeEnd.h"
#include "support/FakeCameraStream.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

TEST(OutputMix, ScalesAndClipsTheSumOfLayerAndSampler) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float layer;
    float sampler;
    float out;
  };
  // The output is (layer + sampler) x 0.7, held between -1 and 1: -0.5 + 0.2 gives -0.3 and so
  // -0.21, while 1 + 1 gives 1.4 and is cut to 1. Infinities end at the limit of their sign. A NaN
  // in either input must come out as the lower limit, so that no NaN is passed on.
  const Case cases[] = {
      {0.5f, 0.0f, 0.35f}, {1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f}, {nan, 0.0f, -1.0f},
      {0.0f, nan, -1.0f},  {inf, 0.0f, 1.0f},  {-inf, 0.0f, -1.0f},   {-0.5f, 0.2f, -0.21f},
  };
  for (const Case& c : cases) {
    AudioBuffer layer;
    AudioBuffer sampler;
    AudioBuffer out;
    // Two rows of four frames lie back to back here, which lets the loops below treat each buffer
    // as eight samples in a row.
    for (AudioBuffer* b : {&layer, &sampler, &out}) b->Resize(2, 4);
    std::fill_n(layer.data, 8, c.layer);
    std::fill_n(sampler.data, 8, c.sampler);
    mix_output_buffer(out, sampler, layer);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out.data[i], c.out) << c.layer << " + " << c.sampler;
  }
}

// Rows stored with gaps are mixed row by row, and the gaps stay as they were.
TEST(OutputMix, RowsWithGapsAreMixedOneByOne) {
  AudioBuffer layer;
  AudioBuffer sampler;
  AudioBuffer out;
  for (AudioBuffer* b : {&layer, &sampler, &out}) {
    // The rows are first made 8 frames long and filled, then shortened to 5. The row spacing stays
    // at 8, so frames 5 to 7 of each row become a gap that still holds 9.
    b->Resize(2, 8);
    std::fill_n(b->data, 16, 9.0f);
    b->Resize(2, 5);
  }
  std::fill_n(layer.channel(0), 5, 0.5f);
  std::fill_n(layer.channel(1), 5, -0.5f);
  std::fill_n(sampler.channel(0), 5, 0.0f);
  std::fill_n(sampler.channel(1), 5, 0.0f);
  mix_output_buffer(out, sampler, layer);
  for (int f = 0; f < 5; ++f) {
    EXPECT_FLOAT_EQ(out.channel(0)[f], 0.35f);
    EXPECT_FLOAT_EQ(out.channel(1)[f], -0.35f);
  }
  // Reading past the 5 frames is deliberate. Had the mix run straight through the memory, a gap
  // would hold (9 + 9) x 0.7 cut to 1, not 9.
  for (int f = 5; f < 8; ++f) {
    EXPECT_EQ(out.channel(0)[f], 9.0f);
    EXPECT_EQ(out.channel(1)[f], 9.0f);
  }
}

using testing::FakeAudioLayer;
using testing::FakeLayers;
using testing::FakeAudioStream;
using testing::FakeMidiStream;
using testing::Journal;
using testing::PlainSession;
using Entries = std::vector<std::string>;

// A MIDI stream whose input the test plays.
class InputMidiStream : public FakeMidiStream {
 public:
  InputMidiStream(Journal& journal, bool clock_in) : FakeMidiStream(journal, clock_in, false) {}
  // Slots land on the test's own signal, so calling `input` runs them before it returns and the
  // result can be checked on the next line.
  boost::signals2::connection ConnectInput(const MessageSignal::slot_type& slot) override {
    return input.connect(slot);
  }
  MessageSignal input;
};

// The session's audio side renders a constant, so that the mix can be seen.
class ConstantAudioLayer : public FakeAudioLayer {
 public:
  explicit ConstantAudioLayer(Journal& journal) : FakeAudioLayer(journal), journal_(journal) {}
  // Fills channel by channel, since the rows of a buffer need not be adjacent. The journal entry
  // gives the size asked for, such as "layer 2x64", and shows whether the layer was called at all.
  void process(AudioBuffer& out) override {
    journal_.add("layer " + std::to_string(out.channels) + "x" + std::to_string(out.frames));
    for (std::uint32_t c = 0; c < out.channels; ++c) std::fill_n(out.channel(c), out.frames, value);
  }
  float value = 0.5f;

 private:
  Journal& journal_;
};

// Notes just the frame count of each captured buffer, which is enough to tell a delivered buffer
// from one that was held back.
class InputRecording : public AudioRecordingInterface {
 public:
  explicit InputRecording(Journal& journal) : journal_(journal) {}
  void stop_all() override {}
  void on_audio_input(const AudioInfo&, const AudioInterleavedBuffer& input) override {
    journal_.add("recorded " + std::to_string(input.frames));
  }

 private:
  Journal& journal_;
};

class EngineStreams : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the two makers set here take the place of any
  // that `layers` has put in. They capture the fixture and must not be called after it is gone.
  EngineStreams() {
    SessionLayerMakers& makers = session_layer_makers();
    makers.audio_layer = [this](const std::shared_ptr<Session>&) {
      // `layer` follows the session made last. A test that needs the layer of an earlier session
      // has to copy the pointer before it makes another one.
      layer = std::make_shared<ConstantAudioLayer>(journal);
      return layer;
    };
    makers.audio_recording = [this](const std::shared_ptr<Session>&) {
      return std::make_shared<InputRecording>(journal);
    };
  }

  // Renders one device buffer of `channels` x `frames` through the engine's output callback.
  AudioBuffer render(std::uint32_t channels, std::uint32_t frames) {
    AudioBuffer out;
    out.Resize(channels, frames);
    out.clear();
    core->audioOutputCallback(AudioInfo(0, static_cast<std::int32_t>(channels), 48000, 48000), out);
    return out;
  }

  // The session is built for the engine but not yet given to it; a test does that itself with
  // setSession.
  std::shared_ptr<PlainSession> make_session() {
    auto session = PlainSession::create(journal, core);
    layers.watch(*session);
    return session;
  }

  // The order matters: the journal comes first because the layers write to it, and `config` comes
  // before the core made from it. Destruction runs backwards, so the core goes first and the
  // journal last.
  Journal journal;
  FakeLayers layers{journal};
  std::shared_ptr<ConstantAudioLayer> layer;
  Config config;
  std::shared_ptr<Core> core = Core::create(config);
};

TEST_F(EngineStreams, OutputIsTheSessionsPartPlusTheEnginesSamplerScaledAndClipped) {
  // Without a session: the engine's sampler alone, a 1.0 sound giving 0.7.
  AudioData sound = AudioData::allocate(48000, 1, 1000);
  std::fill_n(sound.samples.get(), 1000, 1.0f);
  // The sound has 1000 frames and the two renders before clear() use 128 of them, so it is still
  // playing when the session's layer joins in.
  core->sampler()->add_track(sound, 0);
  AudioBuffer out = render(2, 64);
  EXPECT_FLOAT_EQ(out.channel(0)[10], 0.7f);
  EXPECT_FLOAT_EQ(out.channel(1)[63], 0.7f);
  EXPECT_TRUE(journal.take().empty());

  const auto session = make_session();
  core->setSession(ui_thread_tag{}, session);
  journal.take();
  out = render(2, 64);  // 0.5 from the layer, 1.0 from the sampler: 1.05, clipped
  EXPECT_EQ(journal.take(), (Entries{"layer 2x64"}));
  EXPECT_FLOAT_EQ(out.channel(0)[0], 1.0f);
  // With the sound gone the layer is alone in the mix: 0.5 x 0.7 = 0.35.
  core->sampler()->clear();
  out = render(2, 64);
  EXPECT_FLOAT_EQ(out.channel(1)[5], 0.35f);
  journal.take();

  // A buffer of no frames renders nothing; a mono device gets its one row.
  render(2, 0);
  EXPECT_TRUE(journal.take().empty());
  out = render(1, 32);
  EXPECT_EQ(journal.take(), (Entries{"layer 1x32"}));
  EXPECT_FLOAT_EQ(out.channel(0)[31], 0.35f);
}

TEST_F(EngineStreams, CapturedInputReachesTheSessionsRecordingUnlessEmpty) {
  AudioInterleavedBuffer input;
  input.Resize(2, 128);
  core->audioInputCallback(AudioInfo(2, 2, 48000, 48000), input);  // no session: nowhere
  const auto session = make_session();
  core->setSession(ui_thread_tag{}, session);
  journal.take();
  core->audioInputCallback(AudioInfo(2, 2, 48000, 48000), input);
  // A buffer that was never resized has no frames. Passed on, it would show up as "recorded 0".
  AudioInterleavedBuffer empty;
  core->audioInputCallback(AudioInfo(2, 2, 48000, 48000), empty);
  EXPECT_EQ(journal.take(), (Entries{"recorded 128"}));
}

TEST_F(EngineStreams, SessionSetterEmitsOncePerChangeAndHandsOverTheMidiStream) {
  InputMidiStream midi(journal, false);
  InputMidiStream clock(journal, true);
  // Declared after the streams, so it runs before they are destroyed, also when the test ends
  // early, and the engine is not left with a pointer to a dead stream.
  const yoreva::testing::AtScopeEnd unplug([this] { core->setMidiStream(nullptr); });
  core->setMidiStream(&midi);
  std::vector<std::shared_ptr<Session>> announced;
  const boost::signals2::scoped_connection connection = core->connect_session_changed(
      [&](ui_thread_tag, const std::shared_ptr<Session>& s) { announced.push_back(s); });
  const auto session = make_session();
  core->setSession(ui_thread_tag{}, session);
  core->setSession(ui_thread_tag{}, session);
  EXPECT_EQ(core->GetSession(), session);
  core->setSession(ui_thread_tag{}, nullptr);
  // Three calls of the setter gave two announcements: setting the same session again is not a
  // change.
  EXPECT_EQ(announced, (std::vector<std::shared_ptr<Session>>{session, nullptr}));
  EXPECT_EQ(core->GetSession(), nullptr);

  // A replaced session no longer follows the MIDI stream.
  core->setMidiStream(&clock);
  EXPECT_EQ(session->GetStatus(), Status::Stop);
  // Put back, the session is handed the stream the engine has now. That one carries a clock, so
  // the session goes from Stop to SyncStop.
  core->setSession(ui_thread_tag{}, session);
  EXPECT_EQ(session->GetStatus(), Status::SyncStop);
}

// A session put out while an item's note sounds: the note ends at once rather than hang until
// the session is gone (its pending note-off with it), and the session writes to the stream no
// more, as the engine may close it.
TEST_F(EngineStreams, AReplacedSessionEndsItsSoundingNotesAndLetsGoOfTheMidiStream) {
  InputMidiStream midi(journal, false);
  const yoreva::testing::AtScopeEnd unplug([this] { core->setMidiStream(nullptr); });
  core->setMidiStream(&midi);
  auto first = make_session();
  // Kept because the second make_session below replaces `layer`. It also keeps the tracker alive
  // after `first` is released.
  const auto first_layer = layer;
  core->setSession(ui_thread_tag{}, first);
  MidiTracker& tracker = first_layer->tracker;
  tracker.set_tempo(60.0f);
  const int item = 0;
  MidiMessage note;
  note.kind = MidiMessage::NoteOn;
  note.number = 60;
  note.value = 100;
  note.duration = 96;  // four seconds at 60 bpm
  const std::int64_t now = MidiTracker::steady_now();
  // The address of `item` stands for the sender of the note. Both calls get the same `now`, so the
  // note is due at once while its end, 96 ticks or four beats later, stays pending.
  ASSERT_TRUE(tracker.send(&item, note, PhonicMode::Poly, now));
  tracker.send_due(now);
  const auto midi_of = [](const Entries& entries) {
    Entries found;
    for (const auto& e : entries)
      if (e.rfind("midi", 0) == 0) found.push_back(e);
    return found;
  };
  EXPECT_EQ(midi_of(journal.take()), (Entries{"midi 90 3C 64"}));

  core->setSession(ui_thread_tag{}, make_session());
  // The note ends as a Note On with velocity 0, which MIDI treats as a Note Off. The bytes are in
  // hex: note 60 is 3C.
  EXPECT_EQ(midi_of(journal.take()), (Entries{"midi 90 3C 00"}));
  EXPECT_EQ(tracker.pending(), 0u);
  EXPECT_FALSE(tracker.send(&item, note, PhonicMode::Poly, now));
  // This time lies beyond the end of the note, so a note-off that had survived the change of
  // session would be written here. Releasing the session must not write one either.
  tracker.send_due(now + 10'000'000'000);
  first.reset();
  EXPECT_TRUE(midi_of(journal.take()).empty());
}

TEST_F(EngineStreams, NewAudioStreamStopsAPlayingSessionAndPlaysItAgainInTheNewFormat) {
  std::vector<std::int32_t> rates;
  // The slot is called once on connecting, with the format in force before there is a stream. That
  // is why `rates` begins with 44100.
  const boost::signals2::scoped_connection connection =
      core->ConnectWithCurrent([&](const AudioInfo& info) { rates.push_back(info.output_sample_rate); });
  const auto session = make_session();
  core->setSession(ui_thread_tag{}, session);
  {
    Session::Lock lock(*session);
    session->command_play(lock);
  }
  core->connect_session_changed([](ui_thread_tag, const std::shared_ptr<Session>&) {});
  FakeAudioStream first(AudioInfo(0, 2, 48000, 48000), &journal, "first");
  FakeAudioStream second(AudioInfo(0, 2, 96000, 96000), &journal, "second");
  core->ConnectWithCurrent([&](const AudioInfo& info) { journal.add("format " + std::to_string(info.output_sample_rate)); });
  journal.take();

  core->setAudioStream(&first);
  const Entries entries = journal.take();
  // Gives the position of an entry, or the size of the list if it is missing. The checks below
  // form a rising chain that ends under the size, so they prove both the order and that no entry
  // is absent: callback set, session stopped, format announced, session playing again.
  const auto at = [&](const std::string& e) { return std::find(entries.begin(), entries.end(), e) - entries.begin(); };
  EXPECT_LT(at("first callback set"), at("status 0"));
  EXPECT_LT(at("status 0"), at("format 48000"));
  EXPECT_LT(at("format 48000"), at("status 3"));
  EXPECT_LT(at("status 3"), static_cast<std::ptrdiff_t>(entries.size()));
  EXPECT_EQ(first.callback, core.get());

  core->setAudioStream(&first);  // the same stream: nothing
  EXPECT_TRUE(journal.take().empty());
  core->setAudioStream(&second);
  EXPECT_EQ(first.callback, nullptr);
  core->setAudioStream(nullptr);  // only unregisters
  const Entries last = journal.take();
  // Nothing follows the cleared callback: taking the stream away announces no format, so `rates`
  // also ends at 96000.
  EXPECT_EQ(last.back(), "second callback cleared");
  EXPECT_EQ(std::count(last.begin(), last.end(), "format 96000"), 1);
  EXPECT_EQ(rates, (std::vector<std::int32_t>{44100, 48000, 96000}));
}

TEST_F(EngineStreams, MidiStreamChangesAreAnnouncedWithNullInBetween) {
  std::vector<device::midi::MidiStream*> announced;
  const boost::signals2::scoped_connection connection =
      core->connect_midi_stream_changed([&](device::midi::MidiStream* s) { announced.push_back(s); });
  InputMidiStream a(journal, false);
  InputMidiStream b(journal, false);
  core->setMidiStream(&a);
  core->setMidiStream(&b);
  core->setMidiStream(&b);
  core->setMidiStream(nullptr);
  // The first stream is announced without a null before it, as there was none to let go. Setting
  // `b` a second time still gives null and then `b`: unlike the audio stream, the same MIDI stream
  // is connected afresh.
  EXPECT_EQ(announced, (std::vector<device::midi::MidiStream*>{&a, nullptr, &b, nullptr, &b, nullptr}));
}

// The session that receives MIDI keys: only three-byte Note On and Control Change messages.
class KeyRecordingSession : public Session {
 public:
  static std::shared_ptr<KeyRecordingSession> create(const std::shared_ptr<Core>& core) {
    std::shared_ptr<KeyRecordingSession> s(new KeyRecordingSession(core));
    // init() waits until the object is complete and owned by a shared_ptr; calls to virtual
    // methods made from a base constructor would not reach this class.
    s->init();
    return s;
  }
  void seek(Lock&, std::int64_t) override {}
  void next(Lock&) override {}
  Position position(Lock&) override { return {}; }
  Position tick_process(Lock&, const TickData&) override { return {}; }
  Position loop_end_process(Lock&, const TickData&) override { return {}; }
  void midi_event(MidiEvent key) override { keys.push_back(key); }
  std::vector<MidiEvent> keys;

 private:
  explicit KeyRecordingSession(const std::shared_ptr<Core>& core) : Session(core, {}) {}
};

TEST_F(EngineStreams, MidiInputIsLoggedAndReachesTheSessionAsKeysAndClock) {
  yoreva::testing::LogCapture logged;
  InputMidiStream clock(journal, true);
  const yoreva::testing::AtScopeEnd unplug([this] { core->setMidiStream(nullptr); });
  core->setMidiStream(&clock);
  const auto session = KeyRecordingSession::create(core);
  core->setSession(ui_thread_tag{}, session);
  {
    Session::Lock lock(*session);
    // The session has to be waiting for the clock before the Start message below can take it to
    // SyncPlay.
    session->command_sync_ready(lock);
  }
  ASSERT_EQ(session->GetStatus(), Status::SyncReady);

  // A key is the status byte followed by the first data byte: 90 and 3C give 0x903c, B1 and 07
  // give 0xB107, so the channel stays part of it.
  clock.input(std::vector<unsigned char>{0x90, 0x3c, 0x64});
  clock.input(std::vector<unsigned char>{0x90, 0x3c, 0x00});  // velocity is not part of the key
  clock.input(std::vector<unsigned char>{0xB1, 0x07, 0x40});
  clock.input(std::vector<unsigned char>{0xC0, 0x05});      // program change
  clock.input(std::vector<unsigned char>{0x90, 0x3c});      // two bytes
  clock.input(std::vector<unsigned char>{0x80, 0x3c, 0x40});  // note off
  EXPECT_EQ(session->keys, (std::vector<MidiEvent>{0x903c, 0x903c, 0xB107}));

  clock.input(std::vector<unsigned char>{0xFA});  // Start: the clock receiver plays
  EXPECT_EQ(session->GetStatus(), Status::SyncPlay);
  // Bytes are logged in lower-case hex with a space after each, including the last. The Start
  // message is logged too, though it is no key.
  EXPECT_TRUE(logged.has("[midiin] 90 3c 64 \n")) << logged.text();
  EXPECT_TRUE(logged.has("[midiin] fa \n"));
}

TEST_F(EngineStreams, CameraStreamGoesToTheEnginesCameraModule) {
  ASSERT_NE(core->camera_module(), nullptr);
  yoreva::testing::FakeCameraStream first({640, 480}), second({1280, 720});
  core->setCameraStream(&first);
  EXPECT_TRUE(first.attached());
  EXPECT_EQ(core->camera_module()->frame_size(), cv::Size(640, 480));
  // Replacing the stream detaches the old one, and the module takes the frame size of the new one
  // at once. The null at the end detaches `second` before it is destroyed.
  core->setCameraStream(&second);
  EXPECT_FALSE(first.attached());
  EXPECT_EQ(core->camera_module()->frame_size(), cv::Size(1280, 720));
  core->setCameraStream(nullptr);
  EXPECT_FALSE(second.attached());
}

}  // namespace
}  // namespace yoreva::core
