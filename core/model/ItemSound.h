#pragma once
// The sound of an item and the action it fires. The sound part keeps the item's sound prepared
// for the song's output sample rate (cut to the item's range and resampled beforehand, never
// while playing) and prepares it again when the engine reports another rate.
//
// Locks: set_sound runs under the item's lock and takes the model's rate lock shared; the
// model emits its rate signal under the rate lock held upgradable, and the rate handler then
// takes the item's lock. Shared and upgradable ownership do not exclude each other, so the two
// orders do not block.
#include <cstdint>
#include <memory>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/media/AudioData.h"
#include "core/model/ItemImpl.h"

namespace yoreva::core {

class SoundResource;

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
  std::shared_ptr<SoundResource> sound(const ItemLock& lock) const override;
  boost::signals2::connection connect_sound(const ItemLock& lock, const SoundSignal::slot_type& slot) override;
  void set_range(const ItemLock& lock, const AudioData::Range& range) override;
  AudioData::Range range(const ItemLock& lock) const override;
  boost::signals2::connection connect_range(const ItemLock& lock, const RangeSignal::slot_type& slot) override;
  AudioData audio_data(const ItemLock& lock) const override;

  // Prepares the playback data for `rate`; nothing when it already is. A rate of 0 or a sound
  // without samples leave it empty.
  void prepare_audio(const ItemLock& lock, std::uint32_t rate);

  // Follows the model's output rate with prepare_audio, replacing an earlier connection. The
  // handler holds `item` (the item this part belongs to) weakly and does nothing once it is
  // gone, so it never runs for an item that another thread is destroying. Nothing when the
  // model is gone.
  void connect_owner_rate(const ItemLock& lock, const std::weak_ptr<LockableInterface>& item);

 protected:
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
  void set_midi_message(const ItemLock& lock, const MidiMessage& message) override;
  std::int32_t action(const ItemLock& lock) const override;

 protected:
  void update_action();

  std::int32_t action_ = ActionNone;
};

}  // namespace yoreva::core
