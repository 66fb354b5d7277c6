/*
 * Shows the edited scene's effect chain as a row of panels in a horizontally scrolled strip and
 * turns drops and remove clicks into undoable commands. Edits do not touch the panels: a command
 * is executed, and when the scene signals a changed chain, a queued refresh copies it and rebuilds
 * the row. The panels stand in chain order, so a drop's x is resolved to a panel and that panel's
 * effect becomes the place to insert before. While something is dragged only the insert marks and
 * the last chevron are shown or hidden.
 */
#include "app/creator/VisualEffectEditPanel.h"

#include "app/component/Colours.h"
#include "app/component/ScrollBar.h"
#include "app/component/SharedPtrDataObject.h"
#include "app/creator/VisualEffectCommands.h"
#include "app/creator/VisualEffectParamsPanel.h"
#include "common/logger/Logger.h"
#include "common/util/LockHolds.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Scene.h"
#include "core/model/VisualEffect.h"

#include <boost/thread/locks.hpp>
#include <wx/sizer.h>

#include <algorithm>

namespace yoreva::app {
namespace {

// Used both by the layout and by PanelAt, which subtracts it to get from the editor's to the
// strip's coordinates.
constexpr int kMargin = 9;

// The strip, scrolled by the thin bar beside it, its own bars never shown.
class Strip : public wxScrolled<wxWindow> {
 public:
  using wxScrolled<wxWindow>::wxScrolled;

  // Without a shown bar the toolkit lays a scrolled window out within its client width, which
  // squeezes the panels past it: the row gets the whole virtual width.
  bool Layout() override {
    wxSizer* row = GetSizer();
    if (!row) return wxScrolled<wxWindow>::Layout();
    int x = 0;
    // Gives where the content's left edge now lies: scrolled by 100 pixels, x is -100 and the row
    // keeps its scrolled place through a layout.
    CalcScrolledPosition(0, 0, &x, nullptr);
    row->SetDimension(wxPoint(x, 0), wxSize(GetVirtualSize().x, GetClientSize().y));
    return true;
  }

