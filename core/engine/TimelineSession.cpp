/*
 * Plays a timeline's cues one after another as entries laid end to end on a global tick axis.
 * lay_out builds the entries and the trigger maps; seek, next and loop_end_process choose an
 * entry, and move_to makes it current. Key, MIDI and cue triggers only mark an entry as pending,
 * and the next loop end goes there. Scenes play as copies, which the dispatcher prepares with the
 * mutex free, so that a loop end on the audio thread need not clone when one is ready. Entries,
 * copies and position are shared between threads under the session's mutex.
 */
#include "core/engine/TimelineSession.h"

#include "common/logger/Logger.h"
#include "common/util/LockHolds.h"
#include "core/audio/ReleaseQueue.h"
#include "core/engine/Core.h"
#include "core/engine/SessionScene.h"
#include "core/model/AudioThreadWaits.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <algorithm>

namespace yoreva::core {
namespace {

// Whether `a` refers to the scene `b` holds, compared without taking a reference.
bool same_object(const std::weak_ptr<Scene>& a, const std::shared_ptr<Scene>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

TimelineSession::TimelineSession(const std::shared_ptr<Core>& engine, const std::shared_ptr<Model>& model)
    : Session(engine, model), model_(model) {}

TimelineSession::~TimelineSession() { timeline_connection_.disconnect(); }

std::shared_ptr<TimelineSession> TimelineSession::create(const std::shared_ptr<Core>& engine,
                                                         const std::shared_ptr<Model>& model) {
  if (!model) return nullptr;
  std::shared_ptr<TimelineSession> session(new TimelineSession(engine, model));
  // init needs the shared pointer made above: shared_from_this would throw in the constructor.
  session->init();
  return session;
}

void TimelineSession::init() {
  Session::init();
  const std::shared_ptr<Timeline> timeline = model_->timeline;
  if (!timeline) return;
  const std::weak_ptr<TimelineSession> weak = std::static_pointer_cast<TimelineSession>(shared_from_this());
  // The timeline raises its signal with its own lock held (and, for a loop's new settings, the
  // loop's lock too), while the audio thread takes the session's mutex before a loop's lock.
  // Taking the session's mutex in the signal would close that circle, so the rebuild runs from
  // the GUI dispatcher, after the change, when the engine has one.
  timeline_connection_ = timeline->connect_changed(Timeline::ChangedSignal::slot_type(
      [this, weak](ui_thread_tag, const std::shared_ptr<Timeline>& changed) {
        const std::shared_ptr<Core> core = engine().lock();
        if (core && core->dispatcher) {
          core->dispatcher([weak, changed] {
            if (const auto self = weak.lock()) self->on_timeline_changed(changed);
          });
          return;
        }
        on_timeline_changed(changed);
      }).track_foreign(weak));
  // Connected first, so a change made from here on still brings a rebuild; laid out before the
  // mutex, because the layout takes the timeline's locks.
  Layout layout = lay_out(*timeline);
  Lock lock(*this);
  std::swap(layout_, layout);
  seek(lock, 0);
}

// Rebuilds the layout and seeks to the tick already reached, which may now lie in another entry:
// at tick 400, a first cue grown from 384 to 768 ticks takes play back from the second entry into
// the first.
void TimelineSession::on_timeline_changed(const std::shared_ptr<Timeline>& timeline) {
  if (!timeline) return;
  // Declared before the locks: the layout and the copy given back are freed after them.
  Layout layout = lay_out(*timeline);
  std::shared_ptr<Scene> wanted;
  {
    Lock lock(*this);
    const Entry* entry = entry_holding(layout.entries, position_.tick_data.global_tick);
    if (entry && entry->scene && !same_scene(position_.scene, entry->scene) && !matching_copy(entry->scene))
      wanted = entry->scene;
  }
  // Copied with the session free, as prepare_copies copies: the count before the copy.
  PreparedCopy made;
  if (wanted) made = {wanted, wanted->change_count(), wanted->clone(wanted->id())};
  Lock lock(*this);
  std::swap(layout_, layout);
  keep_copy(made);
  // Where the audio thread has brought the play meanwhile.
  seek(lock, position_.tick_data.global_tick);
}

void TimelineSession::keep_copy(PreparedCopy& made) {
  if (!made.copy) return;
  const std::shared_ptr<Scene> source = made.source.lock();
  if (!source) return;
  // Where the seek looks for it, in place of an older copy of the same scene.
  const auto older = std::find_if(prepared_.begin(), prepared_.end(),
                                  [&](const PreparedCopy& prepared) { return same_object(prepared.source, source); });
  if (older != prepared_.end()) {
    std::swap(*older, made);
  } else {
    prepared_.push_back(std::move(made));
  }
}

// Clones the entry's scene with the mutex released, so that the audio thread need not wait for it.
// Meanwhile another thread may swap the layout or move the play: `entry` may dangle on return, and
// callers must look everything up again.
void TimelineSession::copy_ahead(Lock& lock, const Entry* entry) {
  if (!entry || !entry->scene || !lock.owns_lock()) return;
  const std::shared_ptr<Scene> scene = entry->scene;
  if (same_scene(position_.scene, scene) || matching_copy(scene)) return;
  PreparedCopy made;
  lock.unlock();
  made = {scene, scene->change_count(), scene->clone(scene->id())};
  lock.lock();
  keep_copy(made);
}

TimelineSession::Layout TimelineSession::lay_out(Timeline& timeline) {
  // Before the timeline's own lock, which the layout holds by design: whatever lock the caller
  // holds is held for the whole layout.
  lock_holds::note_work("laying out the timeline");
  Layout layout;
  ItemLock timeline_lock(timeline);
  layout.cues = timeline.cues;
  std::size_t count = 0;
  for (const auto& cue : layout.cues) {
    if (!cue) continue;
    ItemLock cue_lock(*cue);
    count += static_cast<std::size_t>(std::max(cue->repeat, 1));
  }
  // Sized once, so that `previous` stays valid while the entries are filled. Cues of 384 ticks
  // with repeat 2 and 0 make three entries: [0, 384), [384, 768) and [768, 1152), the last one
  // linked to itself.
  layout.entries.assign(count, Entry());

  std::int64_t i = 0;
  Entry* previous = nullptr;
  for (const auto& cue : layout.cues) {
    if (!cue) continue;
    ItemLock cue_lock(*cue);
    const std::uint32_t length = static_cast<std::uint32_t>(cue->loop_data.bars) *
                                 static_cast<std::uint32_t>(cue->loop_data.beats) * 24u;
    const KeyEvent key = cue->key_event(cue_lock);
    // The first cue with a trigger wins.
    if (key.key != 0) layout.key_map.emplace(std::make_pair(key.key, key.modifiers), i);
    const MidiEvent midi = cue->midi_event(cue_lock);
    // The status byte sits in the high byte: Note On 0x90 with key 60 is 0x903C and passes, while
    // an event of 0 means no trigger.
    if ((midi & 0xF000) != 0) layout.midi_map.emplace(midi, i);

    const bool endless = cue->repeat < 1;
    const std::int32_t made = endless ? 1 : cue->repeat;
    for (std::int32_t r = 0; r < made; ++r) {
      Entry& entry = layout.entries[static_cast<std::size_t>(i)];
      entry.index = i;
      entry.cue = cue;
      entry.scene = cue->scene;
      // An endless entry already points to itself, and the cue after it must not replace that
      // link.
      if (previous && previous->next == -1) previous->next = i;
      entry.start_tick = previous ? previous->end_tick : 0;
      entry.end_tick = entry.start_tick + length;
      ++i;
      previous = &entry;
    }
    // The timeline stays on an endless cue until a trigger, next or a seek moves it on.
    if (endless) previous->next = previous->index;
  }
  return layout;
}

const TimelineSession::Entry* TimelineSession::entry_holding(const std::vector<Entry>& entries, std::int64_t tick) {
  // Ranges are half open: tick 384 belongs to [384, 768), not to [0, 384). A cue of no length
  // holds no tick, and a tick before 0 or at the axis end gives null.
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.start_tick <= tick && tick < e.end_tick; });
  return found != entries.end() ? &*found : nullptr;
}

const TimelineSession::Entry* TimelineSession::entry_at(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(layout_.entries.size())) return nullptr;
  return &layout_.entries[static_cast<std::size_t>(index)];
}

