#include "app/YorevaFrame.h"

#include "app/App.h"
#include "app/Project.h"
#include "app/component/Player.h"
#include "app/webview/WebView.h"
#include "common/logger/Logger.h"
#include "core/engine/Core.h"

#include <wx/sizer.h>

#include <mutex>

namespace yoreva::app {

YorevaFrame::YorevaFrame(const std::shared_ptr<core::Core>& core)
    : wxFrame(nullptr, wxID_ANY, "YOREVA"), core_(core), holder_(new PlayerHolder(this, GetApp().config)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(holder_, 1, wxEXPAND);
  SetSizer(sizer);
  Bind(wxEVT_CLOSE_WINDOW, &YorevaFrame::OnClose, this);
  // The engine draws through the stage, its textures made on the stage's texture thread.
  Player* stage = holder_->GetPlayer();
  stage->SetCore(core_);
  core_->setRenderer(stage);
  core_->setShared(stage->GetTextureManager());
  core_->start();
  LOG(log::Info, "[frame] engine started");
}

YorevaFrame::~YorevaFrame() = default;

void YorevaFrame::SetProject(const std::shared_ptr<Project>& project) {
  project_ = project;
  LOG(log::Info, L"[frame] SetProject %s", project ? project->GetPath() : std::wstring());
}

void YorevaFrame::SetUIMode(int mode) { LOG(log::Info, "[frame] SetUIMode %d", mode); }

void YorevaFrame::SetFullScreenMode(int mode) { LOG(log::Info, "[frame] SetFullScreenMode %d", mode); }

// The page windows are made on first use and raised on every call.
template <class Dialog>
void show_page(wxWeakRef<Dialog>& page, wxWindow* parent) {
  if (!page) {
    page = new Dialog(parent);
    page->Show();
    page->Centre(wxBOTH);
  }
  if (page->IsIconized()) page->Iconize(false);
  page->Raise();
}

void YorevaFrame::ShowWelcomeDialog() {
  LOG(log::Info, "[frame] ShowWelcomeDialog");
  show_page(welcome_, this);
}

void YorevaFrame::ShowHomeDialog() {
  LOG(log::Info, "[frame] ShowHomeDialog");
  show_page(home_, this);
}

void YorevaFrame::StartPerformance() { LOG(log::Info, "[frame] StartPerformance"); }

void YorevaFrame::OnClose(wxCloseEvent&) {
  LOG(log::Info, "[frame] closing");
  if (const auto& devices = GetApp().device_manager) {
    std::lock_guard<device::camera::CameraModel> lock(*devices->camera_model);
    devices->camera_model->StopCamera();
  }
  for (wxWindow* child : GetChildren()) {
    if (child->IsTopLevel()) child->Destroy();
  }
  core_->stop();
  Destroy();
}

}  // namespace yoreva::app
