#pragma once
// The application's own events. A sender builds one with its own window id, fills its payload
// and queues it on itself with AddPendingEvent; being command events, they climb the window
// parents until a handler takes them (a handler that lets later ones see the event skips it).
// Each event type is a variable of its own made by wxNewEventType during static initialisation.
//
// Static event tables bind them with the YOREVA_EVT_... macros below; Bind takes the variables
// directly. GUI thread only.
#include "app/component/TimelineSelection.h"

#include <wx/event.h>

#include <memory>

namespace yoreva::core {
class Song;
}

namespace yoreva::app {

// The song chosen in the setlist; may be empty (no song).
class SongEvent : public wxCommandEvent {
 public:
  SongEvent(wxEventType type = wxEVT_NULL, int id = 0, std::shared_ptr<core::Song> chosen = {})
      : wxCommandEvent(type, id), song(std::move(chosen)) {}
  wxEvent* Clone() const override { return new SongEvent(*this); }

  std::shared_ptr<core::Song> song;
};

// The cue selection that a timeline view has just set.
class TimelineSelectEvent : public wxCommandEvent {
 public:
  TimelineSelectEvent(wxEventType type = wxEVT_NULL, int id = 0, TimelineSelection chosen = {})
      : wxCommandEvent(type, id), selection(std::move(chosen)) {}
  wxEvent* Clone() const override { return new TimelineSelectEvent(*this); }

  const TimelineSelection& GetSelection() const { return selection; }

  TimelineSelection selection;
};

wxDECLARE_EVENT(EVT_SONG_SELECT, SongEvent);
wxDECLARE_EVENT(EVT_TIMELINE_SELECT, TimelineSelectEvent);

using SongEventFunction = void (wxEvtHandler::*)(SongEvent&);
using TimelineSelectEventFunction = void (wxEvtHandler::*)(TimelineSelectEvent&);

}  // namespace yoreva::app

// Static event table entries: YOREVA_EVT_SONG_SELECT(wxID_ANY, Class::OnSong).
#define YOREVA_EVT_SONG_SELECT(id, fn) \
  wx__DECLARE_EVT1(::yoreva::app::EVT_SONG_SELECT, id, wxEVENT_HANDLER_CAST(::yoreva::app::SongEventFunction, fn))
#define YOREVA_EVT_TIMELINE_SELECT(id, fn)                 \
  wx__DECLARE_EVT1(::yoreva::app::EVT_TIMELINE_SELECT, id, \
                   wxEVENT_HANDLER_CAST(::yoreva::app::TimelineSelectEventFunction, fn))
