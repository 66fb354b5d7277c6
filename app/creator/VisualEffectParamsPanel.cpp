/*
 * Shows and edits one effect: the controls follow the effect's signals, and user input goes back
 * through commands. The constructor makes the fixed controls, subscribes, and calls BuildParams,
 * which copies the shader's data under locks, recreates the slider rows and the layout, and ends
 * in UpdateValues. Slider moves pass through SetParam, which writes the bytes at once and keeps
 * one command in pending_ until the scroll ends and OnSliderChanged executes it. Separately, a
 * press arms a drag and the next movement starts it, with a picture drawn by DragPicture.
 */
#include "app/creator/VisualEffectParamsPanel.h"

#include "app/App.h"
#include "app/Images.h"
#include "app/component/StageDataObjects.h"
#include "app/creator/ShaderEditorDialog.h"
#include "app/creator/VisualEffectCommands.h"
#include "common/ui/ywButton.h"
#include "common/ui/ywDropSource.h"
#include "common/ui/ywStaticText.h"
#include "common/ui/ywWidgetStyle.h"
#include "core/model/ICore.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/ShaderResource.h"
#include "core/model/VisualEffect.h"

#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/thread.h>

#include <algorithm>
#include <mutex>

namespace yoreva::app {
namespace {

const wxColour kParamsBackground(51, 49, 50);
const wxColour kParamsHover(114, 114, 114);
constexpr std::size_t kRowsPerColumn = 4;

// The experimental effect editor was asked for on the command line.
bool EffectEditorEnabled() {
  // The cast yields null when the running application is not an App; the editor then counts as
  // disabled.
  const auto* app = dynamic_cast<App*>(wxTheApp);
  return app != nullptr && app->config.experimental_visual_effect_editor;
}

}  // namespace

// Leaving the window shares the handler of a released button, so a press that wanders off the
// panel no longer arms a drag.
wxBEGIN_EVENT_TABLE(VisualEffectParamsPanel, wxPanel)
  EVT_MOTION(VisualEffectParamsPanel::OnMotion)
  EVT_LEFT_DOWN(VisualEffectParamsPanel::OnLeftDown)
  EVT_LEFT_UP(VisualEffectParamsPanel::OnLeftUp)
  EVT_LEAVE_WINDOW(VisualEffectParamsPanel::OnLeftUp)
wxEND_EVENT_TABLE()

VisualEffectParamsPanel::VisualEffectParamsPanel(wxWindow* parent, std::shared_ptr<core::VisualEffect> effect,
                                                 std::shared_ptr<core::Scene> scene)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      effect_(std::move(effect)),
      scene_(std::move(scene)) {
  SetBackgroundColour(kParamsBackground);
  SetForegroundColour(*wxWHITE);
  name_label = new ui::ywStaticText(this, wxString(), FromDIP(wxSize(81, 15)), wxALIGN_CENTRE_HORIZONTAL);
  banner_view = new ui::StaticImage(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(45, 45)));
  banner_view->SetBackgroundColour(kParamsBackground);

  // No handler is bound here: the click is a command event, so it propagates to the parent windows
  // under kIdRemove.
  remove = new ui::ywButton(this, kIdRemove, FromDIP(wxSize(15, 15)), ui::ResIcon(), wxString());
  remove->SetNormalPicture(ui::ResIcon(15, 15, res::drawEffectParam1));
  remove->SetHoverColour(kParamsHover);

  on_off = new ui::ywButton(this, wxID_ANY, FromDIP(wxSize(15, 15)), ui::ResIcon(), wxString());
  on_off->SetNormalPicture(ui::ResIcon(15, 15, res::drawEffectParam2));
  on_off->SetSelectedPicture(ui::ResIcon(15, 15, res::drawEffectParam3));
  on_off->SetHoverColour(kParamsHover);
  on_off->SetSelectedHoverColour(kParamsHover);
  on_off->Bind(wxEVT_BUTTON, &VisualEffectParamsPanel::OnOnOff, this);

