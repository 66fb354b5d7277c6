/*
 * Lays cues end to end in bars, beats and nanoseconds, and redoes the whole layout when the list,
 * a cue or a loop changes. A cue copies the loop data of its scene and then follows the loop's
 * signal. The cue's setters go through `changed`, which redoes the layout, emits the cue's signal
 * and notifies the timeline's owner. A cue has no mutex of its own: locking it locks its timeline.
 * Where a loop's lock is needed as well, it is taken before the timeline's.
 */
#include "core/model/Timeline.h"

#include <cmath>
#include <limits>

#include "core/model/Model.h"
#include "core/model/Scene.h"

namespace yoreva::core {
namespace {

// Wrapping 32-bit products and sums, as the bar and beat counts are kept.
std::int32_t wrap32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// Clamps to the int64 limits, because casting a double outside that range is undefined; fractions
// are cut off. 1.5 seconds give 1500000000.
std::int64_t to_nanoseconds(double seconds) {
  const double ns = seconds * 1e9;
  constexpr double limit = 9.2e18;  // just inside the int64 range
  if (ns >= limit) return std::numeric_limits<std::int64_t>::max();
  if (ns <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ns);
}

// Equal unless one is less or greater than the other, so a NaN matches anything.
bool same(const Loop::LoopData& a, const Loop::LoopData& b) {
  return a.beats == b.beats && a.bars == b.bars && !(a.tempo < b.tempo) && !(b.tempo < a.tempo);
}

}  // namespace

// --- Timeline ---

Timeline::Timeline(const std::shared_ptr<Model>& model) : owner_(model) {}
Timeline::~Timeline() = default;

std::shared_ptr<Timeline> Timeline::create(const std::shared_ptr<Model>& model) {
  return std::make_shared<Timeline::Wrapper>(model);
}

// The mutex is recursive: update_positions locks each cue while the timeline is locked, and a
// cue's lock is its timeline's mutex.
void Timeline::lock() { mutex_.lock(); }
void Timeline::unlock() { mutex_.unlock(); }
bool Timeline::try_lock() { return mutex_.try_lock(); }

boost::signals2::connection Timeline::connect_changed(const ChangedSignal::slot_type& slot) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return changed_.connect(slot);
}

// The caller holds the timeline's lock. Example: a first cue of 4 beats, 2 bars, repeat 3 and
// tempo 120 has 8 beats a pass, 24 beats and 6 bars in all, and lasts 24 * 60 / 120 = 12 seconds;
// the second cue starts at bar 6, beat 24 and 12000000000 ns.
void Timeline::update_positions() {
  std::int32_t bar = 0;
  std::int32_t beat = 0;
  double seconds = 0.0;
  std::int64_t time = 0;
  for (const auto& cue : cues) {
    if (!cue) continue;
    ItemLock cue_lock(*cue);
    const std::int64_t passes = cue->repeat > 0 ? cue->repeat : 1;
    const std::int32_t beats_per_pass = wrap32(std::int64_t{cue->loop_data.beats} * cue->loop_data.bars);
    const std::int32_t cue_beats = wrap32(beats_per_pass * passes);
    const std::int32_t cue_bars = wrap32(std::int64_t{cue->loop_data.bars} * passes);

    auto& p = cue->position;
    p.first_bar = bar;
    p.end_bar = wrap32(std::int64_t{bar} + cue_bars);
    p.first_beat = beat;
    p.end_beat = wrap32(std::int64_t{beat} + cue_beats);
    cue->span = {p.first_beat, p.end_beat};

    p.start_time = time;
    // A loop without a tempo gives its cue no time (it would divide by zero).
    const double tempo = cue->loop_data.tempo;
    // A cue skipped here still takes its bars and beats, but ends at the time it starts. The
    // running sum stays in seconds and is converted afresh for each end, so cut-off fractions do
    // not add up over the list.
    if (tempo > 0.0 && std::isfinite(tempo))
      seconds += static_cast<double>(std::int64_t{beats_per_pass} * passes) * 60.0 / tempo;
    p.end_time = to_nanoseconds(seconds);

    bar = p.end_bar;
    beat = p.end_beat;
    time = p.end_time;
  }
  if (auto self = weak_from_this().lock()) changed_(ui_thread_tag{}, self);
}

void Timeline::load_record(const std::vector<model::YorevaSoundSet::Q>& records) {
  auto model = owner_.lock();
  if (!model) return;
  CueList list;
  list.reserve(records.size());
  for (const auto& record : records) {
    if (auto cue = cue_from_record(model, record)) list.push_back(std::move(cue));
  }
  // Taken only now: building a cue locks its loop and then the timeline, and holding the timeline
  // first would turn that order round.
  ItemLock hold(*this);
  cues = std::move(list);
  update_positions();
}

