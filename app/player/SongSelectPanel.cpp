/*
 * Shows a setlist as scrollable rows and lets the user pick, add, delete and reorder songs. The
 * playlist's vector is the source: edits copy it, change the copy and hand it to SetSongs, which
 * stores it and rebuilds the rows through Reload and LayoutRows. Row rectangles are kept in DIP
 * content coordinates, which hit testing, drawing and dropping share. Reload clears the current
 * song, so the order of SetSongs and SelectSong matters. During a drag the drop target sets
 * dragged_song and drop_before, and DrawContents previews the list as it would stand after the
 * drop.
 */
#include "app/player/SongSelectPanel.h"

#include "app/FileDialogs.h"
#include "app/Images.h"
#include "app/MessageBox.h"
#include "app/ProgressTask.h"
#include "app/Project.h"
#include "app/component/Colours.h"
#include "app/component/Events.h"
#include "app/component/LabelBitmap.h"
#include "app/component/RowInsertion.h"
#include "app/component/SharedPtrDataObject.h"
#include "common/logger/Logger.h"
#include "common/ui/ywButton.h"
#include "common/ui/ywStaticText.h"
#include "core/io/FileStreams.h"
#include "core/engine/Core.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Model.h"
#include "core/model/Setlist.h"
#include "core/model/Song.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace yoreva::app {

namespace {

constexpr int kSongRowHeight = 34;
constexpr int kSongRowGap = 2;
// The current row reaches 19 DIP further right than the others.
constexpr int kCurrentExtra = 19;
// The rows start this far below the panel's top.
constexpr int kSongListTop = 52;

int AskWithMessageBox(wxWindow* parent, const wxString& message, const wxString& caption, long style) {
  return wxMessageBox(message, caption, style, parent);
}

}  // namespace

QuestionFunction setlist_question_function = AskWithMessageBox;

wxBEGIN_EVENT_TABLE(SongSelectPanel, ui::ScrolledWindow)
  EVT_SIZE(SongSelectPanel::OnSize)
  EVT_BUTTON(wxID_ADD, SongSelectPanel::OnAdd)
  EVT_BUTTON(wxID_REMOVE, SongSelectPanel::OnRemove)
  EVT_LEFT_DOWN(SongSelectPanel::OnLeftDown)
  EVT_LEFT_UP(SongSelectPanel::OnLeftUp)
  EVT_MOTION(SongSelectPanel::OnMotion)
  EVT_LEAVE_WINDOW(SongSelectPanel::OnLeaveWindow)
  EVT_SCROLL(SongSelectPanel::OnScroll)
wxEND_EVENT_TABLE()

SongSelectPanel::SongSelectPanel(wxWindow* parent, const wxSize& size, const wxString& name)
    : ScrolledWindow(parent, wxID_ANY, wxDefaultPosition, size, 0, name) {
  SetBackgroundColour(colours::kPanelGrey);
  SetForegroundColour(*wxWHITE);
  SetThumbColour(wxColour(100, 100, 100));
  SetActiveThumbColour(wxColour(120, 120, 120));

  const auto makeButton = [this](wxWindowID id, void (*draw)(cairo_t*)) {
    auto* button = new ui::ywButton(this, id, FromDIP(wxSize(19, 19)), ui::ResIcon(9, 9, draw), wxString(), 0, "button");
    button->SetBackgroundColour(colours::kDarkBackground);
    button->SetHoverColour(colours::kHoverGrey);
    button->SetSelectedColour(colours::kAccentBlue);
    return button;
  };
  add_button = makeButton(wxID_ADD, res::drawAdd);
  remove_button = makeButton(wxID_REMOVE, res::drawRemove);

  auto* header = new ui::ywStaticText(this, _("Setlist"), wxDefaultSize, 0, "statictext");
  header->SetBackgroundColour(GetBackgroundColour());
  header->SetForegroundColour(GetForegroundColour());

  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  bar->AddSpacer(FromDIP(13));
  bar->Add(header, 0, wxALIGN_CENTER_VERTICAL);
  bar->AddStretchSpacer(1);
  bar->Add(add_button, 0);
  bar->AddSpacer(FromDIP(2));
  bar->Add(remove_button, 0);
  bar->AddSpacer(FromDIP(16));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(FromDIP(15));
  sizer->Add(bar, 0, wxEXPAND);
  SetSizer(sizer);

  SetDropTarget(new DropTarget(this));
}

SongSelectPanel::~SongSelectPanel() = default;

// ----- rows -----

