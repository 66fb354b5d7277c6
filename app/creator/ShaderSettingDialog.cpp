/*
 * Shows a panel for each shader slot of a song and ties its checkbox, sliders and number fields to
 * the current scene's setting for that slot. Load takes names, labels and enabled rows from the
 * song's shaders; UpdateControls then takes the values from the scene. Slider moves and typed
 * numbers meet in SetParam, which stores a byte and marks the scene's setting and the song as
 * changed. Where locks nest, the order is the song's shader_mutex, then the scene's mutex, then
 * that of a single setting or shader; new code has to keep it to avoid a deadlock.
 */
#include "app/creator/ShaderSettingDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <mutex>
#include <sstream>

#include "app/FileDialogs.h"
#include "app/creator/ShaderEditDialog.h"
#include "core/engine/Core.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/yss/yss.h"

namespace yoreva::app {

namespace {

// The whole text as a number in the C locale, truncated toward zero and clamped to 0..255;
// false for anything else.
bool ParseParam(const wxString& text, int& value) {
  std::istringstream in(text.ToStdString());
  // Keeps "." as the decimal point whatever locale the application has set.
  in.imbue(std::locale::classic());
  double number = 0;
  in >> number;
  if (in.fail() || !std::isfinite(number)) return false;
  // Looks for anything left after the number: "12" ends the stream and passes, while "12 " leaves
  // a blank and is refused. Empty text has already failed above.
  in.peek();
  if (!in.eof()) return false;
  // Clamped before the cast, since converting a double that does not fit an int is undefined. 12.9
  // gives 12, -5 gives 0 and 1e10 gives 255.
  value = static_cast<int>(std::clamp(number, 0.0, 255.0));
  return true;
}

// The setting's scene counts the change and the song is modified; the caller holds the setting's
// mutex.
void MarkModified(const std::shared_ptr<core::ShaderConfig>& config) {
  config->change_link.add();
  if (auto owner = config->owner.lock()) owner->mark_modified();
}

}  // namespace

ShaderSettingDialog::ShaderSettingDialog(wxWindow* parent, std::shared_ptr<core::Core> engine)
    : wxDialog(parent, wxID_ANY, wxString()), core(std::move(engine)) {
  SetOwnBackgroundColour(wxColour(170, 170, 170));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots[i];
    slot.panel = new wxPanel(this);
    wxPanel* panel = slot.panel;
    slot.on = new wxCheckBox(panel, kIdOn + i, "on");
    slot.name = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, panel->FromDIP(wxSize(80, -1)),
                                 wxALIGN_RIGHT);
    slot.edit = new wxButton(panel, kIdEdit + i, "Edit");
    slot.import = new wxButton(panel, kIdImport + i, _("Import"));
    slot.on->Bind(wxEVT_CHECKBOX, &ShaderSettingDialog::OnCheck, this);
    slot.edit->Bind(wxEVT_BUTTON, &ShaderSettingDialog::OnEdit, this);
    slot.import->Bind(wxEVT_BUTTON, &ShaderSettingDialog::OnImport, this);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(panel->FromDIP(5));
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(slot.name, 0, wxALIGN_CENTER_VERTICAL);
    head->AddSpacer(panel->FromDIP(8));
    head->Add(slot.edit);
    head->Add(slot.import);
    column->Add(head);
    column->AddSpacer(panel->FromDIP(5));
    column->Add(new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
                wxEXPAND | wxTOP | wxBOTTOM, panel->FromDIP(2));
    column->AddSpacer(panel->FromDIP(10));
    auto* check_row = new wxBoxSizer(wxHORIZONTAL);
    // The width of the name plus the gap after it, which puts the checkbox under the Edit button.
    check_row->AddSpacer(panel->FromDIP(80 + 8));
    check_row->Add(slot.on);
    column->Add(check_row, 0, wxEXPAND);

