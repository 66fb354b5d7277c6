#pragma once
// The frame that the creator's image and sound palettes share: the scrolled, cairo-drawn list of
// a source model's groups, each a 50-DIP header (its banner, with a menu icon at the right) over
// a body, and after the last group the "Add Folder" and download cells. The frame owns the view
// geometry, the header, body frame and cell drawing, the hover state, the panel and group menus,
// the drop target for pack files and folders, the download window, and follows the model's
// group list. All units are DIP unless a name says pixels. GUI thread only. The model's list
// changes on the GUI thread, a downloaded pack's too (the download's worker hands the verified
// pack over, and the GUI thread makes and adds its group), so the frame applies the group-list
// signal at once; a signal from any other thread would be posted to the GUI thread.
//
// A palette derives from SourcePanelFrame<Group, Entries...> (Group its group type, Entries the
// types of its entries that the pointer can be over) and supplies:
//   - its model, created in its constructor, which then calls FollowGroups(*model);
//   - SourceModel() / SharedSourceModel(): that model;
//   - UpdateLayout(): places each group with PlaceHeader, lays its body out (body_rect, its
//     entries), and ends with FinishLayout(y) (the cells, the content size and the refresh);
//   - HitTest(content point): the Target under a point;
//   - DrawContents(): its groups through DrawHeader and DrawBodyFrame plus its own bodies, then
//     DrawCells;
//   - its left-button, double-click and motion handlers (calling HoverAt for the hover part,
//     OpenDownloadWindow for a press on the download cell, ShowGroupMenu for a press on a menu
//     icon, AskAddFolder for the add cell);
//   - the SourcePanelKind (pack extension and dialog, download title and index path).
// The frame handles size, right-button release (the menus), leaving, and the scroll events.
#include "app/FileDialogs.h"
#include "app/component/GuiPost.h"
#include "app/creator/ItemSource.h"
#include "app/creator/ItemSourceDownload.h"
#include "common/ui/CairoRenderer.h"
#include "common/ui/ScrolledWindow.h"

#include <boost/signals2/connection.hpp>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace yoreva::app {

// Opens a folder in the desktop's file manager; true when one was started. The default runs the
// desktop's handler of folders (no shell); tests replace it.
using OpenFolderFunction = std::function<bool(const std::wstring& folder)>;
extern OpenFolderFunction open_with_file_manager_function;

// True for a regular file (links followed) whose name ends in ".yip" / ".ysp", letter case
// ignored. A folder so named, or a path that cannot be examined, is no pack.
bool is_image_pack_path(const std::wstring& path);
bool is_sound_pack_path(const std::wstring& path);

// What tells the two palettes apart in the frame.
struct SourcePanelKind {
  bool (*is_pack_path)(const std::wstring& path);
  PathFunction* pack_dialog;    // asks for a pack file to import
  const char* download_title;   // untranslated: "Download Images" / "Download Sounds"
  const char* index_path;       // the pack index on the library server
};

// The menu commands of the panel and group menus.
enum SourcePanelMenuId : int {
  kSourceMenuOpenWithExplorer = 5000,
  kSourceMenuRemove = 5119,
  kSourceMenuImportFile = 6072,
  kSourceMenuAddFolder = 6073,
};

// The part of the frame that does not depend on the palette's types.
class SourcePanelBase : public ui::ScrolledWindow {
 public:
  // The first 50 DIP of a group; the menu icon is 8 x 7, 13 from the view's right edge.
  static constexpr int kHeaderHeight = 50;
  static constexpr int kGroupGap = 5;
  static constexpr int kCellSize = 19;

  // What a dragged list of paths would do over the panel: copy when a pack of the panel's kind
  // or a folder is among them, else none.
  wxDragResult JudgeDrag(const wxArrayString& paths) const;
  // Imports every pack and adds every folder of the list, in order; other paths are skipped.
  void TakeDrop(const wxArrayString& paths);

