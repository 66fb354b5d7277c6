/*
 * Checks how MIDI messages are sorted into classes, and how the model turns saved records and the
 * ports it finds into device lists, statuses and a stream. Most tests put ports on the virtual
 * hub, start the model with a settings tree, then change flags, ports or planned failures and read
 * the lists again. A planned failure is used up by the first calls that match it, so the order in
 * which the model enumerates and opens decides which port it hits. The model lock is held in short
 * blocks, because the fixture's helpers take it themselves.
 */
#include "MidiTestSupport.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace yoreva::device::midi::testing {
namespace {

using boost::property_tree::ptree;

// Both the length and the status byte must fit. Notes and control changes need exactly three bytes
// on any of the 16 channels, so 90 3C alone is Other. The single-byte clock messages must stand
// alone, so F8 00 is Other too.
TEST(ClassifyMidiMessage, ClassesByLengthAndStatusByte) {
  const struct {
    Bytes message;
    MidiMessageClass expected;
  } cases[] = {
      {{0x90, 0x3C, 0x00}, MidiMessageClass::Note},  // note on with velocity 0
      {{0x80, 0x3C, 0x40}, MidiMessageClass::Note},
      {{0x9F, 0x7F, 0x7F}, MidiMessageClass::Note},
      {{0xB0, 0x07, 0x64}, MidiMessageClass::ControlChange},
      {{0xBF, 0x00, 0x00}, MidiMessageClass::ControlChange},
      {{0xF8}, MidiMessageClass::Clock},
      {{0xFA}, MidiMessageClass::Clock},
      {{0xFB}, MidiMessageClass::Clock},
      {{0xFC}, MidiMessageClass::Clock},
      {{0xF2, 0x10, 0x00}, MidiMessageClass::Clock},  // song position
      {{0xA0, 0x3C, 0x40}, MidiMessageClass::Other},  // poly pressure
      {{0xE0, 0x00, 0x40}, MidiMessageClass::Other},  // pitch bend
      {{0xC0, 0x05}, MidiMessageClass::Other},        // program change
      {{0xD0, 0x05}, MidiMessageClass::Other},        // channel pressure
      {{0xF8, 0x00}, MidiMessageClass::Other},
      {{0x90, 0x3C}, MidiMessageClass::Other},
      {{0x90, 0x3C, 0x40, 0x00}, MidiMessageClass::Other},
      {{0xF0, 0x7E, 0xF7}, MidiMessageClass::Other},  // system exclusive
      {{0xF1, 0x10}, MidiMessageClass::Other},        // time code
      {{0xF3, 0x01}, MidiMessageClass::Other},        // song select
      {{0xF6}, MidiMessageClass::Other},
      {{0xF9}, MidiMessageClass::Other},
      {{0xFD}, MidiMessageClass::Other},
      {{0xFE}, MidiMessageClass::Other},
      {{0xFF}, MidiMessageClass::Other},
      {{0x3C, 0x40, 0x00}, MidiMessageClass::Other},  // running-status data bytes
      {{}, MidiMessageClass::Other},
  };
  for (const auto& c : cases) {
    // Mixing -1 with the byte makes the whole expression an int, so the byte is printed as a
    // number and not as a character. The test for an empty message keeps message[0] from being
    // read when there is none.
    EXPECT_EQ(ClassifyMidiMessage(c.message), c.expected) << "first byte " << (c.message.empty() ? -1 : c.message[0])
                                                          << ", " << c.message.size() << " bytes";
  }
}

// --- enumeration, settings and lifecycle ---------------------------------------------------------

TEST_F(MidiModelTest, WithoutPortsOrSettingsTheEmptyListsAreSignalledAndTheEmptyStreamAnnounced) {
  std::vector<std::size_t> in_lists, out_lists;
  std::vector<MidiStream*> announced;
  // Scoped, so the slots are disconnected at the end of the test body, before the vectors they
  // write to go away and before TearDown() destroys the model.
  boost::signals2::scoped_connection connections[3];
  {
    Proof lock(*model);
    connections[0] =
        model->ConnectInputDevices(lock, [&](const MidiModel::DeviceList& l) { in_lists.push_back(l.size()); });
    connections[1] =
        model->ConnectOutputDevices(lock, [&](const MidiModel::DeviceList& l) { out_lists.push_back(l.size()); });
    connections[2] = model->ConnectStream(lock, [&](MidiStream* s) { announced.push_back(s); });
    model->Start(lock);  // state 0: nothing
    model->Stop(lock);
    model->LoadSettings(lock, {});
    model->Initialize(lock);
    model->Initialize(lock);  // enumerates once
    model->Stop(lock);        // state 1: nothing
  }
  // One entry of size 0 proves two things: an empty list is still signalled, and the second
  // Initialize() did not enumerate again.
  EXPECT_EQ(in_lists, std::vector<std::size_t>{0});
  EXPECT_EQ(out_lists, std::vector<std::size_t>{0});
  // Initialize() already makes a stream, as the next check shows, but does not announce it.
  // Listeners first hear of it from Start().
  EXPECT_TRUE(announced.empty());
  ASSERT_NE(stream(), nullptr);
  // The state is 0 before Initialize(), 1 after it and 2 once started. The calls that did nothing
  // above are a Start() in state 0 and a Stop() in states 0 and 1.
  EXPECT_EQ(state(), 1);
  {
    Proof lock(*model);
    model->Start(lock);
  }
  ASSERT_EQ(announced.size(), 2u);
  // The null comes first so that listeners drop the stream they hold before they are given the new
  // one.
  EXPECT_EQ(announced[0], nullptr);
  EXPECT_EQ(announced[1], stream());
  EXPECT_EQ(stream()->GetInputCount(), 0);
  EXPECT_EQ(stream()->GetOutputCount(), 0);
  EXPECT_EQ(state(), 2);
}

TEST_F(MidiModelTest, SavedRecordsAreMatchedToPortsByDeviceIdAndAbsentOnesStayListed) {
  hub::AddSource("Keys:Keys Out");
  hub::AddDestination("Synth:Synth In");
  hub::AddDestination("New:Port");
  start(settings({record("Keys:Keys Out", "an old name", {true, false, false})},
                 {record("Synth:Synth In", "Synth", {false, true, false}),
                  record("Gone:Port", "Unplugged", {false, false, true}), record("Never:Used", "no flags", {})}));

  const auto in = inputs();
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(info(in[0]).name, L"Keys:Keys Out");  // the name comes from the port
  EXPECT_EQ(info(in[0]).index, 0);
  EXPECT_TRUE(info(in[0]).enable_note);
  // The statuses in these tests read as follows: {1, 0, 0} is an open port, {0, 0, 0} an idle one
  // without flags, {2, 1, 0} one that is absent, and {2, 0, n} one that failed with RtMidi error
  // type n.
  EXPECT_EQ(in[0]->GetStatus(), (MidiDeviceStatus{1, 0, 0}));

  const auto out = outputs();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(info(out[0]).device_id, "Synth:Synth In");
  EXPECT_TRUE(info(out[0]).enable_cc);
  EXPECT_FALSE(info(out[1]).any_enabled());  // a new port
  // The absent device: after the present ports, with its saved name and flags, failed as absent,
  // and outside the stream. The record without a flag is not restored.
  EXPECT_EQ(info(out[2]).index, -1);
  EXPECT_EQ(info(out[2]).name, L"Unplugged");
  EXPECT_TRUE(info(out[2]).enable_clock);
  EXPECT_EQ(out[2]->GetStatus(), (MidiDeviceStatus{2, 1, 0}));
  // Of the three listed outputs only "Synth:Synth In" counts, as "New:Port" has no flag and
  // "Gone:Port" is absent. The clock flag belongs to the absent one, so the stream has no clock
  // output either.
  EXPECT_EQ(stream()->GetOutputCount(), 1);
  EXPECT_FALSE(stream()->HasClockOutput());

  // Saved: "api" first, then "rtmidi"; only devices with a flag, each record's keys in order.
  const ptree written = [&] {
    Proof lock(*model);
    return model->SaveSettings(lock);
  }();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written.begin()->first, "api");
  EXPECT_EQ(written.get<std::string>("api"), "rtmidi");
  const ptree& outs = written.get_child("rtmidi.output");
  std::vector<std::string> ids;
  for (const auto& r : outs) ids.push_back(r.second.get<std::string>("device_id"));
  // The absent device is written back, so its flags survive a session in which it was unplugged.
  // "New:Port" is present but has no flag, so it is left out.
  EXPECT_EQ(ids, (std::vector<std::string>{"Synth:Synth In", "Gone:Port"}));
  std::vector<std::string> keys;
  for (const auto& k : outs.begin()->second) keys.push_back(k.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"device_id", "name", "enable_note", "enable_cc", "enable_clock"}));
  // The record was loaded as "Synth", but the port's current name is what gets saved.
  EXPECT_EQ(outs.begin()->second.get<std::string>("name"), "Synth:Synth In");
  EXPECT_EQ(outs.begin()->second.get<std::string>("enable_note"), "false");
  EXPECT_EQ(outs.begin()->second.get<std::string>("enable_cc"), "true");
  EXPECT_EQ(written.get_child("rtmidi.input").size(), 1u);
}

