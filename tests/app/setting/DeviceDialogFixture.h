#pragma once
// The device settings window over the program's device manager, as the tests of its pages open
// it: the platform layers reset to no devices, the message boxes it would show recorded, the
// settings read from a Setting.json of the test's own, and the window on the screen in the
// language asked for.
// The platform layers come before the toolkit's headers, whose TRUE and FALSE are macros.
#include "platform/dshow/Testing.h"
#include "platform/wasapi/Testing.h"
#include "platform/winmm/MidiHub.h"

#include "app/App.h"
#include "app/DeviceSettingDialog.h"
#include "app/MessageBox.h"
#include "common/util/Utf.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <string>
#include <vector>

namespace yoreva::app {

class DeviceDialogTest : public ::testing::Test {
 protected:
  explicit DeviceDialogTest(const wxSize& frame = wxSize(400, 300)) : frame_(frame) {}

  // No camera, no sound card and an empty MIDI hub, until a test plugs some in before it loads
  // its settings.
  void SetUp() override {
    platform::dshow::testing::reset();
    platform::dshow::testing::set_device_folder("");
    platform::wasapi::testing::reset();
    platform::winmm::hub::Use();
    message_box_function = [this](wxWindow*, const wxString& message, const wxString&, long) {
      boxes_.push_back(message);
      return wxID_OK;
    };
  }
  void TearDown() override {
    if (dialog_) dialog_->Destroy();
    dialog_ = nullptr;
    yoreva::testing::Pump(20);
    locale_.reset();
    devices_.reset();
    message_box_function = ShowMessageBox;
    platform::winmm::hub::Release();
    platform::dshow::testing::reset();
  }

  // Writes `settings` as the test's Setting.json, loads it, and starts the device manager on it.
  void LoadSettings(const std::string& settings) {
    yoreva::testing::write_file(dir_ / "Setting.json", settings);
    config_.load((dir_ / "Setting.json").wstring());
    devices_ = std::make_shared<DeviceManager>(config_);
    devices_->Initialize();
  }

  // Shows the window in `language` (the last one's language goes first) and waits until it is
  // on the screen.
  void ShowDialog(const std::string& language, const std::shared_ptr<core::Core>& core,
                  const std::shared_ptr<OscService>& osc = nullptr) {
    const std::wstring catalogs =
        from_utf8(boost::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app");
    locale_.reset();
    locale_ = std::make_unique<wxLocale>();
    SetupLanguage(*locale_, language, catalogs);
    dialog_ = new DeviceSettingDialog(frame_.get(), config_, core, devices_, osc);
    dialog_->Show();
    ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return dialog_->IsShownOnScreen(); }));
  }

  yoreva::testing::TestFrame frame_;
  yoreva::testing::TempDir dir_;
  Config config_;
  std::shared_ptr<DeviceManager> devices_;
  std::unique_ptr<wxLocale> locale_;
  DeviceSettingDialog* dialog_ = nullptr;
  std::vector<wxString> boxes_;
};

}  // namespace yoreva::app
