// The real path, on the ALSA sequencer: runs only where /dev/snd/seq can be opened (not on CI,
// which has no sequencer).
#include "MidiTestSupport.h"

#include "core/engine/Config.h"
#include "core/engine/Core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace yoreva::device::midi::testing {
namespace {

// Returns what the command prints on its standard output, or an empty string if it cannot be
// started. The exit code is dropped, so callers judge by the text.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// The address "C:P" of the first port named `port` of a client named `client` in `aconnect -l`.
std::optional<std::string> address_of(const std::string& listing, const std::string& client, const std::string& port) {
  const std::regex client_line(R"(^client (\d+): '([^']*)')");
  const std::regex port_line(R"(^\s+(\d+) '([^']*)')");
  std::istringstream lines(listing);
  std::string line;
  std::string current;
  bool matching = false;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, client_line)) {
      current = m[1];
      // Port lines are indented under their client's line, so this flag holds until the next
      // client line. Without it, a port of the same name on another client could be taken.
      matching = m[2] == client;
    } else if (matching && std::regex_search(line, m, port_line)) {
      // aconnect pads short port names with spaces inside the quotes. With client 128, the line "
      // 0 'wired           '" is trimmed to "wired" and gives "128:0".
      std::string name = m[2];
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (name == port) return current + ":" + std::string(m[1]);
    }
  }
  return std::nullopt;
}

std::optional<Bytes> wait_for_message(RtMidiIn& in) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  Bytes message;
  while (std::chrono::steady_clock::now() < until) {
    // getMessage() does not block and leaves the vector empty when nothing is queued. After 2
    // seconds the result is empty, which compares unequal to any bytes, so a lost note fails the
    // test and does not hang it.
    in.getMessage(&message);
    if (!message.empty()) return message;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

TEST(MidiOnTheAlsaSequencer, TheClientsAppearToAconnectAndTheEnginesNoteArrivesAtConnectedPorts) {
  if (::access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer here";
  // Has to come before the first handle is made, so that the model's ports are opened on the
  // sequencer and not on the hub.
  hub::Release();
  ASSERT_TRUE(platform::winmm::UsesAlsaSequencer());

  // Two synths of the test's own: virtual input ports, which are destinations for our outputs.
  RtMidiIn synth(RtMidi::LINUX_ALSA, "yoreva test synth");
  // RtMidi drops system exclusive, timing and active sensing messages by default. With the filters
  // off, a stray one would show up in place of the expected note.
  synth.ignoreTypes(false, false, false);
  synth.openVirtualPort("synth");
  RtMidiIn wired(RtMidi::LINUX_ALSA, "yoreva test wired");
  wired.ignoreTypes(false, false, false);
  wired.openVirtualPort("wired");

  YorevaRtMidiModel model;
  {
    MidiModel::Proof lock(model);
    model.LoadSettings(lock, {});
    // Enumerates the ports, so both synths must have opened theirs by now.
    model.Initialize(lock);
    model.Start(lock);
    for (const auto& device : model.GetOutputDevices(lock)) {
      MidiDevice::Proof device_lock(*device);
      if (device->GetInfo(device_lock).device_id == "yoreva test synth:synth") {
        device->SetEnableNote(device_lock, true);
        EXPECT_EQ(device->GetInfo(device_lock).name, L"yoreva test synth:synth");
        EXPECT_EQ(device->GetStatus(), (MidiDeviceStatus{1, 0, 0}));
      }
    }
  }
  core::Config config;
  const auto engine = core::Core::create(config);
  boost::signals2::scoped_connection follow;
  {
    MidiModel::Proof lock(model);
    // Only "synth" was flagged. "wired" is listed as well but stays closed, so the note can reach
    // it only through the connection made by hand below.
    ASSERT_EQ(model.GetStream(lock)->GetOutputCount(), 1);
    // The stream was announced during Start(), before anything was connected to the signal, so the
    // current one is handed over directly. The connection then covers later changes.
    engine->setMidiStream(model.GetStream(lock));
    // The slot tracks the engine weakly, so the signal neither keeps the engine alive nor calls it
    // once it is gone.
    follow = model.ConnectStream(lock, MidiModel::StreamSignal::slot_type(&core::Core::setMidiStream, engine.get(),
                                                                           boost::placeholders::_1)
                                           .track_foreign(std::weak_ptr<core::Core>(engine)));
  }

  const std::string listing = run("aconnect -l 2>&1");
  EXPECT_NE(listing.find("'YOREVA MIDI IN'"), std::string::npos) << listing;
  EXPECT_NE(listing.find("'YOREVA MIDI OUT'"), std::string::npos) << listing;

  // The output device's own port, wired by hand to the second synth.
  const auto ours = address_of(listing, "YOREVA MIDI OUT", "YOREVA MIDI OUT");
  const auto theirs = address_of(listing, "yoreva test wired", "wired");
  ASSERT_TRUE(ours && theirs) << listing;
  ASSERT_EQ(std::system(("aconnect " + *ours + " " + *theirs).c_str()), 0);

  core::MidiMessage note;
  note.kind = core::MidiMessage::NoteOn;
  note.number = 60;
  note.value = 100;
  note.duration = -1;
  ASSERT_TRUE(engine->midi_tracker()->send(this, note, 0, core::MidiTracker::steady_now()));
  // 60 is 0x3C and 100 is 0x64, after the note-on status byte 0x90.
  EXPECT_EQ(wait_for_message(synth), (Bytes{0x90, 0x3C, 0x64}));
  EXPECT_EQ(wait_for_message(wired), (Bytes{0x90, 0x3C, 0x64}));

  // The engine holds a bare pointer to the stream, so it lets go while the model still exists.
  engine->setMidiStream(nullptr);
}

}  // namespace
}  // namespace yoreva::device::midi::testing
