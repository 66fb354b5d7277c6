#include "platform/winmm/MidiPorts.h"

#include "platform/winmm/MidiPortsBackend.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace platform::winmm {
namespace {

// RtMidi's own classes, always on the ALSA sequencer.
class AlsaIn : public MidiInHandle {
 public:
  explicit AlsaIn(const std::string& client_name) : in_(RtMidi::LINUX_ALSA, client_name) {}
  unsigned int getPortCount() override { return in_.getPortCount(); }
  std::string getPortName(unsigned int port) override { return in_.getPortName(port); }
  void openPort(unsigned int port, const std::string& port_name) override { in_.openPort(port, port_name); }
  void closePort() override { in_.closePort(); }
  bool isPortOpen() const override { return in_.isPortOpen(); }
  void setCallback(MidiInputCallback callback, void* user_data) override { in_.setCallback(callback, user_data); }
  void ignoreTypes(bool sysex, bool timing, bool sensing) override { in_.ignoreTypes(sysex, timing, sensing); }

 private:
  RtMidiIn in_;
};

class AlsaOut : public MidiOutHandle {
 public:
  explicit AlsaOut(const std::string& client_name) : out_(RtMidi::LINUX_ALSA, client_name) {}
  unsigned int getPortCount() override { return out_.getPortCount(); }
  std::string getPortName(unsigned int port) override { return out_.getPortName(port); }
  void openPort(unsigned int port, const std::string& port_name) override { out_.openPort(port, port_name); }
  void closePort() override { out_.closePort(); }
  bool isPortOpen() const override { return out_.isPortOpen(); }
  void sendMessage(const std::vector<unsigned char>* message) override {
    // RtMidi's ALSA output warns on standard error for every message sent without a connection.
    if (!out_.isPortOpen() || !message || message->empty()) return;
    out_.sendMessage(message);
  }

 private:
  RtMidiOut out_;
};

// The virtual device on the sequencer: two clients of the layer's own, named as the hub's
// virtual ports, so that they are listed beside real ports and found again by their names.
// "Virtual MIDI In" is a source (what the program's inputs read; it sends nothing of its own),
// "Virtual MIDI Out" a destination (what the program's outputs write; what it receives is
// dropped). Other clients can connect to them as to any port.
class SequencerVirtualPorts {
 public:
  SequencerVirtualPorts()
      : source_(RtMidi::LINUX_ALSA, detail::kVirtualClient), destination_(RtMidi::LINUX_ALSA, detail::kVirtualClient) {
    // Without a callback RtMidi would queue what arrives and warn once its queue is full.
    destination_.setCallback([](double, std::vector<unsigned char>*, void*) {}, nullptr);
    source_.openVirtualPort(detail::kVirtualIn);
    destination_.openVirtualPort(detail::kVirtualOut);
  }

 private:
  RtMidiOut source_;
  RtMidiIn destination_;
};

enum class Backend { Unresolved, Alsa, Hub };

bool sequencer_exists() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

std::mutex backend_mutex;
Backend backend = Backend::Unresolved;
std::function<bool()> probe;  // empty: sequencer_exists
// Made with the first choice of the sequencer and kept while the program runs.
std::unique_ptr<SequencerVirtualPorts> sequencer_ports;

void open_sequencer_ports() {
  if (sequencer_ports) return;
  try {
    sequencer_ports = std::make_unique<SequencerVirtualPorts>();
  } catch (const RtMidiError& e) {
    // The real ports stay usable; the next choice of the sequencer tries again.
    std::fprintf(stderr, "virtual MIDI ports on the ALSA sequencer not opened: %s\n", e.what());
  }
}

Backend resolve() {
  std::lock_guard<std::mutex> lock(backend_mutex);
  if (backend == Backend::Unresolved) {
    if (probe ? probe() : sequencer_exists()) {
      backend = Backend::Alsa;
      open_sequencer_ports();
    } else {
      backend = Backend::Hub;
      detail::AddDefaultHubPorts();
    }
  }
  return backend;
}

}  // namespace

namespace detail {
void UseHubBackend() {
  std::lock_guard<std::mutex> lock(backend_mutex);
  backend = Backend::Hub;
}
void ResolveBackendAgain() {
  std::lock_guard<std::mutex> lock(backend_mutex);
  backend = Backend::Unresolved;
}
}  // namespace detail

std::unique_ptr<MidiInHandle> CreateMidiIn(const std::string& client_name) {
  if (resolve() == Backend::Alsa) return std::make_unique<AlsaIn>(client_name);
  return detail::CreateHubIn(client_name);
}

std::unique_ptr<MidiOutHandle> CreateMidiOut(const std::string& client_name) {
  if (resolve() == Backend::Alsa) return std::make_unique<AlsaOut>(client_name);
  return detail::CreateHubOut(client_name);
}

bool UsesAlsaSequencer() { return resolve() == Backend::Alsa; }

void SetSequencerProbe(std::function<bool()> sequencer_probe) {
  std::lock_guard<std::mutex> lock(backend_mutex);
  probe = std::move(sequencer_probe);
}

std::string StablePortName(const std::string& port_name) {
  // The trailing " C:P": a space, digits, a colon, digits.
  std::size_t end = port_name.size();
  std::size_t i = end;
  while (i > 0 && std::isdigit(static_cast<unsigned char>(port_name[i - 1]))) --i;
  if (i == end || i == 0 || port_name[i - 1] != ':') return port_name;
  std::size_t colon = --i;
  while (i > 0 && std::isdigit(static_cast<unsigned char>(port_name[i - 1]))) --i;
  if (i == colon || i == 0 || port_name[i - 1] != ' ') return port_name;
  return port_name.substr(0, i - 1);
}

}  // namespace platform::winmm