  if (EffectEditorEnabled()) {
    edit = new ui::ywButton(this, kIdEdit, FromDIP(wxSize(35, 15)), ui::ResIcon(), _("Edit"));
    edit->SetForegroundColour(*wxWHITE);
    edit->SetHoverColour(kParamsHover);
    edit->Bind(wxEVT_BUTTON, &VisualEffectParamsPanel::OnEdit, this);
  }

  if (effect_) {
    // Subscribing under the effect's lock and reading the state afterwards in BuildParams means
    // that a change made under that lock is either read there or signalled.
    std::lock_guard<std::recursive_mutex> lock(effect_->mutex);
    // CallAfter queues the rebuild for the event loop, so it runs on the GUI thread whichever
    // thread signals, and not inside the signal itself.
    shader_connection_ = effect_->shader_signal.connect(
        [this](const std::shared_ptr<core::Shader>&) { CallAfter(&VisualEffectParamsPanel::BuildParams); });
    on_connection_ = effect_->on_signal.connect([this](bool on) {
      if (!wxIsMainThread()) return;
      if (on_off->IsSelected() != on) {
        on_off->SetSelected(on);
        on_off->Refresh();
      }
    });
    // Sliders and bytes can differ in number, for instance between a shader change and the queued
    // rebuild, so only the common part is copied. SetValue sends no scroll event, so this does not
    // come back through SetParam.
    params_connection_ = effect_->params_signal.connect([this](const std::vector<std::uint8_t>& bytes) {
      if (!wxIsMainThread()) return;
      for (std::size_t i = 0; i < std::min(bytes.size(), rows.size()); ++i) rows[i].second->SetValue(bytes[i]);
    });
  }
  BuildParams();
}

// The scoped connections are members, so they disconnect before the base class destroys the child
// windows their handlers use.
VisualEffectParamsPanel::~VisualEffectParamsPanel() = default;

void VisualEffectParamsPanel::BuildParams() {
  std::wstring name;
  cv::Mat4b banner;
  std::vector<core::Shader::Param> declarations;
  // Everything needed is copied out here, so both locks are released before any widget is
  // destroyed or created. Without a shader the copies stay empty, and the panel gets no name,
  // banner or rows.
  if (effect_) {
    std::lock_guard<std::recursive_mutex> lock(effect_->mutex);
    if (const std::shared_ptr<core::Shader> shader = effect_->shader) {
      core::Shader::Lock shader_lock(shader->mutex);
      if (shader->resource) {
        name = shader->resource->record.name;
        banner = shader->resource->banner_image;
      }
      // The resource's recorded name wins; the shader's own name stands in when there is no
      // resource or its name is empty.
      if (name.empty()) name = shader->name;
      declarations = shader->params;
    }
  }
  name_ = name;
  banner_ = banner;
  name_label->SetLabel(name_);
  name_label->Refresh();
  banner_view->SetImage(banner_);

  for (auto& [label, slider] : rows) {
    label->Destroy();
    slider->Destroy();
  }
  rows.clear();
  for (std::size_t i = 0; i < declarations.size(); ++i) {
    auto* label = new ui::ywStaticText(this, declarations[i].name, FromDIP(wxSize(50, 18)), wxALIGN_LEFT);
    auto* slider = new wxSlider(this, wxID_ANY, 0, 0, 255, wxDefaultPosition, FromDIP(wxSize(150, 18)),
                                wxSL_HORIZONTAL);
    ui::AddWidgetStyle(slider, ui::kCompactSliderStyle);  // the theme's slider needs more than a row
    // The wheel neither moves the slider nor scrolls the strip.
    slider->Bind(wxEVT_MOUSEWHEEL, [](wxMouseEvent&) {});
    const wxEventTypeTag<wxScrollEvent> steps[] = {wxEVT_SCROLL_TOP,       wxEVT_SCROLL_BOTTOM,
                                                   wxEVT_SCROLL_LINEUP,    wxEVT_SCROLL_LINEDOWN,
                                                   wxEVT_SCROLL_PAGEUP,    wxEVT_SCROLL_PAGEDOWN,
                                                   wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE};
    // These events write the byte live but leave the command open; only wxEVT_SCROLL_CHANGED below
    // closes it. The row index is captured by value, which holds because rows are only ever
    // replaced as a whole.
    for (const auto& type : steps) {
      slider->Bind(type, [this, i](wxScrollEvent& event) { OnSliderScroll(event, i); });
    }
    slider->Bind(wxEVT_SCROLL_CHANGED, [this, i](wxScrollEvent& event) { OnSliderChanged(event, i); });
    rows.emplace_back(label, slider);
  }

  // Clear(false) drops the old sizer's items but keeps the windows. The fixed controls must leave
  // the old layout before they are added again, since a window may belong to one sizer only.
  if (wxSizer* old = GetSizer()) old->Clear(false);
  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  auto* head = new wxBoxSizer(wxVERTICAL);
  head->AddSpacer(FromDIP(5));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddSpacer(FromDIP(8));
  buttons->Add(remove);
  buttons->AddSpacer(FromDIP(3));
  buttons->Add(on_off);
  buttons->AddSpacer(FromDIP(3));
  if (edit) buttons->Add(edit);
  head->Add(buttons, 0, wxEXPAND);
  head->AddSpacer(FromDIP(3));
  head->Add(banner_view, 0, wxLEFT, FromDIP(18));
  head->Add(name_label);
  outer->Add(head, 0, wxEXPAND);
  outer->AddSpacer(FromDIP(20));
  // Rows fill column by column: with six parameters, the pass at first = 0 takes rows 0 to 3 and
  // the pass at first = 4 takes rows 4 and 5.
  for (std::size_t first = 0; first < rows.size(); first += kRowsPerColumn) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddSpacer(FromDIP(10));
    for (std::size_t i = first; i < std::min(rows.size(), first + kRowsPerColumn); ++i) {
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(rows[i].first);
      row->Add(rows[i].second);
      column->Add(row, 0, wxEXPAND);
    }
    outer->Add(column, 0, wxEXPAND);
    outer->AddSpacer(FromDIP(19));
  }
  // SetSizer deletes the previous sizer, which was emptied above. The parent is laid out too,
  // because the number of columns changes the width this panel asks for.
  SetSizer(outer, true);
  if (GetParent()) GetParent()->Layout();
  UpdateValues();
}

