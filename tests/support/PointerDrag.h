#pragma once
// A drag with the real pointer, for windows that start a toolkit drag when the pointer moves with
// the button held: the button goes down at `from` (screen coordinates), the pointer starts off,
// and a timer walks it in ten steps to `to` and lets go, so that the steps also run inside the
// modal drag loop. After 2.4 s the drag is given up with Escape. Take the display (a TestFrame)
// and park the pointer afterwards (ParkPointer).
//
// The steps send through one simulator made beforehand: making one yields and sleeps 50 ms, longer
// than a step, so a timer that made one at every step would always be due and keep the caller's
// event pump from returning (and seeing `done`) until the walk gave up.
#include "support/WxTestApp.h"

#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>

namespace yoreva::testing {

// True when `done` held within 5 s. `onStep` (may be empty) sees every step's number.
inline bool DragWithPointer(const wxPoint& from, const wxPoint& to, const std::function<bool()>& done,
                            const std::function<void(int)>& onStep = {}) {
  wxUIActionSimulator sim;
  wxTimer walker;
  int step = 0;
  walker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    ++step;
    if (onStep) onStep(step);
    if (step <= 10) {
      sim.MouseMove(from + (to - from) * step / 10);
    } else if (step == 12) {
      sim.MouseUp();
    } else if (step > 80) {
      sim.Char(WXK_ESCAPE);
      walker.Stop();
    }
  });
  sim.MouseMove(from);
  Pump(50);
  sim.MouseDown();
  Pump(50);
  walker.Start(30);
  // The first move with the button held starts the drag.
  sim.MouseMove(from + (to - from) / 20);
  const bool ok = PumpUntil(done, 5000);
  walker.Stop();
  Pump(50);
  return ok;
}

}  // namespace yoreva::testing