TEST_F(MidiModelTest, TwoPortsWithEqualIdsTakeTheSavedRecordsWithThatIdOneEachInOrder) {
  // Two devices whose driver gives no interface path: both ids are empty.
  hub::AddDestination("A:Out");
  hub::AddDestination("B:Out");
  // Each record is used up by the port that takes it. If the first could match twice, both ports
  // would come out with the note flag and the second record would be lost.
  const ptree saved = settings({}, {record("", "one", {true, false, false}), record("", "two", {false, true, false})});
  {
    Proof lock(*model);
    model->LoadSettings(lock, saved);
  }
  // The ports' ids come from the capability calls; an empty id is what a failed query leaves.
  hub::Fail(hub::Call::PortName, RtMidiError::DRIVER_ERROR, 4);  // name and path of both ports
  {
    Proof lock(*model);
    model->Initialize(lock);
    model->Start(lock);
  }
  const auto out = outputs();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(info(out[0]).device_id, "");
  EXPECT_EQ(info(out[0]).name, L"");
  EXPECT_TRUE(info(out[0]).enable_note);
  EXPECT_FALSE(info(out[0]).enable_cc);
  EXPECT_TRUE(info(out[1]).enable_cc);
  EXPECT_FALSE(info(out[1]).enable_note);
}