void VisualEffectParamsPanel::UpdateValues() {
  if (!effect_) return;
  std::lock_guard<std::recursive_mutex> lock(effect_->mutex);
  // The flag is shown even for an effect without a shader; only the parameter part below needs
  // one.
  if (on_off->IsSelected() != effect_->on) {
    on_off->SetSelected(effect_->on);
    on_off->Refresh();
  }
  const std::shared_ptr<core::Shader> shader = effect_->shader;
  if (!shader) return;
  core::Shader::Lock shader_lock(shader->mutex);
  std::vector<std::uint8_t> bytes = effect_->params;
  // With two stored bytes and four declared parameters, two zeros are appended and the four bytes
  // stored. A longer list is not cut, so bytes beyond the declared parameters survive.
  if (bytes.size() < shader->params.size()) {
    bytes.resize(shader->params.size(), 0);
    effect_->set_params(bytes);
  }
  // The resize above guarantees a byte for each declared parameter; the row count is checked as
  // well because the rows may still be those of an earlier shader.
  for (std::size_t j = 0; j < std::min(shader->params.size(), rows.size()); ++j) {
    rows[j].first->SetLabel(shader->params[j].name);
    rows[j].second->SetValue(bytes[j]);
  }
}

void VisualEffectParamsPanel::SetParam(std::size_t index, int value) {
  if (!scene_ || !effect_) return;
  // The command must be created before the write below, while the effect still holds the bytes
  // from before the gesture. Later moves find pending_ set and reuse it.
  if (!pending_) pending_ = std::make_shared<VisualEffectParamCommand>(scene_, effect_);
  std::lock_guard<std::recursive_mutex> lock(effect_->mutex);
  std::vector<std::uint8_t> bytes = effect_->params;
  // Clamping comes before the cast, which would otherwise wrap: 300 is stored as 255, not as 44.
  // An index past the stored bytes changes none of them.
  if (index < bytes.size()) bytes[index] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
  effect_->set_params(bytes);
}

