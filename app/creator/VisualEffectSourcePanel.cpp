/*
 * Offers the built-in effects as a column of tiles that can be double-clicked or dragged into the
 * scene. The constructor loads each effect file it can, places one tile per loaded item and puts a
 * hint below them. A double click goes to AddEffect, which resolves the path, executes an add
 * command and then sends a menu event up the window chain. A drag begins in a tile's OnLeftDown
 * and OnMotion and carries the item's shared source, leaving the adding to the drop target. Tile
 * and drag picture share PaintBanner and DrawName.
 */
#include "app/creator/VisualEffectSourcePanel.h"

#include "app/App.h"
#include "app/Folders.h"
#include "app/component/SharedPtrDataObject.h"
#include "app/component/StageDataObjects.h"
#include "app/creator/ICommand.h"
#include "app/creator/VisualEffectCommands.h"
#include "common/util/Utf.h"
#include "core/io/ResourceLocator.h"
#include "core/model/ShaderResource.h"

#include <boost/filesystem.hpp>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace yoreva::app {

namespace {

const wxColour kEffectPaletteBackground(25, 25, 25);
const wxColour kTile(72, 72, 74);
const wxColour kTileHovered(114, 114, 114);
const wxColour kEffectGrip(50, 50, 52);
constexpr int kTileWidth = 200;
constexpr int kTileHeight = 50;
constexpr int kTileGap = 3;
const wxRect kBannerArea(5, 5, 40, 40);

// The bundle folder made absolute against the current folder; none where the running application
// is not the program's (a test's plain toolkit application).
std::wstring BundleFolder() {
  namespace fs = boost::filesystem;
  const auto* app = dynamic_cast<const App*>(wxTheApp);
  if (app == nullptr || app->config.bundle_dir.empty()) return {};
  const fs::path folder = fs::absolute(fs::path(to_utf8(app->config.bundle_dir)));
  return from_utf8(folder.string());
}

// The effect file's item; nothing when it is missing or does not load.
bool LoadItem(const std::wstring& path, VisualEffectSourcePanel::Item& item) {
  // The item is filled only after loading has succeeded, so on failure the caller's item is left
  // untouched.
  const core::ResourceEntry entry = core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);
  const std::shared_ptr<core::ShaderResource> resource = core::ShaderResource::make(entry);
  if (!resource || !resource->load()) return false;
  item.name = resource->record.name;
  item.source = std::make_shared<VisualEffectSourceItem>(VisualEffectSourceItem{path});
  // The clone gives the item pixels of its own, independent of the resource, which is local to
  // this function.
  item.banner = resource->banner_image.clone();
  return true;
}

}  // namespace

// The order here is the order of the tiles from top to bottom. The list is built once, so the
// returned reference stays valid.
const std::vector<std::wstring>& VisualEffectSourcePanel::BuiltInNames() {
  static const std::vector<std::wstring> names = {L"Color.yvfx", L"Dot.yvfx", L"Line.yvfx", L"Edge.yvfx"};
  return names;
}

VisualEffectSourcePanel::VisualEffectSourcePanel(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
  SetBackgroundColour(kEffectPaletteBackground);
  scrolled = new wxScrolled<wxWindow>(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "panel");
  scrolled->SetBackgroundColour(kEffectPaletteBackground);
  // A zero vertical rate permits scrolling in the horizontal direction only, and both scrollbars
  // stay hidden.
  scrolled->SetScrollRate(20, 0);
  scrolled->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(scrolled, 1, wxEXPAND);
  // The three spacers keep a strip of 7 + 9 + 7 = 23 DIP free to the right of the tiles.
  sizer->AddSpacer(FromDIP(7));
  sizer->AddSpacer(FromDIP(9));
  sizer->AddSpacer(FromDIP(7));
  SetSizer(sizer);

  const std::wstring folder = BundleFolder();
  std::vector<Item> loaded;
  for (const std::wstring& name : BuiltInNames()) {
    Item item;
    // A file that does not load is skipped here, before positions are given out, so it leaves no
    // gap in the column.
    if (LoadItem(join_path(folder, name), item)) loaded.push_back(std::move(item));
  }

  const wxSize tile = FromDIP(wxSize(kTileWidth, kTileHeight));
  // Tiles are placed by hand, without a sizer. At 100 % scaling each takes 50 + 3 pixels, so four
  // tiles start at y = 0, 53, 106 and 159, and the hint follows at 212.
  wxPoint position(0, 0);
  for (const Item& item : loaded) {
    auto* panel = new VisualEffectItemPanel(scrolled, item, position, tile);
    const std::wstring path = item.source->path;
    // The path is captured by value, because the handler outlives the loop and its variables.
    panel->Bind(wxEVT_LEFT_DCLICK, [this, path](wxMouseEvent&) { AddEffect(path); });
    position.y += FromDIP(kTileGap) + tile.y;
  }
  auto* hint = new wxStaticText(scrolled, wxID_ANY, _("Drag a visual effect and drop it on the main area."),
                                position, FromDIP(wxSize(200, 200)), 0, "staticText");
  hint->SetForegroundColour(*wxWHITE);
  items = std::move(loaded);
}

