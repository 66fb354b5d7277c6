/*
 * Gives each event type declared in the header its one definition; two types may share an event
 * class, as the two scene events do.
 */
#include "app/component/Events.h"

namespace yoreva::app {

wxDEFINE_EVENT(EVT_SESSION_STATUS, SessionStatusEvent);
wxDEFINE_EVENT(EVT_SCENE_SELECT, SceneEvent);
wxDEFINE_EVENT(EVT_SCENE_CHANGED, SceneEvent);
wxDEFINE_EVENT(EVT_SONG_SELECT, SongEvent);
wxDEFINE_EVENT(EVT_ITEMS_SELECTED, ItemsEvent);
wxDEFINE_EVENT(EVT_ITEMS_COPY, ItemsEvent);
wxDEFINE_EVENT(EVT_ITEMS_PASTE, ItemsPasteEvent);
wxDEFINE_EVENT(EVT_BPM, BPMEvent);
wxDEFINE_EVENT(EVT_TIMELINE_SELECT, TimelineSelectEvent);

}  // namespace yoreva::app
