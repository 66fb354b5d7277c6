#pragma once
// The undoable edit of a song and the way it reaches the undo history.
//
// A factory builds a command (having snapshot what it will change), the caller runs it through
// ExecuteCommand with one of its windows, and only when the command reports a change does a
// CommandHistoryEvent travel up the window parents to the main window, which records the command
// in the open project's undo list. Undo and Redo then move it between the project's two lists.
// Commands are built, executed, undone and redone on the GUI thread.
#include "app/SelectionChange.h"

#include <wx/event.h>
#include <wx/window.h>

#include <cstdint>
#include <memory>

namespace yoreva::core {
class IItem;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

// Where a command may be undone or redone.
struct CommandContext {
  enum Kind : std::int32_t {
    kItem = -1,     // in the scene that GetModel returns
    kScene = 0,     // in `scene`; an empty scene means any scene
    kTimeline = 1,  // in the timeline
  };
  std::int32_t kind = kItem;
  std::shared_ptr<core::Scene> scene;
};

class ICommand {
 public:
  virtual ~ICommand() = default;

  // Applies the edit the first time; false when nothing changed (the command is then dropped).
  virtual bool Execute() = 0;
  // Re-applies the after state, respectively restores the before state.
  virtual void Redo() = 0;
  virtual void Undo() = 0;
  virtual CommandContext GetContext() const { return {}; }
  // What the creator shows after Redo, respectively Undo.
  virtual SelectionChange GetRedoSelection() const { return {}; }
  virtual SelectionChange GetUndoSelection() const { return {}; }
  // The scene the command belongs to; empty for scene-list, timeline and effect commands.
  virtual std::shared_ptr<core::Scene> GetModel() const { return {}; }
  // The one item the stage selects after Redo; `clear` set to true asks for an empty selection
  // instead (left as it is otherwise).
  virtual std::shared_ptr<core::IItem> GetRedoTarget(bool& clear) const {
    (void)clear;
    return {};
  }
  // The one item the stage selects after Undo; empty clears the selection.
  virtual std::shared_ptr<core::IItem> GetUndoTarget() const { return {}; }
};

// Carries an executed command up the window parents to the main window.
class CommandHistoryEvent : public wxCommandEvent {
 public:
  CommandHistoryEvent(wxEventType type, int id, std::shared_ptr<ICommand> command);

  const std::shared_ptr<ICommand>& GetCommand() const { return command_; }
  // Events are numbered as they are made (copies keep the number): an event made before a
  // project was closed has a number no greater than LastSerial() read when it closed.
  std::uint64_t GetSerial() const { return serial_; }
  static std::uint64_t LastSerial();
  wxEvent* Clone() const override { return new CommandHistoryEvent(*this); }

 private:
  std::shared_ptr<ICommand> command_;
  std::uint64_t serial_;
};

wxDECLARE_EVENT(EVT_COMMAND_HISTORY, CommandHistoryEvent);

using CommandHistoryEventFunction = void (wxEvtHandler::*)(CommandHistoryEvent&);

// Runs the command (which must not be empty). When it reports a change, queues on `window` a
// CommandHistoryEvent with the window's id carrying the command; the main window records it once
// the event loop handles the event, unless the project open at the time has been closed since.
// Answers whether the command changed something.
bool ExecuteCommand(wxWindow* window, const std::shared_ptr<ICommand>& command);

}  // namespace yoreva::app

// Static event table entry: YOREVA_EVT_COMMAND_HISTORY(wxID_ANY, Class::OnCommandHistory).
#define YOREVA_EVT_COMMAND_HISTORY(id, fn)                 \
  wx__DECLARE_EVT1(::yoreva::app::EVT_COMMAND_HISTORY, id, \
                   wxEVENT_HANDLER_CAST(::yoreva::app::CommandHistoryEventFunction, fn))