std::int64_t TimelineSession::axis_end() const {
  return layout_.entries.empty() ? 0 : layout_.entries.back().end_tick;
}

std::shared_ptr<Scene> TimelineSession::scene_for(const Entry& entry, bool at_loop_end) {
  // Repeats of a cue go on in the copy already playing, recognised by the id it was cloned with.
  if (same_scene(position_.scene, entry.scene)) return position_.scene;
  return fresh_copy(entry.scene, at_loop_end);
}

const TimelineSession::PreparedCopy* TimelineSession::matching_copy(const std::shared_ptr<Scene>& scene) const {
  const std::uint64_t count = scene->change_count();
  for (const PreparedCopy& prepared : prepared_) {
    if (prepared.count == count && same_object(prepared.source, scene)) return &prepared;
  }
  return nullptr;
}

std::shared_ptr<Scene> TimelineSession::fresh_copy(const std::shared_ptr<Scene>& scene, bool at_loop_end) {
  const auto found = std::find_if(prepared_.begin(), prepared_.end(),
                                  [&](const PreparedCopy& prepared) { return same_object(prepared.source, scene); });
  if (found != prepared_.end()) {
    // The copy leaves the list in either case: one handed out is not handed out again, and a stale
    // one is of no use.
    const bool matches = found->count == scene->change_count();
    std::shared_ptr<Scene> copy = std::move(found->copy);
    prepared_.erase(found);
    if (matches) return copy;
    // Made before the scene's last change.
    release::let_go(std::move(copy));
  }
  if (!at_loop_end) return scene->clone(scene->id());
  // On the audio thread: the effects and shader settings are the scene's own, whose locks a
  // shader holds while it paints or compiles.
  audio_waits::note_scene_copy();
  return scene->clone(scene->id(), Scene::Effects::shared);
}

