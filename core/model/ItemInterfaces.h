#pragma once
// The property interfaces that items are assembled from. Each carries one observable property
// as a setter, a getter and a connect function for its change signal. A setter given the
// current value does nothing; otherwise it stores the value and emits the signal synchronously
// on the calling thread, while the caller holds the item's lock (slots may lock the item
// again). Every operation takes the ItemLock proof first and never locks the item itself.
// Connect functions append the slot at the back of the signal; connections do not keep the
// item alive.
//
// The sound interface lives in ItemSound.h.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/function/ItemValues.h"
#include "core/model/KeyEvent.h"
#include "core/model/LockableInterface.h"

namespace yoreva::core {

class AudioBuffer;
class ImageResource;

class IItem : public virtual LockableInterface {
 public:
  using Signal = boost::signals2::signal<void()>;
  // Notifies the owning model, then emits the item's change signal. The signal tells the
  // item's holders that it is being taken away.
  virtual void notify(const ItemLock& lock) = 0;
  virtual boost::signals2::connection connect(const ItemLock& lock, const Signal::slot_type& slot) = 0;
};

class NameItemInterface : public virtual LockableInterface {
 public:
  using NameSignal = boost::signals2::signal<void(const std::wstring&)>;
  virtual void set_name(const ItemLock& lock, const std::wstring& name) = 0;
  virtual std::wstring name(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_name(const ItemLock& lock, const NameSignal::slot_type& slot) = 0;
};

class ImageItemInterface : public virtual LockableInterface {
 public:
  using ImageSignal = boost::signals2::signal<void(const std::shared_ptr<ImageResource>&)>;
  virtual void set_image(const ItemLock& lock, const std::shared_ptr<ImageResource>& image) = 0;
  virtual std::shared_ptr<ImageResource> image(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_image(const ItemLock& lock, const ImageSignal::slot_type& slot) = 0;
};

class IPositionItem : public virtual LockableInterface {
 public:
  using PositionSignal = boost::signals2::signal<void(const Rect2f&)>;
  // True when the rectangle changed.
  virtual bool set_position(const ItemLock& lock, const Rect2f& rect) = 0;
  virtual const Rect2f& position(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_position(const ItemLock& lock,
                                                       const PositionSignal::slot_type& slot) = 0;
};

class AudioVolumeItemInterface : public virtual LockableInterface {
 public:
  using VolumeSignal = boost::signals2::signal<void(const AudioVolume&)>;
  // Compares volume and pan only; a change stores the whole value, gains as passed.
  virtual void set_volume(const ItemLock& lock, const AudioVolume& volume) = 0;
  virtual const AudioVolume& volume(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_volume(const ItemLock& lock, const VolumeSignal::slot_type& slot) = 0;
};

class MidiMessageItemInterface : public virtual LockableInterface {
 public:
  using MidiMessageSignal = boost::signals2::signal<void(const MidiMessage&)>;
  virtual void set_midi_message(const ItemLock& lock, const MidiMessage& message) = 0;
  virtual MidiMessage midi_message(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_midi_message(const ItemLock& lock,
                                                           const MidiMessageSignal::slot_type& slot) = 0;
};

// What an item does when it fires.
enum ActionKind : std::int32_t { ActionNone = 0, ActionSound = 1, ActionMidi = 2, ActionCommand = 3 };

class ActionItemInterface : public virtual LockableInterface {
 public:
  virtual std::int32_t action(const ItemLock& lock) const = 0;
};

class QuantizeItemInterface : public virtual LockableInterface {
 public:
  using QuantizeSignal = boost::signals2::signal<void(const Quantize&)>;
  virtual void set_quantize(const ItemLock& lock, const Quantize& quantize) = 0;
  virtual const Quantize& quantize(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_quantize(const ItemLock& lock,
                                                       const QuantizeSignal::slot_type& slot) = 0;
};

class PhonicModeItemInterface : public virtual LockableInterface {
 public:
  using PhonicModeSignal = boost::signals2::signal<void(PhonicMode)>;
  // True when the mode changed.
  virtual bool set_phonic_mode(const ItemLock& lock, PhonicMode mode) = 0;
  virtual PhonicMode phonic_mode(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_phonic_mode(const ItemLock& lock,
                                                          const PhonicModeSignal::slot_type& slot) = 0;
};

class KeyEventItemInterface : public virtual LockableInterface {
 public:
  using KeyEventSignal = boost::signals2::signal<void(const KeyEvent&)>;
  virtual void set_key_event(const ItemLock& lock, const KeyEvent& event) = 0;
  virtual KeyEvent key_event(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_key_event(const ItemLock& lock,
                                                        const KeyEventSignal::slot_type& slot) = 0;
};

class MidiEventItemInterface : public virtual LockableInterface {
 public:
  using MidiEventSignal = boost::signals2::signal<void(const MidiEvent&)>;
  virtual void set_midi_event(const ItemLock& lock, const MidiEvent& event) = 0;
  virtual MidiEvent midi_event(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_midi_event(const ItemLock& lock,
                                                         const MidiEventSignal::slot_type& slot) = 0;
};

// Mixing of an item's sounds. Runs on the audio thread without the item's lock.
class AudioProcessInterface {
 public:
  virtual ~AudioProcessInterface() = default;
  // Adds the item's playing sounds to `output`, using `scratch` (same layout) as room. False
  // when nothing played.
  virtual bool process_audio(AudioBuffer& output, AudioBuffer& scratch) = 0;
};

}  // namespace yoreva::core
