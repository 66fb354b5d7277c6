/*
 * Runs a MIDI model's stream against a virtual hub that stands in for the system's ports. A test
 * adds ports to the hub, starts the model, sets three flags per device (notes, control changes,
 * clock) and takes the stream those flags produce. Outputs are checked by sending through the
 * stream and reading what the hub received, inputs by injecting at the hub and collecting in a
 * callback that runs on another thread. The later tests put an engine behind the same stream and
 * check that it follows each replacement. After a flag change the tests fetch the stream again
 * instead of using the earlier pointer.
 */
#include "MidiTestSupport.h"

#include "core/engine/Config.h"
#include "core/engine/Core.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace yoreva::device::midi::testing {
namespace {

// The search resumes one character past each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(MidiModelTest, EachMessageGoesToTheOutputsThatAdmitItsClassAndIsSignalledOnce) {
  hub::AddDestination("A:In");
  hub::AddDestination("B:In");
  hub::AddDestination("C:In");
  start();
  set(outputs()[0], {true, false, false});
  set(outputs()[1], {true, true, false});
  set(outputs()[2], {false, false, true});
  MidiStream* s = stream();
  EXPECT_EQ(s->GetOutputCount(), 3);
  EXPECT_TRUE(s->HasClockOutput());
  std::vector<Bytes> signalled;
  realtime::ScopedConnection sent = s->ConnectOutput([&](const Bytes& m) { signalled.push_back(m); });

  const struct {
    Bytes message;
    std::vector<std::string> reached;
  } cases[] = {
      {{0x90, 0x3C, 0x64}, {"A:In: 90 3C 64", "B:In: 90 3C 64"}},  // in the order of the output list
      {{0x90, 0x3C, 0x00}, {"A:In: 90 3C 00", "B:In: 90 3C 00"}},
      {{0xB0, 0x07, 0x64}, {"B:In: B0 07 64"}},
      {{0xF8}, {"C:In: F8"}},
      {{0xF2, 0x10, 0x00}, {"C:In: F2 10 00"}},
      {{0xA0, 0x3C, 0x40}, {}},  // class Other: nowhere
      {{0xF8, 0x00}, {}},
      {{}, {}},
  };
  // received() hands over what came since the last call, so each row is compared with its own
  // message alone. The signal fires once per message, not per port: the first row reaches two
  // ports and is signalled once.
  for (const auto& c : cases) {
    signalled.clear();
    s->SendMidiMessage(&c.message);
    EXPECT_EQ(received(), c.reached) << c.message.size() << " bytes";
    EXPECT_EQ(signalled.size(), c.reached.empty() ? 0u : 1u) << c.message.size() << " bytes";
  }
  s->SendMidiMessage(nullptr);

  // Without an output that admits clock, clock reaches no port and is not signalled.
  set(outputs()[2], {});
  s = stream();
  EXPECT_FALSE(s->HasClockOutput());
  signalled.clear();
  const Bytes clock{0xF8};
  s->SendMidiMessage(&clock);
  EXPECT_TRUE(received().empty());
  EXPECT_TRUE(signalled.empty());
}

// When an output goes, a record says what it sent, by kind; an output that sent nothing says
// nothing.
TEST_F(MidiModelTest, AnOutputThatGoesSaysWhatItSent) {
  const yoreva::testing::LogCapture log;
  hub::AddDestination("A:In");
  hub::AddDestination("B:In");
  start();
  set(outputs()[0], {true, true, true});
  set(outputs()[1], {false, false, true});
  MidiStream* s = stream();
  // A note on with velocity 0 counts as a note-off, which makes two with the 0x80 message. The
  // 0xA0 message belongs to no counted kind, and as no clock is sent, B:In has nothing to tell.
  for (const Bytes& m : {Bytes{0x90, 0x3C, 0x64}, Bytes{0x90, 0x3C, 0x00}, Bytes{0x80, 0x3C, 0x40}, Bytes{0xB0, 0x07, 0x40},
                         Bytes{0xA0, 0x3C, 0x40}})
    s->SendMidiMessage(&m);
  // Releasing the model takes its outputs away and so writes the record; the log is read after
  // that.
  model.reset();
  const std::string text = log.text();
  EXPECT_NE(text.find("[midiout] sent to A:In: 1 notes, 2 note-offs, 1 control changes, 0 clock messages"),
            std::string::npos)
      << text;
  // The first and the last match are the same one, so B:In wrote no record.
  EXPECT_EQ(text.find("[midiout]"), text.rfind("[midiout]")) << text;
}

