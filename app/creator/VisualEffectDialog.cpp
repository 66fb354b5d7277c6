/*
 * Shows the scene's visual effects as a column of panels and writes the user's edits straight into
 * the scene and its effects. The chain travels in a loop: adding and removing build a changed copy
 * and store it in the scene, the scene's signal queues a refresh, and the refresh takes a new copy
 * and matches the panels to it. Parameter and on/off edits skip that loop and go from the control
 * to the effect under its mutex. Where an effect's and its shader's mutex are both needed, the
 * effect's is taken first.
 */
#include "app/creator/VisualEffectDialog.h"

#include "app/App.h"
#include "app/component/SharedPtrDataObject.h"
#include "app/creator/VisualEffectCommands.h"
#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "common/ui/ywWidgetStyle.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/VisualEffect.h"

#include <boost/filesystem.hpp>
#include <boost/thread/locks.hpp>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace yoreva::app {

namespace {

// The event table catches kAddId for the whole dialog; kRemoveId is shared by the "X" of each
// panel, so its handler is bound on the panel, which tells it the effect.
constexpr int kAddId = 6000;
constexpr int kRemoveId = 6001;

// A regular file whose name ends with ".yvfx", in any case.
bool IsEffectFile(const wxString& name) {
  namespace fs = boost::filesystem;
  // With an error code a missing or unreadable path answers false instead of throwing. The suffix
  // is tested first, so other names cost no file system access.
  boost::system::error_code ec;
  return name.Lower().EndsWith(".yvfx") && fs::is_regular_file(fs::path(name.utf8_string()), ec);
}

bool IsFolder(const wxString& name) {
  namespace fs = boost::filesystem;
  boost::system::error_code ec;
  return fs::is_directory(fs::path(name.utf8_string()), ec);
}

wxString Number(int value) { return wxString::Format("%d", value); }

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(VisualEffectDialog, wxDialog)
  EVT_BUTTON(kAddId, VisualEffectDialog::OnAdd)
  EVT_UPDATE_UI(kAddId, VisualEffectDialog::OnUpdateAdd)
wxEND_EVENT_TABLE()
// clang-format on

VisualEffectDialog::VisualEffectDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Visual Effect"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog") {
  add_button = new wxButton(this, kAddId, "+", wxDefaultPosition, FromDIP(wxSize(24, 24)));
  ui::AddWidgetStyle(add_button, ui::kCompactButtonStyle);
  // Stays disabled until OnUpdateAdd finds both a model and a scene.
  add_button->Disable();
  scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(240, 480)), wxVSCROLL, "panel");
  // Vertical scrolling only, in steps of 20 pixels.
  scrolled->SetScrollRate(0, 20);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->AddStretchSpacer(1);
  top->Add(add_button, 0, wxEXPAND);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(top, 0, wxEXPAND);
  sizer->Add(scrolled, 1, wxEXPAND);
  SetSizerAndFit(sizer);
  SetDropTarget(new DropTarget(this));
}

VisualEffectDialog::~VisualEffectDialog() = default;

// Asked by the toolkit's UI updates, so SetModel and SetScene need not touch the button
// themselves.
void VisualEffectDialog::OnUpdateAdd(wxUpdateUIEvent& event) { event.Enable(model && scene); }

void VisualEffectDialog::OnAdd(wxCommandEvent&) {
  // The file chooser is a function the application may have left unset; an empty path from it adds
  // nothing.
  if (!model || !scene || !GetApp().open_visual_effect_function) return;
  const std::wstring path = GetApp().open_visual_effect_function(this);
  if (!path.empty()) AddVisualEffect(path);
}

// The model only gates adding. The copied chain is not read again here, so the panels are rebuilt
// from the copy already held.
void VisualEffectDialog::SetModel(const std::shared_ptr<core::Model>& song) {
  model = song;
  Rebuild();
}

void VisualEffectDialog::SetScene(const std::shared_ptr<core::Scene>& shown) {
  scene_connection.disconnect();
  scene = shown;
  if (scene) {
    // The copy and the connection share one hold of the lock: the chain is replaced under the same
    // lock, so no change can fall between them and be missed.
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    effects = scene->visual_effects;
    // Emitted under the scene's lock: the rebuild waits for the event loop.
    scene_connection = scene->effects_changed.connect(
        [this](const core::Scene::EffectList&) { CallAfter(&VisualEffectDialog::RefreshFromScene); });
  } else {
    effects.clear();
  }
  Rebuild();
}

