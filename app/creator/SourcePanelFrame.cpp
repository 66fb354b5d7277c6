/*
 * Measures and paints the parts that the image and sound palettes share and turns menu choices,
 * dialogs and file drops into work for the palette's model. A resize sets the view and the scroll
 * track, then runs the palette's UpdateLayout, which comes back here through PlaceHeader and
 * FinishLayout; drawing later reads the rectangles these stored. Imports, added folders and
 * removals go to the model, and the shown list changes only when the model's group signal arrives.
 * What differs between the palettes is read from the SourcePanelKind. Stored rectangles are in DIP
 * and are converted where they meet the window's pixels.
 */
#include "app/creator/SourcePanelFrame.h"

#include "app/App.h"
#include "app/Images.h"
#include "app/component/ContextMenu.h"
#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/operations.hpp>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/mimetype.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace yoreva::app {

namespace {

const wxColour kFrameBackground(26, 25, 25);
const wxColour kCell(73, 73, 74);
const wxColour kCellHovered(147, 147, 153);
const wxColour kFrameBody(49, 49, 51);

enum class PathKind { Other, File, Folder };

// From the file system's status, links followed; a path that cannot be examined is neither.
PathKind PathKindOf(const std::wstring& path) {
  // The error_code overload reports a failure here instead of throwing.
  boost::system::error_code error;
  const auto status = boost::filesystem::status(core::fs_path(path), error);
  if (error) return PathKind::Other;
  if (boost::filesystem::is_directory(status)) return PathKind::Folder;
  if (boost::filesystem::is_regular_file(status)) return PathKind::File;
  return PathKind::Other;
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* ending) {
  const std::wstring end(ending);
  // Must come first: for a text shorter than the ending, the iterator below would start before the
  // text. For "Pack.YIP" and ".yip" the comparison starts at index 4, the dot.
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// The name is tested first, so the file system is asked only about names that match; this runs
// repeatedly while files are dragged over the panel.
bool IsPackFile(const std::wstring& path, const wchar_t* extension) {
  return EndsWithNoCase(path, extension) && PathKindOf(path) == PathKind::File;
}

bool LaunchFileManager(const std::wstring& folder) { return wxLaunchDefaultApplication(wxString(folder)); }

}  // namespace

// May be replaced or left empty; ShowGroupMenu tests it before the call, since calling an empty
// std::function throws.
OpenFolderFunction open_with_file_manager_function = LaunchFileManager;

bool is_image_pack_path(const std::wstring& path) { return IsPackFile(path, L".yip"); }
bool is_sound_pack_path(const std::wstring& path) { return IsPackFile(path, L".ysp"); }

// ----- construction and geometry -----

SourcePanelBase::SourcePanelBase(wxWindow* parent, const wxPoint& position, const wxString& name,
                                 const SourcePanelKind& kind)
    : ScrolledWindow(parent, wxID_ANY, position, wxDefaultSize, 0, name), kind_(kind) {
  SetBackgroundColour(kFrameBackground);
  SetForegroundColour(*wxWHITE);
  SetThumbColour(wxColour(47, 46, 46));
  SetActiveThumbColour(wxColour(63, 62, 62));
  // The window takes ownership of the drop target and deletes it. No layout may run in this
  // constructor, because UpdateLayout is still pure here.
  SetDropTarget(new DropTarget(this));
  Bind(wxEVT_SIZE, &SourcePanelBase::OnSize, this);
}

SourcePanelBase::~SourcePanelBase() = default;

// Keeps 7 DIP between view and track and 7 after the track: at a width of 300 the view spans 0 to
// 277 and the track 284 to 293. The view has to be set before UpdateLayout, which takes its width
// from it. Skip lets other size handlers run too.
void SourcePanelBase::OnSize(wxSizeEvent& event) {
  const wxSize size = ToDIP(event.GetSize());
  SetView(wxRect(wxPoint(0, 0), FromDIP(wxSize(size.x - 23, size.y))));
  SetTrack(wxRect(FromDIP(wxPoint(size.x - 16, 0)), FromDIP(wxSize(9, size.y))));
  UpdateLayout();
  event.Skip();
}

bool SourcePanelBase::Layout() {
  UpdateLayout();
  return true;
}

int SourcePanelBase::ViewWidth() const { return ToDIP(view().GetSize()).x; }

wxPoint SourcePanelBase::ContentPointAt(const wxPoint& window_point) const {
  const wxPoint content = ToContentPoint(window_point);
  // The outside mark is returned before any scaling, so callers can compare with exactly (-1, -1).
  if (content == wxPoint(-1, -1)) return content;
  return ToDIP(content);
}

// The icon hangs from the right edge of `width`, not from the header's: with width 200 and y 55 it
// spans x 187 to 195 and y 59 to 66.
void SourcePanelBase::PlaceHeader(wxRect& header, wxRect& menu, int y, int width) const {
  header = wxRect(0, y, 200, kHeaderHeight);
  menu = wxRect(width - 13, y + 4, 8, 7);
}

// The offsets follow from kCellSize: 24 is one cell and a 5 DIP gap, 43 adds the second cell. For
// y = 110 the cells span 110 to 129 and 134 to 153, and the content is 153 high. Change them
// together.
void SourcePanelBase::FinishLayout(int y) {
  add_cell_ = wxRect(0, y, kCellSize, kCellSize);
  download_cell_ = wxRect(0, y + 24, kCellSize, kCellSize);
  SetContentSize(FromDIP(wxSize(ViewWidth(), y + 43)));
  Refresh();
}

// ----- drawing -----

void SourcePanelBase::DrawBackground(cairo_t* context, const wxSize& size) {
  ui::SetSourceColour(context, kFrameBackground);
  cairo_rectangle(context, 0, 0, size.x, size.y);
  cairo_fill(context);
}

void SourcePanelBase::DrawHeader(cairo_t* context, const ui::CairoImage& banner, const wxRect& header,
                                 const wxRect& menu, bool hovered, bool menu_hovered) const {
  if (banner.surface()) {
    banner.Paint(context, header, wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 1.0f);
  }
  if (hovered) {
    ui::SetSourceRGBA(context, 0xFFFFFF33);
    cairo_rectangle(context, header.x, header.y, header.width, header.height);
    cairo_fill(context);
    if (menu_hovered) {
      ui::SetSourceRGBA(context, 0xFFFFFF88);
      cairo_rectangle(context, menu.x, menu.y, 8, 7);
      cairo_fill(context);
    }
  }
  // The bars come after the overlays so that hovering does not tint them. Rows 0, 3 and 6, each 1
  // high, fill the icon's height of 7.
  ui::SetSourceRGBA(context, 0xFFFFFFFF);
  for (const int offset : {0, 3, 6}) cairo_rectangle(context, menu.x, menu.y + offset, 8, 1);
  cairo_fill(context);
}

void SourcePanelBase::DrawBodyFrame(cairo_t* context, const wxRect& body, const float colour[4]) const {
  ui::SetSourceColour(context, kFrameBody);
  cairo_rectangle(context, body.x, body.y, body.width, body.height);
  cairo_fill(context);
  cairo_set_line_width(context, 1);
  // cairo takes red first, so the stored order is reversed: {0.2, 0.4, 0.8, 1} is set as red 0.8,
  // green 0.4, blue 0.2.
  cairo_set_source_rgba(context, colour[2], colour[1], colour[0], colour[3]);
  const double left = body.x + 0.5, right = body.x + body.width - 1 + 0.5, bottom = body.y + body.height - 1 + 0.5;
  cairo_move_to(context, left, body.y);
  cairo_line_to(context, left, bottom);
  cairo_line_to(context, right, bottom);
  cairo_line_to(context, right, body.y);
  cairo_stroke(context);
}

void SourcePanelBase::DrawCells(cairo_t* context, bool add_hovered, bool download_hovered) const {
  const wxRect visible = GetVisibleRect();
  // Fills a visible cell and moves the origin to it; false for a cell out of sight.
  const auto begin_cell = [&](const wxRect& cell, bool hovered) {
    if (!cell.Intersects(visible)) return false;
    ui::SetSourceColour(context, hovered ? kCellHovered : kCell);
    cairo_rectangle(context, cell.x, cell.y, cell.width, cell.height);
    cairo_fill(context);
    // Left open for the icon: a caller that gets true must restore, and one that gets false must
    // not. The restore comes before DrawCellLabel, which places itself in content coordinates.
    cairo_save(context);
    cairo_translate(context, cell.x, cell.y);
    ui::SetSourceRGBA(context, 0xFFFFFFFF);
    return true;
  };
  if (begin_cell(add_cell_, add_hovered)) {
    cairo_translate(context, (add_cell_.width - 9) / 2, (add_cell_.width - 9) / 2);
    res::drawAdd(context);
    cairo_restore(context);
    DrawCellLabel(context, add_cell_, _("Add Folder"));
  }
  if (begin_cell(download_cell_, download_hovered)) {
    // Moves before scaling, so the offsets count in DIP: 3 across and about 3.41 down in a 19 DIP
    // cell. The scale then brings 126 drawing units to 13 DIP.
    cairo_translate(context, (download_cell_.width - 13) / 2.0, (download_cell_.width - 12.174603) / 2.0);
    cairo_scale(context, 13.0 / 126.0, 13.0 / 126.0);
    res::drawDownload(context);
    cairo_fill(context);
    cairo_restore(context);
    DrawCellLabel(context, download_cell_, wxGetTranslation(kind_.download_title));
  }
}

// Draws the text with the toolkit at the screen's pixel density, then scales the bitmap back to
// DIP, which keeps it sharp on dense screens. At scale 1.5 a width of 277 gives a bitmap of 416 x
// 29.
void SourcePanelBase::DrawCellLabel(cairo_t* context, const wxRect& cell, const wxString& label) const {
  const int width = GetVisibleRect().width;
  if (width <= 0 || cell.height <= 0) return;
  const double scale = GetContentScaleFactor();
  wxBitmap bitmap(static_cast<int>(std::lround(width * scale)), static_cast<int>(std::lround(kCellSize * scale)), 24);
  {
    // The inner block ends the DC's hold on the bitmap before its pixels are read below. The
    // bitmap has no alpha, so it is first filled with the panel's background to blend in.
    wxMemoryDC dc(bitmap);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kFrameBackground));
    dc.DrawRectangle(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxWHITE);
    dc.DrawLabel(label, wxRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight()), wxALIGN_CENTER_VERTICAL);
  }
  cairo_surface_t* surface = ui::CreateSurfaceFromBitmap(bitmap);
  if (!surface) return;
  cairo_save(context);
  cairo_translate(context, 24, cell.y);
  // Divides by the rounded bitmap size rather than by `scale`, so the label covers exactly `width`
  // by kCellSize.
  cairo_scale(context, width / static_cast<double>(bitmap.GetWidth()), kCellSize / static_cast<double>(bitmap.GetHeight()));
  cairo_set_source_surface(context, surface, 0, 0);
  cairo_paint(context);
  cairo_restore(context);
  cairo_surface_destroy(surface);
}