TEST_F(MidiModelTest, SettingsAreReadUnderTheKeyThatApiNamesAndAlwaysWrittenAsRtmidi) {
  ptree tree;
  tree.put("api", "older.driver");
  // The dots in the api name are path separators in a property tree, so the records end up nested
  // under "older", then "driver". Reading by the same dotted path finds them again.
  tree.add_child("older.driver.output", settings({}, {record("Gone:Port", "kept", {false, false, true})})
                                            .get_child("rtmidi.output"));
  tree.add_child("older.driver.input", settings({record("Gone:In", "kept too", {true, false, false})}, {})
                                           .get_child("rtmidi.input"));
  ptree unreadable = record("Bad:Flags", "bad", {true, false, false});
  // "perhaps" cannot be read as a boolean and enable_clock is missing altogether. Neither discards
  // the record: the unreadable flag counts as off, and the note flag is enough to keep the device
  // listed.
  unreadable.put("enable_cc", "perhaps");
  unreadable.erase("enable_clock");
  tree.get_child("older.driver.output").push_back({"", unreadable});
  start(tree);
  // The hub has no ports in this test, so all the devices listed here are remembered ones that are
  // absent.
  ASSERT_EQ(outputs().size(), 2u);
  EXPECT_EQ(info(outputs()[0]).name, L"kept");
  EXPECT_FALSE(info(outputs()[1]).enable_cc);
  ASSERT_EQ(inputs().size(), 1u);
  const ptree written = [&] {
    Proof lock(*model);
    return model->SaveSettings(lock);
  }();
  EXPECT_EQ(written.get<std::string>("api"), "rtmidi");
  EXPECT_EQ(written.get_child("rtmidi.output").size(), 2u);
  EXPECT_EQ(written.get_child("rtmidi.input").size(), 1u);

  // Nothing flagged: an empty "rtmidi" subtree.
  set(outputs()[0], {});
  set(outputs()[1], {});
  set(inputs()[0], {});
  const ptree empty = [&] {
    Proof lock(*model);
    return model->SaveSettings(lock);
  }();
  // The key itself is still written, but the input and output lists below it are left out when no
  // device has a flag.
  ASSERT_EQ(empty.count("rtmidi"), 1u);
  EXPECT_TRUE(empty.get_child("rtmidi").empty());
}