TEST_F(MidiModelTest, InputsPassOnlyTheClassesTheirFlagsAdmitOnTheInputThread) {
  hub::AddSource("Keys:Out");
  hub::AddSource("Clock:Out");
  hub::AddSource("Off:Out");
  start();
  set(inputs()[0], {true, false, false});
  set(inputs()[1], {false, false, true});
  MidiStream* s = stream();
  EXPECT_EQ(s->GetInputCount(), 2);
  EXPECT_TRUE(s->HasClockInput());
  std::mutex mutex;
  std::vector<Bytes> got;
  std::vector<std::thread::id> threads;
  boost::signals2::scoped_connection c = s->ConnectInput([&](const Bytes& m) {
    std::lock_guard<std::mutex> lock(mutex);
    got.push_back(m);
    threads.push_back(std::this_thread::get_id());
  });
  // Of these five the note on and the note-off pass; the clock is held back here although the
  // other input admits it.
  for (const Bytes& m : std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0xB0, 0x07, 0x10}, {0xF8}, {0xA0, 0x3C, 0x40}, {0x80, 0x3C, 0x00}})
    hub::Inject("Keys:Out", m);
  // The clock flag admits Song Position (0xF2) as well as clock and start, but not active sensing
  // (0xFE).
  for (const Bytes& m : std::vector<Bytes>{{0xF8}, {0xFA}, {0xF2, 0x00, 0x01}, {0xFE}, {0x90, 0x3C, 0x64}})
    hub::Inject("Clock:Out", m);
  hub::Inject("Off:Out", {0x90, 0x3C, 0x64});
  hub::Flush();
  // Taken after the flush, since the callback needs this mutex to deliver what the flush waits
  // for.
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(got, (std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}, {0xF8}, {0xFA}, {0xF2, 0x00, 0x01}}));
  for (std::thread::id t : threads) EXPECT_NE(t, std::this_thread::get_id());
}

TEST_F(MidiModelTest, ASendErrorIsReportedOncePerErrorTypeInARowUntilTheNextUpdate) {
  hub::AddDestination("Synth:In");
  start();
  const auto synth = outputs()[0];
  set(synth, {true, false, false});
  MidiStream* s = stream();
  yoreva::testing::LogCapture log;
  const Bytes note{0x90, 0x3C, 0x64};
  const auto errors = [&] { return occurrences(log.text(), "SendMidiMessage Error: virtual MIDI hub: sendMessage failed"); };

  hub::Fail(hub::Call::Send, RtMidiError::SYSTEM_ERROR, 3);
  for (int i = 0; i < 3; ++i) s->SendMidiMessage(&note);
  EXPECT_EQ(errors(), 1u);
  EXPECT_EQ(synth->GetStatus(), (MidiDeviceStatus{2, 0, RtMidiError::SYSTEM_ERROR}));
  // Another error type ends the row, so the first of these two failures is logged and the second
  // is not. The log still holds the earlier record, hence a total of 2.
  hub::Fail(hub::Call::Send, RtMidiError::THREAD_ERROR, 2);
  for (int i = 0; i < 2; ++i) s->SendMidiMessage(&note);
  EXPECT_EQ(errors(), 2u);
  EXPECT_EQ(synth->GetStatus(), (MidiDeviceStatus{2, 0, RtMidiError::THREAD_ERROR}));
  // Sending goes on: the next message arrives, the status stays failed.
  s->SendMidiMessage(&note);
  EXPECT_EQ(received(), std::vector<std::string>{"Synth:In: 90 3C 64"});
  EXPECT_EQ(synth->GetStatus(), (MidiDeviceStatus{2, 0, RtMidiError::THREAD_ERROR}));

  // The next apply reopens the port and starts afresh.
  set(synth, {true, true, false});
  s = stream();
  EXPECT_EQ(synth->GetStatus(), (MidiDeviceStatus{1, 0, 0}));
  hub::Fail(hub::Call::Send, RtMidiError::THREAD_ERROR, 1);
  s->SendMidiMessage(&note);
  // This is the type reported last, so without the fresh start the count would have stayed at 2.
  EXPECT_EQ(errors(), 3u);
}

