/*
 * Gives the control that shows and picks a phonic mode, together with the pop-up helpers that the
 * quantize control shares. SetItems binds the control to the item that governs the selection, and
 * UpdateChoice turns that item's mode into an index in PhonicChoices. That one index links
 * everything: it picks the label, the button id (first id + index) and the value to store. A press
 * opens the pop-up, whose button sends the index through the choice signal to OnSelect, which runs
 * a command over the selection. Create must succeed before a press has any effect.
 */
#include "app/creator/PhonicCtrl.h"

#include "app/creator/ICommand.h"
#include "app/creator/ItemCommands.h"
#include "common/ui/ywButton.h"

#include <gtk/gtk.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

namespace yoreva::app {
namespace {

// While a choice pop-up is open it holds the toolkit's grab, so the keys reach its own window, not
// the control that keeps the focus: there Escape closes it without a choice, as a click outside
// does, and the keys that follow go to the window of the control again.
gboolean OnChoicePopupKey(GtkWidget*, GdkEventKey* event, gpointer popup) {
  // FALSE lets the toolkit go on handling the key; TRUE below ends it, so Escape does nothing
  // beyond closing the pop-up.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<wxPopupTransientWindow*>(popup)->Dismiss();
  return TRUE;
}

}  // namespace

std::shared_ptr<core::PhonicModeItemInterface> PhonicModeItemOf(const core::ItemSelection& selection) {
  return GoverningInterfaceOf<core::PhonicModeItemInterface>(selection);
}

const std::vector<PhonicChoice>& PhonicChoices() {
  // The order matters: a position here is also the button's offset and the control's current
  // index. Entries can be added or moved without other changes in this file, as the mode is looked
  // up by value.
  static const std::vector<PhonicChoice> choices = {
      {"Polyphonic", core::Poly}, {"Monophonic", core::Mono}, {"Isolated", core::Isolated}, {"Oneshot", core::OneShot}};
  return choices;
}

std::vector<ui::ywButton*> FillChoicePopup(wxPopupTransientWindow* popup, const std::vector<std::string>& labels,
                                           void (*handler)(wxPopupTransientWindow*, wxCommandEvent&)) {
  std::vector<ui::ywButton*> buttons;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* button = new ui::ywButton;
    if (!wxXmlResource::Get()->LoadObject(button, popup, "button_template", "ywButton")) {
      delete button;
      // A null keeps the result as long as `labels`, so buttons[i] still belongs to label i; the
      // constructors of the pop-ups index it without a check. The other entries keep their ids and
      // still work.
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
  g_signal_connect(popup->GetHandle(), "key-press-event", G_CALLBACK(OnChoicePopupKey), popup);
  return buttons;
}

void ShowChoicePopup(wxWindow* control, wxPopupTransientWindow* popup, int current) {
  const wxSize size = control->GetSize();
  // The width is set first and the height read back after it, since the height decides the
  // position. With the control at (100, 500) on the screen and a pop-up 120 high, the pop-up goes
  // to (100, 380) and its lower edge meets the control's top.
  popup->SetSize(size.x, popup->GetSize().y);
  const int height = popup->GetSize().y;
  const wxPoint at = control->GetScreenPosition();
  popup->Move(at.x, at.y - height);
  for (wxWindow* child : popup->GetChildren()) {
    auto* button = dynamic_cast<ui::ywButton*>(child);
    if (!button) continue;
    // With `current` -1 the id sought is 6008, one below the first button, so no button is
    // selected and an earlier selection is cleared.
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
  std::vector<std::string> labels;
  for (const PhonicChoice& choice : PhonicChoices()) {
    entries.push_back(Entry{choice.label, choice.value, nullptr});
    labels.push_back(choice.label);
  }
  const std::vector<ui::ywButton*> buttons = FillChoicePopup(
      this, labels, [](wxPopupTransientWindow* self, wxCommandEvent& event) {
        // The cast holds because FillChoicePopup hands back the very pop-up it was given, here
        // `this`. The lambda captures nothing, as the handler is a plain function pointer.
        static_cast<PopupWindow*>(self)->OnButton(event);
      });
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].button = buttons[i];
}

void PhonicCtrl::PopupWindow::OnButton(wxCommandEvent& event) {
  // Id 6011 gives index 2, "Isolated". An id below the first gives a negative index, which becomes
  // a huge unsigned number and fails the one range check.
  const int index = event.GetId() - kChoiceButtonFirstId;
  if (static_cast<unsigned>(index) < entries.size()) choice(index);
}

// Members are destroyed in reverse order, so alive_ would go before connection_; disconnecting
// here ends the signal while the token still exists.
PhonicCtrl::~PhonicCtrl() { connection_.disconnect(); }

bool PhonicCtrl::Create(wxWindow* parent) {
  if (!CreateChoiceLabel(this, parent)) return false;
  // The pop-up is a child window of the control, so the toolkit destroys it with its parent;
  // popup_ is a plain pointer that owns nothing.
  popup_ = new PopupWindow(this);
  popup_->choice.connect([this](int index) { OnSelect(index); });
  return true;
}

void PhonicCtrl::SetItems(const core::ItemSelection& selection, const std::shared_ptr<core::Scene>& scene) {
  // The scene is taken even when the selection is unchanged, because OnSelect passes it to the
  // command.
  scene_ = scene;
  if (selection == selection_) return;
  connection_.disconnect();
  selection_ = selection;
  item_ = PhonicModeItemOf(selection);
  if (item_) {
    // The lock covers the connecting only. It ends with this block, before UpdateChoice takes its
    // own.
    core::ItemLock lock(*item_);
    connection_ = item_->connect_phonic_mode(lock, PostingSlot(alive_, [this] { UpdateChoice(); }));
  }
  UpdateChoice();
  Refresh();
}

void PhonicCtrl::UpdateChoice() {
  // Stays -1 without an item or when its mode is not among the choices; the label is then empty.
  int index = -1;
  if (item_) {
    core::ItemLock lock(*item_);
    const int mode = item_->phonic_mode(lock);
    const std::vector<PhonicChoice>& choices = PhonicChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (choices[i].value == mode) {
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
  const std::vector<PhonicChoice>& choices = PhonicChoices();
  const bool valid = static_cast<unsigned>(index) < choices.size();
  SetLabel(valid ? wxString(choices[index].label.c_str(), wxConvLibc) : wxString());
  Refresh();
}

void PhonicCtrl::ShowPopup() {
  if (popup_) ShowChoicePopup(this, popup_, current_);
}

void PhonicCtrl::OnLeftDown(wxMouseEvent&) {
  if (!popup_) return;
  SetFocus();
  ShowPopup();
}

void PhonicCtrl::OnSelect(int index) {
  // The pop-up closes first, even when one of the checks below then drops the pick.
  if (popup_) popup_->Dismiss();
  if (!selection_.HasItems() || !item_) return;
  const std::vector<PhonicChoice>& choices = PhonicChoices();
  if (static_cast<unsigned>(index) >= choices.size()) return;
  // The label changes at once, without waiting for the item's signal. The mode shown comes from
  // the last item only, but the command gets all the selected items.
  SetChoice(index);
  const auto mode = static_cast<core::PhonicMode>(choices[index].value);
  ExecuteCommand(this, std::make_shared<ItemPhonicModeCommand>(scene_, selection_.items, mode));
}

}  // namespace yoreva::app
