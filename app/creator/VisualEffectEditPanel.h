#pragma once
// The creator's editor of the scene's chain of visual effects, in place of the detail editor on
// the Effect tab: a horizontal strip, scrolled by a thin bar, of one panel per effect in chain
// order with a chevron between two panels. It follows the scene's chain, and turns drops into
// undoable commands: an effect file from the file manager or an effect of the effect palette is
// added before the panel it is dropped on (at the end past the last), a panel dragged onto
// another goes before it, and a panel's remove button takes its effect out. While a drag passes,
// a red bar marks where it would land. Panels are kept across changes of the chain by effect
// identity. GUI thread only; lock order: the scene's lock, an effect's, its shader's.
#include "app/component/StageDataObjects.h"
#include "common/ui/CairoRenderer.h"

#include <boost/signals2/connection.hpp>
#include <wx/dnd.h>
#include <wx/scrolwin.h>

#include <memory>
#include <optional>
#include <vector>

namespace yoreva::core {
class Scene;
class VisualEffect;
struct ResourceEntry;
}  // namespace yoreva::core

namespace yoreva::app {

class ScrollBar;
class VisualEffectParamsPanel;

// The chevron between two panels of the strip.
class VisualEffectEditSpacer : public ui::CairoStaticRendererWindow<wxWindow> {
 public:
  explicit VisualEffectEditSpacer(wxWindow* parent);
  void Draw(cairo_t* context, const wxSize& size) override;
};

class VisualEffectEditPanel : public wxWindow {
 public:
  class DropTarget;
  using EffectList = std::vector<std::shared_ptr<core::VisualEffect>>;

  explicit VisualEffectEditPanel(wxWindow* parent);
  ~VisualEffectEditPanel() override;

  // The scene (may be empty) whose effect chain is edited; the same scene again changes nothing.
  void SetScene(const std::shared_ptr<core::Scene>& edited);
  // Makes the strip show exactly `effects`, keeping the panels of effects it shows already.
  void Rebuild(const EffectList& effects);
  // Rebuild from the bound scene's chain (an empty strip without a scene).
  void RefreshFromScene();
  // The panel at `x` of the editor's own coordinates (the strip may be scrolled); null past the
  // last one.
  VisualEffectParamsPanel* PanelAt(int x) const;
  // Shows the red bar where a drop at `x` lands (before the panel there, past the last one
  // without); hides it without an x.
  void SetInsertPoint(std::optional<int> x);
  // Takes `effect` out of the chain as an undoable command.
  void RemoveEffect(const std::shared_ptr<core::VisualEffect>& effect);

  // Index of the shown red bar, or -1.
  int InsertMark() const;

  std::shared_ptr<core::Scene> scene;
  wxScrolled<wxWindow>* strip = nullptr;
  ScrollBar* scroll_bar = nullptr;
  std::vector<VisualEffectParamsPanel*> panels;
  std::vector<VisualEffectEditSpacer*> spacers;
  std::vector<wxWindow*> insert_points;

 private:
  boost::signals2::scoped_connection connection_;
};

class VisualEffectEditPanel::DropTarget : public wxDropTarget {
 public:
  explicit DropTarget(VisualEffectEditPanel* editor);

  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
  void OnLeave() override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;
  // Adds the effect of `entry` before the panel at `x` (at the end without one); true also when
  // no effect could be built from it.
  bool AddEffect(const std::shared_ptr<core::Scene>& scene, const core::ResourceEntry& entry, int x);

 private:
  // The first file of the dropped list is an effect file.
  bool FirstFileIsEffect() const;
  void Reorder(const std::shared_ptr<core::Scene>& scene, VisualEffectParamsPanel* dragged, int x);

  VisualEffectEditPanel* editor_;
  wxDataObjectComposite* composite_;
  wxFileDataObject* files_;
  VisualEffectDataObject* effects_;
  VisualEffectParamsPanelDataObject* panels_;
};

}  // namespace yoreva::app
