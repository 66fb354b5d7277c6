/*
 * Checks the two places MIDI handles can come from: the ALSA sequencer and an in-process hub of
 * virtual ports. The first tests steer that choice through a probe, while the HubTest cases put
 * handles on the hub directly. Input travels from hub::Inject to a handle's callback on another
 * thread, so tests call hub::Flush before they read what was collected. Output travels from
 * sendMessage into the hub's records, which hub::Received shows and hub::Take also empties. The
 * probe, the choice and the hub are shared by the whole process, so whatever a test changes has to
 * be put back.
 */
#include "platform/winmm/MidiHub.h"
#include "platform/winmm/MidiPorts.h"
#include "platform/winmm/WinMm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>
#include <vector>

namespace platform::winmm {
namespace {

// The ending goes only as a space, digits, a colon and digits, with a name left before it. "Synth
// 2:3" becomes "Synth", but "Glued12:0" has no space, "Ends in a colon 12:" has no digits after
// the colon, and "14:0" would leave nothing, so those three stay whole.
TEST(StablePortName, DropsOnlyTheTrailingClientAndPortNumbers) {
  const struct {
    const char* listed;
    const char* stable;
  } cases[] = {
      {"UM-ONE:UM-ONE MIDI 1 20:0", "UM-ONE:UM-ONE MIDI 1"},
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"Synth 2:3", "Synth"},
      {"No numbers", "No numbers"},
      {"Ends in a colon 12:", "Ends in a colon 12:"},
      {"Glued12:0", "Glued12:0"},
      {"14:0", "14:0"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StablePortName(c.listed), c.stable) << c.listed;
}

// Asks the device itself, for reading and writing, and not the installed probe, so the answer
// holds even while a test has the probe say otherwise.
bool sequencer_here() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

// The index of the port whose stable name is `name`, if the handle lists it.
template <class Handle>
std::optional<unsigned int> port_named(Handle& handle, const std::string& name) {
  // Compares names without their numbers, since those depend on which clients are present. With
  // duplicates the lowest index wins.
  for (unsigned int i = 0; i < handle.getPortCount(); ++i)
    if (StablePortName(handle.getPortName(i)) == name) return i;
  // Index 0 is a valid port, so absence needs a value of its own.
  return std::nullopt;
}

// Handles made from now on choose again with the machine's own probe.
struct MachineProbeAfterwards {
  // A destructor does this because a failed ASSERT returns from the test early. It also drops
  // probes that captured a test's locals by reference, which must not be called once those locals
  // are gone.
  ~MachineProbeAfterwards() {
    SetSequencerProbe({});
    hub::Reset();
    hub::Release();
  }
};

TEST(MidiBackend, TheProbeChoosesTheSequencerOrTheHubWithItsTwoVirtualPorts) {
  // Declared before any handle, so it is destroyed after them and the hub is reset only when no
  // handle of this test is left.
  MachineProbeAfterwards restore;
  hub::Reset();
  for (const bool sequencer : {false, true}) {
    SCOPED_TRACE(sequencer ? "with a sequencer" : "without a sequencer");
    // Counts how often the probe is asked, afresh for each round.
    int asked = 0;
    SetSequencerProbe([&] {
      ++asked;
      return sequencer;
    });
    // Forgets the choice made earlier, so that the next question reaches the probe just installed.
    // Without it the second round would keep the first round's answer.
    hub::Release();
    EXPECT_EQ(UsesAlsaSequencer(), sequencer);
    EXPECT_EQ(UsesAlsaSequencer(), sequencer);
    EXPECT_EQ(asked, 1) << "the choice is made once until released";
    if (!sequencer) {
      auto in = CreateMidiIn("in");
      auto out = CreateMidiOut("out");
      // No port was added here: the hub brings this pair itself when it is chosen by the probe.
      // Both belong to one client, 128, as its ports 0 and 1.
      ASSERT_EQ(in->getPortCount(), 1u);
      EXPECT_EQ(in->getPortName(0), "Virtual MIDI:Virtual MIDI In 128:0");
      ASSERT_EQ(out->getPortCount(), 1u);
      EXPECT_EQ(out->getPortName(0), "Virtual MIDI:Virtual MIDI Out 128:1");
    } else if (!sequencer_here()) {
      // Handles are RtMidi's own on ALSA, which fails here as it does without a sequencer;
      // neither the hub nor another RtMidi interface stands in.
      try {
        CreateMidiIn("in");
        // Reached only if the creation above did not throw. The try block is spelled out because
        // EXPECT_THROW cannot look at the error's type.
        ADD_FAILURE() << "an input handle was made without a sequencer";
      } catch (const RtMidiError& e) {
        EXPECT_EQ(e.getType(), RtMidiError::DRIVER_ERROR) << e.what();
      }
      EXPECT_THROW(CreateMidiOut("out"), RtMidiError);
      // The failed handles must not have been registered with the hub either.
      EXPECT_TRUE(hub::Clients().empty());
      MIDIINCAPSW caps{};
      // A general error, not MMSYSERR_BADDEVICEID: the ports could not be asked, which differs
      // from there being no port 0.
      EXPECT_EQ(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_ERROR);
    } else {
      auto in = CreateMidiIn("in");
      EXPECT_TRUE(port_named(*in, "Virtual MIDI:Virtual MIDI In"));
    }
  }
}

TEST(MidiOnTheAlsaSequencer, TheVirtualPortsAreListedBesideRealOnesAndOpenLikeThem) {
  if (!sequencer_here())
    GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq): its virtual ports run only where it exists";
  MachineProbeAfterwards restore;
  // An empty probe means the machine's own one; the release after it makes the next question a new
  // choice.
  SetSequencerProbe({});
  hub::Release();
  ASSERT_TRUE(UsesAlsaSequencer());

