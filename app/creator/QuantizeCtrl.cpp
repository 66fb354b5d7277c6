/*
 * Gives the quantize counterpart of PhonicCtrl: a label that shows the governing item's grid and a
 * pop-up to pick another. The table kChoices drives both, and a position in it serves as button
 * offset, current index and key to the pattern. Reading goes from the item's pattern to an index
 * by comparison; picking goes from the index to the pattern, which a command applies to the whole
 * selection. The control's own state is changed by SetItems and SetChoice, and a press has no
 * effect until Create has succeeded.
 */
#include "app/creator/QuantizeCtrl.h"

#include "app/creator/ICommand.h"
#include "app/creator/ItemCommands.h"

#include <initializer_list>

namespace yoreva::app {

namespace {

// Builds a grid of `length` steps with the listed ones set. Each listed step must be from 0 to
// length - 1, as the indexing is unchecked; a step listed twice changes nothing.
core::Quantize Pattern(int length, std::initializer_list<int> set) {
  core::Quantize q;
  q.bits.assign(static_cast<std::size_t>(length), false);
  for (int bit : set) q.bits[static_cast<std::size_t>(bit)] = true;
  return q;
}

// The lengths follow from "1/4" being 24 steps: "1/1" is 4 x 24 = 96 and "4 bars" 4 x 96 = 384.
// "1/16" sets steps 0 and 6 of 12, so they lie 6 apart, a quarter of 24. A triplet takes two
// thirds of the plain length: 24 x 2/3 = 16 for "1/4". A backbeat sets the step half-way between
// the plain ones: 24 of 48 for "1/4".
const std::vector<QuantizeChoice> kChoices = {
    {"None", core::Quantize{}},
    {"4 bars", Pattern(384, {0})},
    {"2 bars", Pattern(192, {0})},
    {"1/1", Pattern(96, {0})},
    {"1/2", Pattern(48, {0})},
    {"1/4", Pattern(24, {0})},
    {"1/8", Pattern(12, {0})},
    {"1/16", Pattern(12, {0, 6})},
    {"1/32", Pattern(12, {0, 3, 6, 9})},
    {"1/4  Triplet", Pattern(16, {0})},
    {"1/8  Triplet", Pattern(8, {0})},
    {"1/16 Triplet", Pattern(4, {0})},
    {"1/32 Triplet", Pattern(4, {0, 2})},
    {"1/4  Backbeat", Pattern(48, {24})},
    {"1/8  Backbeat", Pattern(24, {12})},
    {"1/16 Backbeat", Pattern(12, {6})},
    {"1/32 Backbeat", Pattern(12, {3, 9})},
};

}  // namespace

// The table is built during static initialization, not on first use as PhonicChoices is, so static
// initializers in other source files cannot count on it being filled.
const std::vector<QuantizeChoice>& QuantizeChoices() { return kChoices; }

std::shared_ptr<core::QuantizeItemInterface> QuantizeItemOf(const core::ItemSelection& selection) {
  return GoverningInterfaceOf<core::QuantizeItemInterface>(selection);
}

QuantizePopup::QuantizePopup(wxWindow* parent) : wxPopupTransientWindow(parent, wxBORDER_NONE) {
  std::vector<std::string> labels;
  for (const QuantizeChoice& choice : kChoices) {
    entries.push_back(Entry{choice.label, choice.pattern, nullptr});
    labels.push_back(choice.label);
  }
  const std::vector<ui::ywButton*> buttons = FillChoicePopup(
      this, labels, [](wxPopupTransientWindow* self, wxCommandEvent& event) {
        static_cast<QuantizePopup*>(self)->OnButton(event);
      });
  // FillChoicePopup returns one element per label, null where a button failed to load, so both
  // lists have the same length.
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].button = buttons[i];
}

void QuantizePopup::OnButton(wxCommandEvent& event) {
  // Id 6016 gives index 7, "1/16". A negative index fails the unsigned comparison too.
  const int index = event.GetId() - kChoiceButtonFirstId;
  if (static_cast<unsigned>(index) < entries.size()) choice(index);
}

// clang-format off
wxBEGIN_EVENT_TABLE(QuantizeCtrl, ui::ywStaticText)
  EVT_LEFT_DOWN(QuantizeCtrl::OnLeftDown)
wxEND_EVENT_TABLE()
// clang-format on

QuantizeCtrl::~QuantizeCtrl() { connection_.disconnect(); }

bool QuantizeCtrl::Create(wxWindow* parent) {
  if (!CreateChoiceLabel(this, parent)) return false;
  popup_ = new QuantizePopup(this);
  popup_->choice.connect([this](int index) { OnSelect(index); });
  return true;
}

void QuantizeCtrl::SetItems(const core::ItemSelection& selection, const std::shared_ptr<core::Scene>& scene) {
  scene_ = scene;
  if (selection == selection_) return;
  // The old item is let go before the new one is bound, so its later changes no longer post
  // updates to this control.
  connection_.disconnect();
  selection_ = selection;
  item_ = QuantizeItemOf(selection);
  if (item_) {
    core::ItemLock lock(*item_);
    connection_ = item_->connect_quantize(lock, PostingSlot(alive_, [this] { UpdateChoice(); }));
  }
  UpdateChoice();
  Refresh();
}

void QuantizeCtrl::UpdateChoice() {
  int index = -1;
  if (item_) {
    core::ItemLock lock(*item_);
    // A reference into the item, not a copy, so the whole search stays under the lock.
    const core::Quantize& pattern = item_->quantize(lock);
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
      // Only a whole pattern equal to an entry counts, and the first match wins; a grid that is
      // not in the table leaves -1 and an empty label.
      if (kChoices[i].pattern == pattern) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  SetChoice(index);
}

void QuantizeCtrl::SetChoice(int index) {
  // Repeated updates end here, such as one posted after OnSelect has already shown the same entry.
  if (index == current_) return;
  current_ = index;
  const bool valid = static_cast<unsigned>(index) < kChoices.size();
  SetLabel(valid ? wxString(kChoices[index].label.c_str(), wxConvLibc) : wxString());
  Refresh();
}

void QuantizeCtrl::OnLeftDown(wxMouseEvent&) {
  if (!popup_) return;
  SetFocus();
  ShowChoicePopup(this, popup_, current_);
}

void QuantizeCtrl::OnSelect(int index) {
  if (popup_) popup_->Dismiss();
  // Without items or a governing item there is nothing to edit, and the label stays as it was.
  if (!selection_.HasItems() || !item_) return;
  if (static_cast<unsigned>(index) >= kChoices.size()) return;
  SetChoice(index);
  ExecuteCommand(this, std::make_shared<ItemQuantizeCommand>(scene_, selection_.items, kChoices[index].pattern));
}

}  // namespace yoreva::app