template <class F>
void TimelineSession::for_each_following_scene(F&& f) const {
  // Three ways on: the triggered entry, the one a loop end takes, and the one next() takes. On
  // endless entry 2 the link is 2 but next() goes to 3, so both are looked at.
  const std::int64_t indexes[] = {pending_.index, current_.next, current_.index + 1};
  for (std::size_t i = 0; i < 3; ++i) {
    const Entry* entry = indexes[i] >= 0 ? entry_at(indexes[i]) : nullptr;
    if (!entry || !entry->scene || same_scene(position_.scene, entry->scene)) continue;
    bool listed = false;
    for (std::size_t j = 0; j < i && !listed; ++j) {
      const Entry* earlier = indexes[j] >= 0 ? entry_at(indexes[j]) : nullptr;
      listed = earlier && earlier->scene == entry->scene;
    }
    if (!listed) f(entry->scene);
  }
}

void TimelineSession::request_copies() {
  // One posted run serves all requests made until it starts. Without a dispatcher the flag stays
  // clear, since only prepare_copies resets it.
  if (copies_requested_ || !has_dispatcher()) return;
  copies_requested_ = true;
  post_prepare_copies();
}

bool TimelineSession::has_dispatcher() const {
  const std::shared_ptr<Core> core = engine().lock();
  return core && core->dispatcher;
}

void TimelineSession::post_prepare_copies() {
  const std::shared_ptr<Core> core = engine().lock();
  if (!core || !core->dispatcher) return;
  const std::weak_ptr<TimelineSession> weak = std::static_pointer_cast<TimelineSession>(shared_from_this());
  core->dispatcher([weak] {
    if (const auto self = weak.lock()) self->prepare_copies();
  });
}