TEST_F(MidiModelTest, RefreshKeepsTheFlagsListsUnpluggedPortsAsAbsentAndNewOnesUnflagged) {
  hub::AddDestination("Synth:In");
  hub::AddDestination("Drums:In");
  start();
  set(outputs()[0], {true, false, false});
  set(outputs()[1], {false, false, true});
  {
    Proof lock(*model);
    model->Refresh(lock);  // nothing changed: the same flags on fresh devices
  }
  // The list is fetched anew after each refresh, since devices held from before would no longer be
  // the model's own.
  ASSERT_EQ(outputs().size(), 2u);
  EXPECT_TRUE(info(outputs()[0]).enable_note);
  EXPECT_TRUE(info(outputs()[1]).enable_clock);
  EXPECT_EQ(state(), 2);
  EXPECT_EQ(stream()->GetOutputCount(), 2);

  hub::RemoveDestination("Drums:In");
  hub::AddDestination("Bass:In");
  {
    Proof lock(*model);
    model->Refresh(lock);
  }
  const auto out = outputs();
  // "Drums:In" was second and moves to the end: ports that are present come first, in the hub's
  // order, and absent ones follow. That puts the new "Bass:In" between the two.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(info(out[0]).device_id, "Synth:In");
  EXPECT_TRUE(info(out[0]).enable_note);
  EXPECT_EQ(info(out[1]).device_id, "Bass:In");
  EXPECT_FALSE(info(out[1]).any_enabled());
  EXPECT_EQ(info(out[2]).device_id, "Drums:In");
  EXPECT_EQ(info(out[2]).index, -1);
  EXPECT_TRUE(info(out[2]).enable_clock);
  EXPECT_EQ(out[2]->GetStatus(), (MidiDeviceStatus{2, 1, 0}));
  // Down from 2, as "Drums:In" is gone and "Bass:In" has no flag yet.
  EXPECT_EQ(stream()->GetOutputCount(), 1);

  // A model that was never initialised does not refresh.
  YorevaRtMidiModel idle;
  {
    Proof lock(idle);
    idle.Refresh(lock);
    EXPECT_EQ(idle.GetState(lock), 0);
    EXPECT_EQ(idle.GetStream(lock), nullptr);
  }
}

TEST_F(MidiModelTest, AnErrorWhileEnumeratingOneDirectionIsLoggedAndKeepsItsRememberedDevices) {
  yoreva::testing::LogCapture log;
  hub::AddSource("Keys:Out");
  hub::AddDestination("Synth:In");
  // The enumerator is the first input handle made, so this single failure stops the inputs before
  // any port is looked at.
  hub::Fail(hub::Call::CreateIn, RtMidiError::DRIVER_ERROR);  // the input enumerator
  start(settings({record("Keys:Out", "Keys", {true, false, false})}, {}));
  EXPECT_TRUE(log.has("midi error:virtual MIDI hub: RtMidiIn failed")) << log.text();
  EXPECT_EQ(state(), 2);
  ASSERT_EQ(inputs().size(), 1u);
  EXPECT_EQ(info(inputs()[0]).index, -1);  // the remembered placeholder
  EXPECT_EQ(inputs()[0]->GetStatus(), (MidiDeviceStatus{2, 1, 0}));
  EXPECT_EQ(outputs().size(), 1u);  // the outputs were still enumerated

  // Inputs are enumerated before outputs, so one failure of the count hits the inputs and is spent
  // by the time the outputs are counted.
  hub::Fail(hub::Call::PortCount, RtMidiError::SYSTEM_ERROR);  // the input enumerator's count
  {
    Proof lock(*model);
    model->Refresh(lock);
  }
  EXPECT_TRUE(log.has("midi error:virtual MIDI hub: getPortCount failed")) << log.text();
  EXPECT_EQ(state(), 2);
  ASSERT_EQ(inputs().size(), 1u);
  EXPECT_EQ(info(inputs()[0]).index, -1);
  EXPECT_EQ(outputs().size(), 1u);

  {
    Proof lock(*model);
    // No failure is left for this pass. The note flag has come through two failed ones on the
    // placeholder and now moves to the real port.
    model->Refresh(lock);
  }
  ASSERT_EQ(inputs().size(), 1u);
  EXPECT_EQ(info(inputs()[0]).index, 0);  // now enumerated, with the flag it had
  EXPECT_TRUE(info(inputs()[0]).enable_note);
  EXPECT_EQ(inputs()[0]->GetStatus(), (MidiDeviceStatus{1, 0, 0}));
}

// --- devices --------------------------------------------------------------------------------------

