/*
 * Runs a command at once and passes it on as a queued, numbered event only if it changed
 * something.
 */
#include "app/creator/ICommand.h"

namespace yoreva::app {

wxDEFINE_EVENT(EVT_COMMAND_HISTORY, CommandHistoryEvent);

namespace {
// GUI thread only, as every command.
std::uint64_t last_serial = 0;
}  // namespace

CommandHistoryEvent::CommandHistoryEvent(wxEventType type, int id, std::shared_ptr<ICommand> command)
    : wxCommandEvent(type, id), command_(std::move(command)), serial_(++last_serial) {}

std::uint64_t CommandHistoryEvent::LastSerial() { return last_serial; }

bool ExecuteCommand(wxWindow* window, const std::shared_ptr<ICommand>& command) {
  if (!command->Execute()) return false;
  CommandHistoryEvent event(EVT_COMMAND_HISTORY, window->GetId(), command);
  event.SetEventObject(window);
  // Queues a clone made by the implicit copy constructor, so the local event may end here and the
  // serial does not advance again.
  window->GetEventHandler()->AddPendingEvent(event);
  return true;
}

}  // namespace yoreva::app