// Catches what nothing else requests: a loop end moves the play on without asking for copies, and
// an edit to a scene makes its kept copy stale.
void TimelineSession::after_frame(core_thread_tag) {
  {
    Lock lock(*this);
    if (copies_requested_) return;
    bool wanted = false;
    for_each_following_scene([&](const std::shared_ptr<Scene>& scene) { wanted = wanted || !matching_copy(scene); });
    if (!wanted || !has_dispatcher()) return;
    copies_requested_ = true;
  }
  // Posted without the mutex, which the audio thread takes for every buffer.
  post_prepare_copies();
}

void TimelineSession::prepare_copies() {
  std::vector<std::shared_ptr<Scene>> wanted;
  {
    Lock lock(*this);
    // Cleared before the cloning, so that a trigger arriving meanwhile posts another run.
    copies_requested_ = false;
    for_each_following_scene([&](const std::shared_ptr<Scene>& scene) {
      if (!matching_copy(scene)) wanted.push_back(scene);
    });
  }
  std::vector<PreparedCopy> made;
  for (const std::shared_ptr<Scene>& scene : wanted) {
    // The count before the copy: a change made meanwhile leaves the copy unmatched.
    const std::uint64_t count = scene->change_count();
    if (std::shared_ptr<Scene> copy = scene->clone(scene->id())) made.push_back({scene, count, std::move(copy)});
  }
  // Whatever is not kept dies with this list, once the mutex is released.
  std::vector<PreparedCopy> dropped;
  Lock lock(*this);
  std::vector<PreparedCopy> kept;
  // prepared_ comes first, so of two matching copies of a scene the one already kept wins.
  // Everything is checked again, since the play or the scene may have moved on during the cloning.
  for (std::vector<PreparedCopy>* list : {&prepared_, &made}) {
    for (PreparedCopy& prepared : *list) {
      const std::shared_ptr<Scene> source = prepared.source.lock();
      bool keep = source && prepared.count == source->change_count();
      if (keep) {
        bool following = false;
        for_each_following_scene([&](const std::shared_ptr<Scene>& scene) { following = following || scene == source; });
        const bool taken = std::any_of(kept.begin(), kept.end(),
                                       [&](const PreparedCopy& k) { return same_object(k.source, source); });
        keep = following && !taken;
      }
      (keep ? kept : dropped).push_back(std::move(prepared));
    }
  }
  prepared_.swap(kept);
  // Unlocked by hand: `kept`, declared after the lock, would otherwise be destroyed with the mutex
  // still held.
  lock.unlock();
}

TickData TimelineSession::pending_start() const { return TickData{pending_.start_tick, 0, 0}; }

// Stores the entry by value, so a later layout swap cannot leave it dangling, and drops any
// pending trigger. A null entry leaves no current entry and no next scene.
void TimelineSession::move_to(const Entry* entry, const std::shared_ptr<Scene>& scene, const TickData& tick) {
  Position p;
  p.scene = scene;
  p.tick_data = tick;
  if (entry) {
    if (const Entry* next = entry_at(entry->next)) p.next_scene = next->scene;
  }
  current_ = entry ? *entry : Entry();
  pending_ = Entry();
  position_ = p;
}

void TimelineSession::seek(Lock& lock, std::int64_t tick) {
  copy_ahead(lock, entry_holding(layout_.entries, tick));
  // Looked up again, as copy_ahead may have let the mutex go.
  const Entry* entry = entry_holding(layout_.entries, tick);
  std::shared_ptr<Scene> scene;
  // Outside the entries, or on a cue without a scene, the session stands at the axis end.
  // Otherwise tick 500 in [384, 768) becomes tick 116 of its entry.
  TickData at{axis_end(), 0, 0};
  if (entry && entry->scene) {
    at = TickData{tick, tick - entry->start_tick, 0};
    scene = scene_for(*entry, false);
  }
  move_to(entry, scene, at);
  request_copies();
  set_position(Position(position_));
  timeline_position_changed_(at, pending_start());
}

