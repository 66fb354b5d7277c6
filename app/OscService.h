#pragma once
// Open Sound Control for the whole life of the application: the settings' "osc" subtree, the
// output that sends what the performance does (device/osc/OscOutput.h) and the input whose
// messages act as the interface's own actions on the main window:
//   /yoreva/start, /yoreva/stop     the play and stop buttons
//   /yoreva/tempo ,f or ,i          a tempo change as by the tempo keys, within their limits
//   /yoreva/scene ,i                the creator's scene list selecting that scene
//   /yoreva/cue ,i                  a jump to that cue of the timeline, as its key gives
//   /yoreva/next                    the next cue, as the right arrow
//   /yoreva/hit ,i                  that item of the current scene hit, as by a hand inside it
// What the input asks runs on the GUI thread (a hit on the engine thread, where hands are
// measured); an index the song does not have is refused and counted as the input's own refusals
// are.
//
// GUI thread, but for the input's handler.
#include "app/Config.h"
#include "device/osc/OscInput.h"
#include "device/osc/OscOutput.h"
#include "device/osc/OscSettings.h"

#include <boost/signals2/connection.hpp>
#include <wx/weakref.h>

#include <memory>

namespace yoreva::core {
class Core;
class SessionReports;
}  // namespace yoreva::core

namespace yoreva::app {

class YorevaFrame;

class OscService : public std::enable_shared_from_this<OscService> {
 public:
  OscService(Config& config, std::shared_ptr<core::Core> core);
  ~OscService();
  OscService(const OscService&) = delete;
  OscService& operator=(const OscService&) = delete;

  // Reads the settings' "osc" subtree (OscSettings.h) and starts the sides that are on.
  void Initialize();
  const device::osc::OscSettings& settings() const { return settings_; }
  // New settings, from the settings page: a side whose settings changed, or that failed, starts
  // again (or stops), and the settings tree takes them.
  void Apply(const device::osc::OscSettings& settings);

  // Where the input's actions go; none until the main window is there.
  void SetFrame(YorevaFrame* frame);

  device::osc::OscOutput& output() { return output_; }
  device::osc::OscInput& input() { return input_; }

  // A command of the input, on the GUI thread.
  void Act(const device::osc::OscCommand& command, const std::string& address, const std::string& sender);

 private:
  void Hit(int index, const std::string& address, const std::string& sender);

  Config& config_;
  std::shared_ptr<core::Core> core_;
  // Cleared first in the destructor: what the input's thread posted finds the service gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  device::osc::OscSettings settings_;
  device::osc::OscOutput output_;
  device::osc::OscInput input_;
  std::unique_ptr<core::SessionReports> reports_;
  boost::signals2::scoped_connection session_connection_;
  wxWeakRef<YorevaFrame> frame_;
};

}  // namespace yoreva::app