  auto in = CreateMidiIn("YOREVA MIDI IN");
  auto out = CreateMidiOut("YOREVA MIDI OUT");
  const auto source = port_named(*in, "Virtual MIDI:Virtual MIDI In");
  const auto destination = port_named(*out, "Virtual MIDI:Virtual MIDI Out");
  // Both are dereferenced below, so the test has to stop here if either is missing.
  ASSERT_TRUE(source && destination);
  // Each kind lists only its own: the program's inputs read sources, its outputs write destinations.
  EXPECT_FALSE(port_named(*in, "Virtual MIDI:Virtual MIDI Out"));
  EXPECT_FALSE(port_named(*out, "Virtual MIDI:Virtual MIDI In"));

  MIDIINCAPSW in_caps{};
  // The capability calls take the same index that the handle's own list gives, and the name they
  // return has no client and port numbers.
  ASSERT_EQ(midiInGetDevCapsW(*source, &in_caps, sizeof in_caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::wstring(in_caps.szPname), L"Virtual MIDI:Virtual MIDI In");
  MIDIOUTCAPSW out_caps{};
  ASSERT_EQ(midiOutGetDevCapsW(*destination, &out_caps, sizeof out_caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::wstring(out_caps.szPname), L"Virtual MIDI:Virtual MIDI Out");

  in->openPort(*source, "YOREVA MIDI IN");
  out->openPort(*destination, "YOREVA MIDI OUT");
  EXPECT_TRUE(in->isPortOpen());
  EXPECT_TRUE(out->isPortOpen());
  const std::vector<unsigned char> note{0x90, 0x3C, 0x64};
  // Shows only that sending to the open port raises no error; nothing reads the note back.
  EXPECT_NO_THROW(out->sendMessage(&note));
  in->closePort();
  out->closePort();

  // Chosen again, the sequencer keeps one pair of virtual ports.
  hub::Release();
  ASSERT_TRUE(UsesAlsaSequencer());
  auto again = CreateMidiIn("YOREVA MIDI IN");
  // Counts through the whole list because port_named stops at the first match and could not show a
  // second pair.
  int listed = 0;
  for (unsigned int i = 0; i < again->getPortCount(); ++i)
    listed += StablePortName(again->getPortName(i)) == "Virtual MIDI:Virtual MIDI In";
  EXPECT_EQ(listed, 1);
}

// Runs each case on the hub whether or not the machine has a sequencer. Handles are locals of the
// test body, so they are gone before TearDown resets the hub.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override { hub::Use(); }
  void TearDown() override { hub::Reset(); }
};

// The text before the first colon is the client. "Keys" gets 128 and "Pads" 129, and "Keys:Keys
// In" shares client 128 as its port 1, because numbering within a client runs on across sources
// and destinations.
TEST_F(HubTest, PortsAreListedWithSequencerStyleNumbersAndAnsweredByTheCapabilityCalls) {
  hub::AddSource("Keys:Keys Out");
  hub::AddSource("Pads:Pads MIDI 1 with a rather long port name");
  hub::AddDestination("Keys:Keys In");
  auto in = CreateMidiIn("reader");
  ASSERT_EQ(in->getPortCount(), 2u);
  EXPECT_EQ(in->getPortName(0), "Keys:Keys Out 128:0");
  EXPECT_EQ(in->getPortName(1), "Pads:Pads MIDI 1 with a rather long port name 129:0");
  // An index past the end gives an empty name, not an exception.
  EXPECT_EQ(in->getPortName(2), "");
  auto out = CreateMidiOut("writer");
  ASSERT_EQ(out->getPortCount(), 1u);
  EXPECT_EQ(out->getPortName(0), "Keys:Keys In 128:1");

  MIDIINCAPSW caps{};
  ASSERT_EQ(midiInGetDevCapsW(1, &caps, sizeof caps), MMSYSERR_NOERROR);
  // szPname has room for 32 characters with the terminator, so the name is cut after 31, here just
  // behind a space.
  EXPECT_EQ(std::wstring(caps.szPname), L"Pads:Pads MIDI 1 with a rather ");  // 31 characters
  EXPECT_EQ(midiInGetDevCapsW(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  // A structure size one byte short is refused, although device 0 exists.
  EXPECT_EQ(midiInGetDevCapsW(0, &caps, sizeof caps - 1), MMSYSERR_INVALPARAM);
  MIDIOUTCAPSW out_caps{};
  ASSERT_EQ(midiOutGetDevCapsW(0, &out_caps, sizeof out_caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::wstring(out_caps.szPname), L"Keys:Keys In");

  // The interface path is the whole stable name, sized two bytes a character with the terminator.
  const auto port = [](UINT_PTR n) { return reinterpret_cast<HMIDIIN>(n); };
  // These calls take a device index in the place of a handle, which is what port() casts.
  ULONG size = 0;
  ASSERT_EQ(midiInMessage(port(1), DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR>(&size), 0),
            MMSYSERR_NOERROR);
  const std::wstring expected = L"Pads:Pads MIDI 1 with a rather long port name";
  // The name has 45 characters, so the size is 2 * 46 = 92 bytes.
  EXPECT_EQ(size, 2 * (expected.size() + 1));
  // Dividing by 2 turns the bytes back into 46 characters. The filling of x shows below that a
  // call refused for a short buffer wrote nothing.
  std::vector<WCHAR> path(size / 2, L'x');
  EXPECT_EQ(midiInMessage(port(1), DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR>(path.data()), size - 2),
            MMSYSERR_INVALPARAM);
  EXPECT_EQ(path[0], L'x');
  ASSERT_EQ(midiInMessage(port(1), DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR>(path.data()), size),
            MMSYSERR_NOERROR);
  EXPECT_EQ(std::wstring(path.data()), expected);
  // Only indexes 0 and 1 exist, so a known query on index 5 fails for its device, while the
  // unknown message below fails for itself on a valid one.
  EXPECT_EQ(midiInMessage(port(5), DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR>(&size), 0),
            MMSYSERR_BADDEVICEID);
  EXPECT_EQ(midiInMessage(port(0), 0x0801, reinterpret_cast<DWORD_PTR>(&size), 0), MMSYSERR_NOTSUPPORTED);
  ASSERT_EQ(midiOutMessage(reinterpret_cast<HMIDIOUT>(UINT_PTR{0}), DRV_QUERYDEVICEINTERFACESIZE,
                           reinterpret_cast<DWORD_PTR>(&size), 0),
            MMSYSERR_NOERROR);
  EXPECT_EQ(size, 2 * (std::wstring(L"Keys:Keys In").size() + 1));

  // A failing interface is a failure of the call, not an empty answer.
  hub::Fail(hub::Call::CreateIn, RtMidiError::DRIVER_ERROR);
  // Index 0 answered well before, so the error comes from the armed failure: the capability call
  // has to make an input handle to get its answer.
  EXPECT_EQ(midiInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_ERROR);
}

// What one callback was given, and on which thread. The hub's thread fills it under the mutex;
// tests read it after hub::Flush. It must outlive the handle it is attached to, so tests declare
// it first.
struct Received {
  std::mutex mutex;
  std::vector<std::vector<unsigned char>> messages;
  std::vector<std::thread::id> threads;
};

// Has the signature RtMidi wants for a callback. The user pointer carries the Received to fill,
// and the bytes are copied into it.
void collect(double, std::vector<unsigned char>* message, void* user) {
  auto* r = static_cast<Received*>(user);
  std::lock_guard<std::mutex> lock(r->mutex);
  r->messages.push_back(*message);
  r->threads.push_back(std::this_thread::get_id());
}

TEST_F(HubTest, InjectedInputReachesOpenHandlesOnTheHubsThreadFilteredByTheirIgnoredTypes) {
  hub::AddSource("Keys:Keys Out");
  hub::AddSource("Other:Out");
  Received all;
  Received defaults;
  Received closed;
  auto a = CreateMidiIn("a");
  a->setCallback(&collect, &all);
  // Three times false means that nothing is ignored: system exclusive, timing and active sensing
  // all come through.
  a->ignoreTypes(false, false, false);
  a->openPort(0, "a in");
  auto b = CreateMidiIn("b");
  b->setCallback(&collect, &defaults);
  b->openPort(0, "b in");  // RtMidi's defaults: system exclusive, timing and sensing dropped
  auto c = CreateMidiIn("c");
  c->setCallback(&collect, &closed);
  // Open on the other source, where nothing is injected, so it must stay empty.
  c->openPort(1, "c in");

  // Of these six, the defaults drop 0xF8 and 0xF1 as timing, 0xF0 as system exclusive and 0xFE as
  // active sensing. The note and 0xFA are left.
  const std::vector<std::vector<unsigned char>> sent = {
      {0x90, 0x3C, 0x64}, {0xF8}, {0xF0, 0x01, 0xF7}, {0xFE}, {0xFA}, {0xF1, 0x10}};
  for (const auto& m : sent) hub::Inject("Keys:Keys Out", m);
  // Delivery runs on the hub's thread, so reading the lists before this would race with it.
  hub::Flush();
  EXPECT_EQ(all.messages, sent);
  EXPECT_EQ(defaults.messages, (std::vector<std::vector<unsigned char>>{{0x90, 0x3C, 0x64}, {0xFA}}));
  EXPECT_TRUE(closed.messages.empty());
  for (std::thread::id t : all.threads) EXPECT_NE(t, std::this_thread::get_id());

  a->closePort();
  EXPECT_FALSE(a->isPortOpen());
  hub::Inject("Keys:Keys Out", {0x80, 0x3C, 0x00});
  hub::Flush();
  // The closed handle stays at six while the one still open goes from two to three, which proves
  // that the message was really delivered.
  EXPECT_EQ(all.messages.size(), sent.size());
  EXPECT_EQ(defaults.messages.size(), 3u);

  // An entry is the handle's name, followed by a tab and its port name while it is open. The first
  // was closed, so only its name is left.
  EXPECT_EQ(hub::Clients(), (std::vector<std::string>{"a", "b\tb in", "c\tc in"}));
}

TEST_F(HubTest, ClosingAPortWaitsForADeliveryInProgress) {
  hub::AddSource("Keys:Keys Out");
  // Atomic because the hub's thread sets the flags while the test reads them. Declared before the
  // handle, so the callback never outlives them.
  struct Slow {
    std::atomic<bool> inside{false};
    std::atomic<bool> done{false};
  } slow;
  auto in = CreateMidiIn("slow");
  in->setCallback(
      [](double, std::vector<unsigned char>*, void* user) {
        auto* s = static_cast<Slow*>(user);
        s->inside = true;
        // Long enough that a close which did not wait would return with done still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s->done = true;
      },
      &slow);
  in->openPort(0, "in");
  hub::Inject("Keys:Keys Out", {0x90, 1, 2});
  while (!slow.inside) std::this_thread::yield();
  // Called only once the callback is known to be running; closing earlier might find no delivery
  // to wait for.
  in->closePort();
  EXPECT_TRUE(slow.done);
}

TEST_F(HubTest, OutputIsRecordedPerDestinationAndFailuresHitTheChosenCall) {
  hub::AddDestination("Synth:In");
  hub::AddDestination("Drums:In");
  auto synth = CreateMidiOut("one");
  auto drums = CreateMidiOut("two");
  const std::vector<unsigned char> note{0x90, 0x3C, 0x64};
  synth->sendMessage(&note);  // not open: dropped without an error
  EXPECT_TRUE(hub::Received().empty());

  synth->openPort(0, "one out");
  drums->openPort(1, "two out");
  // Two destinations exist, so index 2 is one past the end, and opening it throws.
  EXPECT_THROW(CreateMidiOut("x")->openPort(2, "x"), RtMidiError);
  synth->sendMessage(&note);
  drums->sendMessage(&note);
  const auto got = hub::Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].port, "Synth:In");
  EXPECT_EQ(got[1].port, "Drums:In");
  EXPECT_EQ(got[0].bytes, note);
  // Two sends in a row may get the same time, so equal is accepted.
  EXPECT_LE(got[0].time, got[1].time);
  EXPECT_TRUE(hub::Received().empty());

  // Two failures of sending on one port, of the type asked for; the other port goes on.
  hub::Fail(hub::Call::Send, RtMidiError::SYSTEM_ERROR, 2, "Drums:In");
  // Sent while the failure for the other port is armed; it must pass and must not use up one of
  // the two failures.
  synth->sendMessage(&note);
  for (int i = 0; i < 2; ++i) {
    try {
      drums->sendMessage(&note);
      ADD_FAILURE() << "no failure";
    } catch (const RtMidiError& e) {
      EXPECT_EQ(e.getType(), RtMidiError::SYSTEM_ERROR);
    }
  }
  // The third send finds both failures spent. With the one on the other port that makes two
  // records; the failed ones left none.
  drums->sendMessage(&note);
  EXPECT_EQ(hub::Take().size(), 2u);

  // Each entry does what its call needs before reaching it. A failure armed for PortName, for
  // example, lets the handle be made first.
  const struct {
    hub::Call call;
    void (*run)();
  } calls[] = {
      {hub::Call::CreateIn, [] { CreateMidiIn("x"); }},
      {hub::Call::CreateOut, [] { CreateMidiOut("x"); }},
      {hub::Call::PortCount, [] { CreateMidiIn("x")->getPortCount(); }},
      {hub::Call::PortName, [] { CreateMidiOut("x")->getPortName(0); }},
      {hub::Call::OpenPort, [] { CreateMidiOut("x")->openPort(0, "x"); }},
      {hub::Call::ClosePort, [] {
         // Closed by hand so that the failure leaves an ordinary call, where it can be caught.
         auto h = CreateMidiOut("x");
         h->openPort(0, "x");
         h->closePort();
       }},
  };
  for (const auto& c : calls) {
    // Without a count a failure strikes once: the first run throws and the second one passes.
    hub::Fail(c.call, RtMidiError::INVALID_USE);
    EXPECT_THROW(c.run(), RtMidiError) << static_cast<int>(c.call);
    EXPECT_NO_THROW(c.run()) << static_cast<int>(c.call);
  }
}

// The hub keeps the most recent kMaxRecorded messages in order, with their ports, those too long
// for a record of their own (system exclusive) among them; a port removed keeps nothing more.
TEST_F(HubTest, TheMostRecentMessagesAreKeptInOrderLongOnesAmongThem) {
  hub::AddDestination("Synth:In");
  hub::AddDestination("Drums:In");
  auto synth = CreateMidiOut("one");
  auto drums = CreateMidiOut("two");
  synth->openPort(0, "one out");
  drums->openPort(1, "two out");
  using Bytes = std::vector<unsigned char>;
  // Becomes 0xF0, then 1 to 38, then 0xF7, so that a lost or misplaced byte shows in the
  // comparison.
  Bytes sysex(40);
  for (std::size_t i = 0; i < sysex.size(); ++i) sysex[i] = static_cast<unsigned char>(i == 0 ? 0xF0 : i);
  sysex.back() = 0xF7;
  const Bytes note{0x90, 0x3C, 0x64};
  const Bytes clock{0xF8};
  synth->sendMessage(&sysex);
  drums->sendMessage(&note);
  synth->sendMessage(&clock);
  const auto kept = hub::Received();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].port, "Synth:In");
  EXPECT_EQ(kept[0].bytes, sysex);
  EXPECT_EQ(kept[1].port, "Drums:In");
  EXPECT_EQ(kept[1].bytes, note);
  EXPECT_EQ(kept[2].bytes, clock);

  // Once full, each new message pushes the oldest out: the long one first.
  for (std::size_t i = 0; i + 3 < hub::kMaxRecorded; ++i) drums->sendMessage(&note);
  // Three messages and the loop's kMaxRecorded - 3 have filled the records. This one pushes out
  // the first sysex and the next the first note, which leaves the early clock in front.
  synth->sendMessage(&sysex);
  synth->sendMessage(&clock);
  auto all = hub::Take();
  ASSERT_EQ(all.size(), hub::kMaxRecorded);
  EXPECT_EQ(all.front().bytes, clock);
  EXPECT_EQ(all[all.size() - 2].bytes, sysex);
  EXPECT_EQ(all.back().bytes, clock);
  EXPECT_EQ(all.back().port, "Synth:In");
  EXPECT_TRUE(hub::Received().empty());

  hub::RemoveDestination("Drums:In");
  // The handle is still open on a port that is gone: the message is dropped without an error, and
  // the other handle goes on working.
  drums->sendMessage(&note);
  synth->sendMessage(&sysex);
  all = hub::Take();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].bytes, sysex);
}

}  // namespace
}  // namespace platform::winmm
