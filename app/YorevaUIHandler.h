#pragma once
// The mode handler of the main window: everything that differs between creating songs and
// playing setlists. The main window keeps the handler of the current mode pushed on its own
// event-handler chain, so the handler sees every command that reaches the window before the
// window's own table does. Handlers are not windows: the panels they make are children of the
// main window. GUI thread only.
#include "app/Project.h"
#include "app/SelectionChange.h"

#include <wx/event.h>
#include <wx/window.h>

#include <memory>
#include <string>

namespace yoreva::core {
class Core;
}

namespace yoreva::app {

class YorevaUIHandler : public wxEvtHandler {
 public:
  explicit YorevaUIHandler(std::shared_ptr<core::Core> core);
  ~YorevaUIHandler() override;

  virtual bool CanNew() { return false; }
  virtual bool CanSave() { return false; }
  virtual bool CanOpen() { return false; }
  virtual void Copy() {}
  virtual void Paste() {}
  virtual std::shared_ptr<Project> NewProject() { return {}; }
  // Runs on the main window's worker thread; failures are thrown.
  virtual std::shared_ptr<Project> LoadProject(const std::wstring& name, const std::wstring& folder,
                                               const std::wstring& path, bool readonly,
                                               const ProjectProgress& progress) {
    (void)name, (void)folder, (void)path, (void)readonly, (void)progress;
    return {};
  }
  // Binds the project (empty: none) to the handler's panels.
  virtual void SetProject(const std::shared_ptr<Project>& project) = 0;
  virtual void ApplySelection(const SelectionChange& change) { (void)change; }
  virtual void SetExhibition(bool on) { (void)on; }
  // The chosen path, empty when the user cancels.
  virtual std::wstring AskSavePath(wxWindow* parent) {
    (void)parent;
    return {};
  }
  virtual std::wstring AskOpenPath(wxWindow* parent) {
    (void)parent;
    return {};
  }
  // True when the handler took the key.
  virtual bool HandleKey(wxKeyEvent& event) {
    (void)event;
    return false;
  }

  std::shared_ptr<core::Core> core;
};

}  // namespace yoreva::app
