#pragma once
// The sound of an item and the action it fires. The sound part keeps the item's sound prepared
// for the song's output sample rate (cut to the item's range and resampled beforehand, never
// while playing) and prepares it again when the engine reports another rate.
//
// Locks: set_sound runs under the item's lock and takes the model's rate lock shared; the
// model emits its rate signal under the rate lock held upgradable, and the rate handler then
// takes the item's lock. Shared and upgradable ownership do not exclude each other, so the two
// orders do not block.
//
// The audio thread fires and mixes the items under their locks, so a sound that an edit brings
// is decoded and prepared first, with no item's lock held (a ReadySound), and the item's lock is
// then taken only to store it. The rate handler and the song's loader prepare theirs the same way.
#include <cstdint>
#include <memory>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/io/Resource.h"
#include "core/media/AudioData.h"
#include "core/model/ItemImpl.h"

namespace yoreva::core {

class Model;
class SoundResource;

// A sound with the played part of it and that part as it plays at the model's output rate
// `rate` (empty without samples or while the rate is 0), made without any item's lock. The
// musical information is the file's, when the sound was decoded from one.
struct ReadySound {
  std::shared_ptr<SoundResource> sound;
  AudioData::Range range;
  std::uint32_t rate = 0;
  AudioData prepared;
  MusicalInfo info;
};

// What an item plays of `source`: cut to `range` and resampled to `rate`; empty without samples
// or for a rate of 0.
AudioData prepare_sound_data(const AudioData& source, const AudioData::Range& range, std::uint32_t rate);

// `sound` (may be empty) cut to `range` and prepared for the output rate of the model `owner`
// (none, rate 0, when it is gone). Takes the model's rate lock shared only to read the rate.
ReadySound make_ready_sound(const std::weak_ptr<Model>& owner, std::shared_ptr<SoundResource> sound,
                            const AudioData::Range& range);

// The sound file of `entry` decoded at its own rate, with its musical information, and prepared
// whole for the output rate of the model `owner`. A file that cannot be read or decoded gives a
// sound without samples.
ReadySound load_sound_entry(const std::weak_ptr<Model>& owner, const ResourceEntry& entry);

class SoundItemInterface : public virtual LockableInterface {
 public:
  using SoundSignal = boost::signals2::signal<void(const std::shared_ptr<SoundResource>&)>;
  using RangeSignal = boost::signals2::signal<void(const AudioData::Range&)>;
  // The sound (may be empty) and the played part of it.
  virtual void set_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound,
                         const AudioData::Range& range) = 0;
  // Keeps the stored range.
  virtual void set_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound) = 0;
  virtual std::shared_ptr<SoundResource> sound(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_sound(const ItemLock& lock, const SoundSignal::slot_type& slot) = 0;
  // Keeps the stored sound.
  virtual void set_range(const ItemLock& lock, const AudioData::Range& range) = 0;
  virtual AudioData::Range range(const ItemLock& lock) const = 0;
  virtual boost::signals2::connection connect_range(const ItemLock& lock, const RangeSignal::slot_type& slot) = 0;
  // The sound as it plays: cut to the range, at the output rate; empty without a sound, without
  // samples or before the engine reported a rate. Shares its samples.
  virtual AudioData audio_data(const ItemLock& lock) const = 0;
};

class SoundItemImpl : public SoundItemInterface {
 public:
  explicit SoundItemImpl(std::weak_ptr<Model> owner) : owner_(std::move(owner)) {}
  // Copies the sound, range, prepared data and owner; not the rate connection.
  SoundItemImpl(const SoundItemImpl& other)
      : LockableInterface(other),
        SoundItemInterface(other),
        sound_(other.sound_),
        range_(other.range_),
        prepared_(other.prepared_),
        owner_(other.owner_) {}
  SoundItemImpl& operator=(const SoundItemImpl&) = delete;

