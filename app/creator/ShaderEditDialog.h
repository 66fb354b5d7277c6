#pragma once
// The editor of one shader of the song: its effect script and its vertex, geometry and fragment
// sources on four pages. "Compile" writes the texts into the shader and compiles it on the
// engine thread, "Export" writes it to an effect file, "Refresh" shows its last compile report.
// Closing only hides it. GUI thread only.
#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>

#include "core/model/Shader.h"

class wxNotebook;
class wxStyledTextCtrl;
class wxTextCtrl;

namespace yoreva::core {
class Core;
}

namespace yoreva::app {

class ShaderEditDialog : public wxDialog {
 public:
  ShaderEditDialog(wxWindow* parent, std::shared_ptr<core::Core> core);

  // Binds the dialog to `shader` (or to none) and reloads the pages and the report.
  void SetShader(std::shared_ptr<core::Shader> shader);

  void OnCompile(wxCommandEvent& event);
  void OnExport(wxCommandEvent& event);
  void OnRefresh(wxCommandEvent& event);

  // Rewrites the status box with the report of `status`.
  void ShowStatus(const core::Shader::ShaderStatus& status);
  // Writes the report of `status` into `box`: each stage's black header, then its log (red when
  // the stage failed) or a blue "OK" for a stage that passed without a log. No line feed after
  // the last stage.
  static void WriteStatus(wxTextCtrl* box, const core::Shader::ShaderStatus& status);
  // Appends one stage's verdict to `box`: its log without leading or trailing line feeds (red
  // for status 1), else "OK" in blue for status 3, else nothing.
  static void AppendStatus(wxTextCtrl* box, int status, std::string log);

  // The window both shader editors share, built into `dialog`: a row of the save button
  // (wxID_SAVE, `save_label`) and "Export" (6016), the notebook (with the page that `first_page`
  // adds, if any, then "conf", "vertex", "geometry", "fragment"), a row of "Status" and "Refresh"
  // (wxID_REFRESH), and the status box; 600 by 600.
  struct Window {
    wxStyledTextCtrl* conf = nullptr;
    wxStyledTextCtrl* vertex = nullptr;
    wxStyledTextCtrl* geometry = nullptr;
    wxStyledTextCtrl* fragment = nullptr;
    wxTextCtrl* status_box = nullptr;
  };
  static Window BuildWindow(wxDialog* dialog, const wxString& save_label,
                            const std::function<void(wxNotebook* pages)>& first_page);

  std::shared_ptr<core::Core> core;
  std::shared_ptr<core::Shader> shader;
  wxStyledTextCtrl* conf = nullptr;
  wxStyledTextCtrl* vertex = nullptr;
  wxStyledTextCtrl* geometry = nullptr;
  wxStyledTextCtrl* fragment = nullptr;
  wxTextCtrl* status_box = nullptr;

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