  // The toolkit scrolls a window by moving all of its child windows, the hidden ones too, and GTK
  // refuses to size a hidden widget: the shown ones are moved here, and a hidden one gets its
  // place from the next layout, which comes with every change of what shows.
  void ScrollWindow(int dx, int dy, const wxRect*) override {
    if (dx == 0 && dy == 0) return;
    for (wxWindow* child : GetChildren()) {
      if (child->IsShown()) child->Move(child->GetPosition() + wxPoint(dx, dy));
    }
    // The children were moved one by one, so the strip's own background is repainted as a whole.
    Refresh();
  }
};

}  // namespace

// ----- the chevron -----

VisualEffectEditSpacer::VisualEffectEditSpacer(wxWindow* parent)
    : CairoStaticRendererWindow(parent, wxID_ANY, wxDefaultPosition, parent->FromDIP(wxSize(44, -1))) {}

void VisualEffectEditSpacer::Draw(cairo_t* context, const wxSize& size) {
  ui::SetSourceColour(context, colours::kPanelGrey);
  cairo_rectangle(context, 0, 0, size.x, size.y);
  cairo_fill(context);
  // At normal scale and a width of 44 the pen starts at x = (44 - 7) / 2 = 18, runs to the tip at
  // 25 and back to 18. Half of 13 is 6 in whole numbers, so the chevron is 12 high.
  const int a = FromDIP(7);
  const int b = FromDIP(13);
  cairo_set_line_width(context, FromDIP(2));
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_move_to(context, (size.x - a) / 2, (size.y - b) / 2);
  cairo_rel_line_to(context, a, b / 2);
  cairo_rel_line_to(context, -a, b / 2);
  cairo_stroke(context);
}

// ----- the editor -----

VisualEffectEditPanel::VisualEffectEditPanel(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
  SetBackgroundColour(colours::kPanelGrey);
  strip = new Strip(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "panel");
  strip->SetBackgroundColour(colours::kPanelGrey);
  // Horizontal steps of 20 pixels; the rate of 0 keeps the strip from scrolling vertically.
  strip->SetScrollRate(20, 0);
  strip->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
  scroll_bar = new ScrollBar(this, strip, wxSize(-1, FromDIP(9)));

  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  outer->AddSpacer(FromDIP(kMargin));
  outer->Add(inner, 1, wxEXPAND);
  outer->AddSpacer(FromDIP(kMargin));
  inner->AddSpacer(FromDIP(kMargin));
  inner->Add(strip, 1, wxEXPAND);
  inner->AddSpacer(FromDIP(4));
  inner->Add(scroll_bar, 0, wxEXPAND);
  inner->AddSpacer(FromDIP(4));
  SetSizer(outer);
  SetDropTarget(new DropTarget(this));
  // Even without effects this makes the row and its one insert mark, so an empty chain can show
  // where a drop goes.
  Rebuild({});
}

VisualEffectEditPanel::~VisualEffectEditPanel() = default;

void VisualEffectEditPanel::SetScene(const std::shared_ptr<core::Scene>& edited) {
  // The same scene again is no work; changes of its chain arrive through the connection.
  if (edited == scene) return;
  scene = edited;
  if (!scene) {
    connection_.disconnect();
    Rebuild({});
    return;
  }
  EffectList effects;
  {
    // Held for the copy and the connection only: the panels are built once it is released.
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    effects = scene->visual_effects;
    // Emitted under the scene's lock held exclusively: the work waits for the event loop.
    connection_ = scene->effects_changed.connect(
        [this](const EffectList&) { CallAfter(&VisualEffectEditPanel::RefreshFromScene); });
  }
  Rebuild(effects);
}

void VisualEffectEditPanel::RefreshFromScene() {
  // The local pointer keeps the scene alive and the same through the lock and the copy.
  const std::shared_ptr<core::Scene> bound = scene;
  if (!bound) {
    Rebuild({});
    return;
  }
  EffectList effects;
  {
    // Released before Rebuild, so that creating windows does not keep others waiting for the
    // scene.
    boost::shared_lock<core::Scene::Mutex> lock(bound->mutex);
    effects = bound->visual_effects;
  }
  Rebuild(effects);
}

void VisualEffectEditPanel::Rebuild(const EffectList& effects) {
  lock_holds::note_work("building the effect chain's panels");
  const std::size_t n = effects.size();
  // Detaches the windows but keeps them alive, since marks, chevrons and kept panels all go into
  // the new row.
  if (wxSizer* old = strip->GetSizer()) old->Clear(false);
  std::vector<VisualEffectParamsPanel*> old_panels = std::move(panels);
  std::vector<VisualEffectParamsPanel*> fresh(n, nullptr);

  // One mark before each panel and one after the last. Marks and chevrons are kept for reuse when
  // the chain shrinks: going from 3 effects to 1 leaves 4 marks, of which 2 are placed and the
  // others stay hidden.
  while (insert_points.size() < n + 1) {
    auto* mark = new wxWindow(strip, wxID_ANY, wxDefaultPosition, strip->FromDIP(wxSize(2, -1)));
    mark->SetBackgroundColour(*wxRED);
    insert_points.push_back(mark);
  }
  for (wxWindow* mark : insert_points) mark->Hide();
  while (spacers.size() < n) spacers.push_back(new VisualEffectEditSpacer(strip));
  // Chevron i follows panel i and shows only between two panels: of three, 0 and 1 are shown and 2
  // is hidden.
  for (std::size_t i = 0; i < spacers.size(); ++i) spacers[i]->Show(i + 1 < n);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (std::size_t i = 0; i < n; ++i) {
    const std::shared_ptr<core::VisualEffect>& effect = effects[i];
    const auto kept = std::find_if(old_panels.begin(), old_panels.end(),
                                   [&](VisualEffectParamsPanel* panel) { return panel->effect() == effect; });
    VisualEffectParamsPanel* panel = nullptr;
    if (kept != old_panels.end()) {
      panel = *kept;
      // Taken out of the list so that a repeated effect gets a panel of its own and only unmatched
      // panels are destroyed below.
      old_panels.erase(kept);
      panel->UpdateValues();
    } else {
      panel = new VisualEffectParamsPanel(strip, effect, scene);
      // The remove button's click travels up to its panel; the panel's effect never changes.
      panel->Bind(
          wxEVT_BUTTON, [this, effect](wxCommandEvent&) { RemoveEffect(effect); }, VisualEffectParamsPanel::kIdRemove);
    }
    row->Add(insert_points[i], 0, wxEXPAND);
    row->Add(panel, 0, wxEXPAND);
    row->Add(spacers[i], 0, wxEXPAND);
    fresh[i] = panel;
  }
  row->Add(insert_points[n], 0, wxEXPAND);
  for (VisualEffectParamsPanel* gone : old_panels) gone->Destroy();

  strip->SetSizer(row, true);
  panels = std::move(fresh);
  // The order matters: FitInside sets the virtual width, Layout gives the strip its size, the
  // strip's own Layout uses both, and the thumb is measured last.
  strip->FitInside();
  Layout();
  strip->Layout();
  scroll_bar->UpdateThumb();
}

// Gives the first panel whose right edge is at or past x, so the gap before a panel counts as that
// panel; null means past the last one.
VisualEffectParamsPanel* VisualEffectEditPanel::PanelAt(int x) const {
  // The drop's x in the strip's own coordinates: past the margin, plus what is scrolled away.
  int scrolled = 0;
  strip->CalcUnscrolledPosition(0, 0, &scrolled, nullptr);
  // With a margin of 9 and 200 pixels scrolled away, x = 109 becomes 300. For panels covering 0 to
  // 159 and 204 to 363 that is the second, as is a point in the gap at 180.
  const int at = x - FromDIP(kMargin) + scrolled;
  for (VisualEffectParamsPanel* panel : panels) {
    int left = 0;
    strip->CalcUnscrolledPosition(panel->GetPosition().x, 0, &left, nullptr);
    if (left + panel->GetSize().x - 1 >= at) return panel;
  }
  return nullptr;
}

// Shows the one mark before the panel at x, or the last mark when x is past the panels; without x
// all marks are hidden.
void VisualEffectEditPanel::SetInsertPoint(std::optional<int> x) {
  const int n = static_cast<int>(panels.size());
  int mark = -1;
  if (x) {
    VisualEffectParamsPanel* panel = PanelAt(*x);
    const auto found = std::find(panels.begin(), panels.end(), panel);
    mark = panel ? static_cast<int>(found - panels.begin()) : n;
  }
  for (int k = 0; k < static_cast<int>(insert_points.size()); ++k) insert_points[k]->Show(k == mark);
  // The chevron after the last panel is normally hidden; it appears with the end mark to show that
  // the new effect would follow.
  if (n > 0) spacers[n - 1]->Show(mark == n);
  // A shown mark takes up width and moves the panels after it, and a window that was hidden gets
  // its place only from this layout.
  strip->FitInside();
  Layout();
  strip->Layout();
  scroll_bar->UpdateThumb();
}

// The marks' visibility is the only record of the insert point, so it is read back from them; -1
// when none is shown.
int VisualEffectEditPanel::InsertMark() const {
  for (std::size_t k = 0; k < insert_points.size(); ++k) {
    if (insert_points[k]->IsShown()) return static_cast<int>(k);
  }
  return -1;
}

void VisualEffectEditPanel::RemoveEffect(const std::shared_ptr<core::VisualEffect>& effect) {
  if (!scene) return;
  if (const auto command = CreateVisualEffectRemoveCommand(scene, effect)) ExecuteCommand(this, command);
}

// ----- the drop target -----

VisualEffectEditPanel::DropTarget::DropTarget(VisualEffectEditPanel* editor) : editor_(editor) {
  // The drop target owns the composite, which owns the three objects added to it; the member
  // pointers are borrowed.
  composite_ = new wxDataObjectComposite;
  files_ = new wxFileDataObject;
  effects_ = new VisualEffectDataObject;
  panels_ = new VisualEffectParamsPanelDataObject;
  composite_->Add(files_, true);
  composite_->Add(effects_);
  composite_->Add(panels_);
  SetDataObject(composite_);
  SetDefaultAction(wxDragCopy);
}

// The first name decides for the whole list, both while dragging and at the drop, and it is the
// only file added.
bool VisualEffectEditPanel::DropTarget::FirstFileIsEffect() const {
  const wxArrayString& names = files_->GetFilenames();
  return !names.empty() && IsVisualEffectFile(names[0].ToStdWstring());
}

wxDragResult VisualEffectEditPanel::DropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnDragOver %d %d", x, y);
  if (!GetDropData(*this)) {
    // Files of another program: the toolkit hands over their names only at the drop, where the
    // first one is judged.
    if (GetMatchingPair() != files_->GetFormat()) return wxDragNone;
    editor_->SetInsertPoint(x);
    return wxDragCopy;
  }
  // The composite tells which of its objects the data went into; the two formats of the program
  // itself are told apart by their id.
  const wxDataFormat format = composite_->GetReceivedFormat();
  if (format == files_->GetFormat()) {
    if (!FirstFileIsEffect()) return wxDragNone;
    editor_->SetInsertPoint(x);
    return wxDragCopy;
  }
  const wxString id = format.GetId();
  if (id == VisualEffectDataObject::kFormat || id == VisualEffectParamsPanelDataObject::kFormat) {
    editor_->SetInsertPoint(x);
    return wxDragCopy;
  }
  return wxDragNone;
}