void TimelineSession::next(Lock& lock) {
  if (!entry_at(current_.index)) return;
  copy_ahead(lock, entry_at(current_.index + 1));
  // A loop end may have finished the timeline while the mutex was free.
  if (!entry_at(current_.index)) return;
  // Goes by index + 1 and not by the link, which would hold an endless cue in place.
  const Entry* entry = entry_at(current_.index + 1);
  std::shared_ptr<Scene> scene;
  TickData at{axis_end(), 0, 0};
  if (entry && entry->scene) {
    at = TickData{entry->start_tick, 0, 0};
    scene = fresh_copy(entry->scene, false);
  }
  move_to(entry, scene, at);
  request_copies();
  set_position(Position(position_));
  timeline_position_changed_(at, pending_start());
}

Session::Position TimelineSession::position(Lock&) { return position_; }

Session::Position TimelineSession::tick_process(Lock&, const TickData& tick) {
  position_.tick_data = tick;
  timeline_position_changed_(tick, pending_start());
  return position_;
}

Session::Position TimelineSession::loop_end_process(Lock&, const TickData& tick) {
  // A trigger outranks the link: endless entry 2 leads to 2 again and again until a trigger sets,
  // say, 0. move_to then clears it, so it acts once.
  const std::int64_t index = pending_.index >= 0 ? pending_.index : current_.next;
  const Entry* entry = entry_at(index);
  std::shared_ptr<Scene> scene;
  TickData at{position_.tick_data.global_tick, 0, 0};
  if (entry && entry->scene) {
    scene = scene_for(*entry, true);
    // The next loop starts at the frame of this loop's end inside the current buffer.
    at = TickData{entry->start_tick, 0, tick.offset};
  }
  move_to(entry, scene, at);
  if (!scene) {
    LOG(log::Debug, "timeline end");
    timeline_ended_();
  }
  return position_;
}

void TimelineSession::midi_event(MidiEvent key) {
  Lock lock(*this);
  const auto found = layout_.midi_map.find(key);
  if (found == layout_.midi_map.end()) return;
  if (const Entry* entry = entry_at(found->second)) {
    // Takes effect at the next loop end; a later trigger replaces it, and a seek or next before
    // then drops it. The copy is requested now, to be ready by then.
    pending_ = *entry;
    request_copies();
  }
}

void TimelineSession::key_event(std::int32_t key, std::int32_t modifiers) {
  Lock lock(*this);
  const auto found = layout_.key_map.find(std::make_pair(key, modifiers));
  if (found == layout_.key_map.end()) return;
  if (const Entry* entry = entry_at(found->second)) {
    pending_ = *entry;
    request_copies();
  }
}

bool TimelineSession::cue_event(std::int64_t cue) {
  Lock lock(*this);
  std::int64_t seen = -1;
  const Timeline::Q* last = nullptr;
  for (const Entry& entry : layout_.entries) {
    // Entries of one cue lie side by side and count once. With repeats 3 and 1, cue 1 is entry 3,
    // not entry 1; null cues have no entry and are not counted.
    if (entry.cue.get() == last) continue;
    last = entry.cue.get();
    if (++seen != cue) continue;
    pending_ = entry;
    request_copies();
    return true;
  }
  return false;
}

realtime::Connection TimelineSession::connect_position_changed(const PositionSignal::slot_type& slot) {
  // Slots run with the mutex held, at ticks and loop ends on the audio thread, so they must be
  // quick.
  return timeline_position_changed_.connect(slot);
}

realtime::Connection TimelineSession::connect_ended(const EndedSignal::slot_type& slot) {
  return timeline_ended_.connect(slot);
}

}  // namespace yoreva::core
