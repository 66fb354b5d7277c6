/*
 * Edits a clone of a visual effect's stored shader, so that the effect stays as it is until a
 * save. The constructor stages the clone and fills the controls from it, and a browsed banner
 * waits as a temporary file beside it. Saving moves the controls' contents and the waiting banner
 * into the working copy, clones that once more, builds a shader from the clone and installs both
 * in the effect. Closing compares the controls with the working copy, so a save is what makes the
 * two equal again.
 */
#include "app/creator/ShaderEditorDialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <boost/filesystem.hpp>

#include "app/FileDialogs.h"
#include "app/creator/EditManager.h"
#include "app/creator/ShaderEditDialog.h"
#include "common/logger/Logger.h"
#include "common/ui/CairoRenderer.h"
#include "common/util/Utf.h"
#include "core/io/ResourceDir.h"
#include "core/io/TemporaryResource.h"
#include "core/media/Image.h"
#include "core/model/ICore.h"
#include "core/model/Model.h"
#include "core/model/ShaderResource.h"
#include "core/model/VisualEffect.h"

namespace yoreva::app {

namespace {

// Has to equal the id BuildWindow gives the button, or the event table entry would never match.
constexpr int kEditorIdExport = 6016;  // the button of the shared window

// Adapts the argument order: wxMessageBox takes the parent last.
int ShowConfirmBox(wxWindow* parent, const wxString& message, const wxString& caption, long style) {
  return wxMessageBox(message, caption, style, parent);
}

// The application's temporary folder, through the song's engine; empty without one.
std::wstring TempDirOf(const std::weak_ptr<core::Model>& owner) {
  // Both links are weak, so the song or its engine may already be gone; either case gives the
  // empty path.
  if (auto song = owner.lock()) {
    if (auto engine = song->engine.lock()) return engine->temp_dir();
  }
  return {};
}

}  // namespace

ConfirmFunction confirm_function = ShowConfirmBox;

wxBEGIN_EVENT_TABLE(ShaderEditorDialog, wxDialog)
  EVT_CLOSE(ShaderEditorDialog::OnClose)
  EVT_BUTTON(kIdBrowse, ShaderEditorDialog::OnBrowseBannerFile)
  EVT_BUTTON(wxID_SAVE, ShaderEditorDialog::OnSave)
  EVT_BUTTON(kEditorIdExport, ShaderEditorDialog::OnExport)
  EVT_BUTTON(wxID_REFRESH, ShaderEditorDialog::OnRefresh)
wxEND_EVENT_TABLE()

ShaderEditorDialog::ShaderEditorDialog(wxWindow* parent, std::shared_ptr<core::VisualEffect> edited)
    : wxDialog(parent, wxID_ANY, "Shader Editor", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER),
      effect(std::move(edited)) {
  // The function runs inside BuildWindow, so name, banner and browse are set by the time the call
  // returns.
  const ShaderEditDialog::Window window = ShaderEditDialog::BuildWindow(this, _("Save"), [this](wxNotebook* pages) {
    auto* title = new wxPanel(pages);
    auto* name_label = new wxStaticText(title, wxID_ANY, _("Name :"), wxDefaultPosition, title->FromDIP(wxSize(80, -1)));
    name = new wxTextCtrl(title, kIdName, wxString(), wxDefaultPosition, title->FromDIP(wxSize(120, -1)));
    auto* banner_label =
        new wxStaticText(title, wxID_ANY, _("Banner :"), wxDefaultPosition, title->FromDIP(wxSize(80, -1)));
    banner = new ui::StaticImage(title, kIdBanner, wxDefaultPosition, title->FromDIP(wxSize(120, 120)));
    banner->SetBackgroundColour(wxColour(51, 49, 50));
    browse = new wxButton(title, kIdBrowse, _("Browse"));

    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    outer->AddSpacer(title->FromDIP(20));
    outer->Add(column, 1, wxEXPAND);
    outer->AddSpacer(title->FromDIP(20));
    column->AddSpacer(title->FromDIP(20));
    auto* name_row = new wxBoxSizer(wxHORIZONTAL);
    name_row->Add(name_label, 0, wxALIGN_CENTER_VERTICAL);
    name_row->Add(name, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(name_row, 0, wxEXPAND);
    column->AddSpacer(title->FromDIP(20));
    column->AddSpacer(title->FromDIP(8));
    auto* banner_row = new wxBoxSizer(wxHORIZONTAL);
    banner_row->Add(banner_label, 0, wxEXPAND);
    banner_row->Add(banner, 0, wxEXPAND);
    banner_row->Add(browse, 0, wxALIGN_BOTTOM);
    column->Add(banner_row, 0, wxEXPAND);
    title->SetSizer(outer);
    title->Layout();
    // Added as selected, which is why BuildWindow adds the conf page unselected here.
    pages->AddPage(title, "title", true);
  });
  conf = window.conf;
  vertex = window.vertex;
  geometry = window.geometry;
  fragment = window.fragment;
  status_box = window.status_box;

  // The working copy, staged in a folder of its own.
  if (!effect) {
    // With no effect, resource stays null, and closing, browsing, saving and exporting all test it
    // before doing anything.
    staging = core::TemporaryResourceDir::create(std::wstring());
    return;
  }
  // Set before the staging folder is made, because TempDirOf finds the engine through it.
  model = effect->owner;
  staging = core::TemporaryResourceDir::create(TempDirOf(model));
  // Held to the end of the constructor, so that the stored shader and the compile report are read
  // from one state of the effect. The shader's own mutex is taken inside it.
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  if (!effect->shader_resource) return;
  // Edits go to this clone. It is saved to the staging folder first, and its entry then names that
  // location.
  resource = effect->shader_resource->clone();
  resource->save(staging);
  resource->entry = staging->location();
  // ChangeValue sends no text event, unlike SetValue.
  name->ChangeValue(resource->record.name);
  banner->SetImage(resource->banner_image);
  conf->SetText(resource->record.conf);
  vertex->SetText(resource->record.vertex);
  geometry->SetText(resource->record.geometry);
  fragment->SetText(resource->record.fragment);
  if (effect->shader) {
    core::Shader::ShaderStatus status;
    {
      std::lock_guard<std::mutex> shader_lock(effect->shader->mutex);
      status = effect->shader->status;
    }
    ShowStatus(status);
  }
}

ShaderEditorDialog::~ShaderEditorDialog() = default;

// A chosen banner counts as a change even if it shows the same picture as before. After a save the
// record holds the texts of the pages and the banner entry is empty, so this is false again.
bool ShaderEditorDialog::HasUnsavedChanges() const {
  if (!resource) return false;
  const auto& record = resource->record;
  return name->GetValue().ToStdWstring() != record.name || conf->GetText().ToStdWstring() != record.conf ||
         vertex->GetText().ToStdWstring() != record.vertex ||
         geometry->GetText().ToStdWstring() != record.geometry ||
         fragment->GetText().ToStdWstring() != record.fragment || chosen_banner.resource != nullptr;
}

void ShaderEditorDialog::OnClose(wxCloseEvent& event) {
  // A close that cannot be vetoed goes through without a question. The order of the tests also
  // keeps the question away when nothing has changed.
  if (event.CanVeto() && HasUnsavedChanges() &&
      confirm_function(this, "Your changes have not been saved. Discard changes?", "Please confirm",
                       wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES) {
    event.Veto();
    return;
  }
  Destroy();
}

void ShaderEditorDialog::OnBrowseBannerFile(wxCommandEvent&) {
  if (!resource) return;
  FileDialogRequest request;
  request.parent = this;
  request.title = _("Open image file");
  request.wildcard = "PNG files (*.png)|*.png";
  request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
  request.name = "filedlg";
  const std::wstring path = file_dialog_function(request);
  if (path.empty()) return;
  // The picture is copied to a temporary file at once, so moving or deleting the chosen file
  // before the save does no harm.
  core::ResourceEntry copy = core::TemporaryResource::create(TempDirOf(model));
  if (!copy.resource) return;
  try {
    boost::filesystem::copy_file(boost::filesystem::path(to_utf8(path)), boost::filesystem::path(to_utf8(copy.path)));
  } catch (const boost::filesystem::filesystem_error& e) {
    LOG(log::Error, "copy banner file error: %s", e.what());
    return;
  }
  // Assigned only after the copy has succeeded; a failed one leaves an earlier choice in place.
  chosen_banner = copy;
  cv::Mat4b picture;
  if (auto stream = chosen_banner.get_input_stream()) {
    // A file that does not decode hands the control an empty picture in place of the one shown
    // before.
    if (!core::LoadPNGFromStream(picture, *stream, core::LoadImageMode::BGRA)) picture = cv::Mat4b();
    banner->SetImage(picture);
    banner->Refresh(true);
  }
}

void ShaderEditorDialog::OnSave(wxCommandEvent&) {
  if (!resource) return;
  core::ShaderResource::Record record;
  record.name = name->GetValue().ToStdWstring();
  record.conf = conf->GetText().ToStdWstring();
  record.vertex = vertex->GetText().ToStdWstring();
  record.geometry = geometry->GetText().ToStdWstring();
  record.fragment = fragment->GetText().ToStdWstring();
  resource->record = record;
  if (chosen_banner.resource) {
    resource->set_banner(chosen_banner);
    // Emptied so that the next save does not set the same banner again and closing does not ask
    // about it.
    chosen_banner = core::ResourceEntry();
  }
  // The effect gets a clone of its own, so that typing and saving later in this dialog cannot
  // change what is already installed.
  const std::shared_ptr<core::ShaderResource> installed = resource->clone();
  const std::shared_ptr<core::Model> song = model.lock();
  // With the song gone, the working copy has taken the edits but nothing is installed.
  if (!song) return;
  const std::shared_ptr<core::Shader> shader = installed->create_shader(song);
  // Without a shader the status box keeps the report it had.
  if (shader) {
    core::Shader::ShaderStatus status;
    {
      std::lock_guard<std::mutex> lock(shader->mutex);
      status = shader->status;
    }
    ShowStatus(status);
  }
  {
    // Both are replaced under one lock, so that whoever holds this mutex never sees the new
    // resource paired with the old shader.
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    effect->set_shader_resource(installed);
    effect->set_shader(shader);
  }
  song->mark_modified();
}

void ShaderEditorDialog::OnExport(wxCommandEvent&) {
  if (resource) EditManager::Export(this, resource);
}

void ShaderEditorDialog::OnRefresh(wxCommandEvent&) {
  std::shared_ptr<core::Shader> shader;
  // Only the pointer is copied under the effect's mutex. It is released before the shader's is
  // taken, so a wait for a compile does not hold up users of the effect.
  if (effect) {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    shader = effect->shader;
  }
  core::Shader::ShaderStatus status;
  if (shader) {
    std::lock_guard<std::mutex> lock(shader->mutex);
    status = shader->status;
  }
  ShowStatus(status);
}

void ShaderEditorDialog::ShowStatus(const core::Shader::ShaderStatus& status) {
  ShaderEditDialog::WriteStatus(status_box, status);
}

}  // namespace yoreva::app
