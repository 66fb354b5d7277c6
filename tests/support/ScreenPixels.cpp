/*
 * Opens a connection for a single read, fetches the area as one image and unpacks it row by row. A
 * failed connection or read leaves the vector empty, so callers tell failure by its size.
 */
#include "support/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace yoreva::testing {

namespace {
// A window of another program may go away while it is read: that gives no picture, not an end.
int ignore_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

std::vector<std::uint32_t> ScreenPixels(unsigned long xid, int width, int height, const std::string& name) {
  std::vector<std::uint32_t> pixels;
  if (width <= 0 || height <= 0) return pixels;
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!display) return pixels;
  XSync(display, False);
  const Window window = xid != 0 ? xid : DefaultRootWindow(display);
  const XErrorHandler old = XSetErrorHandler(ignore_errors);
  if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                AllPlanes, ZPixmap)) {
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
    XDestroyImage(image);
  }
  // Xlib's error handler belongs to the whole process, so the old one goes back, after a sync that
  // lets errors still on their way meet the ignoring one.
  XSync(display, False);
  XSetErrorHandler(old);
  XCloseDisplay(display);
  return pixels;
}

}  // namespace yoreva::testing
