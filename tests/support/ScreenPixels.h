#pragma once
// What the X server shows in a native window (a GL canvas's, say), read through a connection of
// its own like any other client's: 0xRRGGBB per pixel, rows top first. Window 0 is the whole
// screen; `display` names another display than $DISPLAY. Empty when the area is empty or there is
// no display. The window must be mapped, and it shows what covers it.
#include <cstdint>
#include <string>
#include <vector>

namespace yoreva::testing {

std::vector<std::uint32_t> ScreenPixels(unsigned long xid, int width, int height, const std::string& display = {});

}  // namespace yoreva::testing