void VisualEffectEditPanel::DropTarget::OnLeave() { editor_->SetInsertPoint(std::nullopt); }

wxDragResult VisualEffectEditPanel::DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnData %d %d", x, y);
  if (!GetDropData(*this)) return wxDragNone;
  const std::shared_ptr<core::Scene> scene = editor_->scene;
  if (!scene) return wxDragNone;
  wxDragResult result = wxDragNone;
  const wxDataFormat format = composite_->GetReceivedFormat();
  const wxString id = format.GetId();
  if (format == files_->GetFormat()) {
    if (FirstFileIsEffect()) {
      AddEffect(scene, core::user_entry(files_->GetFilenames()[0].ToStdWstring()), x);
      result = wxDragCopy;
    }
  } else if (id == VisualEffectDataObject::kFormat) {
    if (const std::shared_ptr<VisualEffectSourceItem> item = effects_->GetEffect()) {
      AddEffect(scene, core::user_entry(item->path), x);
      result = wxDragCopy;
    }
  } else if (id == VisualEffectParamsPanelDataObject::kFormat) {
    auto* dragged = dynamic_cast<VisualEffectParamsPanel*>(panels_->GetPanel());
    // A panel dropped on itself, or on the gap before it, stays where it is.
    if (dragged && dragged != editor_->PanelAt(x)) {
      Reorder(scene, dragged, x);
      result = wxDragCopy;
    }
  }
  // Hidden only now: the mark shifts the panels, and the PanelAt calls above have to see the
  // layout that the user aimed at.
  editor_->SetInsertPoint(std::nullopt);
  return result;
}

