#include "app/CreatorUI.h"

#include "app/FileDialogs.h"
#include "app/creator/TimelineCommands.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/engine/UILayer.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <mutex>

namespace yoreva::app {

CreatorUI::CreatorUI(wxWindow* main_frame, PlayerHolder* stage_holder, std::shared_ptr<core::Core> engine)
    : YorevaUIHandler(std::move(engine)), frame(main_frame), holder(stage_holder) {}

CreatorUI::~CreatorUI() = default;

void CreatorUI::Copy() {
  if (!project) return;
  if (edit_target == CreatorProject::kScene) {
    const std::shared_ptr<core::Session>& session = project->session;
    if (!session || !session->ui_layer()) return;
    const core::ItemSelection selection = session->ui_layer()->selection();
    if (selection.HasItems()) project->SetClipboard(selection.items);
  } else if (edit_target == CreatorProject::kTimeline) {
    project->CopyCues();
  }
}

void CreatorUI::Paste() {
  if (!project || edit_target != CreatorProject::kTimeline) return;
  PasteCues();
}

void CreatorUI::PasteCues() {
  if (!project || edit_target != CreatorProject::kTimeline || !project->model || !project->model->timeline) return;
  // The cue to insert before comes from the timeline editor once it is there: at the end until then.
  const core::Timeline::CueList cues(project->cue_clipboard.begin(), project->cue_clipboard.end());
  const std::shared_ptr<TimelineAddCommand> command =
      CreateTimelineSequenceCommand(project->model->timeline, cues, nullptr);
  if (!command || !frame) return;
  ExecuteCommand(frame, command);
  SelectionChange change;
  change.mode = SelectionChange::kSet;
  change.value = command->selection;
  ApplySelection(change);
}

std::shared_ptr<Project> CreatorUI::NewProject() { return CreatorProject::New(core); }

std::shared_ptr<Project> CreatorUI::LoadProject(const std::wstring& name, const std::wstring& folder,
                                                const std::wstring& path, bool readonly,
                                                const ProjectProgress& progress) {
  return CreatorProject::Load(core, name, folder, path, readonly, progress);
}

void CreatorUI::SetProject(const std::shared_ptr<Project>& given) {
  std::shared_ptr<CreatorProject> next = std::dynamic_pointer_cast<CreatorProject>(given);
  std::shared_ptr<core::Scene> first;
  if (next && next->model) {
    std::lock_guard<std::recursive_mutex> hold(next->model->mutex);
    if (!next->model->scenes.empty()) first = next->model->scenes.front();
  }
  if (next) next->SetEditTarget(edit_target);
  project = next;
  SelectScene(first);
  // A project bound again after another was closed brings its session back to the engine.
  if (project && project->session && core) core->setSession(core::ui_thread_tag(), project->session);
}

void CreatorUI::ApplySelection(const SelectionChange& change) {
  const std::shared_ptr<core::Session> session = project ? project->session : nullptr;
  const std::shared_ptr<core::UILayer> layer = session ? session->ui_layer() : nullptr;
  if (change.mode == SelectionChange::kClear) {
    if (layer) layer->set_selection(core::ItemSelection());
    return;
  }
  if (change.mode != SelectionChange::kSet) return;
  if (const auto* scene = std::get_if<std::shared_ptr<core::Scene>>(&change.value)) {
    if (project) SelectScene(*scene);
  } else if (const auto* items = std::get_if<core::ItemSelection>(&change.value)) {
    if (layer) layer->set_selection(*items);
  }
}

std::wstring CreatorUI::AskSavePath(wxWindow* parent) {
  if (!project) return {};
  return SaveSongFileDialog(parent, project->GetFolder(), project->GetName());
}

std::wstring CreatorUI::AskOpenPath(wxWindow* parent) { return OpenSongFileDialog(parent); }

wxBoxSizer* CreatorUI::BuildLayout(wxWindow*, wxWindow* stage_holder) {
  auto* stage_row = new wxBoxSizer(wxHORIZONTAL);
  stage_row->Add(stage_holder, 1, wxEXPAND);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(stage_row, 1, wxEXPAND);
  auto* layout = new wxBoxSizer(wxHORIZONTAL);
  layout->AddSpacer(5);
  layout->Add(column, 1, wxEXPAND);
  layout->AddSpacer(5);
  return layout;
}

void CreatorUI::SetEditTarget(std::int32_t mode) {
  if (project) project->SetEditTarget(mode);
  if (holder) holder->ShowTimeDisplay(mode == 1);
  edit_target = mode;
}

void CreatorUI::SelectScene(const std::shared_ptr<core::Scene>& scene) {
  if (project) project->SetScene(scene);
}

}  // namespace yoreva::app
