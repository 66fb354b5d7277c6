/*
 * Paints a caption over a list of rows and tells which row lies under a point. Painting, hit
 * testing and the rectangles written back to a scene list share RowRect, so they agree on where a
 * row is. ShowScenes turns scenes into texts and an index for SetRows, whose Refresh leads to
 * OnPaint.
 */
#include "app/creator/StandInWindow.h"

#include "app/component/Colours.h"
#include "core/model/Scene.h"

#include <wx/dcbuffer.h>

namespace yoreva::app {

StandInWindow::StandInWindow(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& name,
                             const wxString& caption)
    : caption_(caption) {
  // The style has to be set before Create makes the native window; with it the system erases
  // nothing, as the buffered DC in OnPaint expects.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, wxDefaultPosition, size, wxFULL_REPAINT_ON_RESIZE, name);
  SetBackgroundColour(colours::kPanelGrey);
  SetForegroundColour(*wxWHITE);
  Bind(wxEVT_PAINT, &StandInWindow::OnPaint, this);
}

StandInWindow::~StandInWindow() = default;

void StandInWindow::SetRows(const std::vector<wxString>& rows, int current) {
  rows_ = rows;
  current_ = current;
  Refresh();
}

void StandInWindow::ShowScenes(std::vector<SceneRow>& scenes, const std::shared_ptr<core::Scene>& current) {
  std::vector<wxString> names;
  int index = -1;
  for (SceneRow& row : scenes) {
    const wxRect at = RowRect(static_cast<int>(names.size()));
    row.rect = wxRect(ToDIP(at.GetPosition()), ToDIP(at.GetSize()));
    if (current && row.scene == current) index = static_cast<int>(names.size());
    // An empty scene still takes a blank row, so row indices match those of `scenes`.
    names.push_back(row.scene ? wxString(row.scene->name()) : wxString());
  }
  SetRows(names, index);
}

wxRect StandInWindow::RowRect(int index) const {
  // Row 2 starts at 52 + 2 * (34 + 2) = 124 DIP and ends before 158; the gap up to row 3 at 160
  // belongs to no row.
  const int top = kRowsTop + index * (kRowHeight + kRowGap);
  return wxRect(FromDIP(wxPoint(0, top)), FromDIP(wxSize(ToDIP(GetClientSize().x), kRowHeight)));
}

int StandInWindow::RowAt(const wxPoint& point) const {
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (RowRect(i).Contains(point)) return i;
  }
  return -1;
}

void StandInWindow::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  dc.DrawText(caption_, FromDIP(wxPoint(13, 15)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const wxRect rect = RowRect(i);
    dc.SetBrush(wxBrush(i == current_ ? colours::kAccentBlue : colours::kDarkBackground));
    dc.DrawRectangle(rect);
    const wxSize text = dc.GetTextExtent(rows_[i]);
    dc.DrawText(rows_[i], rect.x + FromDIP(12), rect.y + (rect.height - text.y) / 2);
  }
}

}  // namespace yoreva::app
