/*
 * Keeps the loop track's name, sound, volume and beat grid together under one recursive mutex. A
 * loop is created first and bound to the model's rate signal afterwards; from then on follow_rate
 * keeps its sound prepared. Loading a record takes the loop data as stored, while a dropped sound
 * file replaces them with the file's tempo or a guess from its length. Edits of the loop data go
 * through emit_loop_data, which counts the change, signals it and notifies the owner.
 */
#include "core/model/Loop.h"

#include <cmath>

#include "core/media/SoundResource.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Model.h"
#include "core/model/SceneMedia.h"

namespace yoreva::core {

bool operator==(const Loop::LoopData& a, const Loop::LoopData& b) {
  // Comparing the tempo with less-than only makes a NaN tempo equal to any other when beats and
  // bars match.
  return a.beats == b.beats && a.bars == b.bars && !(a.tempo < b.tempo) && !(b.tempo < a.tempo);
}

Loop::Loop(const std::shared_ptr<Model>& model) : NameItemImpl(model), SoundItemImpl(model), AudioVolumeItemImpl(model) {}

Loop::Loop(const Loop& other, const ItemLock&)
    : LockableInterface(other),
      NameItemImpl(other),
      SoundItemImpl(other),
      AudioVolumeItemImpl(other),
      std::enable_shared_from_this<Loop>(),
      loop_data(other.loop_data) {}

Loop::~Loop() = default;

std::shared_ptr<Loop> Loop::create(const std::shared_ptr<Model>& model) { return std::make_shared<Loop::Wrapper>(model); }

void Loop::lock() { audio_waits::lock(mutex_, "loop"); }
void Loop::unlock() { mutex_.unlock(); }
bool Loop::try_lock() { return mutex_.try_lock(); }

void Loop::bind_owner() {
  const std::shared_ptr<Model> model = owner().lock();
  if (!model) return;
  // Needs a shared_ptr that already owns the loop, so this cannot be done in the constructor,
  // where shared_from_this would throw.
  const std::shared_ptr<Loop> self = shared_from_this();
  decltype(model->rate_changed)::slot_type handler([this](std::uint32_t rate) { follow_rate(rate); });
  // The connection ends when the loop dies; the signal holds the loop only while it calls.
  model->rate_changed.connect(handler.track_foreign(std::weak_ptr<Loop>(self)));
}

void Loop::load_record(const Record& record, const std::shared_ptr<Resource>& container,
                       ResourceLoadBatch<SoundResource>& sounds) {
  ItemLock lock(*this);
  name_ = record.name;
  if (!record.audio.empty()) {
    const std::shared_ptr<Loop> self = shared_from_this();
    // The callback owns the loop, which therefore lives at least as long as the request keeps the
    // callback. It sets the sound only, so the loop data from the record stand.
    request_document_medium(sounds, record.audio, container,
                            [self](const std::shared_ptr<SoundResource>& sound) { self->set_loaded_sound(sound); });
  }
  load_volume(record.audio_volume);
  loop_data = LoopData{record.beats, record.bars, record.bpm};
}

void Loop::to_record(const ItemLock&, Record& record) const {
  record.name = name_;
  record.audio = sound_ ? sound_->entry.path : std::wstring();
  record.audio_volume = volume_;
  record.beats = loop_data.beats;
  record.bars = loop_data.bars;
  record.bpm = loop_data.tempo;
}

std::shared_ptr<Loop> Loop::clone(const ItemLock& lock) const {
  if (owner().expired()) return nullptr;
  std::shared_ptr<Loop> copy = std::make_shared<Loop::Wrapper>(*this, lock);
  copy->bind_owner();
  return copy;
}

void Loop::assign(const ItemLock& lock, Loop& other) {
  ItemLock theirs(other);
  set_name(lock, other.name_);
  // Takes over the other loop's prepared samples, so undo and redo resample only when the output
  // rate has changed since.
  set_sound(lock, other.ready_sound(theirs));
  set_volume(lock, other.volume_);
  set_loop_data(lock, other.loop_data);
}

void Loop::set_loop_data(const ItemLock&, const LoopData& data) {
  if (data == loop_data) return;
  loop_data = data;
  emit_loop_data();
}

boost::signals2::connection Loop::connect_loop_data_changed(const LoopDataSignal::slot_type& slot) {
  return loop_data_changed_.connect(slot);
}

void Loop::emit_loop_data() {
  count_change();
  loop_data_changed_(loop_data);
  notify_owner(owner());
}

std::optional<Loop::LoopData> Loop::guess_loop_data(std::uint64_t frames, std::uint32_t rate) {
  if (frames == 0 || rate == 0) return std::nullopt;
  // A sound of at least one frame reaches 70 beats per minute long before the bar count leaves
  // 32 bits, and b * rate * 240 stays far inside 64 bits there.
  for (std::uint64_t bars = 1; bars <= (std::uint64_t{1} << 31); bars *= 2) {
    // 240 is 4 beats times 60 seconds. For 384000 frames at 48000 Hz (8 seconds), 1 bar gives 30,
    // 2 bars give 60 and 4 bars give 120, so the result is 4 beats, 4 bars, tempo 120. As each
    // step doubles the tempo, a result of more than one bar stays below 140.
    const auto tempo = static_cast<std::uint32_t>(bars * rate * 240 / frames);
    if (tempo >= 70) return LoopData{4, static_cast<std::int32_t>(bars), static_cast<float>(tempo)};
  }
  return std::nullopt;
}

void Loop::set_sound_entry(const ItemLock& lock, const ReadySound& loaded) {
  if (!loaded.sound || !loaded.sound->audio.samples) return;
  const MusicalInfo& info = loaded.info;

  set_name(lock, entry_file_name(loaded.sound->entry.path));
  set_sound(lock, loaded);
  // Checked after set_sound, which fills `prepared_`; it is empty while the output rate is 0, and
  // the old loop data then stay.
  if (!prepared_.samples) return;

  // The file's own values count only for whole 4/4 bars with a usable tempo: 16 beats become 4
  // bars. Otherwise the length decides, with frames and rate both taken from the prepared data so
  // that they match.
  if (info.beats != 0 && info.numerator == 4 && info.denominator == 4 && info.tempo != 0.0f && !std::isnan(info.tempo) && info.beats % 4 == 0) {
    loop_data = LoopData{4, info.beats / 4, info.tempo};
  } else if (auto guessed = guess_loop_data(static_cast<std::uint64_t>(prepared_.frames),
                                            static_cast<std::uint32_t>(prepared_.samplerate))) {
    loop_data = *guessed;
  }
  // Unlike set_loop_data, this signals even when the data came out the same as before.
  emit_loop_data();
}

}  // namespace yoreva::core
