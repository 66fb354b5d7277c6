/*
 * Cuts and resamples an item's sound to the model's output rate ahead of playback and keeps the
 * result under the item's lock. The free functions do the slow work without an item's lock and
 * hand back a ReadySound. The set_sound and set_range calls all end in store_sound, which takes
 * over ready data if its rate still holds and otherwise prepares the sound on the spot. Rate
 * reports arrive through follow_rate and loaded sounds through set_loaded_sound; both check that
 * what they worked from is still current before they store.
 */
#include "core/model/ItemSound.h"

#include "core/media/SoundResource.h"
#include "core/model/Model.h"

namespace yoreva::core {

AudioData prepare_sound_data(const AudioData& source, const AudioData::Range& range, std::uint32_t rate) {
  if (!source.samples || rate == 0) return AudioData();
  if (static_cast<std::uint32_t>(source.samplerate) == rate) return source.range(range);
  // The cut comes before the resampling because the range counts frames of the source: at 44100 Hz
  // the frames 0 to 44100 are one second, which becomes about 48000 frames for a rate of 48000.
  return resample_audio_data(source.range(range), rate);
}

ReadySound make_ready_sound(const std::weak_ptr<Model>& owner, std::shared_ptr<SoundResource> sound,
                            const AudioData::Range& range) {
  ReadySound ready;
  ready.sound = std::move(sound);
  ready.range = range;
  if (const std::shared_ptr<Model> model = owner.lock()) {
    // Only the number is copied here, so the rate lock is not held while the sound is resampled.
    // The rate may change before the result is stored, which is why store_sound and
    // set_loaded_sound compare `ready.rate` with the current one.
    model->with_output_rate([&](std::uint32_t rate) { ready.rate = rate; });
  }
  if (ready.sound) ready.prepared = prepare_sound_data(ready.sound->audio, range, ready.rate);
  return ready;
}

ReadySound load_sound_entry(const std::weak_ptr<Model>& owner, const ResourceEntry& entry) {
  std::shared_ptr<SoundResource> sound = make_sound_resource(entry);
  MusicalInfo info;
  if (std::unique_ptr<std::istream> stream = entry.get_input_stream()) {
    sound->audio = load_audio_data(*stream, 0, &info);
  }
  ReadySound ready = make_ready_sound(owner, std::move(sound), AudioData::Range{0, -1});
  // Filled in afterwards because make_ready_sound returns a new ReadySound with default musical
  // information.
  ready.info = info;
  return ready;
}

void SoundItemImpl::set_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound,
                              const AudioData::Range& range) {
  store_sound(lock, sound, range, nullptr);
}

void SoundItemImpl::set_sound(const ItemLock& lock, const ReadySound& ready) {
  store_sound(lock, ready.sound, ready.range, &ready);
}

void SoundItemImpl::store_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound,
                                const AudioData::Range& range, const ReadySound* ready) {
  const std::shared_ptr<Model> model = owner_.lock();
  if (!model) return;
  // prepare_audio returns early when the data already have the wanted rate and does not look at
  // which sound or range they came from. Without this reset a new sound at an unchanged rate would
  // go on playing the old samples.
  prepared_ = AudioData();
  bool changed = false;
  if (sound != sound_) {
    sound_ = sound;
    // Slots run under the item's lock while `range_` still has its old value and `prepared_` is
    // empty.
    sound_changed_(sound_);
    changed = true;
  }
  if (range != range_) {
    range_ = range;
    range_changed_(range_);
    changed = true;
  }
  if (sound_) {
    model->with_output_rate([&](std::uint32_t rate) {
      if (ready && ready->rate == rate) {
        prepared_ = ready->prepared;
      } else {
        prepare_audio(lock, rate);
      }
    });
  }
  // Counted even when sound and range are the same, since the prepared data were rebuilt; the
  // model is marked modified only for a real change.
  count_change();
  if (changed) model->mark_modified();
}

void SoundItemImpl::set_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound) {
  // Goes through the virtual overload, as set_range does, so an ActionItemImpl also updates its
  // action.
  set_sound(lock, sound, range_);
}

std::shared_ptr<SoundResource> SoundItemImpl::sound(const ItemLock&) const { return sound_; }

boost::signals2::connection SoundItemImpl::connect_sound(const ItemLock&, const SoundSignal::slot_type& slot) {
  return sound_changed_.connect(slot);
}

