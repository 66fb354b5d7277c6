#include "app/creator/PhonicCtrl.h"

#include "app/creator/ICommand.h"
#include "app/creator/ItemCommands.h"
#include "common/ui/ywButton.h"

#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

namespace yoreva::app {

std::shared_ptr<core::PhonicModeItemInterface> PhonicModeItemOf(const core::ItemSelection& selection) {
  return GoverningInterfaceOf<core::PhonicModeItemInterface>(selection);
}

std::vector<ui::ywButton*> FillChoicePopup(wxPopupTransientWindow* popup, const std::vector<std::string>& labels,
                                           void (*handler)(wxPopupTransientWindow*, wxCommandEvent&)) {
  std::vector<ui::ywButton*> buttons;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* button = new ui::ywButton;
    if (!wxXmlResource::Get()->LoadObject(button, popup, "button_template", "ywButton")) {
      delete button;
      buttons.push_back(nullptr);
      continue;
    }
    button->SetId(kChoiceButtonFirstId + static_cast<int>(i));
    // Narrow to wide through the C library's multibyte conversion.
    button->SetLabel(wxString(labels[i].c_str(), wxConvLibc));
    button->SetClickOnPress(true);
    button->Bind(wxEVT_BUTTON, [popup, handler](wxCommandEvent& event) { handler(popup, event); });
    sizer->Add(button, 0, wxEXPAND);
    buttons.push_back(button);
  }
  popup->SetSizerAndFit(sizer);
  return buttons;
}

void ShowChoicePopup(wxWindow* control, wxPopupTransientWindow* popup, int current) {
  const wxSize size = control->GetSize();
  popup->SetSize(size.x, popup->GetSize().y);
  const int height = popup->GetSize().y;
  const wxPoint at = control->GetScreenPosition();
  popup->Move(at.x, at.y - height);
  for (wxWindow* child : popup->GetChildren()) {
    auto* button = dynamic_cast<ui::ywButton*>(child);
    if (!button) continue;
    const bool selected = button->GetId() == current + kChoiceButtonFirstId;
    if (selected != button->IsSelected()) {
      button->SetSelected(selected);
      button->Refresh();
    }
  }
  popup->Popup(control);
}

bool CreateChoiceLabel(ui::ywStaticText* control, wxWindow* parent) {
  return wxXmlResource::Get()->LoadObject(control, parent, "choice_template", "ywStaticText");
}

// clang-format off
wxBEGIN_EVENT_TABLE(PhonicCtrl, ui::ywStaticText)
  EVT_LEFT_DOWN(PhonicCtrl::OnLeftDown)
wxEND_EVENT_TABLE()
// clang-format on

PhonicCtrl::PopupWindow::PopupWindow(wxWindow* parent) : wxPopupTransientWindow(parent, wxBORDER_NONE) {
  entries = {{"Polyphonic", core::Poly, nullptr},
             {"Monophonic", core::Mono, nullptr},
             {"Isolated", core::Isolated, nullptr},
             {"Oneshot", core::OneShot, nullptr}};
  std::vector<std::string> labels;
  for (const Entry& entry : entries) labels.push_back(entry.label);
  const std::vector<ui::ywButton*> buttons = FillChoicePopup(
      this, labels, [](wxPopupTransientWindow* self, wxCommandEvent& event) {
        static_cast<PopupWindow*>(self)->OnButton(event);
      });
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].button = buttons[i];
}

void PhonicCtrl::PopupWindow::OnButton(wxCommandEvent& event) {
  const int index = event.GetId() - kChoiceButtonFirstId;
  if (static_cast<unsigned>(index) < entries.size()) choice(index);
}

PhonicCtrl::~PhonicCtrl() { connection_.disconnect(); }

bool PhonicCtrl::Create(wxWindow* parent) {
  if (!CreateChoiceLabel(this, parent)) return false;
  popup_ = new PopupWindow(this);
  popup_->choice.connect([this](int index) { OnSelect(index); });
  return true;
}

void PhonicCtrl::SetItems(const core::ItemSelection& selection, const std::shared_ptr<core::Scene>& scene) {
  scene_ = scene;
  if (selection == selection_) return;
  connection_.disconnect();
  selection_ = selection;
  item_ = PhonicModeItemOf(selection);
  if (item_) {
    core::ItemLock lock(*item_);
    connection_ = item_->connect_phonic_mode(lock, PostingSlot(alive_, [this] { UpdateChoice(); }));
  }
  UpdateChoice();
  Refresh();
}

void PhonicCtrl::UpdateChoice() {
  int index = -1;
  if (item_) {
    core::ItemLock lock(*item_);
    const int mode = item_->phonic_mode(lock);
    for (std::size_t i = 0; i < popup_->entries.size(); ++i) {
      if (popup_->entries[i].value == mode) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  SetChoice(index);
}

void PhonicCtrl::SetChoice(int index) {
  if (index == current_) return;
  current_ = index;
  const bool valid = static_cast<unsigned>(index) < popup_->entries.size();
  SetLabel(valid ? wxString(popup_->entries[index].label.c_str(), wxConvLibc) : wxString());
  Refresh();
}

void PhonicCtrl::ShowPopup() { ShowChoicePopup(this, popup_, current_); }

void PhonicCtrl::OnLeftDown(wxMouseEvent&) {
  SetFocus();
  ShowPopup();
}

void PhonicCtrl::OnSelect(int index) {
  popup_->Dismiss();
  if (!selection_.HasItems() || !item_) return;
  if (static_cast<unsigned>(index) >= popup_->entries.size()) return;
  SetChoice(index);
  const auto mode = static_cast<core::PhonicMode>(popup_->entries[index].value);
  ExecuteCommand(this, std::make_shared<ItemPhonicModeCommand>(scene_, selection_.items, mode));
}

}  // namespace yoreva::app