void SongSelectPanel::OnSize(wxSizeEvent& event) {
  // The layout is worked out in DIP and converted back. A panel 300 DIP wide gets a view from 0 to
  // 284 and a scroll track from 288 to 298, both from 52 down to the bottom.
  const wxSize size = ToDIP(event.GetSize());
  SetView(wxRect(FromDIP(wxPoint(0, kSongListTop)), FromDIP(wxSize(size.x - 16, size.y - kSongListTop))));
  SetTrack(wxRect(FromDIP(wxPoint(size.x - 12, kSongListTop)), FromDIP(wxSize(10, size.y - kSongListTop))));
  LayoutRows();
  event.Skip();
}

// Gives each row its rectangle from top to bottom. With a view 284 DIP wide, three songs get tops
// at 0, 36 and 72 and a content height of 108; the current row is 284 wide and the others 265. It
// has to run again when the current song changes, since that moves the wider row.
void SongSelectPanel::LayoutRows() {
  const int w = ToDIP(view().width);
  int y = 0;
  for (Row& row : rows) {
    if (row.song) {
      row.rect = wxRect(0, y, row.song == current_song ? w : w - kCurrentExtra, kSongRowHeight);
      y += kSongRowHeight;
    } else {
      row.rect = wxRect(0, y, 0, 0);  // keeps the rows in order for the hit test
    }
    y += kSongRowGap;
  }
  SetContentSize(FromDIP(wxSize(w, y)));
  DoSetScroll(GetScrollPosition());
  Refresh();
}

void SongSelectPanel::Reload() {
  static const std::vector<SongPtr> none;
  const std::vector<SongPtr>& songs = playlist ? playlist->songs : none;
  // Rows are compared by song pointer, in order. When they match, the current and hovered songs
  // survive; otherwise both are cleared without a SongEvent, so a caller that wants a selection
  // makes it afterwards.
  const bool same = rows.size() == songs.size() &&
                    std::equal(rows.begin(), rows.end(), songs.begin(),
                               [](const Row& row, const SongPtr& song) { return row.song == song; });
  if (same) return;
  rows.clear();
  for (const SongPtr& song : songs) rows.push_back(Row{song, wxRect()});
  current_song = nullptr;
  hover_song = nullptr;
  LayoutRows();
  Refresh();
}

void SongSelectPanel::SetSongs(const std::vector<SongPtr>& songs) {
  // The comparison is by pointer too, so handing back the same order leaves the modified mark as
  // it was. Without a playlist nothing is stored and Reload empties the rows.
  if (playlist && playlist->songs != songs) {
    playlist->songs = songs;
    playlist->modified = true;
  }
  Reload();
}

void SongSelectPanel::SelectSong(const SongPtr& song, bool notify) {
  if (song == current_song) return;
  current_song = song;
  if (notify) {
    SongEvent event(EVT_SONG_SELECT, GetId(), song);
    event.SetEventObject(this);
    GetEventHandler()->AddPendingEvent(event);
  }
  LayoutRows();
  Refresh();
}

wxPoint SongSelectPanel::ContentPoint(const wxPoint& point) const {
  const wxPoint p = ToContentPoint(point);
  // The marker for a point outside the view is passed on unconverted, so HitTest still sees
  // negative coordinates and finds no row.
  if (p == wxPoint(-1, -1)) return p;
  return ToDIP(p);
}

SongSelectPanel::SongPtr SongSelectPanel::HitTest(const wxPoint& p) const {
  if (p.x < 0 || p.y < 0) return nullptr;
  // Binary search for the first row whose bottom line is not above the point; it relies on the
  // rows being sorted by y. For y = 35 the first row ends at 33 and the second covers 36 to 69, so
  // the second is found, and the Contains test then rejects it because the point lies in the gap.
  const auto found = std::lower_bound(rows.begin(), rows.end(), p.y,
                                      [](const Row& row, int y) { return row.rect.y + row.rect.height - 1 < y; });
  if (found == rows.end() || !found->rect.Contains(p)) return nullptr;
  return found->song;
}

// ----- drawing -----

void SongSelectPanel::DrawBackground(cairo_t* context, const wxSize& size) {
  ui::SetSourceColour(context, GetBackgroundColour());
  cairo_rectangle(context, 0, 0, size.x, size.y);
  cairo_fill(context);
}

wxBitmap SongSelectPanel::RowBitmap(const SongPtr& song, const wxSize& size, const wxColour& colour) {
  const double s = GetContentScaleFactor();
  const wxSize pixels(static_cast<int>(std::lround(size.x * s)), static_cast<int>(std::lround(size.y * s)));
  const wxString name = song ? wxString(song->name) : wxString();
  return RenderLabelBitmap(this, size.x, size.y, s, colour, {{name, wxRect(wxPoint(FromDIP(12), 0), pixels)}});
}