// ----- menus and dialogs -----

int SourcePanelBase::ShowPanelMenu() {
  wxMenu menu;
  menu.Append(kSourceMenuImportFile, _("Import File"));
  menu.Append(kSourceMenuAddFolder, _("Add Folder"));
  const int chosen = PopupContextMenu(this, &menu);
  if (chosen == kSourceMenuImportFile) AskImportFile();
  if (chosen == kSourceMenuAddFolder) AskAddFolder();
  return chosen;
}

// The group list can change while the menu is open, so `group` should refer to a pointer the
// caller holds itself, as the local target in OnRightUp does, not to an element of the list.
int SourcePanelBase::ShowGroupMenu(const std::shared_ptr<ItemSourceGroup>& group,
                                   const std::function<void(wxMenu&)>& prepend) {
  if (!group) return wxID_NONE;
  wxMenu menu;
  if (prepend) prepend(menu);
  if (group->kind == ItemSourceGroup::User) menu.Append(kSourceMenuOpenWithExplorer, _("Open with explorer"));
  menu.Append(kSourceMenuRemove, _("Remove"));
  // Remove is listed for every group but greyed out for kinds other than Library and User.
  menu.Enable(kSourceMenuRemove, group->kind == ItemSourceGroup::Library || group->kind == ItemSourceGroup::User);
  const int chosen = PopupContextMenu(this, &menu);
  if (chosen == kSourceMenuOpenWithExplorer && open_with_file_manager_function) {
    if (!open_with_file_manager_function(group->path)) {
      LOG(log::Warning, "no file manager opened %s", to_utf8(group->path).c_str());
    }
  }
  if (chosen == kSourceMenuRemove) SourceModel().Remove(this, group);
  return chosen;
}

