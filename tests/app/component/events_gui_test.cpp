#include "app/component/Events.h"
#include "app/component/SharedPtrDataObject.h"
#include "core/model/Song.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/panel.h>

#include <cstdint>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::TestFrame;

// A parent that records the events its children queue, through its static event table.
class Receiver : public wxPanel {
 public:
  explicit Receiver(wxWindow* parent) : wxPanel(parent) {}
  void OnSong(SongEvent& event) { songs.push_back(event); }
  void OnTimeline(TimelineSelectEvent& event) { selections.push_back(event.GetSelection()); }
  std::vector<SongEvent> songs;
  std::vector<TimelineSelection> selections;
  wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(Receiver, wxPanel)
  YOREVA_EVT_SONG_SELECT(wxID_ANY, Receiver::OnSong)
  YOREVA_EVT_TIMELINE_SELECT(wxID_ANY, Receiver::OnTimeline)
wxEND_EVENT_TABLE()

TEST(Events, QueuedEventsClimbToTheParentsWithTheirPayload) {
  TestFrame frame;
  auto* receiver = new Receiver(frame.get());
  auto* sender = new wxWindow(new wxPanel(receiver), wxID_ANY);
  EXPECT_NE(EVT_SONG_SELECT, EVT_TIMELINE_SELECT);

  auto song = core::Song::create(core::Song::Entry{}, nullptr);
  {
    SongEvent event(EVT_SONG_SELECT, sender->GetId(), song);
    sender->GetEventHandler()->AddPendingEvent(event);
    SongEvent none(EVT_SONG_SELECT, sender->GetId());
    sender->GetEventHandler()->AddPendingEvent(none);
  }
  const auto cue = std::shared_ptr<core::Timeline::Q>();  // an empty selection travels too
  TimelineSelectEvent selected(EVT_TIMELINE_SELECT, sender->GetId(), TimelineSelection::FromQ(cue));
  sender->GetEventHandler()->AddPendingEvent(selected);
  // Queued, not handled in place.
  EXPECT_TRUE(receiver->songs.empty());
  Pump();
  ASSERT_EQ(receiver->songs.size(), 2u);
  EXPECT_EQ(receiver->songs[0].song, song);
  EXPECT_EQ(receiver->songs[0].GetId(), sender->GetId());
  EXPECT_EQ(receiver->songs[1].song, nullptr);
  ASSERT_EQ(receiver->selections.size(), 1u);
  EXPECT_TRUE(receiver->selections[0].empty());
}

TEST(SharedPtrDataObject, ThePayloadIsATokenOfThisProcess) {
  auto song = core::Song::create(core::Song::Entry{}, nullptr);
  SharedPtrDataObject<core::Song> received("SongDataObject");
  {
    SharedPtrDataObject<core::Song> source("SongDataObject");
    source.SetSharedPtr(song);
    ASSERT_EQ(source.GetSize(), 8u);
    // What a drop target gets: a copy of the source's bytes.
    received.SetData(source.GetSize(), source.GetData());
    EXPECT_EQ(received.GetSharedPtr(), song);
    EXPECT_EQ(source.GetSharedPtr(), song);
    // Another kind of payload with the same bytes finds nothing.
    SharedPtrDataObject<core::Timeline::Q> other("TimelineSequenceDataObject");
    other.SetData(source.GetSize(), source.GetData());
    EXPECT_EQ(other.GetSharedPtr(), nullptr);
  }
  // The source's drag is over: its token no longer stands for anything.
  EXPECT_EQ(received.GetSharedPtr(), nullptr);
  EXPECT_EQ(song.use_count(), 1);
}

TEST(SharedPtrDataObject, PayloadsOfOtherSizesOrForeignBytesAreEmpty) {
  auto song = core::Song::create(core::Song::Entry{}, nullptr);
  SharedPtrDataObject<core::Song> source("SongDataObject");
  source.SetSharedPtr(song);
  SharedPtrDataObject<core::Song> received("SongDataObject");
  EXPECT_EQ(received.GetSharedPtr(), nullptr);  // no buffer at all
  const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const std::size_t size : {std::size_t{4}, std::size_t{16}, std::size_t{8}}) {
    received.SetData(size, bytes);
    EXPECT_EQ(received.GetSharedPtr(), nullptr) << size;
  }
  // Even the address of a live shared pointer, as another program would send it, is refused.
  const std::shared_ptr<core::Song>* address = &song;
  received.SetData(sizeof(address), &address);
  EXPECT_EQ(received.GetSharedPtr(), nullptr);
}

}  // namespace
}  // namespace yoreva::app
