/*
 * Drives a song list panel with synthetic mouse, button and drop events, and once with the real
 * pointer, then checks its rows, colours, playlist and selection events. Selection events are
 * queued, so a test pumps the event loop before it reads what arrived. Songs are compared by
 * shared pointer, so an expected order means the same objects, not equal names. The question,
 * message box and file dialog are global functions that some tests replace with lambdas.
 */
#include "app/player/SongSelectPanel.h"

#include "app/FedDropTarget.h"
#include "app/FileDialogs.h"
#include "app/MessageBox.h"
#include "app/ProjectFixtures.h"
#include "app/component/Events.h"
#include "app/component/SharedPtrDataObject.h"
#include "core/io/ResourceZip.h"
#include "core/model/Setlist.h"
#include "core/model/Song.h"

#include "support/CairoPicture.h"
#include "support/PointerDrag.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <sstream>

namespace yoreva::app {
namespace {

using yoreva::testing::PictureAt;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::SendMouse;
using yoreva::testing::TestFrame;
using SongPtr = SongSelectPanel::SongPtr;
using Songs = std::vector<SongPtr>;

const wxColour kGrey(72, 72, 74);
const wxColour kDark(25, 25, 26);
const wxColour kHover(147, 147, 153);
const wxColour kCurrent(39, 179, 238);

// Songs dropped as the panel's own drags hand them over.
class FedDropTarget : public yoreva::testing::FedDropTarget<SongSelectPanel::DropTarget> {
 public:
  using yoreva::testing::FedDropTarget<SongSelectPanel::DropTarget>::FedDropTarget;
  void Feed(const SharedPtrDataObject<core::Song>& payload) {
    yoreva::testing::FedDropTarget<SongSelectPanel::DropTarget>::Feed("SongDataObject", payload);
  }
};

// A panel of 160 x 400 with songs "a", "b", "c": rows from y = 52, 34 high with 2 between.
class SongSelectPanelTest : public ::testing::Test {
 protected:
  SongSelectPanelTest() : frame(wxSize(300, 500)) {
    frame->Bind(EVT_SONG_SELECT, [this](SongEvent& e) { events.push_back(e.song); });
    panel = new SongSelectPanel(frame.get(), wxSize(160, 400), "panel");
    panel->SetSize(wxSize(160, 400));
    playlist = std::make_shared<core::Playlist>();
    for (const wchar_t* name : {L"a", L"b", L"c"}) songs.push_back(core::Song::create({name, L"", {}}, nullptr));
    playlist->songs = songs;
    panel->playlist = playlist;
    panel->Reload();
    Pump();
    // Taken before a test body can replace them. The replacements capture locals of the test body
    // by reference, so they must not stay installed after it has returned.
    saved_question = setlist_question_function;
    saved_box = message_box_function;
    saved_dialog = file_dialog_function;
  }
  ~SongSelectPanelTest() override {
    setlist_question_function = saved_question;
    message_box_function = saved_box;
    file_dialog_function = saved_dialog;
  }

  // The middle of row i in window coordinates.
  static wxPoint Row(int i) { return wxPoint(60, 52 + 36 * i + 17); }

  void Paint() {
    panel->Refresh();
    panel->Update();
    Pump(5);
  }

  // ProcessEvent runs the panel's handler before it returns, including a replaced question or
  // dialog; selection events queued meanwhile arrive in the Pump that follows.
  void Press(wxWindowID id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    panel->GetEventHandler()->ProcessEvent(click);
    Pump();
  }

