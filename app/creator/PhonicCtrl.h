#pragma once
// The detail editor's two pick-one labels and their pop-ups: the phonic mode of the bound item
// (PhonicCtrl) and, in QuantizeCtrl.h, its quantize grid. A press on the label opens a column of
// buttons directly above it, as wide as it, the shown entry's button selected; a pick becomes an
// item command over the selection. The label follows the item through its signal, which may fire
// on any thread: the slot only posts the update to the GUI thread, where it runs while the control
// lives. GUI thread only otherwise.
#include "app/component/GuiPost.h"
#include "common/ui/ywStaticText.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/ItemSelection.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <wx/popupwin.h>

#include <memory>
#include <string>
#include <vector>

namespace yoreva::ui {
class ywButton;
}

namespace yoreva::core {
class Scene;
}

namespace yoreva::app {

// The first id of a choice pop-up's buttons; entry i has this id + i.
inline constexpr int kChoiceButtonFirstId = 6009;

// The interface that governs the selection's last item: a block element's comes from its block
// (empty when the block is gone). Empty without items or when the item has none.
template <class Interface>
std::shared_ptr<Interface> GoverningInterfaceOf(const core::ItemSelection& selection) {
  if (selection.items.empty()) return nullptr;
  const std::shared_ptr<core::IItem>& last = selection.items.back();
  if (auto element = std::dynamic_pointer_cast<core::BlockElement>(last)) {
    return std::dynamic_pointer_cast<Interface>(element->block().lock());
  }
  return std::dynamic_pointer_cast<Interface>(last);
}

std::shared_ptr<core::PhonicModeItemInterface> PhonicModeItemOf(const core::ItemSelection& selection);

// The modes the pop-up offers, in its order: label and phonic mode.
struct PhonicChoice {
  std::string label;
  int value;
};
const std::vector<PhonicChoice>& PhonicChoices();

// Fills a choice pop-up with one button per label ("button_template", clicking on press, id
// kChoiceButtonFirstId + index, bound to `handler`) in a column, and fits the pop-up to it.
std::vector<ui::ywButton*> FillChoicePopup(wxPopupTransientWindow* popup, const std::vector<std::string>& labels,
                                           void (*handler)(wxPopupTransientWindow*, wxCommandEvent&));

// Places the pop-up directly above `control`, as wide as it, selects the button of entry
// `current` (none for -1) and opens it with the focus on the control.
void ShowChoicePopup(wxWindow* control, wxPopupTransientWindow* popup, int current);

// Loads `control` from "choice_template"; false when the template cannot be loaded.
bool CreateChoiceLabel(ui::ywStaticText* control, wxWindow* parent);

class PhonicCtrl : public ui::ywStaticText {
 public:
  class PopupWindow : public wxPopupTransientWindow {
   public:
    struct Entry {
      std::string label;
      int value;
      ui::ywButton* button;
    };
    explicit PopupWindow(wxWindow* parent);
    void OnButton(wxCommandEvent& event);

    std::vector<Entry> entries;
    boost::signals2::signal<void(int)> choice;
  };

  PhonicCtrl() = default;
  ~PhonicCtrl() override;
  // False when the template cannot be loaded: then no pop-up is made, and a control created as a
  // plain text shows the mode but does nothing on a press.
  bool Create(wxWindow* parent);

  void SetItems(const core::ItemSelection& selection, const std::shared_ptr<core::Scene>& scene);
  // Reads the item's value afresh and shows its entry (named apart from the toolkit's Update).
  void UpdateChoice();
  void SetChoice(int index);
  void ShowPopup();
  void OnSelect(int index);

  PopupWindow* popup() const { return popup_; }
  int current() const { return current_; }

 private:
  void OnLeftDown(wxMouseEvent& event);

  PopupWindow* popup_ = nullptr;
  std::shared_ptr<core::Scene> scene_;
  core::ItemSelection selection_;
  std::shared_ptr<core::PhonicModeItemInterface> item_;
  boost::signals2::scoped_connection connection_;
  int current_ = -1;
  GuiToken alive_ = MakeGuiToken();

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
