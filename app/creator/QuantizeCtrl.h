#pragma once
// The detail editor's quantize label and its pop-up of seventeen grids (see PhonicCtrl.h for the
// shared behaviour). GUI thread only, except the item's signal, whose slot only posts.
#include "app/creator/PhonicCtrl.h"
#include "core/function/ItemValues.h"

namespace yoreva::app {

// The grids the pop-up offers, in its order: label and pattern. Made once, at start-up.
struct QuantizeChoice {
  std::string label;
  core::Quantize pattern;
};
const std::vector<QuantizeChoice>& QuantizeChoices();

std::shared_ptr<core::QuantizeItemInterface> QuantizeItemOf(const core::ItemSelection& selection);

class QuantizePopup : public wxPopupTransientWindow {
 public:
  struct Entry {
    std::string label;
    core::Quantize pattern;
    ui::ywButton* button;
  };
  explicit QuantizePopup(wxWindow* parent);
  void OnButton(wxCommandEvent& event);

  std::vector<Entry> entries;
  boost::signals2::signal<void(int)> choice;
};

class QuantizeCtrl : public ui::ywStaticText {
 public:
  QuantizeCtrl() = default;
  ~QuantizeCtrl() override;
  // False when the template cannot be loaded: then no pop-up is made, and a control created as a
  // plain text shows the grid but does nothing on a press.
  bool Create(wxWindow* parent);

  void SetItems(const core::ItemSelection& selection, const std::shared_ptr<core::Scene>& scene);
  // Reads the item's grid afresh and shows its entry (named apart from the toolkit's Update).
  void UpdateChoice();
  void SetChoice(int index);
  void OnSelect(int index);

  QuantizePopup* popup() const { return popup_; }
  int current() const { return current_; }

 private:
  void OnLeftDown(wxMouseEvent& event);

  QuantizePopup* popup_ = nullptr;
  std::shared_ptr<core::Scene> scene_;
  core::ItemSelection selection_;
  std::shared_ptr<core::QuantizeItemInterface> item_;
  boost::signals2::scoped_connection connection_;
  int current_ = -1;
  GuiToken alive_ = MakeGuiToken();

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
