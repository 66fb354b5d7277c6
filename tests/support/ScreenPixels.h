#pragma once
// What the X server shows in a native window (a GL canvas's, say), read through a connection of
// its own like any other client's: 0xRRGGBB per pixel, rows top first. Empty when the window is
// 0 or has no area, or there is no display. The window must be mapped, and it shows what covers it.
#include <cstdint>
#include <vector>

namespace yoreva::testing {

std::vector<std::uint32_t> ScreenPixels(unsigned long xid, int width, int height);

}  // namespace yoreva::testing
