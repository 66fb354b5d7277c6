#pragma once
// The hub of virtual MIDI ports: what the handles of MidiPorts.h stand on where the ALSA
// sequencer is missing, and what tests drive.
//
// It holds source ports (the program's inputs read them) and destination ports (the program's
// outputs write them), each named "client:port" and listed as "client:port C:P" with numbers
// given like the sequencer's (clients from 128 on, ports from 0 within their client).
// - Input: messages injected into a source port are delivered on the hub's own thread to the
//   callback of every handle that has that port open, in injection order, filtered by each
//   handle's ignoreTypes. Closing or destroying a handle waits for a delivery to it in progress.
// - Output: every message sent to a destination port is recorded with its port and the steady
//   time it arrived (the most recent kMaxRecorded are kept). Sending allocates and frees nothing
//   (the engine's real-time MIDI threads send), but for a failure thrown and a message of more
//   than 16 bytes.
// - Failures: RtMidiError of a chosen type thrown at a chosen call, for a number of calls.
// Without a sequencer and before a test arranges anything, the hub offers one source port
// "Virtual MIDI:Virtual MIDI In" and one destination port "Virtual MIDI:Virtual MIDI Out" (on the
// sequencer the layer opens ports of the same names there).
#include <RtMidi.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::winmm::hub {

// The calls at which a failure can be injected.
enum class Call {
  CreateIn,    // making an input handle
  CreateOut,   // making an output handle
  PortCount,   // getPortCount of either kind
  PortName,    // getPortName of either kind
  OpenPort,    // openPort of either kind
  ClosePort,   // closePort of either kind
  Send,        // sendMessage
};

struct Sent {
  std::string port;  // "client:port" of the destination
  std::vector<unsigned char> bytes;
  std::chrono::steady_clock::time_point time;
};

inline constexpr std::size_t kMaxRecorded = 100000;

// Makes every handle created from now on stand on the hub, also where a sequencer exists, and
// empties the hub: no ports, no failures, nothing recorded.
void Use();
// Empties the hub (see Use) without changing what handles stand on.
void Reset();
// Handles created from now on stand on what the machine offers again (the sequencer if any).
void Release();

// Adds a port; `name` is "client:port". A name that is already there is not added twice.
void AddSource(const std::string& name);
void AddDestination(const std::string& name);
// Removes a port; handles that have it open stay open but receive, respectively deliver, nothing.
void RemoveSource(const std::string& name);
void RemoveDestination(const std::string& name);

// Queues one message for delivery from source port `name` on the hub's thread.
void Inject(const std::string& name, const std::vector<unsigned char>& message);
// Returns once every message injected before the call has been delivered.
void Flush();

// What the destination ports received, oldest first; Take also forgets it.
std::vector<Sent> Received();
std::vector<Sent> Take();

// After `after` calls of `call` that pass, the next `count` throw RtMidiError of `type`. With
// `port` ("client:port") only calls on that port count (PortName and OpenPort: the port asked
// for; ClosePort and Send: the port the handle has open).
void Fail(Call call, RtMidiError::Type type, int count = 1, const std::string& port = {}, int after = 0);
void ClearFailures();

// The client names of the living handles, in creation order, each with its open port's name
// after a tab when its port is open ("YOREVA MIDI OUT\tYOREVA MIDI OUT").
std::vector<std::string> Clients();

}  // namespace platform::winmm::hub
