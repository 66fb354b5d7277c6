/*
 * Implements knobs that show one number of a volume object and edit it live. Binding connects to
 * the object's change signal, whose slot only queues Update on the GUI thread, and Update copies
 * the value under the object's lock. An edit runs from BeginEdit through Apply to CommitEdit or
 * CancelEdit, and the pending command carries the new values between them. The two subclasses
 * supply the field, the angle and the arc, while the shared Draw paints the rest.
 */
#include "app/component/VolumeCtrl.h"

#include "app/App.h"
#include "app/creator/ICommand.h"
#include "app/creator/ItemCommands.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"

#include <algorithm>
#include <cmath>

namespace yoreva::app {
namespace {

constexpr double kDegree = M_PI / 180.0;

void Accent(cairo_t* c) { cairo_set_source_rgb(c, 39 / 255.0, 179 / 255.0, 238 / 255.0); }

}  // namespace

// The last item decides. A cell whose block is gone gives an empty pointer, and so does an item
// that is not a volume object.
std::shared_ptr<core::AudioVolumeItemInterface> AudioVolumeItemOf(const core::ItemSelection& selection) {
  if (selection.items.empty()) return nullptr;
  const auto& last = selection.items.back();
  if (auto element = std::dynamic_pointer_cast<core::BlockElement>(last))
    return std::static_pointer_cast<core::AudioVolumeItemInterface>(element->block().lock());
  return std::dynamic_pointer_cast<core::AudioVolumeItemInterface>(last);
}

AudioVolumeKnob::AudioVolumeKnob(wxWindow* parent, int maximum, int shown, const wxSize& size)
    : KnobCtrl(parent, maximum, size) {
  SetBackgroundColour(wxColour(72, 72, 74));
  SetForegroundColour(*wxWHITE);
  SetValue(shown);
  Disable();
}

// A pending command is dropped, not undone: the values stay as the user left them.
AudioVolumeKnob::~AudioVolumeKnob() = default;

void AudioVolumeKnob::SetItem(std::shared_ptr<core::AudioVolumeItemInterface> item,
                              std::shared_ptr<core::Scene> owner) {
  selection_ = core::ItemSelection();
  Bind(std::move(item), std::move(owner));
}

void AudioVolumeKnob::SetSelection(const core::ItemSelection& selection, std::shared_ptr<core::Scene> owner) {
  Bind(AudioVolumeItemOf(selection), std::move(owner));
  selection_ = selection;
}

void AudioVolumeKnob::Bind(std::shared_ptr<core::AudioVolumeItemInterface> item, std::shared_ptr<core::Scene> owner) {
  owner_ = std::move(owner);
  // The old signal goes first, so that values put back by CancelEdit queue no update here, and the
  // edit ends before item_ changes.
  connection_.disconnect();
  CancelEdit();
  item_ = std::move(item);
  if (item_) {
    const std::weak_ptr<int> alive = alive_;
    core::ItemLock lock(*item_);
    connection_ = item_->connect_volume(lock, [this, alive](const core::AudioVolume&) {
      GuiThreadDispatcher([this, alive] {
        if (alive.lock()) Update();
      });
    });
  }
  Update();
  Refresh();
}

void AudioVolumeKnob::Update() {
  if (!item_) {
    Disable();
    Refresh();
    return;
  }
  Enable();
  {
    core::ItemLock lock(*item_);
    volume_ = item_->volume(lock);
  }
  SetValue(Shown(volume_));
}

void AudioVolumeKnob::BeginEdit() {
  CancelEdit();
  if (!item_) return;
  // With a selection the command covers its items, although the knob shows only the last one's
  // value.
  pending_ = selection_.items.empty() ? std::make_shared<AudioVolumeItemCommand>(owner_, item_)
                                      : std::make_shared<AudioVolumeItemCommand>(owner_, selection_.items);
}

void AudioVolumeKnob::CommitEdit() {
  if (!pending_) return;
  // Taken out of pending_ before it runs, so that editing() is already false and a CancelEdit
  // reached from inside finds nothing to undo.
  const std::shared_ptr<AudioVolumeItemCommand> command = std::move(pending_);
  pending_.reset();
  ExecuteCommand(this, command);
}

void AudioVolumeKnob::CancelEdit() {
  if (!pending_) return;
  const std::shared_ptr<AudioVolumeItemCommand> command = std::move(pending_);
  pending_.reset();
  command->Undo();
}

void AudioVolumeKnob::Apply(int value) {
  core::AudioVolume changed = volume_;
  Store(changed, value);
  // Compared after Store, which may limit the value: with pan at 100, a request for 120 stores 100
  // and ends here without writing to the targets.
  if (Shown(changed) == Shown(volume_)) return;
  volume_ = changed;
  volume_.update_gain();
  if (!pending_) return;
  for (auto& entry : pending_->entries) {
    // Store replaces one field of the entry's own volume, so a pan edit leaves differing volumes
    // in a selection as they are.
    Store(entry.new_value, value);
    entry.new_value.update_gain();
    core::ItemLock lock(*entry.item);
    entry.item->set_volume(lock, entry.new_value);
  }
}

void AudioVolumeKnob::OnTextValue(int value) {
  BeginEdit();
  Apply(value);
  CommitEdit();
}

void AudioVolumeKnob::Draw(cairo_t* c, const wxSize& size) {
  const double cx = size.x / 2;
  const double cy = size.y / 2;
  ui::SetSourceColour(c, GetBackgroundColour());
  cairo_paint(c);
  cairo_set_source_rgb(c, 25 / 255.0, 25 / 255.0, 26 / 255.0);
  cairo_arc(c, cx, cy, cx - 6, 0, 2 * M_PI);
  cairo_fill(c);
  if (!IsEnabled()) return;

  const int v = std::clamp(GetValue(), GetMinimum(), GetMaximum());
  // Cairo's y axis points down, so 90 degrees is the bottom. A volume of 0 gives 90, 100 gives 360
  // (right) and 130 gives 441, nine degrees short of a full turn.
  const int angle = Angle(v);
  const double a = angle * kDegree;
  cairo_set_line_width(c, 2);
  cairo_set_source_rgb(c, 49 / 255.0, 49 / 255.0, 51 / 255.0);
  cairo_move_to(c, cx + (cx - 6) * std::cos(a), cy + (cx - 6) * std::sin(a));
  cairo_line_to(c, cx + (cx - 13) * std::cos(a), cy + (cx - 13) * std::sin(a));
  cairo_stroke(c);

  Accent(c);
  const int side = MarkSide();
  cairo_move_to(c, cx, cy + side * cx);
  cairo_line_to(c, cx, cy + side * (cx - 6));
  cairo_stroke(c);

  cairo_new_path(c);
  cairo_set_line_width(c, 6);
  DrawArc(c, cx, cy, cx - 3, v, angle);
  cairo_stroke(c);

  const wxString text = FormatValue(GetValue());
  const wxScopedCharBuffer utf8 = text.utf8_str();
  ui::SetSourceColour(c, GetForegroundColour());
  cairo_set_font_size(c, 10);
  cairo_text_extents_t extents;
  cairo_text_extents(c, utf8.data(), &extents);
  cairo_move_to(c, (size.x - extents.width) / 2 - extents.x_bearing, (size.y - extents.height) / 2 - extents.y_bearing);
  cairo_show_text(c, utf8.data());
}

VolumeCtrl::VolumeCtrl(wxWindow* parent, const wxSize& size) : AudioVolumeKnob(parent, 130, 100, size) {}

void VolumeCtrl::DrawArc(cairo_t* c, double cx, double cy, double radius, int, int angle) const {
  cairo_arc(c, cx, cy, radius, 90 * kDegree, angle * kDegree);
}

PanCtrl::PanCtrl(wxWindow* parent, const wxSize& size) : AudioVolumeKnob(parent, 100, 50, size) {}

void PanCtrl::Store(core::AudioVolume& volume, int value) const { volume.pan = std::clamp(value, 0, 100); }

// The arc starts at the top, 270 degrees, for the centre value. 75 gives 360 and runs clockwise to
// the right; 25 gives 180 and needs the negative arc, as cairo_arc would go the long way round.
void PanCtrl::DrawArc(cairo_t* c, double cx, double cy, double radius, int v, int angle) const {
  if (v >= 50)
    cairo_arc(c, cx, cy, radius, 270 * kDegree, angle * kDegree);
  else
    cairo_arc_negative(c, cx, cy, radius, 270 * kDegree, angle * kDegree);
}

}  // namespace yoreva::app