    for (int j = 0; j < kParams; ++j) {
      slot.labels[j] = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition,
                                        panel->FromDIP(wxSize(80, -1)), wxALIGN_RIGHT);
      // The id carries slot and parameter together: slot 2, parameter 3 is offset 4 * 2 + 3 = 11,
      // and the handlers get them back as 11 / 4 = 2 and 11 % 4 = 3. This holds only while j stays
      // below 4.
      slot.sliders[j] = new wxSlider(panel, kIdSlider + 4 * i + j, 0, 0, 255, wxDefaultPosition,
                                     panel->FromDIP(wxSize(200, -1)), wxSL_HORIZONTAL);
      // Without wxTE_PROCESS_ENTER the field would not send wxEVT_TEXT_ENTER.
      slot.numbers[j] = new wxTextCtrl(panel, kIdNumber + 4 * i + j, wxString(), wxDefaultPosition,
                                       panel->FromDIP(wxSize(30, -1)), wxTE_PROCESS_ENTER);
      // Binding the tracking events as well as the final ones makes the value follow the thumb
      // during a drag. One drag can report the same position more than once, and the handler just
      // stores it again.
      for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                               wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                               wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
        slot.sliders[j]->Bind(type, &ShaderSettingDialog::OnScroll, this);
      }
      slot.numbers[j]->Bind(wxEVT_TEXT_ENTER, &ShaderSettingDialog::OnTextEnter, this);
      // Applies a number that was typed and then left with Tab or the mouse instead of Enter.
      slot.numbers[j]->Bind(wxEVT_KILL_FOCUS, &ShaderSettingDialog::OnTextKillFocus, this);
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(slot.labels[j], 0, wxALIGN_CENTER_VERTICAL);
      row->Add(slot.sliders[j], 1);
      row->Add(slot.numbers[j]);
      column->Add(row, 0, wxEXPAND);
    }
    panel->SetSizer(column);

    sizer->AddSpacer(FromDIP(3));
    sizer->Add(panel, 0, wxEXPAND | wxTOP | wxBOTTOM, FromDIP(3));
  }
  sizer->AddSpacer(FromDIP(3));
  SetSizerAndFit(sizer);
  Bind(wxEVT_ACTIVATE, &ShaderSettingDialog::OnActivate, this);
}

ShaderSettingDialog::~ShaderSettingDialog() = default;

void ShaderSettingDialog::UpdateTitle(const std::wstring& project, const std::wstring& scene_part) {
  // Both parts are kept so that one can change without the other. UpdateControls passes
  // project_title itself back in, so this can be a self-assignment, which leaves the string
  // unchanged. "Demo" and "Intro" give "Visual Effect - Demo - Intro"; an empty part is left out
  // along with its dash.
  project_title = project;
  scene_title = scene_part;
  wxString title = "Visual Effect";
  if (!project.empty()) title += " - " + wxString(project);
  if (!scene_part.empty()) title += " - " + wxString(scene_part);
  SetTitle(title);
}

// Empties and disables one parameter row. Neither SetValue on the slider nor ChangeValue sends an
// event, so blanking a row does not write a zero into the scene.
void ShaderSettingDialog::BlankRow(Slot& slot, int j) {
  slot.labels[j]->SetLabel(wxString());
  slot.sliders[j]->SetValue(0);
  slot.sliders[j]->Disable();
  slot.numbers[j]->ChangeValue(wxString());
  slot.numbers[j]->Disable();
}

void ShaderSettingDialog::Load(std::shared_ptr<core::Model> song) {
  model = std::move(song);
  // Marks the slots that a shader has filled; the last loop blanks the rest.
  std::array<bool, kSlots> shown{};
  if (model) {
    std::lock_guard<std::recursive_mutex> model_lock(model->shader_mutex);
    const std::vector<std::shared_ptr<core::Shader>> shaders = model->shaders;
    // Shaders beyond the last slot are not shown, and a null entry leaves its slot to be blanked
    // below.
    for (std::size_t i = 0; i < shaders.size() && i < slots.size(); ++i) {
      if (!shaders[i]) continue;
      Slot& slot = slots[i];
      std::lock_guard<std::mutex> lock(shaders[i]->mutex);
      slot.name->SetLabel(shaders[i]->name);
      const auto& params = shaders[i]->params;
      for (int j = 0; j < kParams; ++j) {
        // A shader with two parameters enables rows 0 and 1 and blanks the others.
        if (static_cast<std::size_t>(j) < params.size()) {
          slot.labels[j]->SetLabel(params[j].name);
          slot.sliders[j]->Enable();
          slot.numbers[j]->Enable();
        } else {
          BlankRow(slot, j);
        }
      }
      shown[i] = true;
    }
  }
  for (int i = 0; i < kSlots; ++i) {
    // Both buttons need only a song, not a shader in the slot: Edit can make the missing shader
    // and Import can put one there.
    slots[i].edit->Enable(model != nullptr);
    slots[i].import->Enable(model != nullptr);
    if (shown[i]) continue;
    slots[i].name->SetLabel(wxString());
    for (int j = 0; j < kParams; ++j) BlankRow(slots[i], j);
  }
}