void SongSelectPanel::DrawRow(cairo_t* context, const Row& row, const wxRect& at, const wxColour& colour) {
  if (!context || at.width <= 0 || at.height <= 0) return;
  const wxBitmap bitmap = RowBitmap(row.song, at.GetSize(), colour);
  PaintBitmapScaled(context, bitmap, at.x, at.y, at.width, at.height);
}

// While a song is dragged, `shift` moves the rows to preview the drop. With A, B, C, D at 0, 36,
// 72, 108 and A going before C: A is left out and shift becomes -36, B is drawn at 0, the grey
// slot is drawn at 36, shift returns to 0, and C and D stay put. The first row past the view ends
// the loop, as the rows are sorted by y.
void SongSelectPanel::DrawContents(cairo_t* context, const wxSize&) {
  const wxRect visible = GetVisibleRect();
  const int lastLine = visible.y + visible.height - 1;
  int shift = 0;
  for (const Row& row : rows) {
    if (row.rect.y >= lastLine) break;
    if (row.rect.y + row.rect.height - 1 < visible.y || !row.song) continue;
    if (row.song == dragged_song) {
      if (dragged_song == drop_before) {
        FillGreyRect(context, row.rect);
      } else {
        shift -= row.rect.height + kSongRowGap;
      }
    } else if (row.song == current_song) {
      DrawRow(context, row, row.rect, colours::kAccentBlue);
    } else {
      wxRect at = row.rect;
      if (row.song == drop_before) {
        FillGreyRect(context, wxRect(at.x, at.y + shift, at.width, at.height));
        shift += at.height + kSongRowGap;
      }
      at.y += shift;
      DrawRow(context, row, at, row.song == hover_song ? colours::kHoverGrey : colours::kDarkBackground);
    }
  }
  // No row to go before means the end of the list: the rows after the dragged one have moved up by
  // one place, which frees the last row's rectangle for the slot.
  if (dragged_song && !drop_before && !rows.empty()) FillGreyRect(context, rows.back().rect);
}

// ----- buttons -----

SongSelectPanel::SongPtr SongSelectPanel::LoadSong(const std::wstring& path) {
  const std::shared_ptr<core::Core> owner = engine;
  std::shared_ptr<core::Model> model;
  try {
    model = RunWithProgressDialog<std::shared_ptr<core::Model>>(
        this, _("Loading YOREVA Song file..."), [&owner, &path](const std::function<void(int)>& progress) {
          const std::shared_ptr<core::Resource> container = core::load_resource(path);
          if (!container) throw std::runtime_error("failed to load file");
          auto loaded = core::Model::create(owner);
          if (!loaded) throw std::runtime_error("failed to create model");
          progress(30);
          // A total of 0 has nothing left to load: the bar stands at the end.
          if (!loaded->load(container, StepProgress(progress, 30, 30, 100)))
            throw std::runtime_error("failed to load file");
          return loaded;
        });
  } catch (const std::exception& e) {
    ShowOpenFileError(this, e);
    return nullptr;
  }
  core::Song::Entry entry;
  entry.name = core::wide_path(core::fs_path(path).stem());
  entry.filename = path;
  return core::Song::create(entry, model);
}

void SongSelectPanel::OnAdd(wxCommandEvent&) {
  if (!engine || !playlist) return;
  const std::wstring path = OpenSongFileDialog(this);
  if (path.empty()) return;
  const SongPtr song = LoadSong(path);
  if (!song) return;
  std::vector<SongPtr> order = playlist->songs;
  order.push_back(song);
  // SetSongs goes first: its Reload clears the current song, which would undo a selection made
  // before it.
  SetSongs(order);
  SelectSong(song, true);
  Refresh();
}

void SongSelectPanel::OnRemove(wxCommandEvent&) {
  if (!playlist || !current_song) return;
  if (setlist_question_function(this, _("Do you want to delete this song?"), "YOREVA", wxYES_NO) != wxYES) return;
  // Held in a local, because SelectSong clears current_song. The selection is dropped before
  // SetSongs: afterwards Reload would already have cleared it, SelectSong would return early and
  // no SongEvent would be queued.
  const SongPtr removed = current_song;
  SelectSong(nullptr, true);
  std::vector<SongPtr> order;
  // Takes out every row with that song, so a song listed twice disappears altogether.
  for (const SongPtr& song : playlist->songs)
    if (song != removed) order.push_back(song);
  SetSongs(order);
  Refresh();
}

// ----- mouse -----

void SongSelectPanel::OnLeftDown(wxMouseEvent& event) {
  if (!track().Contains(event.GetPosition())) {
    const SongPtr hit = HitTest(ContentPoint(event.GetPosition()));
    pressed_song = hit;
    if (hit != current_song) {
      current_song = hit;
      LayoutRows();
      Refresh();
    }
    // Queued even when the hit song is already current, unlike SelectSong, which would return
    // without an event.
    SongEvent chosen(EVT_SONG_SELECT, GetId(), hit);
    chosen.SetEventObject(this);
    GetEventHandler()->AddPendingEvent(chosen);
  }
  event.Skip();
}

