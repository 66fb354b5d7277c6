/*
 * Holds the properties that stage items have in common and announces their changes. A typical
 * setter compares the new value with the stored one, returns early when they match, and otherwise
 * stores it, counts the change, emits the property's signal and notifies the owning model. The
 * ItemLock argument is not read; it stands for the item's lock, which the caller must hold. Slots
 * run inside the setter, so they run under that lock too.
 */
#include "core/model/ItemImpl.h"

#include "core/model/Model.h"

namespace yoreva::core {

namespace {

// Equal unless one is below the other, so a NaN matches anything.
bool same(float a, float b) { return !(a < b) && !(b < a); }

bool same(const Rect2f& a, const Rect2f& b) {
  return same(a.x, b.x) && same(a.y, b.y) && same(a.width, b.width) && same(a.height, b.height);
}

}  // namespace

// Announces unconditionally: there is no value to compare, so each call counts as a change.
void ItemImpl::notify(const ItemLock&) {
  count_change();
  notify_owner(owner_);
  changed_();
}

// Letting the returned connection go out of scope does not disconnect the slot; the caller has to
// disconnect it or keep it in a scoped connection.
boost::signals2::connection ItemImpl::connect(const ItemLock&, const Signal::slot_type& slot) {
  return changed_.connect(slot);
}

// A new name reaches the name's listeners only; unlike the other setters here, this one does not
// notify the owner.
void NameItemImpl::set_name(const ItemLock&, const std::wstring& name) {
  if (name == name_) return;
  name_ = name;
  count_change();
  name_changed_(name_);
}

// Returns a copy, which stays valid after the lock is released; position, volume and quantize
// return references that must be read under it.
std::wstring NameItemImpl::name(const ItemLock&) const { return name_; }

boost::signals2::connection NameItemImpl::connect_name(const ItemLock&, const NameSignal::slot_type& slot) {
  return name_changed_.connect(slot);
}

// The result tells an overriding class whether it has to update what it derives from the
// rectangle.
bool PositionItemImpl::set_position(const ItemLock&, const Rect2f& rect) {
  if (same(rect, rect_)) return false;
  rect_ = rect;
  count_change();
  position_changed_(rect_);
  notify_owner(owner_);
  return true;
}

const Rect2f& PositionItemImpl::position(const ItemLock&) const { return rect_; }

boost::signals2::connection PositionItemImpl::connect_position(const ItemLock&,
                                                               const PositionSignal::slot_type& slot) {
  return position_changed_.connect(slot);
}

// The live gains start from volume_, so volume_ must stay declared before them in the class.
AudioVolumeItemImpl::AudioVolumeItemImpl(std::weak_ptr<Model> owner)
    : owner_(std::move(owner)), live_gain_(volume_.gain), live_balance_gain_(volume_.balance_gain) {}

// The live gains are set from the volume just copied, and the signal is left out, so the copy
// starts without listeners.
AudioVolumeItemImpl::AudioVolumeItemImpl(const AudioVolumeItemImpl& other)
    : LockableInterface(other),
      AudioVolumeItemInterface(other),
      owner_(other.owner_),
      volume_(other.volume_),
      live_gain_(volume_.gain),
      live_balance_gain_(volume_.balance_gain) {}

// Keeps the live gains in step with volume_; writing volume_ directly would leave readers without
// the lock on the old gain. Relaxed order is enough because no other data is published through
// these values.
void AudioVolumeItemImpl::store(const AudioVolume& volume) {
  volume_ = volume;
  live_gain_.store(volume_.gain, std::memory_order_relaxed);
  live_balance_gain_.store(volume_.balance_gain, std::memory_order_relaxed);
}

// Only volume and pan decide whether something changed. The owner is notified while the old volume
// is still stored, the listeners once the new one is in place.
void AudioVolumeItemImpl::set_volume(const ItemLock&, const AudioVolume& volume) {
  if (volume.volume == volume_.volume && volume.pan == volume_.pan) return;
  notify_owner(owner_);
  store(volume);
  count_change();
  volume_changed_(volume_);
}

// Takes no lock and tells nobody: no change is counted, no signal is emitted and the owner is not
// notified.
void AudioVolumeItemImpl::load_volume(const AudioVolume& volume) { store(volume); }

const AudioVolume& AudioVolumeItemImpl::volume(const ItemLock&) const { return volume_; }

boost::signals2::connection AudioVolumeItemImpl::connect_volume(const ItemLock&, const VolumeSignal::slot_type& slot) {
  return volume_changed_.connect(slot);
}

// A stored 255 matches any number or value, but a 255 in the new message does not: stored 255
// against 60 is no difference, stored 60 against 255 is one. Duration counts for notes only, and
// the remaining kinds compare just kind and channel.
bool MidiMessageItemImpl::differs(const MidiMessage& stored, const MidiMessage& message) {
  if (stored.kind != message.kind || stored.channel != message.channel) return true;
  switch (stored.kind) {
    case MidiMessage::NoteOn:
      if (stored.number != 255 && stored.number != message.number) return true;
      if (stored.value != 255 && stored.value != message.value) return true;
      return stored.duration != message.duration;
    case MidiMessage::ControlChange:
      if (stored.number != 255 && stored.number != message.number) return true;
      if (stored.value == 255) return false;
      return stored.value != message.value;
    default:
      return false;
  }
}

void MidiMessageItemImpl::set_midi_message(const ItemLock&, const MidiMessage& message) {
  // When the messages match, the stored one stays as it is, so a stored 255 is not replaced by the
  // concrete number it matched.
  if (!differs(message_, message)) return;
  message_ = message;
  count_change();
  message_changed_(message_);
  notify_owner(owner_);
}

MidiMessage MidiMessageItemImpl::midi_message(const ItemLock&) const { return message_; }

boost::signals2::connection MidiMessageItemImpl::connect_midi_message(const ItemLock&,
                                                                      const MidiMessageSignal::slot_type& slot) {
  return message_changed_.connect(slot);
}

void QuantizeItemImpl::set_quantize(const ItemLock&, const Quantize& quantize) {
  if (quantize == quantize_) return;
  quantize_ = quantize;
  count_change();
  quantize_changed_(quantize_);
  notify_owner(owner_);
}

const Quantize& QuantizeItemImpl::quantize(const ItemLock&) const { return quantize_; }

boost::signals2::connection QuantizeItemImpl::connect_quantize(const ItemLock&,
                                                               const QuantizeSignal::slot_type& slot) {
  return quantize_changed_.connect(slot);
}

bool PhonicModeItemImpl::set_phonic_mode(const ItemLock&, PhonicMode mode) {
  if (mode == mode_) return false;
  mode_ = mode;
  count_change();
  mode_changed_(mode_);
  notify_owner(owner_);
  return true;
}

PhonicMode PhonicModeItemImpl::phonic_mode(const ItemLock&) const { return mode_; }

boost::signals2::connection PhonicModeItemImpl::connect_phonic_mode(const ItemLock&,
                                                                    const PhonicModeSignal::slot_type& slot) {
  return mode_changed_.connect(slot);
}

}  // namespace yoreva::core
