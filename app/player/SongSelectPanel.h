#pragma once
// The player's setlist: a vertically scrolled, cairo-drawn list of the bound setlist's songs under
// a "Setlist" header with an add and a remove button. A click on a row queues a SongEvent with
// that song (with none below the last row), which the player's handler makes the current song; the
// current song can be dragged to another place in the list; the add button loads a song file and
// appends it, the remove button deletes the current song after asking. GUI thread only.
#include "common/ui/ScrolledWindow.h"

#include <wx/dnd.h>

#include <functional>
#include <memory>
#include <vector>

namespace yoreva::core {
class Core;
class Song;
struct Playlist;
}  // namespace yoreva::core

namespace yoreva::ui {
class ywButton;
}

namespace yoreva::app {

template <class T>
class SharedPtrDataObject;

// Asks whether to go on: (parent, message, caption, style) -> wxYES or wxNO (as wxMessageBox).
using QuestionFunction = std::function<int(wxWindow* parent, const wxString& message, const wxString& caption, long style)>;
// The delete question of the setlist; a modal message box by default.
extern QuestionFunction setlist_question_function;

class SongSelectPanel : public ui::ScrolledWindow {
 public:
  using SongPtr = std::shared_ptr<core::Song>;
  class DropTarget;

  struct Row {
    SongPtr song;
    wxRect rect;  // DIP, content coordinates
  };

  SongSelectPanel(wxWindow* parent, const wxSize& size, const wxString& name);
  ~SongSelectPanel() override;

  // Rebuilds the rows from the playlist unless they already hold its songs in its order.
  void Reload();
  // Recomputes the row rectangles and the content size, then repaints.
  void LayoutRows();
  // Stores a new song order in the playlist (marking it modified when it differs) and reloads.
  void SetSongs(const std::vector<SongPtr>& songs);
  // Makes a song current, queueing a SongEvent when `notify`; nothing when it already is.
  void SelectSong(const SongPtr& song, bool notify);
  // The song of the row at a content point (DIP); none off the rows.
  SongPtr HitTest(const wxPoint& point) const;
  // A window point as a content point in DIP; (-1, -1) outside the rows' view.
  wxPoint ContentPoint(const wxPoint& point) const;

  void DrawBackground(cairo_t* context, const wxSize& size) override;
  void DrawContents(cairo_t* context, const wxSize& contentSize) override;

  // Set by the player's handler.
  std::shared_ptr<core::Core> engine;
  std::shared_ptr<core::Playlist> playlist;
  SongPtr current_song;
  SongPtr hover_song;
  SongPtr pressed_song;
  SongPtr dragged_song;
  SongPtr drop_before;
  ui::ywButton* add_button = nullptr;
  ui::ywButton* remove_button = nullptr;
  bool exhibition = false;
  std::vector<Row> rows;

 private:
  void OnSize(wxSizeEvent& event);
  void OnAdd(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);
  void OnScroll(wxScrollEvent& event);

  // Loads the song file at `path` behind a progress dialog; empty (after telling the user) when it
  // cannot be read.
  SongPtr LoadSong(const std::wstring& path);
  void DrawRow(cairo_t* context, const Row& row, const wxRect& at, const wxColour& colour);
  wxBitmap RowBitmap(const SongPtr& song, const wxSize& size, const wxColour& colour);

  wxDECLARE_EVENT_TABLE();
};

class SongSelectPanel::DropTarget : public wxDropTarget {
 public:
  explicit DropTarget(SongSelectPanel* panel);
  ~DropTarget() override;

  // The song before which `song` would go when dropped at content point `point`: the song itself
  // for no move, empty for the end.
  SongPtr InsertionRow(const SongPtr& song, const wxPoint& point) const;

  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
  void OnLeave() override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

 protected:
  SharedPtrDataObject<core::Song>* data_ = nullptr;  // owned by the target

 private:
  SongSelectPanel* panel_;
};

}  // namespace yoreva::app