void VisualEffectEditPanel::DropTarget::Reorder(const std::shared_ptr<core::Scene>& scene,
                                                VisualEffectParamsPanel* dragged, int x) {
  // The target is the panel to insert before. In A, B, C, dropping C on A gives C, A, B; dropping
  // A past the end gives B, C, A; dropping A on B leaves the order as it was.
  VisualEffectParamsPanel* target = editor_->PanelAt(x);
  const std::shared_ptr<core::VisualEffect> moved = dragged->effect();
  const std::shared_ptr<core::VisualEffect> anchor = target ? target->effect() : nullptr;
  auto command = std::make_shared<VisualEffectsCommand>(scene);
  {
    // Released before ExecuteCommand, because the command replaces the chain under the same lock
    // held exclusively.
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    command->before = scene->visual_effects;
  }
  EffectList order = command->before;
  // Taken out before the anchor is searched, since erasing would invalidate the found position.
  order.erase(std::remove(order.begin(), order.end(), moved), order.end());
  // Without an anchor, or with one no longer in the chain, the effect goes to the end.
  const auto place = anchor ? std::find(order.begin(), order.end(), anchor) : order.end();
  order.insert(place, moved);
  command->after = std::move(order);
  ExecuteCommand(editor_, command);
}

bool VisualEffectEditPanel::DropTarget::AddEffect(const std::shared_ptr<core::Scene>& scene,
                                                  const core::ResourceEntry& entry, int x) {
  VisualEffectParamsPanel* target = editor_->PanelAt(x);
  // The place is handed on as an effect, not an index, so it still holds if the chain differs from
  // the panels shown; null appends.
  const std::shared_ptr<core::VisualEffect> anchor = target ? target->effect() : nullptr;
  if (const auto command = CreateVisualEffectAddCommand(scene, entry, anchor)) ExecuteCommand(editor_, command);
  return true;
}

}  // namespace yoreva::app
