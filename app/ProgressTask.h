#pragma once
// Long work behind a progress dialog: the task runs on a worker thread and reports percentages
// into a cell under a lock; the GUI thread polls the cell every 10 ms and moves the dialog's bar,
// which keeps the windows painted. The main window loads and saves projects through it, the
// setlist panel loads an added song. GUI thread only.
#include <wx/progdlg.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>

namespace yoreva::app {

// Runs `task` (given the function through which it reports 0..100) and returns its result; an
// exception of the task comes out here. A report outside 0..100 moves the bar to its nearer end.
// The dialog, titled "YOREVA", disables only `parent`'s window and goes when the task ends.
template <class Result>
Result RunWithProgressDialog(wxWindow* parent, const wxString& message,
                             const std::function<Result(const std::function<void(int)>&)>& task) {
  std::mutex mutex;
  int percent = 0;
  const std::function<void(int)> report = [&mutex, &percent](int value) {
    std::lock_guard<std::mutex> lock(mutex);
    percent = value;
  };
  std::future<Result> outcome = std::async(std::launch::async, [&task, &report] { return task(report); });
  {
    wxProgressDialog dialog("YOREVA", message, 100, parent, wxPD_AUTO_HIDE);
    while (outcome.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      int value = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        value = percent;
      }
      dialog.Update(std::clamp(value, 0, 100), wxString());
    }
  }
  return outcome.get();
}

}  // namespace yoreva::app
