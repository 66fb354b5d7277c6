#pragma once
// The undoable edits of a song's timeline: cues added (a scene dropped on the timeline, pasted
// cues), removed and re-ordered, and one cue's repeat count, key or MIDI trigger changed. The list
// commands replace the whole list: they keep the list before and the list after and set one or
// the other on the timeline under the timeline's lock. The cue commands keep the old and the new
// value and set one or the other under the cue's lock. All belong to the timeline (context kind
// 1). GUI thread only.
#include "app/component/TimelineSelection.h"
#include "app/creator/ICommand.h"
#include "core/model/KeyEvent.h"
#include "core/model/Timeline.h"

#include <cstdint>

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

// One cue changed in place; the creator shows that cue after Undo and Redo.
class QCommand : public ICommand {
 public:
  explicit QCommand(std::shared_ptr<core::Timeline::Q> changed) : cue(std::move(changed)) {}
  CommandContext GetContext() const override { return {CommandContext::kTimeline, nullptr}; }
  SelectionChange GetRedoSelection() const override;
  SelectionChange GetUndoSelection() const override;

  const std::shared_ptr<core::Timeline::Q> cue;
};

// How often the cue's scene plays (-1 endless). Never records a count of 0.
class QRepeatCommand : public QCommand {
 public:
  QRepeatCommand(std::shared_ptr<core::Timeline::Q> cue, std::int32_t repeat);

  // No change without a cue, for a count of 0 on either side or for the count the cue has.
  bool Execute() override;
  void Redo() override;
  void Undo() override;

  std::int32_t old_repeat = 0;
  std::int32_t new_repeat = 0;

 private:
  void Store(std::int32_t repeat);
};

// The key that jumps to the cue (key 0: none).
class QKeyEventCommand : public QCommand {
 public:
  QKeyEventCommand(std::shared_ptr<core::Timeline::Q> cue, const core::KeyEvent& key);

  // No change without a cue or for the key and modifiers the cue has.
  bool Execute() override;
  void Redo() override;
  void Undo() override;

  core::KeyEvent old_key;
  core::KeyEvent new_key;

 private:
  void Store(const core::KeyEvent& key);
};

// The MIDI message that jumps to the cue (0: none).
class QMidiEventCommand : public QCommand {
 public:
  QMidiEventCommand(std::shared_ptr<core::Timeline::Q> cue, core::MidiEvent midi);

  // No change without a cue or for the message the cue has.
  bool Execute() override;
  void Redo() override;
  void Undo() override;

  core::MidiEvent old_midi = 0;
  core::MidiEvent new_midi = 0;

 private:
  void Store(core::MidiEvent midi);
};

// Empty without a cue or for a count of 0.
std::shared_ptr<QRepeatCommand> CreateQRepeatCommand(const std::shared_ptr<core::Timeline::Q>& cue,
                                                     std::int32_t repeat);
// Empty without a cue; a key of 0 clears the trigger.
std::shared_ptr<QKeyEventCommand> CreateQKeyEventCommand(const std::shared_ptr<core::Timeline::Q>& cue,
                                                         const core::KeyEvent& key);
// The low 16 bits of `midi` (status byte * 256 + first data byte); empty without a cue.
std::shared_ptr<QMidiEventCommand> CreateQMidiEventCommand(const std::shared_ptr<core::Timeline::Q>& cue,
                                                           std::int32_t midi);
std::shared_ptr<QMidiEventCommand> MakeQMidiEventCommand(const std::shared_ptr<core::Timeline::Q>& cue,
                                                         core::MidiEvent midi);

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
