#pragma once
// The creator's palette of built-in visual effects ("Color", "Dot", "Line", "Edge"), read once
// from the effect files of the application's bundle folder: one tile each with the effect's
// banner and name. A tile dragged carries its effect (a VisualEffectDataObject) to the stage or
// the effect chain; a double click appends the effect to the current scene's chain as an undoable
// command and then sends menu command 6022 up the window chain, which shows the effect page.
// GUI thread only.
#include "app/creator/SourceData.h"
#include "common/ui/CairoRenderer.h"

#include <opencv2/core.hpp>
#include <wx/scrolwin.h>
#include <wx/window.h>

#include <memory>
#include <string>
#include <vector>

namespace yoreva::core {
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class VisualEffectSourcePanel : public wxWindow {
 public:
  struct Item {
    std::wstring name;                                // the effect's name in its record
    std::shared_ptr<VisualEffectSourceItem> source;   // the absolute path of its file
    cv::Mat4b banner;                                 // blue, green, red, alpha; empty without one
  };

  // The built-in effect files, in tile order.
  static const std::vector<std::wstring>& BuiltInNames();

  // Reads the effect files of the application's bundle folder; a file that is missing or does
  // not load gives no tile.
  explicit VisualEffectSourcePanel(wxWindow* parent);
  ~VisualEffectSourcePanel() override;

  // The current scene (may be empty), to which a double click adds.
  void SetScene(const std::shared_ptr<core::Scene>& current) { scene = current; }
  // Appends the effect file at `path` to the scene's chain through the undoable add command, then
  // sends 6022; without a scene nothing happens.
  void AddEffect(const std::wstring& path);

  wxScrolled<wxWindow>* scrolled = nullptr;
  std::shared_ptr<core::Scene> scene;
  std::vector<Item> items;
};

// One tile of the palette. The pointer pressed on it and moved past the system's drag distance
// starts its drag (a press alone would take the second click of a double click into the drag).
class VisualEffectItemPanel : public wxWindow {
 public:
  VisualEffectItemPanel(wxWindow* parent, const VisualEffectSourcePanel::Item& item, const wxPoint& position,
                        const wxSize& size);
  ~VisualEffectItemPanel() override;

  // The picture shown under the pointer while the tile is dragged: 200 x 50 DIP, black, with the
  // banner and the name.
  wxBitmap DragPicture();

  VisualEffectSourcePanel::Item item;
  ui::CairoRenderer renderer;
  ui::CairoImage banner_image;
  bool hovered = false;
  // Where the left button went down on the tile; wxDefaultPosition once its drag has started.
  wxPoint pressed_at = wxDefaultPosition;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnEnterWindow(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void StartDrag();
  // The banner in {5, 5, 40, 40} on the renderer's context.
  void PaintBanner(cairo_t* context) const;
  // The name in white in the name area of a tile-sized picture.
  void DrawName(wxDC& dc) const;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
