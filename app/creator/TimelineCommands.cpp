/*
 * Records edits of a timeline's cue list, or of one cue, as a pair of old and new states and
 * writes one or the other. The add, remove and cue commands read the old state in their
 * constructor, under the lock, and change nothing there; Execute writes the new state and returns
 * false when there is nothing to change. Undo and Redo go through the same Store as Execute. As a
 * list command writes back a whole list, edits have to be undone in the reverse of their order, or
 * a later one is lost. The factories turn down unusable input with a null pointer before a command
 * exists.
 */
#include "app/creator/TimelineCommands.h"

#include "core/model/Scene.h"

#include <algorithm>

namespace yoreva::app {

namespace {

using CueList = core::Timeline::CueList;
using Cue = TimelineSelection::Cue;

SelectionChange Show(const TimelineSelection& selection) {
  SelectionChange change;
  change.mode = SelectionChange::kSet;
  change.value = selection;
  return change;
}

SelectionChange Clear() {
  SelectionChange change;
  change.mode = SelectionChange::kClear;
  return change;
}

// The result is copied before `hold` is released, so the list is read under the lock. The entries
// are pointers: the copy refers to the same cues, and a later change of a cue's repeat count shows
// through a recorded list too.
CueList CopyList(core::Timeline& timeline) {
  core::ItemLock hold(timeline);
  return timeline.cues;
}

// `list` with `cues` inserted before the first entry of `before`, or at its end.
CueList Inserted(CueList list, const CueList& cues, const Cue& before) {
  // `list` is the function's own copy, so the caller's list stays as it was. With [A, B, C], cues
  // [X, Y] and `before` B the result is [A, X, Y, B, C]; find gives end() for a cue that is not
  // listed, which appends.
  const auto at = before ? std::find(list.begin(), list.end(), before) : list.end();
  list.insert(at, cues.begin(), cues.end());
  return list;
}

}  // namespace

// ----- TimelineSequenceCommand -----

TimelineSequenceCommand::TimelineSequenceCommand(std::shared_ptr<core::Timeline> edited, TimelineSelection shown)
    : TimelineCommand(std::move(edited)), selection(std::move(shown)) {}

// Without a timeline this does nothing, so Undo and Redo may be called on such a command.
void TimelineSequenceCommand::Store(const CueList& list) {
  if (!timeline) return;
  core::ItemLock hold(*timeline);
  timeline->set_cues(hold, list);
}

// Writes the list worked out when the command was built, not one based on the present cues. A
// change made to the timeline between construction and Execute would be overwritten, so run the
// command right after building it.
bool TimelineSequenceCommand::Execute() {
  if (!timeline || before == after) return false;
  Store(after);
  return true;
}

void TimelineSequenceCommand::Redo() { Store(after); }
void TimelineSequenceCommand::Undo() { Store(before); }
// The same cues are shown in both directions, which fits a re-ordering; the add and remove
// commands override the direction after which their cues are out of the list.
SelectionChange TimelineSequenceCommand::GetRedoSelection() const { return Show(selection); }
SelectionChange TimelineSequenceCommand::GetUndoSelection() const { return Show(selection); }

// ----- TimelineAddCommand -----

TimelineAddCommand::TimelineAddCommand(std::shared_ptr<core::Timeline> edited, const Cue& cue,
                                       const Cue& insertBefore)
    : TimelineAddCommand(std::move(edited), CueList{cue}, insertBefore) {}

TimelineAddCommand::TimelineAddCommand(std::shared_ptr<core::Timeline> edited, const CueList& cues,
                                       const Cue& insertBefore)
    : TimelineSequenceCommand(std::move(edited), TimelineSelection::FromItems(cues)) {
  // Tests the member, because `edited` has already been moved from.
  if (!timeline) return;
  before = CopyList(*timeline);
  after = Inserted(before, cues, insertBefore);
}

SelectionChange TimelineAddCommand::GetUndoSelection() const { return Clear(); }

// ----- TimelineRemoveCommand -----

TimelineRemoveCommand::TimelineRemoveCommand(std::shared_ptr<core::Timeline> edited, const CueList& cues)
    : TimelineSequenceCommand(std::move(edited), TimelineSelection::FromItems(cues)) {
  if (!timeline) return;
  before = CopyList(*timeline);
  // Compares pointers, so another cue with the same scene stays. [A, B, A, C] without A becomes
  // [B, C]; if none of `cues` is listed, both lists are equal and Execute reports no change.
  for (const Cue& cue : before)
    if (std::find(cues.begin(), cues.end(), cue) == cues.end()) after.push_back(cue);
}

SelectionChange TimelineRemoveCommand::GetRedoSelection() const { return Clear(); }

// ----- QCommand -----

SelectionChange QCommand::GetRedoSelection() const { return Show(TimelineSelection::FromQ(cue)); }
SelectionChange QCommand::GetUndoSelection() const { return Show(TimelineSelection::FromQ(cue)); }

QRepeatCommand::QRepeatCommand(std::shared_ptr<core::Timeline::Q> changed, std::int32_t repeat)
    : QCommand(std::move(changed)), new_repeat(repeat) {
  // Without a cue the old count stays 0, a value that Execute refuses.
  if (!cue) return;
  core::ItemLock hold(*cue);
  old_repeat = cue->repeat;
}

void QRepeatCommand::Store(std::int32_t repeat) {
  if (!cue) return;
  core::ItemLock hold(*cue);
  // Leaves the setter uncalled when the cue already has this count.
  if (cue->repeat != repeat) cue->set_repeat(repeat);
}

bool QRepeatCommand::Execute() {
  // An old count of 0 is refused as well, since Undo would write that 0 back. Going from 1 to 4,
  // Execute stores 4 and Undo stores 1.
  if (!cue || old_repeat == 0 || new_repeat == 0 || old_repeat == new_repeat) return false;
  Store(new_repeat);
  return true;
}

void QRepeatCommand::Redo() { Store(new_repeat); }
void QRepeatCommand::Undo() { Store(old_repeat); }

QKeyEventCommand::QKeyEventCommand(std::shared_ptr<core::Timeline::Q> changed, const core::KeyEvent& key)
    : QCommand(std::move(changed)), new_key(key) {
  if (!cue) return;
  core::ItemLock hold(*cue);
  old_key = cue->key_event(hold);
}

void QKeyEventCommand::Store(const core::KeyEvent& key) {
  if (!cue) return;
  core::ItemLock hold(*cue);
  cue->set_key_event(hold, key);
}

bool QKeyEventCommand::Execute() {
  // Compares with the key read at construction, not with the one the cue has now.
  if (!cue || new_key == old_key) return false;
  Store(new_key);
  return true;
}

void QKeyEventCommand::Redo() { Store(new_key); }
void QKeyEventCommand::Undo() { Store(old_key); }

QMidiEventCommand::QMidiEventCommand(std::shared_ptr<core::Timeline::Q> changed, core::MidiEvent midi)
    : QCommand(std::move(changed)), new_midi(midi) {
  if (!cue) return;
  core::ItemLock hold(*cue);
  old_midi = cue->midi_event(hold);
}

void QMidiEventCommand::Store(core::MidiEvent midi) {
  if (!cue) return;
  core::ItemLock hold(*cue);
  cue->set_midi_event(hold, midi);
}

bool QMidiEventCommand::Execute() {
  if (!cue || new_midi == old_midi) return false;
  Store(new_midi);
  return true;
}

void QMidiEventCommand::Redo() { Store(new_midi); }
void QMidiEventCommand::Undo() { Store(old_midi); }

// ----- factories -----

std::shared_ptr<QRepeatCommand> CreateQRepeatCommand(const std::shared_ptr<core::Timeline::Q>& cue,
                                                     std::int32_t repeat) {
  if (!cue || repeat == 0) return nullptr;
  return std::make_shared<QRepeatCommand>(cue, repeat);
}

std::shared_ptr<QKeyEventCommand> CreateQKeyEventCommand(const std::shared_ptr<core::Timeline::Q>& cue,
                                                         const core::KeyEvent& key) {
  if (!cue) return nullptr;
  return std::make_shared<QKeyEventCommand>(cue, key);
}

std::shared_ptr<QMidiEventCommand> CreateQMidiEventCommand(const std::shared_ptr<core::Timeline::Q>& cue,
                                                           std::int32_t midi) {
  if (!cue) return nullptr;
  // The mask drops what lies above the two bytes: 0x1903C becomes 0x903C, status 0x90 with data
  // byte 0x3C. A negative number is cut the same way, so -1 gives 0xFFFF.
  return MakeQMidiEventCommand(cue, static_cast<core::MidiEvent>(midi & 0xFFFF));
}

std::shared_ptr<QMidiEventCommand> MakeQMidiEventCommand(const std::shared_ptr<core::Timeline::Q>& cue,
                                                         core::MidiEvent midi) {
  // Takes a null cue without a test; the command then does nothing and its Execute returns false.
  return std::make_shared<QMidiEventCommand>(cue, midi);
}

// ----- list factories -----

std::shared_ptr<TimelineAddCommand> CreateTimelineAddCommand(const std::shared_ptr<core::Timeline>& timeline,
                                                             const std::shared_ptr<core::Scene>& scene,
                                                             const Cue& insertBefore) {
  if (!timeline || !scene) return nullptr;
  // The cue gets into the timeline's list when the command's Execute stores `after`, not here.
  const Cue cue = timeline->create_cue(scene);
  if (!cue) return nullptr;
  return std::make_shared<TimelineAddCommand>(timeline, cue, insertBefore);
}

std::shared_ptr<TimelineAddCommand> CreateTimelineSequenceCommand(const std::shared_ptr<core::Timeline>& timeline,
                                                                  const CueList& sources, const Cue& insertBefore) {
  if (!timeline || sources.empty()) return nullptr;
  CueList cues;
  for (const Cue& source : sources) {
    // Sources without a scene are passed over, so fewer cues than sources may come out; if none is
    // left, no command is made.
    if (!source || !source->scene) continue;
    const Cue cue = timeline->create_cue(source->scene);
    if (!cue) continue;
    core::ItemLock from(*source);
    core::ItemLock to(*cue);
    // The new cue is in no list yet: nothing to recompute or announce.
    cue->repeat = source->repeat;
    cues.push_back(cue);
  }
  if (cues.empty()) return nullptr;
  return std::make_shared<TimelineAddCommand>(timeline, cues, insertBefore);
}

}  // namespace yoreva::app
