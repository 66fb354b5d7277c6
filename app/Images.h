#pragma once
// The pictures built into the program: the vector icon set, the folder pictures held as PNG
// data, and the rendering of a vector icon into a bitmap.
//
// Each icon is a free function that draws one fixed picture inside its design box (logical
// units, origin at the top-left corner, y downwards); the caller pairs it with the box in a
// ResIcon and decides where and how large it is drawn. Two drawing styles:
// - the transport and list-button icons set an opaque source, build their path and consume it
//   with one fill or stroke (line width 1, the other stroke settings as the context holds them);
// - every other icon paints a list of elements with the preserving fill and stroke calls, so its
//   last path is still the current path when it returns, and the operator, line settings,
//   tolerance, antialiasing, fill rule and source stay as its last element set them. A caller
//   that draws more afterwards starts with a new path.
// GUI thread only (the icons themselves are plain cairo and run anywhere).
#include "common/ui/ResIcon.h"

#include <cairo.h>
#include <opencv2/core.hpp>
#include <wx/bitmap.h>
#include <wx/colour.h>

#include <cstddef>

namespace yoreva::app {

namespace res {

// Paths in the current source, filled: the play triangle (0,0), (7,5.5), (0,11) and the two pause
// bars (0,0,3,9) and (6,0,3,9).
void pathPlay(cairo_t* cr);
void pathPause(cairo_t* cr);

// Transport and list buttons (white unless named active, which is the accent colour).
void drawAdd(cairo_t* cr);          // 9 x 9
void drawRemove(cairo_t* cr);       // 9 x 9
void drawRewind(cairo_t* cr);       // 9 x 11
void drawPlay(cairo_t* cr);         // 7 x 11
void drawPlayActive(cairo_t* cr);   // 7 x 11
void drawStop(cairo_t* cr);         // 9 x 9
void drawStopActive(cairo_t* cr);   // 9 x 9
void drawPause(cairo_t* cr);        // 9 x 9
void drawPauseActive(cairo_t* cr);  // 9 x 9

// Three-picture buttons: 1 white, 2 accent, 3 dark blue-grey.
void drawClone1(cairo_t* cr);  // 28 x 20
void drawClone2(cairo_t* cr);
void drawClone3(cairo_t* cr);
void drawFullScreen1(cairo_t* cr);  // 28 x 20
void drawFullScreen2(cairo_t* cr);
void drawFullScreen3(cairo_t* cr);
void drawFullScreenEdit1(cairo_t* cr);  // 27 x 27
void drawFullScreenEdit2(cairo_t* cr);
void drawFullScreenEdit3(cairo_t* cr);

// Header tool buttons, 50 x 55.
void drawHome(cairo_t* cr);
void drawNew(cairo_t* cr);
void drawOpen(cairo_t* cr);
void drawSave(cairo_t* cr);
void drawSetting(cairo_t* cr);

// Other buttons and tabs.
void drawScene(cairo_t* cr);         // 17 x 12
void drawTimeline(cairo_t* cr);      // 13 x 13
void drawImageTab(cairo_t* cr);      // 15 x 15
void drawEffectTab(cairo_t* cr);     // 19 x 11
void drawSoundTab(cairo_t* cr);      // 18 x 16
void drawMidiTab(cairo_t* cr);       // 16 x 16
void drawEffectParam1(cairo_t* cr);  // 15 x 15
void drawEffectParam2(cairo_t* cr);  // 15 x 15
void drawEffectParam3(cairo_t* cr);  // 15 x 15

// Pictures rendered into bitmaps.
void drawSyncState1(cairo_t* cr);  // 40 x 16
void drawSyncState2(cairo_t* cr);
void drawSyncState3(cairo_t* cr);
void drawLogo(cairo_t* cr);      // 396 x 64
void drawDownload(cairo_t* cr);  // 126 x 126
void drawCancel(cairo_t* cr);    // 126 x 126

// Decodes a PNG stream held in memory without its 8-byte signature (it begins with the IHDR
// chunk) into blue, green, red, straight alpha; a picture without alpha gets 255. A complete file,
// signature included, is refused, as is a block that ends early. Reuses `out` when it already has
// the picture's size. True when the whole picture was decoded; failures are logged.
bool loadPNGFromMem(cv::Mat_<cv::Vec4b>& out, const unsigned char* data, std::size_t size);

// The closed or open folder picture for a window of content scale `scale`: the single-size
// picture at 1, the double-size one at 2, the double-size one resized by scale / 2 otherwise.
cv::Mat_<cv::Vec4b> loadFolderImage(bool open, double scale);

}  // namespace res

// The icon drawn into a bitmap of logical size `size` at content scale `scale` on an opaque
// background: the design box is stretched over the whole size, each axis on its own. Width,
// height and the icon's design box must be greater than 0.
wxBitmap RenderIcon(const ui::ResIcon& icon, const wxColour& background, const wxSize& size, double scale);

}  // namespace yoreva::app