  // The panel menu (the empty area) and a group's menu; `prepend` puts the palette's own
  // entries first. Both run the frame's own choices and answer the chosen id (wxID_NONE when
  // dismissed), for the palette's entries.
  int ShowPanelMenu();
  int ShowGroupMenu(const std::shared_ptr<ItemSourceGroup>& group, const std::function<void(wxMenu&)>& prepend = {});
  // Asks for a pack file / a folder and gives a chosen one to the model.
  void AskImportFile();
  virtual void AskAddFolder();
  // Posts the opening (or raising) of the download window; the press returns at once.
  void OpenDownloadWindow();
  // Creates the download window when none is open, then shows and raises it.
  void ShowDownloadWindow();
  // The index address: the library server (setting library.server) with the kind's path.
  std::string DownloadIndexUrl() const;

  // A window point (pixels) in content DIP; (-1, -1) outside the view.
  wxPoint ContentPointAt(const wxPoint& window_point) const;

  virtual void UpdateLayout() = 0;
  virtual ItemSourceModel& SourceModel() = 0;
  virtual std::shared_ptr<ItemSourceModel> SharedSourceModel() = 0;

  bool Layout() override;
  void DrawBackground(cairo_t* context, const wxSize& size) override;

  const wxRect& add_cell() const { return add_cell_; }
  const wxRect& download_cell() const { return download_cell_; }
  bool menu_hover() const { return menu_hover_; }
  ItemSourceDownloadDialog* download_window() const { return download_window_.get(); }
  const SourcePanelKind& kind() const { return kind_; }

  // The drop target of files: packs of the panel's kind and folders.
  class DropTarget : public wxDropTarget {
   public:
    explicit DropTarget(SourcePanelBase* panel);
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override { return OnDragOver(x, y, def); }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    bool OnDrop(wxCoord, wxCoord) override { return true; }
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

   private:
    wxWeakRef<SourcePanelBase> panel_;
    wxDataObjectComposite* composite_;
    wxFileDataObject* files_;
  };

 protected:
  SourcePanelBase(wxWindow* parent, const wxPoint& position, const wxString& name, const SourcePanelKind& kind);
  ~SourcePanelBase() override;

  // The view width in DIP.
  int ViewWidth() const;
  // Places a header and its menu icon at `y`.
  void PlaceHeader(wxRect& header, wxRect& menu, int y, int width) const;
  // The cells at `y` (after the last group's gap), the content size, then the refresh.
  void FinishLayout(int y);

  // A header: banner (when there is one) fitted and centred, the hover overlay, the menu icon.
  void DrawHeader(cairo_t* context, const ui::CairoImage& banner, const wxRect& header, const wxRect& menu,
                  bool hovered, bool menu_hovered) const;
  // An expanded group's body: the fill, then left, bottom and right edges in the art colour
  // (blue, green, red, alpha).
  void DrawBodyFrame(cairo_t* context, const wxRect& body, const float colour[4]) const;
  // The two cells and their labels, where they are visible.
  void DrawCells(cairo_t* context, bool add_hovered, bool download_hovered) const;

  wxRect add_cell_;
  wxRect download_cell_;
  bool menu_hover_ = false;
  wxWeakRef<ItemSourceDownloadDialog> download_window_;
  GuiToken life_ = MakeGuiToken();

 private:
  void OnSize(wxSizeEvent& event);
  void DrawCellLabel(cairo_t* context, const wxRect& cell, const wxString& label) const;

  SourcePanelKind kind_;
};

template <class Group, class... Entries>
class SourcePanelFrame : public SourcePanelBase {
 public:
  struct add_button {
    friend bool operator==(const add_button&, const add_button&) { return true; }
    friend bool operator!=(const add_button&, const add_button&) { return false; }
  };
  struct download_button {
    friend bool operator==(const download_button&, const download_button&) { return true; }
    friend bool operator!=(const download_button&, const download_button&) { return false; }
  };
  // Index 0 nothing, 1 a group's header, then the entries, then the two cells.
  using Target = std::variant<std::monostate, std::shared_ptr<Group>, std::shared_ptr<Entries>..., add_button,
                              download_button>;

