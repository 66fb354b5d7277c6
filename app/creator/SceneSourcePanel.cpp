/*
 * Draws the scenes as a column of bitmaps and starts a drag from whichever one is pressed. OnSize
 * sets the view and calls UpdateLayout, whose DIP rectangles serve both DrawContents and the hit
 * test in RowAtWindowPoint, so it must run again whenever rows change. The mouse handlers keep
 * hovered up to date and ask for a repaint only when it changes. RenderRow makes the picture for
 * the list and for the drag alike.
 */
#include "app/creator/SceneSourcePanel.h"

#include "app/component/Colours.h"
#include "app/component/LabelBitmap.h"
#include "app/component/SharedPtrDataObject.h"
#include "common/ui/ywStaticText.h"
#include "core/model/Scene.h"

#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <cmath>

namespace yoreva::app {

namespace {

constexpr int kPaletteRowHeight = 34;
// Row height plus a gap of 2, so the two constants must change together.
constexpr int kRowPitch = 36;
constexpr int kPaletteListTop = 34;
const wxColour kRowFill(18, 83, 110);
const wxColour kRowHoverFill(44, 113, 142);
const wxColour kRowOutline(31, 141, 187);
const wxColour kPaletteGrip(13, 63, 84);

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(SceneSourcePanel, ui::ScrolledWindow)
  EVT_SIZE(SceneSourcePanel::OnSize)
  EVT_LEFT_DOWN(SceneSourcePanel::OnLeftDown)
  EVT_MOTION(SceneSourcePanel::OnMotion)
  EVT_LEAVE_WINDOW(SceneSourcePanel::OnLeaveWindow)
wxEND_EVENT_TABLE()
// clang-format on

SceneSourcePanel::SceneSourcePanel(wxWindow* parent, const wxSize& size, const wxString& name)
    : ScrolledWindow(parent, kWindowId, wxDefaultPosition, size, wxCLIP_CHILDREN, name) {
  SetBackgroundColour(colours::kPanelGrey);
  SetForegroundColour(*wxWHITE);
  SetThumbColour(wxColour(100, 100, 100));
  SetActiveThumbColour(wxColour(120, 120, 120));

  auto* label = new ui::ywStaticText(this, _("Scene list"), wxDefaultSize, 0, "statictext");
  label->SetBackgroundColour(GetBackgroundColour());
  label->SetForegroundColour(GetForegroundColour());
  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  bar->AddSpacer(FromDIP(13));
  bar->Add(label, 0, wxALIGN_CENTER_VERTICAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(FromDIP(13));
  sizer->Add(bar, 0, wxEXPAND);
  SetSizer(sizer);
}

SceneSourcePanel::~SceneSourcePanel() = default;

void SceneSourcePanel::OnSize(wxSizeEvent& event) {
  const wxSize size = ToDIP(event.GetSize());
  // A 200 x 400 DIP panel gets a 178 x 366 view at (3, 34) and a 10 wide track at x 188, leaving 7
  // between them.
  SetView(wxRect(FromDIP(wxPoint(3, kPaletteListTop)), FromDIP(wxSize(size.x - 22, size.y - kPaletteListTop))));
  SetTrack(wxRect(FromDIP(wxPoint(size.x - 12, kPaletteListTop)), FromDIP(wxSize(10, size.y - kPaletteListTop))));
  UpdateLayout();
  event.Skip();
}

void SceneSourcePanel::UpdateLayout() {
  const int w = ToDIP(view().width);
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i].rect = wxRect(0, kRowPitch * static_cast<int>(i), w, kPaletteRowHeight);
  // The gap after the last row counts too: three rows give 108. With no rows the height is 0.
  SetContentSize(FromDIP(wxSize(w, kRowPitch * static_cast<int>(rows.size()))));
}

const SceneSourcePanel::Row* SceneSourcePanel::RowAtWindowPoint(const wxPoint& point) const {
  const wxPoint c = ToContentPoint(point);
  // Tested before the conversion to DIP, because (-1, -1) marks a point outside the view and is no
  // position. The pointer returned further down leads into rows and holds only until that list
  // changes.
  if (c == wxPoint(-1, -1)) return nullptr;
  const wxPoint p = ToDIP(c);
  for (const Row& row : rows)
    if (row.rect.Contains(p)) return &row;
  return nullptr;
}

wxRect SceneSourcePanel::RowRect(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return wxRect();
  const wxRect& r = rows[static_cast<std::size_t>(index)].rect;
  return wxRect(FromDIP(r.GetPosition()) + view().GetPosition() - wxPoint(0, GetScrollPosition()), FromDIP(r.GetSize()));
}

// ----- drawing -----

void SceneSourcePanel::DrawRow(wxDC& dc, const std::shared_ptr<core::Scene>& scene, bool hovered_row) {
  const wxSize size = dc.GetSize();
  const int pen = FromDIP(1);
  dc.SetPen(wxPen(kRowOutline, pen, wxPENSTYLE_SOLID));
  dc.SetBrush(wxBrush(hovered_row ? kRowHoverFill : kRowFill));
  // The rectangle is inset by half the pen, in whole pixels: a pen of 1 starts at 0, a pen of 2 at
  // 1.
  dc.DrawRectangle(pen / 2, pen / 2, size.x - pen / 2, size.y - pen / 2);
  dc.SetFont(GetFont());
  dc.SetTextForeground(*wxWHITE);
  const wxString name = scene ? wxString(scene->name()) : wxString();
  // The text box keeps the full width from its offset of 12, so a long name runs on to the
  // bitmap's edge and is cut there.
  dc.DrawLabel(name, wxRect(FromDIP(12), 0, size.x, size.y), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

wxBitmap SceneSourcePanel::RenderRow(const std::shared_ptr<core::Scene>& scene, const wxSize& size, bool hovered_row) {
  const double s = GetContentScaleFactor();
  const int w = static_cast<int>(std::lround(size.x * s));
  const int h = static_cast<int>(std::lround(size.y * s));
  // A view too narrow for any pixel yields an invalid bitmap, which DrawContents skips through
  // IsOk.
  if (w < 1 || h < 1) return wxBitmap();
  wxBitmap bitmap(w, h, 24);
  {
    // The inner block ends the memory DC, and with it the bitmap's selection into it, before the
    // bitmap is returned for use elsewhere.
    wxMemoryDC dc(bitmap);
    DrawRow(dc, scene, hovered_row);
  }
  return bitmap;
}

void SceneSourcePanel::DrawBackground(cairo_t* context, const wxSize& size) {
  ui::SetSourceColour(context, GetBackgroundColour());
  cairo_rectangle(context, 0, 0, size.x, size.y);
  cairo_fill(context);
}

void SceneSourcePanel::DrawContents(cairo_t* context, const wxSize& content_size) {
  ui::SetSourceColour(context, GetBackgroundColour());
  cairo_rectangle(context, 0, 0, content_size.x, content_size.y);
  cairo_fill(context);
  // Locked once, so the hovered scene stays alive and the same for the whole loop.
  const std::shared_ptr<core::Scene> hover = hovered.lock();
  for (const Row& row : rows) {
    // The null test matters: with nothing hovered, hover is null too, and a row without a scene
    // would otherwise compare equal and light up.
    const wxBitmap picture = RenderRow(row.scene, row.rect.GetSize(), row.scene && row.scene == hover);
    if (!picture.IsOk()) continue;
    PaintBitmapScaled(context, picture, row.rect.x, row.rect.y, row.rect.width, row.rect.height);
    ui::SetSourceColour(context, kPaletteGrip);
    const int top = row.rect.y + (row.rect.height - 16) / 2;
    // Three bars, each 1 wide and 16 high, step left by 2 from the right edge: a 178 wide row has
    // them at x 174, 172 and 170, starting 9 below its top. They are painted over the bitmap, so
    // the drag picture has no grip.
    for (int bar = 0; bar < 3; ++bar) cairo_rectangle(context, row.rect.GetRight() + 1 - 4 - 2 * bar, top, 1, 16);
    cairo_fill(context);
  }
}

// ----- mouse -----

void SceneSourcePanel::OnMotion(wxMouseEvent& event) {
  const Row* row = RowAtWindowPoint(event.GetPosition());
  const std::shared_ptr<core::Scene> hit = row ? row->scene : nullptr;
  // hovered is weak and does not keep a removed scene alive; once expired it locks to null, which
  // equals pointing at no row.
  if (hit != hovered.lock()) {
    hovered = hit;
    Refresh();
  }
  event.Skip();
}

void SceneSourcePanel::OnLeaveWindow(wxMouseEvent& event) {
  if (hovered.lock()) {
    hovered.reset();
    Refresh();
  }
  event.Skip();
}

void SceneSourcePanel::OnLeftDown(wxMouseEvent& event) {
  const Row* row = RowAtWindowPoint(event.GetPosition());
  if (row && row->scene) {
    // Holds the scene for the length of the drag, whatever happens to rows meanwhile. The picture
    // uses the plain fill although the pointer is over the row.
    const std::shared_ptr<core::Scene> scene = row->scene;
    const wxBitmap picture = RenderRow(scene, wxSize(130, kPaletteRowHeight), false);
    DragSharedPtr(this, "SceneDataObject", scene, picture);
    Refresh();
  }
  event.Skip();
}

}  // namespace yoreva::app