// Reads whichever scene is current when the queued call runs, so a call left over from an earlier
// scene just shows the present chain once more.
void VisualEffectDialog::RefreshFromScene() {
  if (scene) {
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    effects = scene->visual_effects;
  } else {
    effects.clear();
  }
  Rebuild();
}

void VisualEffectDialog::Rebuild() {
  // Detaches the windows without destroying them; a kept panel has to leave its old sizer before
  // it can be added to the new one.
  if (wxSizer* old_sizer = scrolled->GetSizer()) old_sizer->Clear(false);
  // `old` holds the panels not yet matched to an effect. With panels for A and B and a new chain
  // of B, C, the panel of B is reused, C gets a new one and that of A stays in `old` to be
  // destroyed below.
  std::vector<VisualEffectConfigPanel*> old = std::move(panels);
  panels.clear();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (const std::shared_ptr<core::VisualEffect>& effect : effects) {
    VisualEffectConfigPanel* panel = nullptr;
    auto kept = std::find_if(old.begin(), old.end(), [&](VisualEffectConfigPanel* p) { return p->effect == effect; });
    if (kept != old.end()) {
      panel = *kept;
      // A matched panel leaves `old`, so an effect that stands twice in the chain gets a second
      // panel instead of one panel being placed twice.
      old.erase(kept);
      panel->UpdateValues();
    } else {
      // Its "X" comes up to the panel, bound once for the panel's effect.
      panel = new VisualEffectConfigPanel(scrolled, effect, scene);
      panel->Bind(
          wxEVT_BUTTON, [this, target = std::weak_ptr<core::VisualEffect>(effect)](wxCommandEvent&) {
            // The panel outlives its own click: the removal only changes the scene, and the
            // rebuild that destroys the panel runs later from the event loop.
            if (auto removed = target.lock()) RemoveEffect(removed);
          },
          kRemoveId);
    }
    sizer->Add(panel, 0, wxEXPAND | wxALL, FromDIP(8));
    panels.push_back(panel);
  }
  // Deletes the previous sizer too, which was emptied at the top.
  scrolled->SetSizer(sizer, true);
  for (VisualEffectConfigPanel* panel : old) panel->Destroy();
  // Takes the scroll range from the new sizer, so it has to follow SetSizer and the destroying of
  // the old panels.
  scrolled->FitInside();
  Layout();
}

void VisualEffectDialog::AddVisualEffect(const std::wstring& path) {
  if (!model || !scene || path.empty()) return;
  const core::ResourceEntry entry = core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);
  // Compiled and at its defaults, as the chain editor adds it, so that it is drawn.
  const std::shared_ptr<core::VisualEffect> effect = CreateVisualEffect(scene, entry);
  if (!effect) return;
  std::vector<std::shared_ptr<core::VisualEffect>> chain;
  {
    // Shared is enough for reading. The block ends before StoreVisualEffects, which takes the same
    // lock exclusively and would wait forever on this hold.
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    chain = scene->visual_effects;
  }
  chain.push_back(effect);
  // The panels are not touched here; the new one appears when the scene's signal brings the dialog
  // to RefreshFromScene.
  StoreVisualEffects(scene, chain);
}

void VisualEffectDialog::RemoveEffect(const std::shared_ptr<core::VisualEffect>& effect) {
  if (!scene) return;
  std::vector<std::shared_ptr<core::VisualEffect>> chain;
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    chain = scene->visual_effects;
  }
  // Moves the kept entries to the front: from A, B, A without A only B remains and `end` stands at
  // index 1.
  const auto end = std::remove(chain.begin(), chain.end(), effect);
  // An effect that is not in the chain ends here, so the scene emits nothing and the song is not
  // marked modified.
  if (end == chain.end()) return;
  chain.erase(end, chain.end());
  StoreVisualEffects(scene, chain);
}

VisualEffectDialog::DropTarget::DropTarget(VisualEffectDialog* dialog) : dialog_(dialog) {
  // The drop target owns the composite and the composite owns the file object; files_ is only a
  // borrowed pointer to it.
  auto* composite = new wxDataObjectComposite;
  files_ = new wxFileDataObject;
  composite->Add(files_, true);
  SetDataObject(composite);
  SetDefaultAction(wxDragCopy);
}

