#include "app/PlayerUI.h"

#include "app/FileDialogs.h"
#include "core/engine/Core.h"

namespace yoreva::app {

PlayerUI::PlayerUI(wxWindow* main_frame, std::shared_ptr<core::Core> engine)
    : YorevaUIHandler(std::move(engine)), frame(main_frame) {}

PlayerUI::~PlayerUI() = default;

std::shared_ptr<Project> PlayerUI::NewProject() { return PlayerProject::New(core); }

std::shared_ptr<Project> PlayerUI::LoadProject(const std::wstring& name, const std::wstring& folder,
                                               const std::wstring& path, bool readonly,
                                               const ProjectProgress& progress) {
  return PlayerProject::Load(core, name, folder, path, readonly, progress);
}

void PlayerUI::SetProject(const std::shared_ptr<Project>& given) {
  project = std::dynamic_pointer_cast<PlayerProject>(given);
  // The loader runs on a worker: the session reaches the engine here, on the GUI thread.
  if (project && core) core->setSession(core::ui_thread_tag(), project->session);
}

std::wstring PlayerUI::AskSavePath(wxWindow* parent) {
  if (!project) return {};
  return SaveSetlistFileDialog(parent, project->GetFolder(), project->GetName());
}

std::wstring PlayerUI::AskOpenPath(wxWindow* parent) { return OpenSetlistFileDialog(parent); }

}  // namespace yoreva::app
