#pragma once
// The application's own events. A sender builds one with its own window id, fills its payload
// and queues it on itself with AddPendingEvent; being command events, they climb the window
// parents until a handler takes them (a handler that lets later ones see the event skips it).
// Each event type is a variable of its own made by wxNewEventType during static initialisation.
//
// Static event tables bind them with the YOREVA_EVT_... macros below; Bind takes the variables
// directly. GUI thread only.
#include "app/component/TimelineSelection.h"
#include "core/model/ItemSelection.h"

#include <opencv2/core/types.hpp>
#include <wx/event.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace yoreva::core {
class Scene;
class Song;
}  // namespace yoreva::core

namespace yoreva::app {

// A new status of the current session: 0 stop, 1 ready, 3 play, 4 sync stop, 5 sync ready,
// 7 sync play.
class SessionStatusEvent : public wxCommandEvent {
 public:
  SessionStatusEvent(wxEventType type = wxEVT_NULL, int id = 0, std::int32_t value = 0)
      : wxCommandEvent(type, id), status(value) {}
  wxEvent* Clone() const override { return new SessionStatusEvent(*this); }

  std::int32_t status;
};

// A scene picked in the scene list, or the scene the stage now shows; may be empty (no scene).
class SceneEvent : public wxCommandEvent {
 public:
  SceneEvent(wxEventType type = wxEVT_NULL, int id = 0, std::shared_ptr<core::Scene> value = {})
      : wxCommandEvent(type, id), scene(std::move(value)) {}
  wxEvent* Clone() const override { return new SceneEvent(*this); }

  std::shared_ptr<core::Scene> scene;
};

// Items of the stage: the new selection, or the items to copy. Queued copies carry the whole
// selection.
class ItemsEvent : public wxCommandEvent {
 public:
  ItemsEvent(wxEventType type = wxEVT_NULL, int id = 0, core::ItemSelection value = {})
      : wxCommandEvent(type, id), items(std::move(value)) {}
  wxEvent* Clone() const override { return new ItemsEvent(*this); }

  core::ItemSelection items;
};

// Paste, at a stage point (the 1920 x 1080 space of the stage) when one is given.
class ItemsPasteEvent : public wxCommandEvent {
 public:
  ItemsPasteEvent(wxEventType type = wxEVT_NULL, int id = 0, std::optional<cv::Point2f> value = {})
      : wxCommandEvent(type, id), position(value) {}
  wxEvent* Clone() const override { return new ItemsPasteEvent(*this); }

  std::optional<cv::Point2f> position;
};

// The session's tempo in beats per minute.
class BPMEvent : public wxCommandEvent {
 public:
  BPMEvent(wxEventType type = wxEVT_NULL, int id = 0, float value = 0) : wxCommandEvent(type, id), bpm(value) {}
  wxEvent* Clone() const override { return new BPMEvent(*this); }

  float bpm;
};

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

wxDECLARE_EVENT(EVT_SESSION_STATUS, SessionStatusEvent);
wxDECLARE_EVENT(EVT_SCENE_SELECT, SceneEvent);
wxDECLARE_EVENT(EVT_SCENE_CHANGED, SceneEvent);
wxDECLARE_EVENT(EVT_SONG_SELECT, SongEvent);
wxDECLARE_EVENT(EVT_ITEMS_SELECTED, ItemsEvent);
wxDECLARE_EVENT(EVT_ITEMS_COPY, ItemsEvent);
wxDECLARE_EVENT(EVT_ITEMS_PASTE, ItemsPasteEvent);
wxDECLARE_EVENT(EVT_BPM, BPMEvent);
wxDECLARE_EVENT(EVT_TIMELINE_SELECT, TimelineSelectEvent);

using SessionStatusEventFunction = void (wxEvtHandler::*)(SessionStatusEvent&);
using SceneEventFunction = void (wxEvtHandler::*)(SceneEvent&);
using ItemsEventFunction = void (wxEvtHandler::*)(ItemsEvent&);
using ItemsPasteEventFunction = void (wxEvtHandler::*)(ItemsPasteEvent&);
using BPMEventFunction = void (wxEvtHandler::*)(BPMEvent&);
using SongEventFunction = void (wxEvtHandler::*)(SongEvent&);
using TimelineSelectEventFunction = void (wxEvtHandler::*)(TimelineSelectEvent&);

}  // namespace yoreva::app

// Static event table entries: YOREVA_EVT_SONG_SELECT(wxID_ANY, Class::OnSong).
#define YOREVA_EVT_SESSION_STATUS(id, fn)                 \
  wx__DECLARE_EVT1(::yoreva::app::EVT_SESSION_STATUS, id, \
                   wxEVENT_HANDLER_CAST(::yoreva::app::SessionStatusEventFunction, fn))
#define YOREVA_EVT_SCENE_SELECT(id, fn) \
  wx__DECLARE_EVT1(::yoreva::app::EVT_SCENE_SELECT, id, wxEVENT_HANDLER_CAST(::yoreva::app::SceneEventFunction, fn))
#define YOREVA_EVT_SCENE_CHANGED(id, fn) \
  wx__DECLARE_EVT1(::yoreva::app::EVT_SCENE_CHANGED, id, wxEVENT_HANDLER_CAST(::yoreva::app::SceneEventFunction, fn))
#define YOREVA_EVT_ITEMS_SELECTED(id, fn) \
  wx__DECLARE_EVT1(::yoreva::app::EVT_ITEMS_SELECTED, id, wxEVENT_HANDLER_CAST(::yoreva::app::ItemsEventFunction, fn))
#define YOREVA_EVT_ITEMS_COPY(id, fn) \
  wx__DECLARE_EVT1(::yoreva::app::EVT_ITEMS_COPY, id, wxEVENT_HANDLER_CAST(::yoreva::app::ItemsEventFunction, fn))
#define YOREVA_EVT_ITEMS_PASTE(id, fn) \
  wx__DECLARE_EVT1(::yoreva::app::EVT_ITEMS_PASTE, id, wxEVENT_HANDLER_CAST(::yoreva::app::ItemsPasteEventFunction, fn))
#define YOREVA_EVT_BPM(id, fn) \
  wx__DECLARE_EVT1(::yoreva::app::EVT_BPM, id, wxEVENT_HANDLER_CAST(::yoreva::app::BPMEventFunction, fn))
#define YOREVA_EVT_SONG_SELECT(id, fn) \
  wx__DECLARE_EVT1(::yoreva::app::EVT_SONG_SELECT, id, wxEVENT_HANDLER_CAST(::yoreva::app::SongEventFunction, fn))
#define YOREVA_EVT_TIMELINE_SELECT(id, fn)                 \
  wx__DECLARE_EVT1(::yoreva::app::EVT_TIMELINE_SELECT, id, \
                   wxEVENT_HANDLER_CAST(::yoreva::app::TimelineSelectEventFunction, fn))
