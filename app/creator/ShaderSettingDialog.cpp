#include "app/creator/ShaderSettingDialog.h"

#include "core/engine/Core.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

namespace yoreva::app {

ShaderSettingDialog::ShaderSettingDialog(wxWindow* parent, std::shared_ptr<core::Core> engine)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      core(std::move(engine)) {}

ShaderSettingDialog::~ShaderSettingDialog() = default;

void ShaderSettingDialog::UpdateTitle(const std::wstring& project, const std::wstring& scene_part) {
  project_title = project;
  scene_title = scene_part;
  SetTitle(scene_part.empty() ? wxString(project) : wxString(project) + " - " + wxString(scene_part));
}

}  // namespace yoreva::app