// Shows the values of the given scene, or of none: the checkboxes are then cleared and disabled
// and the title loses its scene part.
void ShaderSettingDialog::UpdateControls(std::shared_ptr<core::Scene> shown) {
  scene = std::move(shown);
  for (Slot& slot : slots) slot.on->Enable(scene != nullptr);
  if (!scene) {
    for (Slot& slot : slots) slot.on->SetValue(false);
    UpdateTitle(project_title, std::wstring());
    return;
  }
  {
    boost::unique_lock<core::Scene::Mutex> scene_lock(scene->mutex);
    for (std::size_t i = 0; i < scene->shader_configs.size() && i < slots.size(); ++i) {
      const auto& config = scene->shader_configs[i];
      if (!config) continue;
      std::lock_guard<std::mutex> lock(config->mutex);
      slots[i].on->SetValue(config->on);
      for (int j = 0; j < kParams; ++j) {
        slots[i].sliders[j]->SetValue(config->params[j]);
        // The cast makes the stored byte print as a number, and ChangeValue keeps the display from
        // counting as an edit.
        slots[i].numbers[j]->ChangeValue(wxString::Format("%d", static_cast<int>(config->params[j])));
      }
    }
  }
  // name() takes the scene lock itself.
  UpdateTitle(project_title, scene->name());
}

void ShaderSettingDialog::OnActivate(wxActivateEvent& event) {
  if (event.GetActive()) {
    // The song and scene may have changed while another window was active, so everything is read
    // again from the same two objects.
    Load(model);
    UpdateControls(scene);
  }
  // Lets wxWidgets go on with its own handling of the activation.
  event.Skip();
}

void ShaderSettingDialog::OnCheck(wxCommandEvent& event) {
  const int i = event.GetId() - kIdOn;
  if (i < 0 || i >= kSlots || !scene) return;
  boost::unique_lock<core::Scene::Mutex> scene_lock(scene->mutex);
  // The scene may hold fewer settings than there are slots, or a null one, and the checkbox then
  // changes nothing.
  if (static_cast<std::size_t>(i) >= scene->shader_configs.size() || !scene->shader_configs[i]) return;
  const auto& config = scene->shader_configs[i];
  std::lock_guard<std::mutex> lock(config->mutex);
  config->on = slots[i].on->GetValue();
  MarkModified(config);
}

void ShaderSettingDialog::OnScroll(wxScrollEvent& event) {
  const int k = event.GetId() - kIdSlider;
  // The sign needs its own test: -1 / 4 is 0 in C++, so a negative offset would otherwise pass for
  // slot 0.
  if (k < 0 || k / 4 >= kSlots) return;
  const int i = k / 4;
  const int j = k % 4;
  const int value = std::clamp(event.GetPosition(), 0, 255);
  slots[i].numbers[j]->ChangeValue(wxString::Format("%d", value));
  SetParam(i, j, value);
}

// Takes the combined offset of slot and parameter. Text that is not a number leaves the slider and
// the scene as they were.
void ShaderSettingDialog::ApplyText(int k, const wxString& text) {
  if (k < 0 || k / 4 >= kSlots) return;
  int value = 0;
  if (!ParseParam(text, value)) return;
  slots[k / 4].sliders[k % 4]->SetValue(value);
  SetParam(k / 4, k % 4, value);
}

void ShaderSettingDialog::OnTextEnter(wxCommandEvent& event) { ApplyText(event.GetId() - kIdNumber, event.GetString()); }

void ShaderSettingDialog::OnTextKillFocus(wxFocusEvent& event) {
  const int k = event.GetId() - kIdNumber;
  // A focus event carries no text, so it is read from the field, and the offset must be checked
  // before it indexes the slots. Skip then lets the control finish its own focus handling.
  if (k >= 0 && k / 4 < kSlots) ApplyText(k, slots[k / 4].numbers[k % 4]->GetValue());
  event.Skip();
}