VisualEffectSourcePanel::~VisualEffectSourcePanel() = default;

// Without a scene nothing happens, not even the event. With one, the event is sent whether or not
// a command could be created, and as a command event it can be handled by a parent window.
void VisualEffectSourcePanel::AddEffect(const std::wstring& path) {
  if (!scene) return;
  const core::ResourceEntry entry = core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);
  if (auto command = CreateVisualEffectAddCommand(scene, entry, nullptr)) ExecuteCommand(this, command);
  wxCommandEvent show(wxEVT_MENU, 6022);
  show.SetEventObject(this);
  ProcessWindowEvent(show);
}

// clang-format off
wxBEGIN_EVENT_TABLE(VisualEffectItemPanel, wxWindow)
  EVT_PAINT(VisualEffectItemPanel::OnPaint)
  EVT_LEFT_DOWN(VisualEffectItemPanel::OnLeftDown)
  EVT_MOTION(VisualEffectItemPanel::OnMotion)
  EVT_ENTER_WINDOW(VisualEffectItemPanel::OnEnterWindow)
  EVT_LEAVE_WINDOW(VisualEffectItemPanel::OnLeaveWindow)
wxEND_EVENT_TABLE()
// clang-format on

VisualEffectItemPanel::VisualEffectItemPanel(wxWindow* parent, const VisualEffectSourcePanel::Item& item_,
                                             const wxPoint& position, const wxSize& size)
    : wxWindow(parent, wxID_ANY, position, size, 0, "panel"), item(item_) {
  SetBackgroundColour(kTile);
  // OnPaint fills the whole tile itself, so the toolkit must not erase the background first, which
  // would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (!item.banner.empty()) banner_image.SetMat(item.banner);
}

VisualEffectItemPanel::~VisualEffectItemPanel() = default;

void VisualEffectItemPanel::PaintBanner(cairo_t* context) const {
  if (item.banner.empty()) return;
  banner_image.Paint(context, kBannerArea, wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 1.0f);
}