  // Songs in order of arrival, null when the selection was cleared. Declared before frame, so it
  // is destroyed after it and outlives the handler bound there.
  std::vector<SongPtr> events;
  TestFrame frame;
  SongSelectPanel* panel = nullptr;
  std::shared_ptr<core::Playlist> playlist;
  Songs songs;
  QuestionFunction saved_question;
  MessageBoxFunction saved_box;
  FileDialogFunction saved_dialog;
};

TEST_F(SongSelectPanelTest, RowsInTheirPlacesAndColours) {
  panel->SelectSong(songs[0], false);
  panel->hover_song = songs[2];
  Paint();
  // Rects are relative to the list, not the window: y = 0 here is painted at y = 52. A plain row
  // is 125 wide, the current one 125 + 19 = 144.
  EXPECT_EQ(panel->rows[0].rect, wxRect(0, 0, 144, 34));
  EXPECT_EQ(panel->rows[1].rect, wxRect(0, 36, 125, 34));
  EXPECT_EQ(PictureAt(panel, 140, Row(0).y), kCurrent);  // the current row is 19 wider
  EXPECT_EQ(PictureAt(panel, 100, Row(1).y), kDark);
  // x = 130 is past a plain row's 125 but within a current row's 144, so grey shows that row 1 was
  // not drawn wide.
  EXPECT_EQ(PictureAt(panel, 130, Row(1).y), kGrey);
  EXPECT_EQ(PictureAt(panel, 100, Row(2).y), kHover);
  EXPECT_EQ(PictureAt(panel, 100, 52 + 34), kGrey);  // the gap
  EXPECT_EQ(PictureAt(panel, 100, 52), kCurrent);    // the list starts 52 below the top
  EXPECT_EQ(PictureAt(panel, 100, 51), kGrey);
}

TEST_F(SongSelectPanelTest, ClicksChooseSongsAndBelowTheRowsNone) {
  SendMouse(panel, wxEVT_LEFT_DOWN, Row(1));
  SendMouse(panel, wxEVT_LEFT_UP, Row(1));
  EXPECT_TRUE(events.empty());  // queued
  Pump();
  EXPECT_EQ(events, Songs{songs[1]});
  EXPECT_EQ(panel->current_song, songs[1]);
  // Again on the current song, then below the last row.
  SendMouse(panel, wxEVT_LEFT_DOWN, Row(1));
  SendMouse(panel, wxEVT_LEFT_DOWN, Row(5));
  Pump();
  // Pressing the song that is already current sends its event again. The extra parentheses keep
  // the macro from splitting the braced list at its commas.
  EXPECT_EQ(events, (Songs{songs[1], songs[1], nullptr}));
  EXPECT_EQ(panel->current_song, nullptr);
  // The scroll track chooses nothing.
  SendMouse(panel, wxEVT_LEFT_DOWN, wxPoint(152, Row(0).y));
  Pump();
  // Still the three events from above: x = 152 is right of the widest row, which is 144, but
  // inside the panel's 160.
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(SongSelectPanelTest, DropsReorderAndMarkThePlaylistOnlyWhenTheOrderChanges) {
  FedDropTarget target(panel);
  SharedPtrDataObject<core::Song> payload("SongDataObject");
  payload.SetSharedPtr(songs[2]);
  target.Feed(payload);
  // On its own row, and in the gap above it: no drop.
  for (const int y : {Row(2).y, 52 + 36 * 2 - 1}) {
    EXPECT_EQ(target.OnDragOver(60, y, wxDragMove), wxDragMove);
    // The second y is 52 + 72 - 1 = 123, the last pixel of the gap after row 1, which covers 88 to
    // 121: a gap counts as the row below it. Putting c before itself changes nothing, so dragging
    // over answers move but the drop answers none.
    EXPECT_EQ(panel->drop_before, songs[2]);
    EXPECT_EQ(target.OnData(60, y, wxDragMove), wxDragNone) << y;
  }
  EXPECT_FALSE(playlist->modified);
  EXPECT_EQ(playlist->songs, songs);
  // On the first row: before it.
  EXPECT_EQ(target.OnData(60, Row(0).y, wxDragMove), wxDragMove);
  EXPECT_EQ(playlist->songs, (Songs{songs[2], songs[0], songs[1]}));
  EXPECT_TRUE(playlist->modified);
  EXPECT_EQ(panel->dragged_song, nullptr);
  // Below the last row: to the end.
  payload.SetSharedPtr(songs[0]);
  target.Feed(payload);
  // y = 52 + 216 + 17 = 285 has no row under it, so a goes last: c, a, b becomes c, b, a.
  EXPECT_EQ(target.OnData(60, Row(6).y, wxDragMove), wxDragMove);
  EXPECT_EQ(playlist->songs, (Songs{songs[2], songs[1], songs[0]}));
  // Bytes that no drag of this process handed out are refused.
  SharedPtrDataObject<core::Song> forged("SongDataObject");
  // The address is that of a living SongPtr, so the refusal does not depend on a bad pointer:
  // these bytes simply never came from SetSharedPtr.
  const SongPtr* address = &songs[1];
  forged.SetData(sizeof(address), &address);
  target.Feed(forged);
  EXPECT_EQ(target.OnDragOver(60, Row(0).y, wxDragMove), wxDragNone);
  EXPECT_EQ(target.OnData(60, Row(0).y, wxDragMove), wxDragNone);
  EXPECT_EQ(playlist->songs, (Songs{songs[2], songs[1], songs[0]}));
}

TEST_F(SongSelectPanelTest, StoringTheSameOrderLeavesThePlaylistUnmodified) {
  panel->SetSongs(songs);
  EXPECT_FALSE(playlist->modified);
  panel->SetSongs({songs[1], songs[0], songs[2]});
  EXPECT_TRUE(playlist->modified);
  EXPECT_EQ(panel->rows[0].song, songs[1]);
}

// A real drag of the current song from the first row to below the last.
TEST_F(SongSelectPanelTest, TheCurrentSongDragsToANewPlace) {
  yoreva::testing::ParkPointer park;
  frame->Raise();
  Pump(100);
  // The real pointer moves in screen coordinates, taken once the raised frame has had time to
  // settle.
  const wxPoint from = panel->ClientToScreen(Row(0));
  const wxPoint to = panel->ClientToScreen(Row(5));
  EXPECT_TRUE(yoreva::testing::DragWithPointer(from, to, [&] { return playlist->modified; }));
  EXPECT_EQ(playlist->songs, (Songs{songs[1], songs[2], songs[0]}));
  EXPECT_EQ(panel->current_song, songs[0]);
}

TEST_F(SongSelectPanelTest, NoDragStartsWithOneSongOrInExhibition) {
  // Each round leaves one reason against a drag: first a single song outside exhibition, then
  // three songs in exhibition. Pressing still selects the song in both.
  for (const bool one : {true, false}) {
    panel->exhibition = !one;
    panel->SetSongs(one ? Songs{songs[0]} : songs);
    SendMouse(panel, wxEVT_LEFT_DOWN, Row(0));
    wxMouseEvent drag(wxEVT_MOTION);
    drag.SetPosition(Row(0) + wxPoint(0, 8));
    drag.SetLeftDown(true);
    panel->GetEventHandler()->ProcessEvent(drag);  // a drag would run its loop here
    EXPECT_EQ(panel->current_song, songs[0]) << one;
    EXPECT_EQ(panel->pressed_song, songs[0]);
    SendMouse(panel, wxEVT_LEFT_UP, Row(0));
  }
}

TEST_F(SongSelectPanelTest, TheDeleteQuestionDecides) {
  // With false as the second argument no event is sent: events is still empty after the refused
  // deletion below.
  panel->SelectSong(songs[1], false);
  int asked = 0;
  int answer = wxNO;
  setlist_question_function = [&](wxWindow*, const wxString& message, const wxString& caption, long style) {
    ++asked;
    EXPECT_EQ(message, "Do you want to delete this song?");
    EXPECT_EQ(caption, "YOREVA");
    EXPECT_EQ(style, wxYES_NO);
    return answer;
  };
  Press(wxID_REMOVE);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(playlist->songs, songs);
  EXPECT_EQ(panel->current_song, songs[1]);
  EXPECT_FALSE(playlist->modified);
  EXPECT_TRUE(events.empty());
  answer = wxYES;
  Press(wxID_REMOVE);
  EXPECT_EQ(playlist->songs, (Songs{songs[0], songs[2]}));
  EXPECT_EQ(panel->current_song, nullptr);
  // Deleting the current song selects no neighbour; the one event that arrives carries null.
  EXPECT_EQ(events, Songs{nullptr});
}

TEST_F(SongSelectPanelTest, AddingLoadsTheSongOrShowsWhyNot) {
  app::testing::RunningEngine engine;
  panel->engine = engine.core;
  const std::wstring good = engine.song_file("good.yss", {L"one", L"two"});
  yoreva::testing::write_file(engine.dir / "text.yss", "not a song");
  // The signature and the text are separate literals: joined in one, \x04 would take the b of
  // "broken" as a further hex digit and become \x4b.
  yoreva::testing::write_file(engine.dir / "zip.yss", std::string("PK\x03\x04", 4) + "broken");
  {
    // An archive that opens but holds no song.
    core::ResourceZip archive(app::testing::wide(engine.dir / "nosong.yss"));
    // The enclosing braces end the archive object's life before the panel opens the file it wrote.
    ASSERT_TRUE(archive.add_entry(L"readme.txt", std::make_unique<std::istringstream>("hello")));
    ASSERT_TRUE(archive.write_out({}));
  }
  std::wstring picked;
  // Returns whatever picked holds at the time of the call, so picked is set before each Press.
  file_dialog_function = [&](const FileDialogRequest&) { return picked; };
  std::vector<wxString> boxes;
  message_box_function = [&](wxWindow*, const wxString& message, const wxString&, long) {
    boxes.push_back(message);
    return wxOK;
  };
  for (const char* broken : {"text.yss", "zip.yss", "nosong.yss"}) {
    picked = app::testing::wide(engine.dir / broken);
    Press(wxID_ADD);
    EXPECT_EQ(boxes.size(), 1u) << broken;
    EXPECT_EQ(boxes.back(), "Failed to open the file.");
    EXPECT_EQ(playlist->songs, songs);
    EXPECT_FALSE(playlist->modified);
    boxes.clear();
  }
  picked = good;
  Press(wxID_ADD);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(playlist->songs.size(), 4u);
  const SongPtr added = playlist->songs.back();
  EXPECT_EQ(added->name, L"good");
  EXPECT_EQ(added->filename, good);
  ASSERT_TRUE(added->model);
  EXPECT_EQ(added->model->scenes.size(), 2u);
  EXPECT_EQ(panel->current_song, added);
  EXPECT_TRUE(playlist->modified);
  // A single event for the whole test so far: the three failed attempts sent none.
  EXPECT_EQ(events, Songs{added});
  // Cancelled: nothing.
  picked.clear();
  Press(wxID_ADD);
  EXPECT_EQ(playlist->songs.size(), 4u);
}

}  // namespace
}  // namespace yoreva::app
