#pragma once
// The interface colours of the program's own drawn windows.
#include <wx/colour.h>

namespace yoreva::app::colours {

inline const wxColour kDarkBackground(25, 25, 26);
inline const wxColour kPanelGrey(72, 72, 74);
inline const wxColour kHoverGrey(147, 147, 153);
inline const wxColour kAccentBlue(39, 179, 238);
inline const wxColour kTrackGrey(67, 67, 67);
// Drag placeholders in the lists.
inline const wxColour kPlaceholderGrey(99, 99, 99);

}  // namespace yoreva::app::colours
