#pragma once
// The holder of the stage and its transport bar in the main window. For now it only keeps
// whether the application is active.
#include <wx/panel.h>

namespace yoreva::app {

class PlayerHolder : public wxPanel {
 public:
  explicit PlayerHolder(wxWindow* parent);

  void SetActive(bool active);
  bool IsActive() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace yoreva::app