void SongSelectPanel::OnLeftUp(wxMouseEvent& event) {
  pressed_song = nullptr;
  event.Skip();
}

void SongSelectPanel::OnLeaveWindow(wxMouseEvent& event) {
  // Forgets the press, so a pointer that comes back with the button still down cannot start a
  // drag.
  pressed_song = nullptr;
  hover_song = nullptr;
  Refresh();
  event.Skip();
}

void SongSelectPanel::OnScroll(wxScrollEvent& event) {
  // Scrolling moves the rows under a pointer that may stand still, so the hovered row is looked up
  // from the mouse position without waiting for a motion event.
  const SongPtr hit = HitTest(ContentPoint(ScreenToClient(wxGetMousePosition())));
  if (hit != hover_song) {
    hover_song = hit;
    Refresh();
  }
  event.Skip();
}

void SongSelectPanel::OnMotion(wxMouseEvent& event) {
  const SongPtr hit = HitTest(ContentPoint(event.GetPosition()));
  if (hit != hover_song) {
    hover_song = hit;
    Refresh();
  }
  if (!exhibition && event.Dragging() && event.LeftIsDown() && rows.size() >= 2 && hit && hit == current_song &&
      hit == pressed_song) {
    // Cleared for the drag so that LayoutRows gives the dragged row the common width. It is put
    // back afterwards because a drop on this list runs Reload, which clears it; setting the field
    // directly queues no SongEvent.
    current_song = nullptr;
    const wxBitmap picture = RowBitmap(hit, wxSize(130, kSongRowHeight), colours::kAccentBlue);
    DragSharedPtr(this, "SongDataObject", hit, picture);
    current_song = hit;
    LayoutRows();
  }
  event.Skip();
}

// ----- drop target -----

SongSelectPanel::DropTarget::DropTarget(SongSelectPanel* panel) : panel_(panel) {
  data_ = new SharedPtrDataObject<core::Song>("SongDataObject");
  SetDataObject(data_);
  SetDefaultAction(wxDragCopy);
}

SongSelectPanel::DropTarget::~DropTarget() = default;

SongSelectPanel::SongPtr SongSelectPanel::DropTarget::InsertionRow(const SongPtr& song, const wxPoint& p) const {
  return FindRowInsertBefore(panel_->rows, &Row::song, song, p);
}

wxDragResult SongSelectPanel::DropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnDragOver %d %d", x, y);
  if (!GetDropData(*this)) return wxDragNone;
  if (const SongPtr song = data_->GetSharedPtr()) {
    panel_->drop_before = InsertionRow(song, panel_->ContentPoint(wxPoint(x, y)));
    panel_->dragged_song = song;
    panel_->LayoutRows();
    return wxDragMove;
  }
  panel_->drop_before = nullptr;
  panel_->dragged_song = nullptr;
  return wxDragNone;
}

void SongSelectPanel::DropTarget::OnLeave() {
  LOG(log::Debug, "OnLeave");
  panel_->drop_before = nullptr;
  panel_->dragged_song = nullptr;
  panel_->LayoutRows();
}

wxDragResult SongSelectPanel::DropTarget::OnData(wxCoord x, wxCoord y, wxDragResult) {
  LOG(log::Debug, "OnData %d %d", x, y);
  if (!GetDropData(*this) || !panel_->playlist) return wxDragNone;
  wxDragResult result = wxDragNone;
  if (const SongPtr song = data_->GetSharedPtr()) {
    const SongPtr before = InsertionRow(song, panel_->ContentPoint(wxPoint(x, y)));
    // InsertionRow returns the song itself when the drop would leave it where it is; then nothing
    // is stored and the result stays wxDragNone.
    if (before != song) {
      std::vector<SongPtr> order = panel_->playlist->songs;
      // The dragged row is the first of the song's rows.
      const auto own = std::find(order.begin(), order.end(), song);
      // Erased before the new place is looked up, since erasing shifts the later songs and
      // invalidates iterators to them. A, B, C, D with A dropped before C becomes B, C, D and then
      // B, A, C, D. A song that is not in the list is simply inserted.
      if (own != order.end()) order.erase(own);
      const auto at = before ? std::find(order.begin(), order.end(), before) : order.end();
      order.insert(at, song);
      panel_->SetSongs(order);
      result = wxDragMove;
    }
  }
  panel_->drop_before = nullptr;
  panel_->dragged_song = nullptr;
  panel_->LayoutRows();
  return result;
}

}  // namespace yoreva::app