std::shared_ptr<Timeline::Q> Timeline::cue_from_record(const std::shared_ptr<Model>& model,
                                                       const model::YorevaSoundSet::Q& record) {
  if (record.scene_ref.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> scenes(model->mutex);
  for (const auto& scene : model->scenes) {
    if (!scene || scene->id() != record.scene_ref) continue;
    auto cue = Q::create(model->timeline, scene);
    cue->repeat = record.repeat;
    // Set directly and not through the setters, which would signal and redo the layout for a cue
    // that is not in the list yet.
    cue->key_event_ = record.key_event;
    cue->midi_event_ = record.midi_event;
    return cue;
  }
  return nullptr;
}

std::vector<model::YorevaSoundSet::Q> Timeline::to_record() {
  ItemLock hold(*this);
  std::vector<model::YorevaSoundSet::Q> records;
  records.reserve(cues.size());
  for (const auto& cue : cues) {
    if (!cue) continue;
    ItemLock cue_lock(*cue);
    model::YorevaSoundSet::Q record;
    if (cue->scene) record.scene_ref = cue->scene->id();
    record.repeat = cue->repeat;
    record.key_event = cue->key_event_;
    record.midi_event = cue->midi_event_;
    records.push_back(std::move(record));
  }
  return records;
}

// The new cue is not in `cues` yet and gets its position only once it is in that list.
std::shared_ptr<Timeline::Q> Timeline::create_cue(const std::shared_ptr<Scene>& scene) {
  if (!scene) return nullptr;
  return Q::create(shared_from_this(), scene);
}

void Timeline::set_cues(const ItemLock&, const CueList& list) {
  // Passing `cues` itself is allowed, after an edit in place: then only the layout is redone and
  // the owner told.
  if (&list != &cues) cues = list;
  update_positions();
  notify_owner(owner_);
}

// --- Timeline::Q ---

Timeline::Q::Q(const std::shared_ptr<Timeline>& owner, const std::shared_ptr<Scene>& cue_scene)
    : scene(cue_scene), timeline(owner) {}

Timeline::Q::~Q() = default;

std::shared_ptr<Timeline::Q> Timeline::Q::create(const std::shared_ptr<Timeline>& timeline,
                                                 const std::shared_ptr<Scene>& scene) {
  std::shared_ptr<Q> cue = std::make_shared<Q::Wrapper>(timeline, scene);
  // A separate step, as attach_loop tracks the cue by its weak pointer, which is still empty
  // inside the constructor.
  cue->attach_loop();
  return cue;
}

std::shared_ptr<Timeline::Q> Timeline::Q::copy() {
  std::shared_ptr<Q> cue = std::make_shared<Q::Wrapper>(timeline.lock(), scene);
  {
    ItemLock hold(*this);
    cue->repeat = repeat;
    cue->key_event_ = key_event_;
    cue->midi_event_ = midi_event_;
  }
  // After the copy: the scene's loop lock comes before the cue's.
  cue->attach_loop();
  return cue;
}

void Timeline::Q::attach_loop() {
  if (!scene) return;
  std::shared_ptr<Loop> loop;
  {
    boost::shared_lock<Scene::Mutex> hold(scene->mutex);
    loop = scene->loop;
  }
  if (!loop) return;
  // Held until the connection is made, so a change made under the loop's lock cannot fall between
  // the read and the connection.
  ItemLock loop_lock(*loop);
  {
    ItemLock hold(*this);
    loop_data = loop->loop_data;
  }
  // The slot holds the cue only while it runs, so a cue that is going is never called.
  Q* raw = this;
  Loop::LoopDataSignal::slot_type follower([raw](const Loop::LoopData& data) { raw->on_loop_data_changed(data); });
  follower.track_foreign(weak_from_this());
  loop_connection_ = loop->connect_loop_data_changed(follower);
}

void Timeline::Q::lock() {
  if (auto t = timeline.lock()) t->lock();
}

void Timeline::Q::unlock() {
  if (auto t = timeline.lock()) t->unlock();
}

// Without a timeline there is nothing to lock: lock returns all the same, but this reports false.
bool Timeline::Q::try_lock() {
  auto t = timeline.lock();
  return t && t->try_lock();
}

// The layout comes first, so slots of the cue's signal see the new positions. A cue whose timeline
// is gone only signals.
template <class Emit>
void Timeline::Q::changed(Emit&& emit) {
  auto t = timeline.lock();
  if (t) {
    ItemLock hold(*t);
    t->update_positions();
  }
  emit();
  if (t) notify_owner(t->owner());
}

void Timeline::Q::set_key_event(const ItemLock&, const KeyEvent& event) {
  if (event == key_event_) return;
  key_event_ = event;
  changed([&] { key_changed_(key_event_); });
}

KeyEvent Timeline::Q::key_event(const ItemLock&) const { return key_event_; }

boost::signals2::connection Timeline::Q::connect_key_event(const ItemLock&, const KeyEventSignal::slot_type& slot) {
  return key_changed_.connect(slot);
}

void Timeline::Q::set_midi_event(const ItemLock&, const MidiEvent& event) {
  if (event == midi_event_) return;
  midi_event_ = event;
  changed([&] { midi_changed_(midi_event_); });
}

MidiEvent Timeline::Q::midi_event(const ItemLock&) const { return midi_event_; }

boost::signals2::connection Timeline::Q::connect_midi_event(const ItemLock&, const MidiEventSignal::slot_type& slot) {
  return midi_changed_.connect(slot);
}

void Timeline::Q::set_repeat(int count) {
  // Stored as given: 0 is laid out as one pass, while the signal and to_record carry the 0. Unlike
  // the event setters, this signals even when the count is the same.
  repeat = count;
  changed([&] { repeat_changed_(count); });
}

boost::signals2::connection Timeline::Q::connect_repeat(const RepeatSignal::slot_type& slot) {
  return repeat_changed_.connect(slot);
}

void Timeline::Q::on_loop_data_changed(const Loop::LoopData& data) {
  auto t = timeline.lock();
  if (!t) {
    if (!same(data, loop_data)) loop_data = data;
    return;
  }
  {
    // Cues of the same loop are called one by one, so the layout is settled only after the last of
    // them has taken the new data.
    ItemLock hold(*t);
    if (same(data, loop_data)) return;
    loop_data = data;
    t->update_positions();
  }
  notify_owner(t->owner());
}

}  // namespace yoreva::core
