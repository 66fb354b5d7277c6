#pragma once
// The system's displays as the clone window sees them: the list in index order, each display
// with its full rectangle; the display that shows a window; and word of every change in the
// display configuration. The system's provider stands on the toolkit's display list and GDK's
// "monitors-changed" signal of the default screen; tests put in a provider of their own, since a
// virtual X server offers one display only.
//
// GUI thread only; `changed` is emitted on the GUI thread.
#include <boost/signals2/signal.hpp>
#include <wx/gdicmn.h>

#include <memory>
#include <vector>

class wxWindow;

namespace yoreva::app {

class DisplayProvider {
 public:
  virtual ~DisplayProvider() = default;
  // Every display's full rectangle, in index order.
  virtual std::vector<wxRect> GetDisplays() = 0;
  // The index of the display that shows `window`, -1 when none does.
  virtual int GetDisplayOf(const wxWindow* window) = 0;

  boost::signals2::signal<void()> changed;
};

// The system's displays through the toolkit.
class SystemDisplayProvider : public DisplayProvider {
 public:
  SystemDisplayProvider();
  ~SystemDisplayProvider() override;
  SystemDisplayProvider(const SystemDisplayProvider&) = delete;
  SystemDisplayProvider& operator=(const SystemDisplayProvider&) = delete;

  std::vector<wxRect> GetDisplays() override;
  int GetDisplayOf(const wxWindow* window) override;

 private:
  unsigned long handler_ = 0;  // the GDK signal's connection, 0 for none
};

// The provider of the clone windows made from now on; at first (and after null is set) the
// system's, made on first use.
std::shared_ptr<DisplayProvider> GetDisplayProvider();
void SetDisplayProvider(std::shared_ptr<DisplayProvider> provider);

}  // namespace yoreva::app