  // Does nothing at all when the model is gone. Otherwise drops the prepared data, stores and
  // emits what changed (sound by object, range by value), prepares the data for the model's
  // rate and, after a change, notifies the owner. The same sound and range again emit nothing
  // but still prepare the data anew.
  void set_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound,
                 const AudioData::Range& range) override;
  void set_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound) override;
  // set_sound with the ready sound and its range, taking its prepared data as it is while the
  // model's rate is still the one it was prepared for (and preparing it anew otherwise).
  virtual void set_sound(const ItemLock& lock, const ReadySound& ready);
  std::shared_ptr<SoundResource> sound(const ItemLock& lock) const override;
  boost::signals2::connection connect_sound(const ItemLock& lock, const SoundSignal::slot_type& slot) override;
  void set_range(const ItemLock& lock, const AudioData::Range& range) override;
  AudioData::Range range(const ItemLock& lock) const override;
  boost::signals2::connection connect_range(const ItemLock& lock, const RangeSignal::slot_type& slot) override;
  AudioData audio_data(const ItemLock& lock) const override;
  // The sound, range and prepared data this part holds, to be set on another item (undo and
  // redo, copies) without preparing them again.
  ReadySound ready_sound(const ItemLock& lock) const;
  // The model whose output rate the sound is prepared for; fixed at construction.
  const std::weak_ptr<Model>& sound_owner() const { return owner_; }

  // Prepares the playback data for `rate`; nothing when it already is. A rate of 0 or a sound
  // without samples leave it empty.
  void prepare_audio(const ItemLock& lock, std::uint32_t rate);

  // The rate handler's work, for a rate the model reports: the stored sound is read under the
  // item's lock, prepared for `rate` without it, and stored under it while the item still has
  // that sound and range (an edit meanwhile prepared its own for the new rate). Nothing when the
  // data already are at that rate. Never takes the model's rate lock (the signal holds it).
  void follow_rate(std::uint32_t rate);

  // Follows the model's output rate with follow_rate, replacing an earlier connection. The
  // handler holds `item` (the item this part belongs to) weakly and does nothing once it is
  // gone, so it never runs for an item that another thread is destroying. Nothing when the
  // model is gone.
  void connect_owner_rate(const ItemLock& lock, const std::weak_ptr<LockableInterface>& item);

  // The song loader's delivery of the item's sound: set_sound with the stored range, prepared
  // for the output rate without the item's lock and stored under it. When the range or the rate
  // changed meanwhile, it is prepared again for them. Takes the item's lock; nothing when the
  // model is gone.
  void set_loaded_sound(const std::shared_ptr<SoundResource>& sound);

 protected:
  void store_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound, const AudioData::Range& range,
                   const ReadySound* ready);

  std::shared_ptr<SoundResource> sound_;
  AudioData::Range range_;
  AudioData prepared_;
  SoundSignal sound_changed_;
  RangeSignal range_changed_;
  std::weak_ptr<Model> owner_;
  boost::signals2::scoped_connection rate_connection_;
};

// The action of an item: play its sound (kind 1) when it has one, else send its MIDI message
// (kind 2) when the message has a kind, else nothing (0). Every sound or message change
// recomputes the kind, replacing a command kind (3) that an icon set; the kind has no signal.
class ActionItemImpl : public ActionItemInterface, public SoundItemImpl, public MidiMessageItemImpl {
 public:
  explicit ActionItemImpl(const std::weak_ptr<Model>& owner) : SoundItemImpl(owner), MidiMessageItemImpl(owner) {}
  ActionItemImpl(const ActionItemImpl& other)
      : LockableInterface(other),
        ActionItemInterface(other),
        SoundItemImpl(other),
        MidiMessageItemImpl(other),
        action_(other.action_) {}
  ActionItemImpl& operator=(const ActionItemImpl&) = delete;

  using SoundItemImpl::set_sound;
  void set_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound,
                 const AudioData::Range& range) override;
  void set_sound(const ItemLock& lock, const ReadySound& ready) override;
  void set_midi_message(const ItemLock& lock, const MidiMessage& message) override;
  std::int32_t action(const ItemLock& lock) const override;

 protected:
  void update_action();

  std::int32_t action_ = ActionNone;
};

}  // namespace yoreva::core
