#pragma once
// What a creator panel shows until it is built: a plain window of the panel grey with the panel's
// caption at the top and, below it, an optional list of rows (the scene lists write their scenes'
// names there, the current one in the accent blue). Sizes are in device-independent pixels.
// GUI thread only.
#include <wx/window.h>

#include <memory>
#include <vector>

namespace yoreva::core {
class Scene;
}

namespace yoreva::app {

// A row of a scene list: the scene and where it is drawn (DIP, content coordinates).
struct SceneRow {
  std::shared_ptr<core::Scene> scene;
  wxRect rect;
};

class StandInWindow : public wxWindow {
 public:
  // Where the rows start, their height and the gap after each, in DIP.
  static constexpr int kRowsTop = 52;
  static constexpr int kRowHeight = 34;
  static constexpr int kRowGap = 2;

  StandInWindow(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& name, const wxString& caption);
  ~StandInWindow() override;

  // Replaces the rows and repaints; `current` is the index of the highlighted row, -1 for none.
  void SetRows(const std::vector<wxString>& rows, int current);
  // Places the rows of `scenes` (their rectangles are written) and shows their names, `current`
  // highlighted.
  void ShowScenes(std::vector<SceneRow>& scenes, const std::shared_ptr<core::Scene>& current);
  // The index of the row under a window point, -1 for none.
  int RowAt(const wxPoint& point) const;
  // A row's rectangle in window pixels.
  wxRect RowRect(int index) const;

  const wxString& caption() const { return caption_; }
  const std::vector<wxString>& rowTexts() const { return rows_; }

 private:
  void OnPaint(wxPaintEvent& event);

  wxString caption_;
  std::vector<wxString> rows_;
  int current_ = -1;
};

}  // namespace yoreva::app
