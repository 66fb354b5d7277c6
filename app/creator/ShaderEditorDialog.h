#pragma once
// The editor of the stored shader of one visual effect of a scene: its name, its banner picture
// and its four program texts, edited on a working copy staged in a temporary folder. "Save"
// installs a copy of it and its newly compiled shader into the effect and marks the song
// modified, "Export" writes the copy as of the last "Save" to an effect file, "Refresh" shows
// the effect's last compile report. Closing with unsaved edits asks first. GUI thread only.
#include <wx/dialog.h>

#include <functional>
#include <memory>

#include "core/io/Resource.h"
#include "core/model/Shader.h"

class wxButton;
class wxStyledTextCtrl;
class wxTextCtrl;

namespace yoreva::core {
class Model;
class ShaderResource;
class TemporaryResourceDir;
class VisualEffect;
}  // namespace yoreva::core

namespace yoreva::ui {
class StaticImage;
}

namespace yoreva::app {

// (parent, message, caption, style) -> the id of the answer (wxYES, wxNO, ...). The default shows
// a modal message box; tests answer instead.
using ConfirmFunction = std::function<int(wxWindow* parent, const wxString& message, const wxString& caption, long style)>;
extern ConfirmFunction confirm_function;

class ShaderEditorDialog : public wxDialog {
 public:
  static constexpr int kIdName = 6000;
  static constexpr int kIdBanner = 6001;
  static constexpr int kIdBrowse = 6002;

  ShaderEditorDialog(wxWindow* parent, std::shared_ptr<core::VisualEffect> effect);
  ~ShaderEditorDialog() override;

  void OnClose(wxCloseEvent& event);
  void OnBrowseBannerFile(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnExport(wxCommandEvent& event);
  void OnRefresh(wxCommandEvent& event);
  void ShowStatus(const core::Shader::ShaderStatus& status);

  // True when a field or a page differs from the working copy or a banner is waiting.
  bool HasUnsavedChanges() const;

  std::weak_ptr<core::Model> model;
  std::shared_ptr<core::TemporaryResourceDir> staging;
  std::shared_ptr<core::VisualEffect> effect;
  std::shared_ptr<core::ShaderResource> resource;
  wxTextCtrl* name = nullptr;
  ui::StaticImage* banner = nullptr;
  core::ResourceEntry chosen_banner;
  wxButton* browse = nullptr;
  wxStyledTextCtrl* conf = nullptr;
  wxStyledTextCtrl* vertex = nullptr;
  wxStyledTextCtrl* geometry = nullptr;
  wxStyledTextCtrl* fragment = nullptr;
  wxTextCtrl* status_box = nullptr;

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
