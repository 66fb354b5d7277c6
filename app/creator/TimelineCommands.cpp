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

CueList CopyList(core::Timeline& timeline) {
  core::ItemLock hold(timeline);
  return timeline.cues;
}

// `list` with `cues` inserted before the first entry of `before`, or at its end.
CueList Inserted(CueList list, const CueList& cues, const Cue& before) {
  const auto at = before ? std::find(list.begin(), list.end(), before) : list.end();
  list.insert(at, cues.begin(), cues.end());
  return list;
}

}  // namespace

// ----- TimelineSequenceCommand -----

TimelineSequenceCommand::TimelineSequenceCommand(std::shared_ptr<core::Timeline> edited, TimelineSelection shown)
    : TimelineCommand(std::move(edited)), selection(std::move(shown)) {}

void TimelineSequenceCommand::Store(const CueList& list) {
  if (!timeline) return;
  core::ItemLock hold(*timeline);
  timeline->set_cues(hold, list);
}

bool TimelineSequenceCommand::Execute() {
  if (!timeline || before == after) return false;
  Store(after);
  return true;
}

void TimelineSequenceCommand::Redo() { Store(after); }
void TimelineSequenceCommand::Undo() { Store(before); }
SelectionChange TimelineSequenceCommand::GetRedoSelection() const { return Show(selection); }
SelectionChange TimelineSequenceCommand::GetUndoSelection() const { return Show(selection); }

// ----- TimelineAddCommand -----

TimelineAddCommand::TimelineAddCommand(std::shared_ptr<core::Timeline> edited, const Cue& cue,
                                       const Cue& insertBefore)
    : TimelineAddCommand(std::move(edited), CueList{cue}, insertBefore) {}

TimelineAddCommand::TimelineAddCommand(std::shared_ptr<core::Timeline> edited, const CueList& cues,
                                       const Cue& insertBefore)
    : TimelineSequenceCommand(std::move(edited), TimelineSelection::FromItems(cues)) {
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
  for (const Cue& cue : before)
    if (std::find(cues.begin(), cues.end(), cue) == cues.end()) after.push_back(cue);
}

SelectionChange TimelineRemoveCommand::GetRedoSelection() const { return Clear(); }

// ----- factories -----

std::shared_ptr<TimelineAddCommand> CreateTimelineAddCommand(const std::shared_ptr<core::Timeline>& timeline,
                                                             const std::shared_ptr<core::Scene>& scene,
                                                             const Cue& insertBefore) {
  if (!timeline || !scene) return nullptr;
  const Cue cue = timeline->create_cue(scene);
  if (!cue) return nullptr;
  return std::make_shared<TimelineAddCommand>(timeline, cue, insertBefore);
}

std::shared_ptr<TimelineAddCommand> CreateTimelineSequenceCommand(const std::shared_ptr<core::Timeline>& timeline,
                                                                  const CueList& sources, const Cue& insertBefore) {
  if (!timeline || sources.empty()) return nullptr;
  CueList cues;
  for (const Cue& source : sources) {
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
