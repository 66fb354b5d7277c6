#include "app/creator/ICommand.h"

namespace yoreva::app {

wxDEFINE_EVENT(EVT_COMMAND_HISTORY, CommandHistoryEvent);

CommandHistoryEvent::CommandHistoryEvent(wxEventType type, int id, std::shared_ptr<ICommand> command)
    : wxCommandEvent(type, id), command_(std::move(command)) {}

bool ExecuteCommand(wxWindow* window, const std::shared_ptr<ICommand>& command) {
  if (!command->Execute()) return false;
  CommandHistoryEvent event(EVT_COMMAND_HISTORY, window->GetId(), command);
  event.SetEventObject(window);
  window->GetEventHandler()->AddPendingEvent(event);
  return true;
}

}  // namespace yoreva::app