// The common end of the slider and text paths. It stores only if the song has this slot and the
// scene has a setting for it; otherwise the call does nothing.
void ShaderSettingDialog::SetParam(int i, int j, int value) {
  if (!model || !scene) return;
  std::lock_guard<std::recursive_mutex> model_lock(model->shader_mutex);
  if (i < 0 || i >= kSlots || static_cast<std::size_t>(i) >= model->shaders.size() || j < 0 || j >= kParams) return;
  boost::unique_lock<core::Scene::Mutex> scene_lock(scene->mutex);
  if (static_cast<std::size_t>(i) >= scene->shader_configs.size() || !scene->shader_configs[i]) return;
  const auto& config = scene->shader_configs[i];
  std::lock_guard<std::mutex> lock(config->mutex);
  // Both callers clamp to 0..255, so the narrowing loses nothing.
  config->params[j] = static_cast<std::uint8_t>(value);
  MarkModified(config);
}

void ShaderSettingDialog::OnEdit(wxCommandEvent& event) {
  if (!model) return;
  std::lock_guard<std::recursive_mutex> model_lock(model->shader_mutex);
  // A copy of the list, written back only if a shader had to be made for an empty slot.
  std::vector<std::shared_ptr<core::Shader>> shaders = model->shaders;
  const int i = event.GetId() - kIdEdit;
  if (i < 0 || i >= kSlots || static_cast<std::size_t>(i) >= shaders.size()) return;
  Slot& slot = slots[i];
  if (!slot.editor) {
    if (!shaders[i]) {
      shaders[i] = core::Shader::make(model);
      model->shaders = shaders;
      model->mark_modified();
    }
    // Made once for each slot and then reused. As a child window it is destroyed along with this
    // dialog.
    slot.editor = new ShaderEditDialog(this, core);
  }
  // Bound anew at each click, since the slot may hold another shader by now. This also reloads the
  // pages from the shader.
  slot.editor->SetShader(shaders[i]);
  slot.editor->Show();
  slot.editor->Raise();
}

void ShaderSettingDialog::OnImport(wxCommandEvent& event) {
  // An own reference keeps the song alive while the file dialog runs its event loop, during which
  // model may be replaced.
  const std::shared_ptr<core::Model> song = model;
  const int i = event.GetId() - kIdImport;
  if (!song || i < 0 || i >= kSlots) return;
  // Reads the song's shader list, so it is called with shader_mutex held. It also requires that
  // the dialog still shows the song the import began with.
  const auto slot_there = [&] {
    return model == song && static_cast<std::size_t>(i) < song->shaders.size();
  };
  {
    std::lock_guard<std::recursive_mutex> model_lock(song->shader_mutex);
    // Checked once before asking, so that no file dialog opens for a slot that the song does not
    // have.
    if (!slot_there()) return;
  }
  // The engine paints every frame under the slots' lock: the file is asked for and read without it.
  const std::wstring path = OpenVisualEffectFileDialog(this);
  if (path.empty()) return;
  const std::shared_ptr<core::Resource> container = core::load_resource(path);
  if (!container) return;
  core::Shader::Record record;
  // Any result but 0 ends the import with the song unchanged.
  if (core::model::yss::load_shader(container, record) != 0) return;
  const std::shared_ptr<core::Shader> shader = core::Shader::create(song, record);
  if (!shader) return;
  {
    std::lock_guard<std::recursive_mutex> model_lock(song->shader_mutex);
    // The song or its slot may have gone while the file was chosen.
    if (!slot_there()) return;
    if (core) {
      // Posted without waiting, unlike the compile in ShaderEditDialog, so the task holds its own
      // reference to the shader. The compile may still be to come when an open editor reads the
      // report below; its Refresh shows the later one.
      core->post([shader] {
        std::unique_lock<std::mutex> lock(shader->mutex);
        shader->Compile(lock);
      });
    }
    song->shaders[i] = shader;
    // An editor left open would otherwise go on writing to the shader that was just replaced.
    if (slots[i].editor) slots[i].editor->SetShader(shader);
    song->mark_modified();
  }
  // The new shader can have other parameter names and another number of them, so the rows are
  // rebuilt before the scene's values are shown again.
  Load(model);
  UpdateControls(scene);
}

}  // namespace yoreva::app
