#pragma once
// The MIDI model: the MIDI input and output ports of the machine, the user's choices for them
// (kept in the "midi" subtree of the settings), and the one stream handed to the engine.
//
// A lockable object over a recursive mutex. Every operation takes a strict lock on the model
// as proof that the caller holds the mutex; the devices lock the same mutex. Signals fire on
// the calling thread with the mutex held.
#include "core/stream/Stream.h"
#include "device/midi/MidiDevice.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/lockable_adapter.hpp>
#include <boost/thread/strict_lock.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace yoreva::device::midi {

class MidiModel : public boost::basic_lockable_adapter<std::recursive_mutex> {
 public:
  using Proof = boost::strict_lock<MidiModel>;
  using DeviceList = std::vector<std::shared_ptr<MidiDevice>>;
  using DeviceListSignal = boost::signals2::signal<void(const DeviceList&)>;
  using StreamSignal = boost::signals2::signal<void(MidiStream*)>;

  virtual ~MidiModel() = default;
  virtual void Initialize(const Proof& proof) {}
  virtual void Finalize(const Proof& proof) {}
  virtual void Start(const Proof& proof) {}
  virtual void Stop(const Proof& proof) {}
  // Enumerates the ports again, keeping the user's choices.
  virtual void Refresh(const Proof& proof) {}
  virtual void LoadSettings(const Proof& proof, const boost::property_tree::ptree& settings) {}
  virtual boost::property_tree::ptree SaveSettings(const Proof& proof) { return {}; }
  virtual const DeviceList& GetInputDevices(const Proof& proof) = 0;
  virtual boost::signals2::connection ConnectInputDevices(const Proof& proof, const DeviceListSignal::slot_type& slot) {
    return {};
  }
  virtual const DeviceList& GetOutputDevices(const Proof& proof) = 0;
  virtual boost::signals2::connection ConnectOutputDevices(const Proof& proof, const DeviceListSignal::slot_type& slot) {
    return {};
  }
  // The model's stream; null before Initialize, after Finalize and while devices are applied.
  virtual MidiStream* GetStream(const Proof& proof) { return nullptr; }
  // Null is announced before the stream's devices change or its ports close; the stream again
  // once its devices are applied. A user of the stream drops it on null.
  virtual boost::signals2::connection ConnectStream(const Proof& proof, const StreamSignal::slot_type& slot) {
    return {};
  }
};

}  // namespace yoreva::device::midi