TEST_F(MidiModelTest, UntickingTheLastFlagClosesThePortAndTickingItReopensIt) {
  hub::AddDestination("Synth:In");
  start();
  // The same device object can be kept for the whole test, because nothing here refreshes the
  // model and replaces it.
  const auto synth = outputs()[0];
  std::vector<MidiDeviceStatus> statuses;
  // Connected after start(), so the status set at start-up is not among those counted below.
  boost::signals2::scoped_connection status_connection =
      synth->ConnectStatus([&](MidiDeviceStatus s) { statuses.push_back(s); });
  std::vector<bool> notes;
  boost::signals2::scoped_connection note_connection = synth->ConnectEnableNote([&](bool on) { notes.push_back(on); });
  // The two enumerators and the device, all closed.
  EXPECT_EQ(hub::Clients(), (std::vector<std::string>{"YOREVA MIDI IN", "YOREVA MIDI OUT", "YOREVA MIDI OUT"}));

  set(synth, {true, false, false});
  EXPECT_EQ(synth->GetStatus(), (MidiDeviceStatus{1, 0, 0}));
  // An open client is listed with its port's name after a tab, a closed one by its client name
  // alone. The device keeps its client when the port is closed, so it stays at index 2.
  EXPECT_EQ(hub::Clients()[2], "YOREVA MIDI OUT\tYOREVA MIDI OUT");
  EXPECT_EQ(stream()->GetOutputCount(), 1);
  set(synth, {false, false, false});
  EXPECT_EQ(synth->GetStatus(), (MidiDeviceStatus{0, 0, 0}));
  EXPECT_EQ(hub::Clients()[2], "YOREVA MIDI OUT");
  EXPECT_EQ(stream()->GetOutputCount(), 0);
  set(synth, {true, false, false});
  EXPECT_EQ(synth->GetStatus(), (MidiDeviceStatus{1, 0, 0}));
  EXPECT_EQ(notes, (std::vector<bool>{true, false, true}));
  // Every flag change applies every device: the status is signalled each time.
  EXPECT_EQ(statuses.size(), 3u);
  set(synth, {true, false, false});  // the same value: nothing
  EXPECT_EQ(statuses.size(), 3u);
}

TEST_F(MidiModelTest, APortThatFailsToOpenIsLoggedFailedAndLeftOutOfTheStream) {
  yoreva::testing::LogCapture log;
  hub::AddSource("Keys:Out");
  // Limited to one call on this port. The port is still listed and described as usual, and only
  // opening it fails.
  hub::Fail(hub::Call::OpenPort, RtMidiError::INVALID_DEVICE, 1, "Keys:Out");
  start(settings({record("Keys:Out", "Keys", {true, false, false})}, {}));
  EXPECT_TRUE(log.has("RtMidiError virtual MIDI hub: openPort failed on Keys:Out")) << log.text();
  EXPECT_EQ(inputs()[0]->GetStatus(), (MidiDeviceStatus{2, 0, RtMidiError::INVALID_DEVICE}));
  EXPECT_EQ(stream()->GetInputCount(), 0);
  set(inputs()[0], {true, true, false});  // the next apply opens it
  // The note flag was already on. Turning on control changes as well is a change, so the devices
  // are applied again, and the one planned failure has been spent.
  EXPECT_EQ(inputs()[0]->GetStatus(), (MidiDeviceStatus{1, 0, 0}));
  EXPECT_EQ(stream()->GetInputCount(), 1);
}

TEST_F(MidiModelTest, APortWhoseHandleCannotBeMadeStaysFailedAndOutOfTheStreamWhenFlagged) {
  yoreva::testing::LogCapture log;
  hub::AddDestination("Synth:In");
  hub::AddDestination("Drums:In");
  // The enumerator is made first; then the first port's handle fails.
  hub::Fail(hub::Call::CreateOut, RtMidiError::MEMORY_ERROR, 1, {}, 1);
  {
    Proof lock(*model);
    // Run apart from Start(), so that the status left by the failed handle can be read before
    // Start() applies the devices and replaces it.
    model->Initialize(lock);
  }
  EXPECT_TRUE(log.has("RtMidiError virtual MIDI hub: RtMidiOut failed")) << log.text();
  const auto out = outputs();
  // A port without a handle still takes its place in the list, so the second port remains at index
  // 1.
  ASSERT_EQ(out.size(), 2u);
  const MidiDeviceStatus failure{2, 0, RtMidiError::MEMORY_ERROR};
  EXPECT_EQ(out[0]->GetStatus(), failure);
  EXPECT_EQ(info(out[0]).name, L"");  // not described
  EXPECT_EQ(info(out[1]).device_id, "Drums:In");
  {
    Proof lock(*model);
    model->Start(lock);
  }
  EXPECT_EQ(out[0]->GetStatus(), (MidiDeviceStatus{0, 0, 0}));  // no flag: idle

  set(out[0], {true, false, false});
  set(out[1], {true, false, false});
  // Setting a flag does not make the missing handle anew, so the stored error comes back as soon
  // as the port is wanted.
  EXPECT_EQ(out[0]->GetStatus(), failure);
  EXPECT_EQ(out[1]->GetStatus(), (MidiDeviceStatus{1, 0, 0}));
  // Both ports are flagged but only "Drums:In" is open: one port's failure does not keep the other
  // out of the stream.
  EXPECT_EQ(stream()->GetOutputCount(), 1);
}

}  // namespace
}  // namespace yoreva::device::midi::testing
