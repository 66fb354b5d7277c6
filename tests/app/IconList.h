/*
 * Tabulates drawing functions from app/Images.h as constant data, so that a test can loop over
 * them instead of naming each one. An entry ties the function pointer to the box it draws in and
 * to the state it leaves the cairo context in.
 */
#pragma once
// Every icon of the set with its design box and drawing style.
#include "app/Images.h"

namespace yoreva::app::testing {

// An aggregate filled by position: width and height are both int, so swapping them still compiles.
struct IconEntry {
  const char* name;
  int width;
  int height;
  // Receives only the context, no size: to get drawHome (50 x 55) at 100 x 110, a caller scales
  // the context by 2 first.
  void (*draw)(cairo_t*);
  // Cairo's preserving calls keep the current path after painting, so when this is true, a caller
  // that draws on with the same context must clear the path first, or it joins the next shape.
  bool style2;  // paints with the preserving calls and leaves its last path
};

// The length is deduced from the rows, so a new row reaches range loops by itself. Numbered
// variants share one box, as drawSyncState1 to drawSyncState3 do with 40 x 16.
inline constexpr IconEntry kIcons[] = {
    {"drawAdd", 9, 9, res::drawAdd, false},
    {"drawRemove", 9, 9, res::drawRemove, false},
    {"drawRewind", 9, 11, res::drawRewind, false},
    {"drawPlay", 7, 11, res::drawPlay, false},
    {"drawPlayActive", 7, 11, res::drawPlayActive, false},
    {"drawStop", 9, 9, res::drawStop, false},
    {"drawStopActive", 9, 9, res::drawStopActive, false},
    {"drawPause", 9, 9, res::drawPause, false},
    {"drawPauseActive", 9, 9, res::drawPauseActive, false},
    {"drawClone1", 28, 20, res::drawClone1, true},
    {"drawClone2", 28, 20, res::drawClone2, true},
    {"drawClone3", 28, 20, res::drawClone3, true},
    {"drawFullScreen1", 28, 20, res::drawFullScreen1, true},
    {"drawFullScreen2", 28, 20, res::drawFullScreen2, true},
    {"drawFullScreen3", 28, 20, res::drawFullScreen3, true},
    {"drawFullScreenEdit1", 27, 27, res::drawFullScreenEdit1, true},
    {"drawFullScreenEdit2", 27, 27, res::drawFullScreenEdit2, true},
    {"drawFullScreenEdit3", 27, 27, res::drawFullScreenEdit3, true},
    {"drawHome", 50, 55, res::drawHome, true},
    {"drawNew", 50, 55, res::drawNew, true},
    {"drawOpen", 50, 55, res::drawOpen, true},
    {"drawSave", 50, 55, res::drawSave, true},
    {"drawSetting", 50, 55, res::drawSetting, true},
    {"drawScene", 17, 12, res::drawScene, true},
    {"drawTimeline", 13, 13, res::drawTimeline, true},
    {"drawImageTab", 15, 15, res::drawImageTab, true},
    {"drawEffectTab", 19, 11, res::drawEffectTab, true},
    {"drawSoundTab", 18, 16, res::drawSoundTab, true},
    {"drawMidiTab", 16, 16, res::drawMidiTab, true},
    {"drawEffectParam1", 15, 15, res::drawEffectParam1, true},
    {"drawEffectParam2", 15, 15, res::drawEffectParam2, true},
    {"drawEffectParam3", 15, 15, res::drawEffectParam3, true},
    {"drawSyncState1", 40, 16, res::drawSyncState1, true},
    {"drawSyncState2", 40, 16, res::drawSyncState2, true},
    {"drawSyncState3", 40, 16, res::drawSyncState3, true},
    {"drawLogo", 396, 64, res::drawLogo, true},
    {"drawDownload", 126, 126, res::drawDownload, true},
    {"drawCancel", 126, 126, res::drawCancel, true},
};

}  // namespace yoreva::app::testing