void SourcePanelBase::AskImportFile() {
  // Both the pointer and the function behind it may be empty. An empty path from the dialog means
  // nothing was chosen, and the model is not called.
  if (!kind_.pack_dialog || !*kind_.pack_dialog) return;
  const std::wstring path = (*kind_.pack_dialog)(this);
  if (!path.empty()) SourceModel().ImportFile(this, path);
}

void SourcePanelBase::AskAddFolder() {
  if (!open_folder_function) return;
  const std::wstring path = open_folder_function(this);
  if (!path.empty()) SourceModel().AddFolder(this, path);
}

std::string SourcePanelBase::DownloadIndexUrl() const {
  auto* app = dynamic_cast<App*>(wxApp::GetInstance());
  // Without an App, the server is looked up in an empty settings tree. All trailing slashes are
  // then dropped, so index_path has to bring its own leading one.
  std::string server = library_server(app ? app->config.tree : boost::property_tree::ptree());
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server + kind_.index_path;
}

void SourcePanelBase::OpenDownloadWindow() {
  // The token drops the call if the panel is destroyed before it runs, so `this` stays valid
  // inside.
  PostWhileAlive(life_, [this] { ShowDownloadWindow(); });
}

void SourcePanelBase::ShowDownloadWindow() {
  // The weak reference empties itself when the window is destroyed, and the next call then creates
  // a new one. The index address is read only at creation, so a changed server setting takes
  // effect with the next new window.
  if (!download_window_) {
    download_window_ = new ItemSourceDownloadDialog(this, wxGetTranslation(kind_.download_title),
                                                    SharedSourceModel(), DownloadIndexUrl());
  }
  download_window_->Show();
  download_window_->Raise();
}

