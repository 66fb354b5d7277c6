#pragma once
// A USB webcam for tests, answering the capture layer's V4L2 calls as a UVC camera does: YUYV at
// 640 x 480 (30 a second) and 1920 x 1080 (5 a second), MJPG at 1280 x 720 (30 a second), a few
// controls, memory-mapped buffers that fill with real frames, and ENODEV once unplugged. Its
// node is a file in a folder that the test makes the layer list; the camera opens while the file
// is readable, and its by-id link is a symbolic link under v4l/by-id. Calls on other paths go to
// the system. One camera at a time; the system's calls come back when it goes.
#include <atomic>
#include <string>

namespace yoreva::testing {

class ScriptedWebcam {
 public:
  static constexpr const char* kCard = "Yoreva Test Webcam";
  static constexpr const char* kLinkName = "usb-Yoreva_Test_Webcam_0001-video-index0";
  // The picture it shows: the top half red, the bottom half blue (RGB).
  static constexpr unsigned char kTop[3] = {200, 40, 40};
  static constexpr unsigned char kBottom[3] = {40, 40, 200};

  // A camera whose node would be `folder`/video0; not plugged yet.
  explicit ScriptedWebcam(std::string folder);
  ~ScriptedWebcam();
  ScriptedWebcam(const ScriptedWebcam&) = delete;
  ScriptedWebcam& operator=(const ScriptedWebcam&) = delete;

  // Creates the node (unreadable until made readable), and its by-id link when asked.
  void plug(bool readable = true, bool link = true);
  void make_readable();
  void add_link();
  // Removes the node and its link; open handles answer ENODEV from now on.
  void unplug();

  std::string node() const;
  std::string link() const;
  // Frames handed out, and whether a handle is streaming now.
  int frames() const;
  bool streaming() const;

 private:
  std::string folder_;
};

}  // namespace yoreva::testing
