#pragma once
// A parent panel that keeps the commands its children record for undo.
#include "app/creator/ICommand.h"

#include <wx/panel.h>

#include <memory>
#include <vector>

namespace yoreva::app::testing {

class CommandRecorder : public wxPanel {
 public:
  explicit CommandRecorder(wxWindow* parent) : wxPanel(parent) {
    Bind(EVT_COMMAND_HISTORY, [this](CommandHistoryEvent& e) { commands.push_back(e.GetCommand()); });
  }
  std::vector<std::shared_ptr<ICommand>> commands;
};

}  // namespace yoreva::app::testing