  virtual Target HitTest(const wxPoint& point) const = 0;

  const std::vector<std::shared_ptr<Group>>& groups() const { return groups_; }
  const Target& hover() const { return hover_; }

  // Takes a group list as the model's signal hands it: the elements of the palette's group type,
  // in order; a list equal to the shown one changes nothing, another is shown and laid out.
  void ApplyGroups(const ItemSourceGroups& list) {
    std::vector<std::shared_ptr<Group>> shown;
    for (const auto& group : list) {
      if (auto typed = std::dynamic_pointer_cast<Group>(group)) shown.push_back(std::move(typed));
    }
    if (shown == groups_) return;
    groups_ = std::move(shown);
    UpdateLayout();
  }

  // Hover after pointer motion at a content point; true when it changed (the panel repaints).
  bool HoverAt(const wxPoint& point) {
    Target target = HitTest(point);
    const auto* group = std::get_if<std::shared_ptr<Group>>(&target);
    const bool on_menu = group && (*group)->menu_rect.Contains(point);
    if (target == hover_ && on_menu == menu_hover_) return false;
    hover_ = std::move(target);
    menu_hover_ = on_menu;
    Refresh();
    return true;
  }

 protected:
  SourcePanelFrame(wxWindow* parent, const wxPoint& position, const wxString& name, const SourcePanelKind& kind)
      : SourcePanelBase(parent, position, name, kind) {
    this->Bind(wxEVT_RIGHT_UP, &SourcePanelFrame::OnRightUp, this);
    this->Bind(wxEVT_LEAVE_WINDOW, &SourcePanelFrame::OnLeaveWindow, this);
    for (const auto type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                            wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                            wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
      this->Bind(type, &SourcePanelFrame::OnScroll, this);
    }
  }

  // Connects to the model's group list (under its lock); the palette's constructor calls it last.
  void FollowGroups(ItemSourceModel& model) {
    ItemSourceModel::Lock lock(model);
    std::weak_ptr<bool> life = life_;
    connection_ = model.ConnectGroupsChanged([this, life](const ItemSourceGroups& list) {
      if (wxIsMainThread()) {
        ApplyGroups(list);
      } else {
        PostWhileAlive(life, [this, list] { ApplyGroups(list); });
      }
    });
  }

  // The hover state, for the palette's leave handling.
  void ClearHover() { hover_ = Target(); }

  void OnRightUp(wxMouseEvent& event) {
    const wxPoint point = ContentPointAt(event.GetPosition());
    const Target target = HitTest(point);
    if (target.index() == 0) {
      ShowPanelMenu();
    } else if (const auto* group = std::get_if<std::shared_ptr<Group>>(&target)) {
      ShowGroupMenuOf(*group);
    }
    event.Skip();
  }

  // The group menu as the palette builds it; the image palette's is the frame's own.
  virtual void ShowGroupMenuOf(const std::shared_ptr<Group>& group) { ShowGroupMenu(group); }

  virtual void OnLeaveWindow(wxMouseEvent& event) {
    if (hover_.index() != 0) ClearHover();
    Refresh();
    event.Skip();
  }

  void OnScroll(wxScrollEvent& event) {
    const wxPoint point = ContentPointAt(ScreenToClient(wxGetMousePosition()));
    Target target = HitTest(point);
    if (!(target == hover_)) {
      hover_ = std::move(target);
      Refresh();
    }
    event.Skip();
  }

  std::vector<std::shared_ptr<Group>> groups_;
  Target hover_;
  boost::signals2::scoped_connection connection_;
};

}  // namespace yoreva::app
