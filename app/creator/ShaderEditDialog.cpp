/*
 * Moves four source texts between the pages of a window and a shared shader, and prints the
 * shader's compile report below them. Binding a shader fills the pages. Compiling stores them
 * back, posts a task to the engine thread and blocks the GUI handler on a barrier until that task
 * has run or been dropped. Texts and status are read and written under the shader's mutex, since
 * both threads use them. The static window builder and report writers work only on the widgets
 * they are given, so ShaderEditorDialog uses them for its own window as well.
 */
#include "app/creator/ShaderEditDialog.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <boost/algorithm/string/trim.hpp>

#include "app/creator/EditManager.h"
#include "core/engine/Barrier.h"
#include "core/engine/Core.h"
#include "core/model/Model.h"

namespace yoreva::app {

namespace {

// ShaderEditorDialog.cpp repeats this number in its own event table, because BuildWindow gives the
// button this id in both dialogs.
constexpr int kIdExport = 6016;

// Counts the barrier down when the compile task goes without having run (an engine that stops
// drops its queue), so that the waiting handler never hangs.
struct CountDownOnDrop {
  explicit CountDownOnDrop(Barrier& barrier) : barrier(barrier) {}
  ~CountDownOnDrop() {
    if (!done) barrier.CountDown();
  }
  // Refers to a barrier on the waiting handler's stack, so it must not be touched once the count
  // has gone down.
  Barrier& barrier;
  bool done = false;
};

}  // namespace

wxBEGIN_EVENT_TABLE(ShaderEditDialog, wxDialog)
  EVT_BUTTON(wxID_SAVE, ShaderEditDialog::OnCompile)
  EVT_BUTTON(kIdExport, ShaderEditDialog::OnExport)
  EVT_BUTTON(wxID_REFRESH, ShaderEditDialog::OnRefresh)
wxEND_EVENT_TABLE()

ShaderEditDialog::ShaderEditDialog(wxWindow* parent, std::shared_ptr<core::Core> engine)
    : wxDialog(parent, wxID_ANY, "Shader Editor", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER),
      core(std::move(engine)) {
  const Window window = BuildWindow(this, _("Compile"), {});
  conf = window.conf;
  vertex = window.vertex;
  geometry = window.geometry;
  fragment = window.fragment;
  status_box = window.status_box;
}

ShaderEditDialog::Window ShaderEditDialog::BuildWindow(wxDialog* dialog, const wxString& save_label,
                                                       const std::function<void(wxNotebook* pages)>& first_page) {
  auto* save = new wxButton(dialog, wxID_SAVE, save_label);
  auto* exporting = new wxButton(dialog, kIdExport, _("Export"));
  auto* status_label = new wxStaticText(dialog, wxID_ANY, _("Status"));
  // Not a new search, as the device pages' "Refresh" is: the last compile report shown again.
  auto* refresh = new wxButton(dialog, wxID_REFRESH, wxGETTEXT_IN_CONTEXT("compile report", "Refresh"));

  Window window;
  auto* pages = new wxNotebook(dialog, wxID_ANY);
  // Has to run before the four pages are added, so that the extra page becomes the first tab.
  if (first_page) first_page(pages);
  window.conf = new wxStyledTextCtrl(pages, wxID_ANY);
  window.vertex = new wxStyledTextCtrl(pages, wxID_ANY);
  window.geometry = new wxStyledTextCtrl(pages, wxID_ANY);
  window.fragment = new wxStyledTextCtrl(pages, wxID_ANY);
  // The conf page is selected at the start only when there is no extra page to take that place.
  pages->AddPage(window.conf, "conf", !first_page);
  pages->AddPage(window.vertex, "vertex");
  pages->AddPage(window.geometry, "geometry");
  pages->AddPage(window.fragment, "fragment");

  window.status_box = new wxTextCtrl(dialog, wxID_ANY, wxString(), wxDefaultPosition,
                                     dialog->FromDIP(wxSize(600, 100)), wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(save);
  top->Add(exporting);
  sizer->Add(top);
  // Proportion 1 gives the notebook the spare height when the dialog grows; the status box keeps
  // its own.
  sizer->Add(pages, 1, wxEXPAND);
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->Add(status_label);
  middle->Add(refresh);
  sizer->Add(middle);
  sizer->Add(window.status_box, 0, wxEXPAND);
  dialog->SetSizer(sizer);
  dialog->SetSize(dialog->FromDIP(wxSize(600, 600)));
  return window;
}

void ShaderEditDialog::SetShader(std::shared_ptr<core::Shader> bound) {
  shader = std::move(bound);
  if (shader) {
    std::lock_guard<std::mutex> lock(shader->mutex);
    conf->SetText(shader->conf);
    vertex->SetText(shader->vertex);
    geometry->SetText(shader->geometry);
    fragment->SetText(shader->fragment);
    const core::Shader::ShaderStatus status = shader->status;
    ShowStatus(status);
  } else {
    conf->SetText(wxString());
    vertex->SetText(wxString());
    geometry->SetText(wxString());
    fragment->SetText(wxString());
    ShowStatus(core::Shader::ShaderStatus());
  }
}

void ShaderEditDialog::OnCompile(wxCommandEvent&) {
  if (!shader) return;
  // Read together with the storing of the texts, to have a report to show when no compile can run.
  core::Shader::ShaderStatus previous;
  {
    std::lock_guard<std::mutex> lock(shader->mutex);
    shader->conf = conf->GetText().ToStdWstring();
    shader->vertex = vertex->GetText().ToStdWstring();
    shader->geometry = geometry->GetText().ToStdWstring();
    shader->fragment = fragment->GetText().ToStdWstring();
    previous = shader->status;
  }
  // The song counts as modified as soon as the texts are stored, whether or not a compile follows.
  if (auto model = shader->owner.lock()) model->mark_modified();
  // Without a running engine thread nobody would count the barrier down.
  if (!core || core->engine_thread_id() == 0) {
    ShowStatus(previous);
    return;
  }
  // Filled by the task through a reference. That works only because this handler stays in Wait
  // until the task has finished or gone; a dropped task leaves the default report.
  core::Shader::ShaderStatus record;
  Barrier barrier(1);
  auto guard = std::make_shared<CountDownOnDrop>(barrier);
  std::shared_ptr<core::Shader> compiled = shader;
  core->post([compiled, guard, &record] {
    std::unique_lock<std::mutex> lock(compiled->mutex);
    core::Shader::ShaderStatus status = compiled->Compile(lock);
    record = std::move(status);
    // Set before the count goes down: the handler may return at once and take the barrier with it,
    // and the guard's destructor must then leave it alone.
    guard->done = true;
    guard->barrier.CountDown();
  });
  // Gives up this handler's share of the guard. If it were kept, a dropped task would not destroy
  // the guard and Wait would never return.
  guard.reset();
  barrier.Wait();
  ShowStatus(record);
}

void ShaderEditDialog::OnExport(wxCommandEvent&) { EditManager::Export(this, shader); }

void ShaderEditDialog::OnRefresh(wxCommandEvent&) {
  core::Shader::ShaderStatus status;
  if (shader) {
    std::lock_guard<std::mutex> lock(shader->mutex);
    status = shader->status;
  }
  ShowStatus(status);
}

void ShaderEditDialog::ShowStatus(const core::Shader::ShaderStatus& status) { WriteStatus(status_box, status); }

void ShaderEditDialog::WriteStatus(wxTextCtrl* box, const core::Shader::ShaderStatus& status) {
  box->Clear();
  const std::pair<const char*, const core::Shader::StageStatus*> parts[] = {
      {"conf:", &status.conf},
      {"vertex:", &status.vertex},
      {"geometry:", &status.geometry},
      {"fragment:", &status.fragment},
      {"link:", &status.link},
  };
  for (const auto& [header, part] : parts) {
    // AppendStatus can leave red or blue as the default style, so black is set again for each
    // header.
    box->SetDefaultStyle(wxTextAttr(wxColour(0, 0, 0)));
    box->AppendText(header);
    AppendStatus(box, part->status, part->log);
    if (part != &status.link) box->AppendText("\n");
  }
}

void ShaderEditDialog::AppendStatus(wxTextCtrl* box, int status, std::string log) {
  if (!log.empty()) {
    if (status == 1) box->SetDefaultStyle(wxTextAttr(wxColour(255, 0, 0)));
    // A log of line feeds alone is not empty, so it comes here, is trimmed to nothing and prints
    // nothing, even for status 3. "\nerror\n\n" prints as "error".
    boost::algorithm::trim_if(log, [](char c) { return c == '\n'; });
    box->AppendText(wxString::FromUTF8(log.data(), log.size()));
  } else if (status == 3) {
    box->SetDefaultStyle(wxTextAttr(wxColour(0, 0, 255)));
    box->AppendText(_("OK"));
  }
}

}  // namespace yoreva::app