wxDragResult VisualEffectDialog::DropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnDragOver %d %d", x, y);
  if (!dialog_) return wxDragNone;
  if (!GetDropData(*this)) {
    // Files from another program: the toolkit shows their names only at the drop, where they are
    // judged; until then a file list is taken.
    return GetMatchingPair() == files_->GetFormat() ? wxDragCopy : wxDragNone;
  }
  if (GetMatchingPair() != files_->GetFormat()) return wxDragNone;
  for (const wxString& name : files_->GetFilenames())
    if (IsEffectFile(name) || IsFolder(name)) return wxDragCopy;
  return wxDragNone;
}

wxDragResult VisualEffectDialog::DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnData %d %d", x, y);
  if (!dialog_ || !GetDropData(*this) || GetMatchingPair() != files_->GetFormat()) return wxDragNone;
  const wxArrayString names = files_->GetFilenames();
  // Each file goes through a full copy and store of the chain, so the next one is appended after
  // it and the order of the names is kept.
  for (const wxString& name : names)
    if (IsEffectFile(name)) dialog_->AddVisualEffect(from_utf8(name.utf8_string()));
  return wxDragCopy;
}

VisualEffectConfigPanel::VisualEffectConfigPanel(wxWindow* parent, std::shared_ptr<core::VisualEffect> effect_,
                                                 std::shared_ptr<core::Scene> scene_)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      effect(std::move(effect_)),
      scene(std::move(scene_)) {
  name_label = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "staticText");
  on_box = new wxCheckBox(this, wxID_ANY, _("on"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
  on_box->Bind(wxEVT_CHECKBOX, &VisualEffectConfigPanel::OnCheck, this);
  remove_button = new wxButton(this, kRemoveId, "X", wxDefaultPosition, FromDIP(wxSize(18, 18)), 0,
                               wxDefaultValidator, "button");
  ui::AddWidgetStyle(remove_button, ui::kCompactButtonStyle);
  auto* sizer = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
  auto* head = new wxBoxSizer(wxHORIZONTAL);
  head->Add(name_label, 1);
  head->Add(remove_button);
  sizer->Add(head, 0, wxEXPAND);
  sizer->Add(on_box);
  sizer->AddSpacer(FromDIP(5));
  if (effect) {
    // Held while the rows are built, so that the shader and its parameter list stay the same from
    // the first row to the last.
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    if (const std::shared_ptr<core::Shader> shader = effect->shader) {
      core::Shader::Lock shader_lock(shader->mutex);
      name_label->SetLabel(shader->name);
      for (std::size_t i = 0; i < shader->params.size(); ++i) {
        Row row;
        row.label = new wxStaticText(this, wxID_ANY, shader->params[i].name, wxDefaultPosition, FromDIP(wxSize(80, -1)),
                                     wxST_NO_AUTORESIZE, "staticText");
        row.slider = new wxSlider(this, wxID_ANY, 0, 0, 255, wxDefaultPosition, FromDIP(wxSize(80, -1)),
                                  wxSL_HORIZONTAL, wxDefaultValidator, "slider");
        row.field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(30, -1)),
                                   wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
        ui::AddWidgetStyle(row.field, ui::kCompactFieldStyle);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        line->Add(row.label);
        line->Add(row.slider, 1);
        line->Add(row.field);
        sizer->Add(line, 0, wxEXPAND);
        // Captures the index by value: row i edits byte i for the panel's whole life.
        const auto slid = [this, i](wxScrollEvent& event) { OnSlider(event, i); };
        // The thumb's tracking event is among them, so the effect changes while the slider is
        // still being dragged.
        for (const auto* type : {&wxEVT_SCROLL_TOP, &wxEVT_SCROLL_BOTTOM, &wxEVT_SCROLL_LINEUP, &wxEVT_SCROLL_LINEDOWN,
                                 &wxEVT_SCROLL_PAGEUP, &wxEVT_SCROLL_PAGEDOWN, &wxEVT_SCROLL_THUMBTRACK,
                                 &wxEVT_SCROLL_THUMBRELEASE, &wxEVT_SCROLL_CHANGED}) {
          row.slider->Bind(*type, slid);
        }
        row.field->Bind(wxEVT_TEXT_ENTER, [this, i](wxCommandEvent& event) { OnTextEnter(event, i); });
        row.field->Bind(wxEVT_KILL_FOCUS, [this, i](wxFocusEvent& event) { OnTextKillFocus(event, i); });
        rows.push_back(row);
      }
    }
  }
  // Needs the rows built above, whose sliders start at 0 and whose fields start empty.
  UpdateValues();
  SetSizer(sizer);
}