// A note input and a note output, and the engine following the model's stream as the device
// manager connects it: handed the stream at once, then following its announcements.
class MidiEngineTest : public MidiModelTest {
 protected:
  void SetUp() override {
    MidiModelTest::SetUp();
    hub::AddSource("Keys:Out");
    hub::AddDestination("Synth:In");
    start();
    set(inputs()[0], {true, false, false});
    set(outputs()[0], {true, false, false});
    // One Proof spans the hand-over and the subscription, so that no change of stream falls
    // between them.
    MidiModel::Proof lock(*model);
    engine->setMidiStream(model->GetStream(lock));
    // The slot holds a plain pointer to the engine; tracking the weak pointer keeps the engine
    // alive during a call and drops the slot once the engine is gone.
    follow = model->ConnectStream(lock, MidiModel::StreamSignal::slot_type(&core::Core::setMidiStream, engine.get(),
                                                                            boost::placeholders::_1)
                                            .track_foreign(std::weak_ptr<core::Core>(engine)));
    // Connected last, so the first hand-over is not in `seen` and the tests can compare the whole
    // list.
    watch = engine->connect_midi_stream_changed([this](MidiStream* s) { seen.push_back(s); });
  }

  // Sends through the engine's MIDI tracker: a note on or a control change, channel 3, 60, 100.
  bool send(std::int32_t kind) {
    // Channels count from 0 here, so 2 gives the status bytes 0x92 and 0xB2 that the tests expect.
    core::MidiMessage message;
    message.kind = kind;
    message.channel = 2;
    message.number = 60;
    message.value = 100;
    message.duration = -1;
    // The result says that the tracker took the message, not that a port got it: a control change
    // no output admits still returns true.
    const bool sent = engine->midi_tracker()->send(this, message, 0, core::MidiTracker::steady_now());
    engine->midi_tracker()->flush();  // written by the tracker's thread
    return sent;
  }

  // Members are built in this order: the engine needs the config, and the connections, declared
  // after the engine, are cut before it is released.
  core::Config config;
  std::shared_ptr<core::Core> engine = core::Core::create(config);
  boost::signals2::scoped_connection follow;
  boost::signals2::scoped_connection watch;
  std::vector<MidiStream*> seen;
};

TEST_F(MidiEngineTest, TheEnginesMessagesReachTheOutputAndFollowTheStreamThroughFlagChanges) {
  EXPECT_TRUE(send(core::MidiMessage::NoteOn));
  EXPECT_EQ(received(), std::vector<std::string>{"Synth:In: 92 3C 64"});
  EXPECT_TRUE(send(core::MidiMessage::ControlChange));  // no output takes control changes
  EXPECT_TRUE(received().empty());

  // A flag change withdraws the stream from the engine and hands it back.
  set(outputs()[0], {true, true, false});
  EXPECT_EQ(seen, (std::vector<MidiStream*>{nullptr, stream()}));
  EXPECT_TRUE(send(core::MidiMessage::ControlChange));
  EXPECT_EQ(received(), std::vector<std::string>{"Synth:In: B2 3C 64"});
}

TEST_F(MidiEngineTest, ReleasingAStartedModelDetachesItsStreamFromTheEngineFirst) {
  model.reset();
  // A single null and no stream after it: the engine was told to let go and was handed nothing
  // new.
  ASSERT_EQ(seen, std::vector<MidiStream*>{nullptr});
  // Nothing goes to the released devices; their ports and handles are gone.
  EXPECT_FALSE(send(core::MidiMessage::NoteOn));
  EXPECT_TRUE(hub::Clients().empty());
}

TEST_F(MidiModelTest, InputKeepsFlowingWhileTheFlagsChangeOnAnotherThread) {
  hub::AddSource("Keys:Out");
  start();
  const auto keys = inputs()[0];
  set(keys, {true, false, true});
  // Atomic because the callbacks count on the input's thread while this one reads.
  std::atomic<int> got{0};
  std::vector<boost::signals2::scoped_connection> connections;
  {
    Proof lock(*model);
    connections.emplace_back(model->ConnectStream(lock, [&](MidiStream* s) {
      // Each announced stream needs a connection of its own; a null announces that the stream is
      // withdrawn and there is nothing to connect to.
      if (s) connections.emplace_back(s->ConnectInput([&](const Bytes&) { ++got; }));
    }));
  }
  set(keys, {true, true, true});
  for (int i = 0; i < 2000; ++i) {
    hub::Inject("Keys:Out", i % 2 ? Bytes{0xF8} : Bytes{0x90, static_cast<unsigned char>(i % 128), 0x40});
    // Every tenth message changes the flags: 10 gives clock without notes, 20 both, 30 neither.
    // The control change flag stays on, so the input never loses all its flags during the loop.
    if (i % 10 == 0) set(keys, {i % 20 == 0, true, i % 30 != 0});
  }
  hub::Flush();
  set(keys, {});
  // How many messages pass depends on how they fall between the flag changes, so no exact count
  // can be expected.
  EXPECT_GT(got.load(), 0);
  EXPECT_EQ(keys->GetStatus(), (MidiDeviceStatus{0, 0, 0}));
}

}  // namespace
}  // namespace yoreva::device::midi::testing