void VisualEffectParamsPanel::OnSliderScroll(wxScrollEvent& event, std::size_t index) {
  if (index >= rows.size()) return;
  SetParam(index, std::clamp(event.GetPosition(), 0, 255));
}

void VisualEffectParamsPanel::OnSliderChanged(wxScrollEvent& event, std::size_t index) {
  if (index >= rows.size()) return;
  SetParam(index, std::clamp(event.GetPosition(), 0, 255));
  if (pending_) {
    // pending_ is emptied before the command runs, so the next SetParam opens a new command
    // instead of extending the finished one.
    const std::shared_ptr<ICommand> command = std::move(pending_);
    pending_.reset();
    ExecuteCommand(this, command);
  }
}

void VisualEffectParamsPanel::OnOnOff(wxCommandEvent&) {
  if (!scene_ || !effect_) return;
  // The button does not flip itself, so its state is still the old one here. It is flipped before
  // the command runs, and an on_signal with the same value then finds nothing to redraw.
  const bool on = !on_off->IsSelected();
  on_off->SetSelected(on);
  on_off->Refresh();
  if (const auto command = CreateVisualEffectOnCommand(scene_, effect_, on)) ExecuteCommand(this, command);
}

void VisualEffectParamsPanel::OnEdit(wxCommandEvent&) {
  if (!scene_ || !effect_) return;
  // The scene refers to its model weakly, and the model to its engine; the dialog opens only while
  // both exist.
  const std::shared_ptr<core::Model> model = scene_->owner().lock();
  if (!model || !model->engine.lock()) return;
  // The weak reference turns null when the dialog is destroyed, so a click makes a new dialog then
  // and otherwise raises the existing one.
  if (!editor) editor = new ShaderEditorDialog(this, effect_);
  editor->Show();
  editor->Raise();
}

void VisualEffectParamsPanel::OnLeftDown(wxMouseEvent& event) {
  drag_armed_ = true;
  event.Skip();
}

void VisualEffectParamsPanel::OnLeftUp(wxMouseEvent& event) {
  drag_armed_ = false;
  event.Skip();
}

void VisualEffectParamsPanel::OnMotion(wxMouseEvent& event) {
  // dragging_ stays set while DoDragDrop runs its own event loop, so motion delivered during the
  // drag cannot start a second one.
  if (drag_armed_ && event.LeftIsDown() && event.Dragging() && !dragging_) {
    const wxBitmap picture = DragPicture();
    dragging_ = true;
    VisualEffectParamsPanelDataObject data;
    data.SetPanel(this);
    ui::ywDropSource drag(data, this);
    drag.SetBitmap(picture);
    drag.DoDragDrop(wxDrag_AllowMove | wxDrag_DefaultMove);
    dragging_ = false;
  }
  event.Skip();
}

wxBitmap VisualEffectParamsPanel::DragPicture() {
  const double scale = GetContentScaleFactor();
  ui::CairoRenderer renderer;
  renderer.Resize(200, 50, scale);
  cairo_t* context = renderer.context();
  if (!context) return wxBitmap();
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_paint(context);
  if (!banner_.empty()) {
    ui::CairoImage image;
    ui::update_cairo_surface(image, banner_, 1.0);
    image.Paint(context, wxRect(5, 5, 40, 40), wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 1.0f);
  }
  // Cairo paints background and banner first, and the name is then written onto the resulting
  // bitmap. The text starts at x = 55, right of the banner's end at 45, and its 145 units reach
  // the edge at 200.
  wxBitmap picture = renderer.GetBitmap();
  wxMemoryDC dc(picture);
  dc.SetFont(GetFont());
  dc.SetTextForeground(*wxWHITE);
  dc.DrawLabel(name_, wxRect(55, 0, 145, 50), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
  // Deselecting makes the DC let go of the bitmap before it is handed to the caller.
  dc.SelectObject(wxNullBitmap);
  return picture;
}

}  // namespace yoreva::app
