/*
 * Checks how application events and drag payloads carry shared objects. The event tests queue
 * events on a child window, run the event loop with Pump and compare what recording panels higher
 * up stored; whether a handler calls Skip decides if the event climbs on. The payload tests copy
 * raw bytes from one data object to another and look up the object behind them. Shared pointer
 * counts show when queued clones and drag sources let go.
 */
#include "app/component/Events.h"
#include "app/component/SharedPtrDataObject.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Song.h"

#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/panel.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace yoreva::app {
namespace {

using yoreva::testing::Pump;
using yoreva::testing::TestFrame;

// A parent that records the events its children queue, through its static event table.
class Receiver : public wxPanel {
 public:
  explicit Receiver(wxWindow* parent) : wxPanel(parent) {}
  // Stores a copy of the whole event, because the queued one is gone once it has been dispatched
  // and the test still reads its id and song afterwards.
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
  // The sender sits two levels below the receiver with a plain panel between them, so the events
  // must climb through a window that does not handle them.
  auto* sender = new wxWindow(new wxPanel(receiver), wxID_ANY);
  EXPECT_NE(EVT_SONG_SELECT, EVT_TIMELINE_SELECT);

  auto song = core::Song::create(core::Song::Entry{}, nullptr);
  {
    SongEvent event(EVT_SONG_SELECT, sender->GetId(), song);
    sender->GetEventHandler()->AddPendingEvent(event);
    // Built without a song: the event must still arrive, with a null pointer as its payload.
    SongEvent none(EVT_SONG_SELECT, sender->GetId());
    sender->GetEventHandler()->AddPendingEvent(none);
  }
  const auto cue = std::shared_ptr<core::Timeline::Q>();  // an empty selection travels too
  TimelineSelectEvent selected(EVT_TIMELINE_SELECT, sender->GetId(), TimelineSelection::FromQ(cue));
  sender->GetEventHandler()->AddPendingEvent(selected);
  // Queued, not handled in place.
  EXPECT_TRUE(receiver->songs.empty());
  Pump();
  // Stops the test here if an event was lost, because the indexing below would then run past the
  // end of the vector.
  ASSERT_EQ(receiver->songs.size(), 2u);
  EXPECT_EQ(receiver->songs[0].song, song);
  EXPECT_EQ(receiver->songs[0].GetId(), sender->GetId());
  EXPECT_EQ(receiver->songs[1].song, nullptr);
  ASSERT_EQ(receiver->selections.size(), 1u);
  EXPECT_TRUE(receiver->selections[0].empty());
}

// Records the stage's events; lets the session status and the selection go on to the parent.
class StageReceiver : public wxPanel {
 public:
  explicit StageReceiver(wxWindow* parent) : wxPanel(parent) {}
  // Skip lets wxWidgets go on looking for a handler, so the event also reaches an outer receiver;
  // OnItems does the same, while the other handlers consume theirs.
  void OnStatus(SessionStatusEvent& event) {
    statuses.push_back(event.status);
    event.Skip();
  }
  void OnScene(SceneEvent& event) { scenes.push_back(event.scene); }
  void OnItems(ItemsEvent& event) {
    items.push_back(event.items);
    event.Skip();
  }
  // The position is optional: a paste without one is recorded as an empty entry, so it still
  // counts and keeps its place in the order.
  void OnPaste(ItemsPasteEvent& event) { pastes.push_back(event.position); }
  void OnBPM(BPMEvent& event) { tempos.push_back(event.bpm); }
  std::vector<std::int32_t> statuses;
  std::vector<std::shared_ptr<core::Scene>> scenes;
  std::vector<core::ItemSelection> items;
  std::vector<std::optional<cv::Point2f>> pastes;
  std::vector<float> tempos;
  wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(StageReceiver, wxPanel)
  YOREVA_EVT_SESSION_STATUS(wxID_ANY, StageReceiver::OnStatus)
  YOREVA_EVT_SCENE_CHANGED(wxID_ANY, StageReceiver::OnScene)
  YOREVA_EVT_SCENE_SELECT(wxID_ANY, StageReceiver::OnScene)
  YOREVA_EVT_ITEMS_SELECTED(wxID_ANY, StageReceiver::OnItems)
  YOREVA_EVT_ITEMS_COPY(wxID_ANY, StageReceiver::OnItems)
  YOREVA_EVT_ITEMS_PASTE(wxID_ANY, StageReceiver::OnPaste)
  YOREVA_EVT_BPM(wxID_ANY, StageReceiver::OnBPM)
wxEND_EVENT_TABLE()

TEST(Events, StageEventsCarryTheirPayloadInOrderAndOnlySkippedOnesGoFurther) {
  TestFrame frame;
  auto* outer = new StageReceiver(frame.get());
  // Nested receivers tell the two cases apart: both record what the inner one skips, and just the
  // inner one records what it consumes.
  auto* inner = new StageReceiver(outer);
  auto* sender = new wxWindow(inner, wxID_ANY);
  const std::vector<wxEventType> types = {EVT_SESSION_STATUS, EVT_SCENE_SELECT, EVT_SCENE_CHANGED, EVT_SONG_SELECT,
                                          EVT_ITEMS_SELECTED, EVT_ITEMS_COPY, EVT_ITEMS_PASTE, EVT_BPM,
                                          EVT_TIMELINE_SELECT};
  // Compares each pair once, since two event types with the same number would end up in each
  // other's handlers.
  for (std::size_t i = 0; i < types.size(); ++i)
    for (std::size_t j = i + 1; j < types.size(); ++j) EXPECT_NE(types[i], types[j]);

  auto model = core::Model::create(nullptr);
  auto scene = core::Scene::create(model, "s1", L"one");
  auto icon = core::Icon::create(model);
  wxEvtHandler* queue = sender->GetEventHandler();
  {
    // The senders' copies go at once; the queued clones keep the payloads alive.
    SessionStatusEvent ready(EVT_SESSION_STATUS, sender->GetId(), 1);
    queue->AddPendingEvent(ready);
    SessionStatusEvent play(EVT_SESSION_STATUS, sender->GetId(), 3);
    queue->AddPendingEvent(play);
    SceneEvent changed(EVT_SCENE_CHANGED, sender->GetId(), scene);
    queue->AddPendingEvent(changed);
    SceneEvent none(EVT_SCENE_CHANGED, sender->GetId());
    queue->AddPendingEvent(none);
    ItemsEvent selected(EVT_ITEMS_SELECTED, sender->GetId(), core::ItemSelection(icon));
    queue->AddPendingEvent(selected);
    // A float holds both coordinates exactly, so the later comparison can be exact and would
    // notice rounding to whole pixels.
    ItemsPasteEvent at(EVT_ITEMS_PASTE, sender->GetId(), cv::Point2f(960.5f, 540.25f));
    queue->AddPendingEvent(at);
    ItemsPasteEvent nowhere(EVT_ITEMS_PASTE, sender->GetId());
    queue->AddPendingEvent(nowhere);
    BPMEvent tempo(EVT_BPM, sender->GetId(), 119.9f);
    queue->AddPendingEvent(tempo);
  }
  EXPECT_EQ(scene.use_count(), 2);  // ours and the queued clone's
  EXPECT_TRUE(inner->statuses.empty());
  Pump();
  EXPECT_EQ(scene.use_count(), 2);  // ours and the recorded one's: the clone let go

  EXPECT_EQ(inner->statuses, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(outer->statuses, (std::vector<std::int32_t>{1, 3}));  // skipped: seen further up
  // The null entry comes from the event built without a scene, and its place shows that the queue
  // kept the order of sending.
  EXPECT_EQ(inner->scenes, (std::vector<std::shared_ptr<core::Scene>>{scene, nullptr}));
  EXPECT_TRUE(outer->scenes.empty());
  ASSERT_EQ(inner->items.size(), 1u);
  EXPECT_EQ(inner->items[0], core::ItemSelection(icon));
  EXPECT_EQ(inner->items[0].icons.count(icon), 1u);
  EXPECT_EQ(outer->items.size(), 1u);
  ASSERT_EQ(inner->pastes.size(), 2u);
  ASSERT_TRUE(inner->pastes[0].has_value());
  EXPECT_EQ(*inner->pastes[0], cv::Point2f(960.5f, 540.25f));
  EXPECT_FALSE(inner->pastes[1].has_value());
  EXPECT_EQ(inner->tempos, (std::vector<float>{119.9f}));
  EXPECT_TRUE(outer->tempos.empty());
}

TEST(SharedPtrDataObject, ThePayloadIsATokenOfThisProcess) {
  auto song = core::Song::create(core::Song::Entry{}, nullptr);
  // Declared outside the block so that it outlives the source and can be asked again after the
  // source is gone.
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
  // The received payload still has the bytes but holds no reference, so the local pointer is the
  // last owner.
  EXPECT_EQ(song.use_count(), 1);
}

TEST(SharedPtrDataObject, PayloadsOfOtherSizesOrForeignBytesAreEmpty) {
  auto song = core::Song::create(core::Song::Entry{}, nullptr);
  SharedPtrDataObject<core::Song> source("SongDataObject");
  source.SetSharedPtr(song);
  SharedPtrDataObject<core::Song> received("SongDataObject");
  EXPECT_EQ(received.GetSharedPtr(), nullptr);  // no buffer at all
  const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Size 8 is a token's length, so there the lookup must fail because of the bytes and not because
  // of the size.
  for (const std::size_t size : {std::size_t{4}, std::size_t{16}, std::size_t{8}}) {
    received.SetData(size, bytes);
    EXPECT_EQ(received.GetSharedPtr(), nullptr) << size;
  }
  // A payload longer than a token is no token, even when it begins with a live one.
  std::uint8_t longer[16] = {};
  // The buffer starts with a live token and ends in eight zero bytes: offered as 16 bytes it is
  // refused, offered as eight it gives the song.
  std::memcpy(longer, source.GetData(), sizeof(DragToken));
  received.SetData(sizeof(longer), longer);
  EXPECT_EQ(received.GetSharedPtr(), nullptr);
  received.SetData(sizeof(DragToken), longer);
  EXPECT_EQ(received.GetSharedPtr(), song);
  // Even the address of a live shared pointer, as another program would send it, is refused.
  const std::shared_ptr<core::Song>* address = &song;
  // Passes the bytes of the pointer variable itself, which on a 64-bit build are as many as a
  // token has, so the length alone cannot reject them.
  received.SetData(sizeof(address), &address);
  EXPECT_EQ(received.GetSharedPtr(), nullptr);
}

}  // namespace
}  // namespace yoreva::app