void SoundItemImpl::set_range(const ItemLock& lock, const AudioData::Range& range) { set_sound(lock, sound_, range); }

AudioData::Range SoundItemImpl::range(const ItemLock&) const { return range_; }

boost::signals2::connection SoundItemImpl::connect_range(const ItemLock&, const RangeSignal::slot_type& slot) {
  return range_changed_.connect(slot);
}

AudioData SoundItemImpl::audio_data(const ItemLock&) const { return prepared_; }

ReadySound SoundItemImpl::ready_sound(const ItemLock&) const {
  ReadySound ready;
  ready.sound = sound_;
  ready.range = range_;
  ready.prepared = prepared_;
  // Data without samples tells no rate; it is prepared anew where it is set (which costs nothing
  // without samples).
  ready.rate = prepared_.samples ? static_cast<std::uint32_t>(prepared_.samplerate) : 0;
  return ready;
}

void SoundItemImpl::prepare_audio(const ItemLock&, std::uint32_t rate) {
  if (!sound_) return;
  if (prepared_.samples && static_cast<std::uint32_t>(prepared_.samplerate) == rate) return;
  prepared_ = prepare_sound_data(sound_->audio, range_, rate);
}

void SoundItemImpl::follow_rate(std::uint32_t rate) {
  std::shared_ptr<SoundResource> sound;
  AudioData::Range range;
  {
    ItemLock lock(*this);
    if (!sound_ || (prepared_.samples && static_cast<std::uint32_t>(prepared_.samplerate) == rate)) return;
    sound = sound_;
    range = range_;
  }
  // The signal holds the rate lock upgradable while this runs, so the model's rate is `rate`
  // until it returns: what an edit stores meanwhile is prepared for it too.
  AudioData prepared = prepare_sound_data(sound->audio, range, rate);
  ItemLock lock(*this);
  // The data replaced are freed once the lock is released.
  if (sound_ == sound && range_ == range) std::swap(prepared_, prepared);
}

void SoundItemImpl::connect_owner_rate(const ItemLock&, const std::weak_ptr<LockableInterface>& item) {
  const std::shared_ptr<Model> model = owner_.lock();
  if (!model) return;
  // Assigning to the scoped connection disconnects the previous handler. `alive` keeps the item in
  // existence until follow_rate returns.
  rate_connection_ = model->rate_changed.connect([this, item](std::uint32_t rate) {
    const std::shared_ptr<LockableInterface> alive = item.lock();
    if (alive) follow_rate(rate);
  });
}

void SoundItemImpl::set_loaded_sound(const std::shared_ptr<SoundResource>& sound) {
  const std::shared_ptr<Model> model = owner_.lock();
  if (!model) return;
  AudioData::Range range;
  {
    ItemLock lock(*this);
    range = range_;
  }
  // Each pass prepares without the item's lock, then checks range and rate under it. If the rate
  // went from 44100 to 48000 meanwhile, the pass is discarded and the next one prepares for 48000.
  // The lock ends with each pass, so it is free again during the preparation.
  for (;;) {
    const ReadySound ready = make_ready_sound(owner_, sound, range);
    ItemLock lock(*this);
    bool current = range_ == range;
    if (current) model->with_output_rate([&](std::uint32_t rate) { current = rate == ready.rate; });
    if (current) {
      set_sound(lock, ready);
      return;
    }
    range = range_;
  }
}

void ActionItemImpl::set_sound(const ItemLock& lock, const std::shared_ptr<SoundResource>& sound,
                               const AudioData::Range& range) {
  SoundItemImpl::set_sound(lock, sound, range);
  update_action();
}

void ActionItemImpl::set_sound(const ItemLock& lock, const ReadySound& ready) {
  SoundItemImpl::set_sound(lock, ready);
  update_action();
}

void ActionItemImpl::set_midi_message(const ItemLock& lock, const MidiMessage& message) {
  MidiMessageItemImpl::set_midi_message(lock, message);
  update_action();
}

std::int32_t ActionItemImpl::action(const ItemLock&) const { return action_; }

void ActionItemImpl::update_action() {
  // The sound object decides, not its samples: a sound that is set but has none still selects
  // ActionSound ahead of a MIDI message.
  if (sound_) {
    action_ = ActionSound;
  } else if (message_.kind != MidiMessage::None) {
    action_ = ActionMidi;
  } else {
    action_ = ActionNone;
  }
}

}  // namespace yoreva::core
