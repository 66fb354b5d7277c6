#pragma once
// The shared implementations of the item interfaces. Each part holds a weak reference to the
// song's Model; a change of anything but the name marks the model modified and emits its change
// signal ("notifies the owner"), on the thread that made the change. A part whose model is gone
// still stores and emits.
//
// Copying a part (cloning an item) copies the value and the owner and gives fresh signals
// without connections.
#include <atomic>
#include <memory>
#include <string>

#include "core/model/ItemInterfaces.h"

namespace yoreva::core {

class Model;

class ItemImpl : public IItem {
 public:
  explicit ItemImpl(std::weak_ptr<Model> owner) : owner_(std::move(owner)) {}
  ItemImpl(const ItemImpl& other) : LockableInterface(other), IItem(other), owner_(other.owner_) {}
  ItemImpl& operator=(const ItemImpl&) = delete;

  void notify(const ItemLock& lock) override;
  boost::signals2::connection connect(const ItemLock& lock, const Signal::slot_type& slot) override;

 protected:
  std::weak_ptr<Model> owner_;
  Signal changed_;
};

class NameItemImpl : public NameItemInterface {
 public:
  explicit NameItemImpl(std::weak_ptr<Model> owner) : owner_(std::move(owner)) {}
  NameItemImpl(const NameItemImpl& other)
      : LockableInterface(other), NameItemInterface(other), name_(other.name_), owner_(other.owner_) {}
  NameItemImpl& operator=(const NameItemImpl&) = delete;

  // Never notifies the owner: renaming does not make a song modified.
  void set_name(const ItemLock& lock, const std::wstring& name) override;
  std::wstring name(const ItemLock& lock) const override;
  boost::signals2::connection connect_name(const ItemLock& lock, const NameSignal::slot_type& slot) override;

 protected:
  std::wstring name_;
  NameSignal name_changed_;
  std::weak_ptr<Model> owner_;
};

class PositionItemImpl : public IPositionItem {
 public:
  explicit PositionItemImpl(std::weak_ptr<Model> owner) : owner_(std::move(owner)) {}
  PositionItemImpl(const PositionItemImpl& other)
      : LockableInterface(other), IPositionItem(other), owner_(other.owner_), rect_(other.rect_) {}
  PositionItemImpl& operator=(const PositionItemImpl&) = delete;

  // A float compared with a NaN counts as equal.
  bool set_position(const ItemLock& lock, const Rect2f& rect) override;
  const Rect2f& position(const ItemLock& lock) const override;
  boost::signals2::connection connect_position(const ItemLock& lock, const PositionSignal::slot_type& slot) override;

 protected:
  std::weak_ptr<Model> owner_;
  Rect2f rect_;
  PositionSignal position_changed_;
};

class AudioVolumeItemImpl : public AudioVolumeItemInterface {
 public:
  explicit AudioVolumeItemImpl(std::weak_ptr<Model> owner);
  AudioVolumeItemImpl(const AudioVolumeItemImpl& other);
  AudioVolumeItemImpl& operator=(const AudioVolumeItemImpl&) = delete;

  // Notifies the owner before it stores and emits.
  void set_volume(const ItemLock& lock, const AudioVolume& volume) override;
  const AudioVolume& volume(const ItemLock& lock) const override;
  boost::signals2::connection connect_volume(const ItemLock& lock, const VolumeSignal::slot_type& slot) override;

  // The gain pairs of the stored volume as the audio thread reads them, once per mixed buffer
  // and without the item's lock: it never waits for a thread that holds the item. Each pair is
  // stored whole with the volume, so a change is heard from the next buffer on.
  AudioVolume::Gain live_gain() const { return live_gain_.load(std::memory_order_relaxed); }
  AudioVolume::Gain live_balance_gain() const { return live_balance_gain_.load(std::memory_order_relaxed); }

 protected:
  // Stores `volume` without signal or notice (an item being read from a song file).
  void load_volume(const AudioVolume& volume);

  std::weak_ptr<Model> owner_;
  // Written through set_volume and load_volume only, which keep the live gains with it.
  AudioVolume volume_;
  VolumeSignal volume_changed_;

 private:
  void store(const AudioVolume& volume);

  std::atomic<AudioVolume::Gain> live_gain_;
  std::atomic<AudioVolume::Gain> live_balance_gain_;
  static_assert(std::atomic<AudioVolume::Gain>::is_always_lock_free, "the audio thread reads the gains");
};

class MidiMessageItemImpl : public MidiMessageItemInterface {
 public:
  explicit MidiMessageItemImpl(std::weak_ptr<Model> owner) : owner_(std::move(owner)) {}
  MidiMessageItemImpl(const MidiMessageItemImpl& other)
      : LockableInterface(other), MidiMessageItemInterface(other), message_(other.message_), owner_(other.owner_) {}
  MidiMessageItemImpl& operator=(const MidiMessageItemImpl&) = delete;

  // Stores when differs(stored, message) is true.
  void set_midi_message(const ItemLock& lock, const MidiMessage& message) override;
  MidiMessage midi_message(const ItemLock& lock) const override;
  boost::signals2::connection connect_midi_message(const ItemLock& lock,
                                                   const MidiMessageSignal::slot_type& slot) override;

  // Whether `message` would replace `stored`. A data byte of 255 in the stored message matches
  // any new value; a note also compares durations, a control change does not.
  static bool differs(const MidiMessage& stored, const MidiMessage& message);

 protected:
  MidiMessage message_;
  MidiMessageSignal message_changed_;
  std::weak_ptr<Model> owner_;
};

class QuantizeItemImpl : public QuantizeItemInterface {
 public:
  explicit QuantizeItemImpl(std::weak_ptr<Model> owner) : owner_(std::move(owner)) {}
  QuantizeItemImpl(const QuantizeItemImpl& other)
      : LockableInterface(other), QuantizeItemInterface(other), owner_(other.owner_), quantize_(other.quantize_) {}
  QuantizeItemImpl& operator=(const QuantizeItemImpl&) = delete;

  void set_quantize(const ItemLock& lock, const Quantize& quantize) override;
  const Quantize& quantize(const ItemLock& lock) const override;
  boost::signals2::connection connect_quantize(const ItemLock& lock, const QuantizeSignal::slot_type& slot) override;

 protected:
  std::weak_ptr<Model> owner_;
  Quantize quantize_;
  QuantizeSignal quantize_changed_;
};

class PhonicModeItemImpl : public PhonicModeItemInterface {
 public:
  explicit PhonicModeItemImpl(std::weak_ptr<Model> owner) : owner_(std::move(owner)) {}
  PhonicModeItemImpl(const PhonicModeItemImpl& other)
      : LockableInterface(other), PhonicModeItemInterface(other), owner_(other.owner_), mode_(other.mode_) {}
  PhonicModeItemImpl& operator=(const PhonicModeItemImpl&) = delete;

  bool set_phonic_mode(const ItemLock& lock, PhonicMode mode) override;
  PhonicMode phonic_mode(const ItemLock& lock) const override;
  boost::signals2::connection connect_phonic_mode(const ItemLock& lock,
                                                  const PhonicModeSignal::slot_type& slot) override;

 protected:
  std::weak_ptr<Model> owner_;
  PhonicMode mode_ = PhonicMode::Poly;
  PhonicModeSignal mode_changed_;
};

}  // namespace yoreva::core
