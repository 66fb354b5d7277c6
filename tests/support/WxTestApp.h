#pragma once
// For test executables that make windows: one toolkit application for the whole run, started
// before the first test (wxApp::SetInstance, then wxEntryStart) and cleaned up after the last.
// Include it in every *_gui_test.cpp; the executables run under Xvfb.
#include "support/DisplayLock.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <ostream>
#include <functional>

// Failure messages show colours as their channels.
inline void PrintTo(const wxColour& c, std::ostream* os) {
  *os << "rgba(" << int(c.Red()) << ", " << int(c.Green()) << ", " << int(c.Blue()) << ", " << int(c.Alpha()) << ")";
}

inline void PrintTo(const wxSize& s, std::ostream* os) { *os << "(" << s.x << " x " << s.y << ")"; }
inline void PrintTo(const wxPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const wxRect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

namespace yoreva::testing {

// A toolkit assertion fails the running test (instead of opening a dialog that nobody answers).
inline void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "toolkit assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
      << msg.utf8_str().data();
}

// Makes the application object of the test executable before the toolkit starts: a plain wxApp,
// unless a file of the executable puts another maker here during static initialisation (one that
// makes the program's own application class, say).
inline std::function<wxApp*()>& TestAppMaker() {
  static std::function<wxApp*()> maker = [] { return new wxApp; };
  return maker;
}

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxSetAssertHandler(FailOnAssert);
    wxApp::SetInstance(TestAppMaker()());
    static char name[] = "yoreva-test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv)) {
      const char* display = std::getenv("DISPLAY");
      Abandon(display ? std::string("the toolkit did not start on the display \"") + display + "\""
                      : std::string("no display (DISPLAY is not set): run the tests under xvfb-run"));
    }
    if (!wxTheApp->CallOnInit()) Abandon("the toolkit's application did not initialise");
    wxInitAllImageHandlers();
    // Toolkit log messages go to the standard error stream, not into message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
  }
  void TearDown() override {
    wxTheApp->OnExit();
    wxEntryCleanup();
  }

 private:
  // Ends the test program as failed. A fatal failure here would have the framework mark every test
  // skipped, and the test runner counts a skipped test as passed.
  [[noreturn]] static void Abandon(const std::string& why) {
    ADD_FAILURE() << why << ": no test of this program can run";
    std::exit(EXIT_FAILURE);
  }
};

inline ::testing::Environment* const wx_environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Handles the events that are waiting, again and again for `ms` milliseconds.
inline void Pump(int ms = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    wxMilliSleep(2);
  } while (std::chrono::steady_clock::now() < end);
}

// Pumps until `done` holds or `ms` milliseconds have passed; returns `done`'s last answer.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Pump(5);
  }
  return true;
}

// For tests that move the real pointer: it is parked in the display's bottom-right corner, away
// from every test frame, when the test ends. Declare it after the test's frame: on GTK the
// simulated pointer takes its scale from a realized top-level window, and with none left the
// toolkit complains.
class ParkPointer {
 public:
  ParkPointer() = default;
  ~ParkPointer() {
    const wxSize display = wxGetDisplaySize();
    wxUIActionSimulator().MouseMove(display.x - 1, display.y - 1);
    Pump(20);
  }
  ParkPointer(const ParkPointer&) = delete;
  ParkPointer& operator=(const ParkPointer&) = delete;
};

// A shown frame for the windows of one test, destroyed with it.
class TestFrame {
 public:
  explicit TestFrame(const wxSize& size = wxSize(400, 300), const wxPoint& position = wxPoint(0, 0))
      : frame_(new wxFrame(nullptr, wxID_ANY, "test", position, size)) {
    frame_->Show();
    PumpUntil([this] { return frame_->IsShownOnScreen(); });
    Pump();
  }
  // The frame goes at the next idle time; the lock goes once it has.
  ~TestFrame() {
    const wxWeakRef<wxFrame> alive(frame_);
    frame_->Destroy();
    PumpUntil([&] { return !alive; });
  }
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;
  wxFrame* operator->() const { return frame_; }
  wxFrame* get() const { return frame_; }

 private:
  DisplayLock lock_;  // taken before the frame is made, released after it is gone
  wxFrame* frame_;
};

// What the window shows on the screen now, read back through a client device context without
// handling any event.
inline wxImage ReadBack(wxWindow* window) {
  const wxSize size = window->GetClientSize();
  wxBitmap bitmap(size);
  wxMemoryDC memory(bitmap);
  wxClientDC client(window);
  memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
  memory.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

// What the window shows on the screen once the waiting events have been handled: it has painted
// what the program asked to repaint, and nothing else.
inline wxImage Shown(wxWindow* window) {
  Pump();
  return ReadBack(window);
}

// What the window shows on the screen once it has repainted.
inline wxImage Grab(wxWindow* window) {
  window->Refresh();
  window->Update();
  Pump();
  return ReadBack(window);
}

// A mouse event of `type` at `point` (client coordinates) handed to the window's handlers.
inline void SendMouse(wxWindow* window, wxEventType type, const wxPoint& point, int rotation = 0, int delta = 120) {
  wxMouseEvent event(type);
  event.SetPosition(point);
  event.SetEventObject(window);
  event.m_wheelRotation = rotation;
  event.m_wheelDelta = delta;
  window->GetEventHandler()->ProcessEvent(event);
}

// A press of a button as it reaches the button's handlers and, unhandled there, its parents'.
inline void PressButton(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

inline wxColour PixelAt(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

}  // namespace yoreva::testing