// ----- drops -----

wxDragResult SourcePanelBase::JudgeDrag(const wxArrayString& paths) const {
  for (const wxString& name : paths) {
    const std::wstring path = name.ToStdWstring();
    if (kind_.is_pack_path(path) || PathKindOf(path) == PathKind::Folder) return wxDragCopy;
  }
  return wxDragNone;
}

void SourcePanelBase::TakeDrop(const wxArrayString& paths) {
  for (const wxString& name : paths) {
    const std::wstring path = name.ToStdWstring();
    // A folder whose name ends like a pack fails this test, which wants a regular file, and is
    // added as a folder below.
    if (kind_.is_pack_path(path)) {
      SourceModel().ImportFile(this, path);
    } else if (PathKindOf(path) == PathKind::Folder) {
      SourceModel().AddFolder(this, path);
    }
  }
}

SourcePanelBase::DropTarget::DropTarget(SourcePanelBase* panel)
    : panel_(panel), composite_(new wxDataObjectComposite), files_(new wxFileDataObject) {
  // The composite owns files_ and the drop target owns the composite, so both raw pointers last as
  // long as this object and must not be deleted here.
  composite_->Add(files_, true);
  SetDataObject(composite_);
  SetDefaultAction(wxDragCopy);
}

wxDragResult SourcePanelBase::DropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnDragOver %d %d", x, y);
  if (!panel_) return wxDragNone;
  if (GetData()) {
    // Checked before the names are read, because files_ is filled only when the data came in its
    // format.
    if (composite_->GetReceivedFormat() != files_->GetFormat()) return wxDragNone;
    return panel_->JudgeDrag(files_->GetFilenames());
  }
  // The toolkit hands another program's file names over only at the drop, where they are
  // judged; until then a file list is let in.
  return GetMatchingPair() == files_->GetFormat() ? wxDragCopy : wxDragNone;
}

wxDragResult SourcePanelBase::DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnData %d %d", x, y);
  // GetData copies the dropped data into files_, so it must succeed before the names are read. The
  // panel is a weak reference and may already be gone.
  if (!panel_ || !GetData()) return wxDragNone;
  if (composite_->GetReceivedFormat() != files_->GetFormat()) return wxDragNone;
  panel_->TakeDrop(files_->GetFilenames());
  return wxDragCopy;
}

}  // namespace yoreva::app
