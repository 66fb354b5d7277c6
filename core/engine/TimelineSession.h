#pragma once
// The session of the timeline mode: it plays a song's timeline, cue after cue. The cues are laid
// out on one axis of ticks (24 per beat), one entry per repeat of a cue; at every loop end the
// entry that follows takes over, or the entry that a key or MIDI trigger chose meanwhile, so
// that triggers always jump at the end of the loop that is playing. A loop end with nothing to
// follow ends the play ("timeline end").
//
// Threads: seek and next come from the GUI thread or the project loader, tick_process and
// loop_end_process from the audio thread (inside the loop tracker's callbacks), midi_event from
// the MIDI input thread, key_event and timeline changes from the GUI thread; all of them run
// under the session's mutex. Lock order: the session's mutex, then the timeline's lock (which is
// also every cue's lock).
//
// A move to another scene plays a fresh copy of it, as the scene stands. The copies of the
// scenes that may come next (a trigger's, the next entry's, the one after) are made beforehand on
// the engine's dispatcher, without the session's mutex, so that a loop end on the audio thread,
// and next, take one instead of copying a whole scene there. A copy keeps its scene's change
// count from when it began (ChangeCount.h) and is taken only while the scene's count is still
// that; a copy that no longer matches is let go of and made again. Triggers, seek and next ask
// for copies at once; after a loop end, and after an edit of a scene that may come next, the
// engine thread asks between its frames (after_frame), so the audio thread asks for nothing. A
// loop end with no matching copy ready copies the scene on the spot, as next and seek do, but with
// the scene's own effects and shader settings (Scene::Effects::shared), and the audio thread's
// meter counts it (AudioThreadWaits.h).
#include "core/engine/Session.h"
#include "core/model/KeyEvent.h"
#include "core/model/ThreadTags.h"
#include "core/model/Timeline.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace yoreva::core {

class TimelineSession final : public Session {
 public:
  // One repeat of one cue on the tick axis. The empty entry has every number -1 and no cue.
  struct Entry {
    std::int64_t index = -1;
    // The entry that follows at its loop end; -1 when the timeline ends there.
    std::int64_t next = -1;
    // Its span [start_tick, end_tick) on the axis.
    std::int64_t start_tick = -1;
    std::int64_t end_tick = -1;
    std::shared_ptr<Timeline::Q> cue;
    // The cue's scene in the song (not a play copy); null for a cue without scene.
    std::shared_ptr<Scene> scene;
  };

  // The current position, and the start of the pending jump (global tick -1 when none).
  using PositionSignal = realtime::Signal<void(const TickData&, const TickData&)>;
  using EndedSignal = realtime::Signal<void()>;

  // A stopped session at tick 0 of the model's timeline; null for a null model. A model without
  // timeline gives a session without entries or scene.
  static std::shared_ptr<TimelineSession> create(const std::shared_ptr<Core>& engine,
                                                 const std::shared_ptr<Model>& model);
  ~TimelineSession() override;

  // Moves to the entry that holds tick `tick`; past the last entry there is no scene and the
  // position is the end of the last entry. A scene that has no copy made ahead is copied first
  // with `lock` released (the audio thread takes the mutex for every buffer), before anything
  // moves; what the audio thread did meanwhile, the move then replaces.
  void seek(Lock& lock, std::int64_t tick) override;
  // Moves to the start of the entry after the current one; after the last, the play ends. Copies
  // as seek does.
  void next(Lock& lock) override;
  Position position(Lock& lock) override;
  Position tick_process(Lock& lock, const TickData& tick) override;
  // The pending entry, else the current entry's next; none ends the timeline.
  Position loop_end_process(Lock& lock, const TickData& tick) override;
  // A MIDI trigger: the entry of the first cue with that key becomes the pending jump.
  void midi_event(MidiEvent key) override;
  // A key trigger (key code and modifier mask as cues store them): likewise.
  void key_event(std::int32_t key, std::int32_t modifiers);
  // A jump to the timeline's cue `cue` (counted from 0), as its key gives one: the cue's first
  // entry becomes the pending jump. False when the timeline has no such cue.
  bool cue_event(std::int64_t cue);