// Draws through wxDC rather than Cairo, hence the FromDIP conversions. The caller sets the font
// beforehand. The label spans 55 to 200, the tile's right edge.
void VisualEffectItemPanel::DrawName(wxDC& dc) const {
  dc.SetTextForeground(*wxWHITE);
  dc.DrawLabel(item.name, wxRect(FromDIP(55), 0, FromDIP(145), FromDIP(50)), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

void VisualEffectItemPanel::OnPaint(wxPaintEvent&) {
  // The paint DC has to be created even if nothing is drawn: on Windows it is what marks the area
  // as repainted.
  wxPaintDC dc(this);
  const wxSize size = dc.GetSize();
  if (size.x <= 0 || size.y <= 0) return;
  renderer.Resize(size.x, size.y, GetContentScaleFactor());
  if (cairo_t* context = renderer.context()) {
    ui::SetSourceColour(context, hovered ? kTileHovered : kTile);
    cairo_rectangle(context, 0, 0, size.x, size.y);
    cairo_fill(context);
    ui::SetSourceColour(context, kEffectGrip);
    // Three bars, each one unit wide with one unit between them, form the grip. They span y = 17
    // to 33, which leaves 17 units above and below in a tile 50 high. One fill covers them all.
    for (int x : {194, 196, 198}) cairo_rectangle(context, x, 17, 1, 16);
    cairo_fill(context);
    PaintBanner(context);
    const wxBitmap bitmap = renderer.GetBitmap();
    if (bitmap.IsOk()) dc.DrawBitmap(bitmap, 0, 0, false);
  }
  // The name comes after the bitmap, which would cover it otherwise, and is drawn even when there
  // was no Cairo context.
  dc.SetFont(GetFont());
  DrawName(dc);
}

wxBitmap VisualEffectItemPanel::DragPicture() {
  const double scale = GetContentScaleFactor();
  wxBitmap picture(static_cast<int>(std::lround(FromDIP(kTileWidth) * scale)),
                   static_cast<int>(std::lround(FromDIP(kTileHeight) * scale)), 24);
  // An invalid bitmap is returned as it is; StartDrag checks for that and drags without a picture.
  if (!picture.IsOk()) return picture;
  wxMemoryDC dc(picture);
  // A separate renderer leaves the tile's own one, which OnPaint resizes and reuses, untouched.
  ui::CairoRenderer drawn;
  drawn.Resize(kTileWidth, kTileHeight, scale);
  if (cairo_t* context = drawn.context()) {
    cairo_set_source_rgb(context, 0, 0, 0);
    cairo_rectangle(context, 0, 0, kTileWidth, kTileHeight);
    cairo_fill(context);
    PaintBanner(context);
    dc.DrawBitmap(drawn.GetBitmap(), 0, 0, false);
  }
  dc.SetFont(GetFont());
  DrawName(dc);
  dc.SelectObject(wxNullBitmap);
  return picture;
}

void VisualEffectItemPanel::OnLeftDown(wxMouseEvent& event) {
  pressed_at = event.GetPosition();
  event.Skip();
}

void VisualEffectItemPanel::StartDrag() {
  const wxBitmap picture = DragPicture();
  // Data object and drop source are locals, which is enough because DoDragDrop returns only when
  // the drag is over.
  VisualEffectDataObject data;
  data.SetSharedPtr(item.source);
  ui::ywDropSource drag(data, this);
  if (picture.IsOk()) {
    drag.SetBitmap(picture);
    // The pointer holds the picture at its centre, for example at (100, 25) of a 200 by 50 bitmap.
    drag.SetHotspot(wxPoint(picture.GetWidth() / 2, picture.GetHeight() / 2));
  }
  drag.DoDragDrop(wxDrag_DefaultMove);
}

void VisualEffectItemPanel::OnMotion(wxMouseEvent& event) {
  const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
  // Repainting only on a change of state avoids a redraw for each mouse move.
  if (inside != hovered) {
    hovered = inside;
    Refresh();
  }
  // wxDefaultPosition stands for no press to drag from.
  if (!event.LeftIsDown() || pressed_at == wxDefaultPosition) return;
  const wxPoint moved = event.GetPosition() - pressed_at;
  // The system metric can be -1 where it is not available, so at least one pixel is required. With
  // a reach of 4 by 4, a move by (3, 3) is still a click, while (4, 0) starts the drag.
  const int reach_x = std::max(1, wxSystemSettings::GetMetric(wxSYS_DRAG_X, this));
  const int reach_y = std::max(1, wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this));
  if (std::abs(moved.x) < reach_x && std::abs(moved.y) < reach_y) return;
  // Cleared before the drag, whose own event loop may deliver more motion: one press starts at
  // most one drag.
  pressed_at = wxDefaultPosition;
  StartDrag();
}

void VisualEffectItemPanel::OnEnterWindow(wxMouseEvent&) {
  hovered = true;
  Refresh();
}

// Motion events normally stop once the pointer is outside, so the highlight has to be cleared here
// as well as in OnMotion.
void VisualEffectItemPanel::OnLeaveWindow(wxMouseEvent&) {
  hovered = false;
  Refresh();
}

}  // namespace yoreva::app
