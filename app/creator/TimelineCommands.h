#pragma once
// The undoable edits of a song's cue list: cues added (a scene dropped on the timeline, pasted
// cues), removed and re-ordered. Each replaces the whole list: it keeps the list before and the
// list after and sets one or the other on the timeline under the timeline's lock. They belong to
// the timeline (context kind 1). GUI thread only.
#include "app/component/TimelineSelection.h"
#include "app/creator/ICommand.h"
#include "core/model/Timeline.h"

#include <memory>
#include <vector>

namespace yoreva::core {
class Scene;
}

namespace yoreva::app {

class TimelineCommand : public ICommand {
 public:
  explicit TimelineCommand(std::shared_ptr<core::Timeline> edited) : timeline(std::move(edited)) {}
  CommandContext GetContext() const override { return {CommandContext::kTimeline, nullptr}; }

  const std::shared_ptr<core::Timeline> timeline;
};

// Replaces the cue list by `after`; its builder fills `before` and `after`.
class TimelineSequenceCommand : public TimelineCommand {
 public:
  using Cue = TimelineSelection::Cue;
  using CueList = core::Timeline::CueList;

  // Both lists start empty.
  TimelineSequenceCommand(std::shared_ptr<core::Timeline> timeline, TimelineSelection shown);

  // No change without a timeline or when both lists hold the same cues in the same order.
  bool Execute() override;
  void Redo() override;
  void Undo() override;
  SelectionChange GetRedoSelection() const override;
  SelectionChange GetUndoSelection() const override;

  // The cues to show.
  TimelineSelection selection;
  CueList before;
  CueList after;

 protected:
  void Store(const CueList& list);
};

// New cues inserted before a cue of the list (at the end when that cue is empty or not listed).
class TimelineAddCommand : public TimelineSequenceCommand {
 public:
  TimelineAddCommand(std::shared_ptr<core::Timeline> timeline, const Cue& cue, const Cue& insertBefore);
  TimelineAddCommand(std::shared_ptr<core::Timeline> timeline, const CueList& cues, const Cue& insertBefore);

  // After Undo the cue selection is cleared.
  SelectionChange GetUndoSelection() const override;
};

// Every entry of the given cues taken out of the list, the rest kept in order.
class TimelineRemoveCommand : public TimelineSequenceCommand {
 public:
  TimelineRemoveCommand(std::shared_ptr<core::Timeline> timeline, const CueList& cues);

  // After Redo the cue selection is cleared; after Undo the removed cues are shown.
  SelectionChange GetRedoSelection() const override;
};

// A new cue for the scene inserted before `insertBefore`; empty without a timeline or a scene.
std::shared_ptr<TimelineAddCommand> CreateTimelineAddCommand(const std::shared_ptr<core::Timeline>& timeline,
                                                             const std::shared_ptr<core::Scene>& scene,
                                                             const TimelineSelection::Cue& insertBefore);

// New cues with the scenes and repeat counts of `sources` (not their triggers), inserted in their
// order before `insertBefore`; empty without a timeline or sources.
std::shared_ptr<TimelineAddCommand> CreateTimelineSequenceCommand(const std::shared_ptr<core::Timeline>& timeline,
                                                                  const core::Timeline::CueList& sources,
                                                                  const TimelineSelection::Cue& insertBefore);

}  // namespace yoreva::app