  // Timeline edits while playing: lays the cues out again and stays at the same global tick. The
  // layout, and the copy of the scene that then stands at that tick, are made before the
  // session's mutex is taken; under it they are only swapped in.
  void on_timeline_changed(const std::shared_ptr<Timeline>& timeline);
  // Engine thread, after each frame: asks for the copies of the scenes that may come next when
  // one of them has none that matches it.
  void after_frame(core_thread_tag) override;

  // Both are emitted with the session's mutex held.
  realtime::Connection connect_position_changed(const PositionSignal::slot_type& slot);
  realtime::Connection connect_ended(const EndedSignal::slot_type& slot);

  // The caller holds the session's mutex.
  const std::vector<Entry>& entries(Lock&) const { return layout_.entries; }
  const Entry& current(Lock&) const { return current_; }
  const Entry& pending(Lock&) const { return pending_; }

 private:
  TimelineSession(const std::shared_ptr<Core>& engine, const std::shared_ptr<Model>& model);

  // The cues in play order with their entries on the tick axis and the trigger maps.
  struct Layout {
    Timeline::CueList cues;
    std::vector<Entry> entries;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> key_map;
    std::map<MidiEvent, std::int64_t> midi_map;
  };

  void init();
  // The timeline's cues laid out, made without the session's mutex. Takes the timeline's lock;
  // notes its work (LockHolds.h).
  static Layout lay_out(Timeline& timeline);
  // The entry whose span holds `tick`, null for none.
  static const Entry* entry_holding(const std::vector<Entry>& entries, std::int64_t tick);
  const Entry* entry_at(std::int64_t index) const;
  std::int64_t axis_end() const;
  // Goes to `entry` (the empty entry for none) standing at `tick`, with `scene` playing.
  void move_to(const Entry* entry, const std::shared_ptr<Scene>& scene, const TickData& tick);
  // A copy of a song scene made ahead of the loop end that plays it.
  struct PreparedCopy {
    std::weak_ptr<Scene> source;
    // The source's change count when the copy began.
    std::uint64_t count = 0;
    std::shared_ptr<Scene> copy;
  };

  // Puts `made` among the prepared copies, in place of an older copy of its scene, which goes to
  // `made`; nothing for an empty copy.
  void keep_copy(PreparedCopy& made);
  // Makes a copy of the scene of `entry` with `lock` released, unless it plays or has a copy that
  // matches it, or `lock` does not hold the mutex: seek and next then find it among the prepared.
  void copy_ahead(Lock& lock, const Entry* entry);
  // The scene that plays `entry`: the playing copy when it is the same scene, else a new copy (a
  // prepared one when there is one that matches).
  std::shared_ptr<Scene> scene_for(const Entry& entry, bool at_loop_end);
  // A new copy of `scene` as it stands: a prepared one that still matches it, taken out of the
  // list, or one made now (counted at a loop end). A prepared copy that no longer matches is let
  // go of (ReleaseQueue.h).
  std::shared_ptr<Scene> fresh_copy(const std::shared_ptr<Scene>& scene, bool at_loop_end);
  // The prepared copy of `scene` that matches it, null for none.
  const PreparedCopy* matching_copy(const std::shared_ptr<Scene>& scene) const;
  // Calls `f` with the song scene of each entry that may follow: the pending trigger's, the
  // current entry's next, the entry after the current one; each once, none of them the playing
  // scene's. Allocates nothing.
  template <class F>
  void for_each_following_scene(F&& f) const;
  // Asks the engine's dispatcher to run prepare_copies unless a request waits there already;
  // nothing without a dispatcher. Under the session's mutex, on any thread but the audio thread.
  void request_copies();
  bool has_dispatcher() const;
  // Puts prepare_copies on the dispatcher; copies_requested_ is set already.
  void post_prepare_copies();
  // Copies the following scenes that have no matching copy (without the session's mutex), then
  // keeps the copies still wanted and matching, and lets the others go (after releasing the
  // mutex).
  void prepare_copies();
  TickData pending_start() const;

  PositionSignal timeline_position_changed_;
  EndedSignal timeline_ended_;
  boost::signals2::scoped_connection timeline_connection_;
  std::shared_ptr<Model> model_;
  Position position_;
  Layout layout_;
  Entry current_;
  Entry pending_;
  // Under the session's mutex: the prepared copies, and whether a request for more waits on the
  // dispatcher.
  std::vector<PreparedCopy> prepared_;
  bool copies_requested_ = false;
};

}  // namespace yoreva::core