VisualEffectConfigPanel::~VisualEffectConfigPanel() = default;

void VisualEffectConfigPanel::UpdateValues() {
  if (!effect) return;
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  // Setting the box, the sliders and, through ChangeValue, the fields from code sends no event, so
  // showing a value does not store it again.
  on_box->SetValue(effect->on);
  const std::shared_ptr<core::Shader> shader = effect->shader;
  if (!shader) return;
  core::Shader::Lock shader_lock(shader->mutex);
  std::vector<std::uint8_t> params = effect->params;
  // Missing bytes are filled with 0 and stored in the effect, because SetParam changes only bytes
  // that exist: 10, 20 for four parameters becomes 10, 20, 0, 0. Surplus bytes are left alone.
  if (params.size() < shader->params.size()) {
    params.resize(shader->params.size(), 0);
    effect->set_params(params);
  }
  // The rows were made for the shader's parameters at construction; if the count differs now, only
  // those present on both sides are filled.
  for (std::size_t j = 0; j < shader->params.size() && j < rows.size(); ++j) {
    rows[j].label->SetLabel(shader->params[j].name);
    rows[j].slider->SetValue(params[j]);
    rows[j].field->ChangeValue(Number(params[j]));
  }
}

void VisualEffectConfigPanel::OnCheck(wxCommandEvent&) {
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  if (effect->on != on_box->GetValue()) effect->set_on(on_box->GetValue());
}

void VisualEffectConfigPanel::OnSlider(wxScrollEvent& event, std::size_t index) {
  if (index >= rows.size()) return;
  const int value = std::clamp(event.GetPosition(), 0, 255);
  rows[index].field->ChangeValue(Number(value));
  SetParam(index, value);
}

void VisualEffectConfigPanel::OnTextEnter(wxCommandEvent& event, std::size_t index) {
  if (index < rows.size()) SetParamText(index, event.GetString());
}

void VisualEffectConfigPanel::OnTextKillFocus(wxFocusEvent& event, std::size_t index) {
  // Leaving the field commits its text just as Enter does; after Enter this stores the same value
  // once more.
  if (index < rows.size()) SetParamText(index, rows[index].field->GetValue());
  // The toolkit needs the focus event for its own handling of the native control.
  event.Skip();
}

void VisualEffectConfigPanel::SetParamText(std::size_t index, const wxString& text) {
  if (index >= rows.size()) return;
  double number = 0;
  // Parses with a decimal point whatever the user's locale, so "12,5" is refused. NaN is refused
  // too, since it would pass both comparisons below and reach the cast.
  if (text.ToCDouble(&number) && !std::isnan(number)) {
    const double whole = std::trunc(number);
    // Clamped while still a double, because a number such as 1e20 does not fit an int. "12.9"
    // gives 12, "-3" gives 0 and "300" gives 255.
    const int value = whole < 1 ? 0 : whole > 255 ? 255 : static_cast<int>(whole);
    rows[index].field->ChangeValue(Number(value));
    rows[index].slider->SetValue(value);
    SetParam(index, value);
  } else {
    // The slider still holds the last accepted value, so it serves as the undo of a bad entry.
    rows[index].field->ChangeValue(Number(std::clamp(rows[index].slider->GetValue(), 0, 255)));
  }
}

// Reads the bytes, changes one and stores them all under one hold of the mutex, so a change to
// another byte cannot be lost in between. The callers pass 0 to 255; the cast would wrap anything
// else.
void VisualEffectConfigPanel::SetParam(std::size_t index, int value) {
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  std::vector<std::uint8_t> params = effect->params;
  if (index < params.size()) params[index] = static_cast<std::uint8_t>(value);
  effect->set_params(params);
}

}  // namespace yoreva::app
