#include "app/component/Events.h"

namespace yoreva::app {

wxDEFINE_EVENT(EVT_SONG_SELECT, SongEvent);
wxDEFINE_EVENT(EVT_TIMELINE_SELECT, TimelineSelectEvent);

}  // namespace yoreva::app
