// The device settings dialog over the program's device manager: its pages, the settings it
// saves every time it closes, and the window as a user meets it on the display: every text
// whole in either language, the wheel changing nothing, Escape closing it.
// The platform layers come before the toolkit's headers, whose TRUE and FALSE are macros.
#include "tests/app/setting/DeviceDialogFixture.h"

#include "app/App.h"
#include "app/DeviceSettingDialog.h"
#include "app/MessageBox.h"
#include "app/setting/SettingPages.h"
#include "common/util/Utf.h"
#include "core/engine/Core.h"
#include "support/Artefacts.h"
#include "support/CutTexts.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>

#include <wx/notebook.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

namespace pt = boost::property_tree;

pt::ptree read_json(const boost::filesystem::path& file) {
  pt::ptree tree;
  std::istringstream in(testing::read_file(file));
  pt::read_json(in, tree);
  return tree;
}

class DeviceSettingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(dir_ / "Setting.json", R"({"kept": {"by": "someone else"}, "audio": "old"})");
    config_.load((dir_ / "Setting.json").wstring());
    devices_ = std::make_shared<DeviceManager>(config_);
    dialog_ = new DeviceSettingDialog(frame_.get(), config_, nullptr, devices_);
  }
  void TearDown() override {
    dialog_->Destroy();
    testing::Pump(10);
  }

  // What each model gives as its settings now.
  pt::ptree camera_settings() {
    std::lock_guard<device::camera::CameraModel> lock(*devices_->camera_model);
    return devices_->camera_model->SaveSettings();
  }
  pt::ptree audio_settings() {
    std::lock_guard<device::audio::AudioModel> lock(*devices_->audio_model);
    return devices_->audio_model->SaveSettings();
  }
  pt::ptree midi_settings() {
    device::midi::MidiModel::Proof lock(*devices_->midi_model);
    return devices_->midi_model->SaveSettings(lock);
  }

  testing::TestFrame frame_;
  testing::TempDir dir_;
  Config config_;
  std::shared_ptr<DeviceManager> devices_;
  DeviceSettingDialog* dialog_ = nullptr;
};

TEST_F(DeviceSettingDialogTest, FivePagesOverTheDeviceManagersModelsTheCameraFirst) {
  EXPECT_EQ(dialog_->GetTitle(), "Device Settings");
  EXPECT_EQ(dialog_->GetName(), "dialog");
  wxNotebook* notebook = dialog_->notebook;
  ASSERT_EQ(notebook->GetPageCount(), 5u);
  const char* titles[] = {"Camera", "Audio", "MIDI", "OSC", "Advanced"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(notebook->GetPageText(i), titles[i]);
  EXPECT_EQ(notebook->GetPage(3), dialog_->osc_page);
  EXPECT_EQ(notebook->GetSelection(), 0);
  EXPECT_EQ(notebook->GetPage(0), dialog_->camera_page);
  EXPECT_EQ(dialog_->camera_page->model, devices_->camera_model);
  EXPECT_EQ(dialog_->audio_page->model, devices_->audio_model);
  EXPECT_EQ(dialog_->midi_page->model, devices_->midi_model);
  EXPECT_EQ(dialog_->advanced_page->config, &config_);
  EXPECT_EQ(dialog_->advanced_page->camera_model, devices_->camera_model);
  EXPECT_FALSE(dialog_->IsShown());
}

TEST_F(DeviceSettingDialogTest, ClosingUnchangedRewritesTheSettingsWithTheDevicesSubtreesAndOnlyHides) {
  {
    std::lock_guard<device::camera::CameraModel> lock(*devices_->camera_model);
    devices_->camera_model->SetMirror(true);  // as a page would
  }
  dialog_->Show();
  testing::Pump();
  dialog_->notebook->SetSelection(2);
  ASSERT_TRUE(dialog_->Close());
  testing::Pump();
  EXPECT_FALSE(dialog_->IsShown());

  const pt::ptree saved = read_json(dir_ / "Setting.json");
  ASSERT_TRUE(saved.get_child_optional("camera"));
  EXPECT_EQ(saved.get_child("camera"), camera_settings());
  EXPECT_EQ(saved.get<std::string>("camera.mirror"), "true");
  EXPECT_EQ(saved.get_child("audio"), audio_settings());
  EXPECT_EQ(saved.get_child("midi"), midi_settings());
  EXPECT_EQ(saved.get<std::string>("kept.by"), "someone else");
  // The old "audio" was replaced where it stood, after "kept"; the others were appended.
  std::vector<std::string> keys;
  for (const auto& entry : saved) keys.push_back(entry.first);
  ASSERT_GE(keys.size(), 5u);
  EXPECT_EQ(keys[0], "kept");
  EXPECT_EQ(keys[1], "audio");

  // The same window and pages come back as they were left.
  wxWindow* page = dialog_->camera_page;
  dialog_->Show();
  testing::Pump();
  EXPECT_EQ(dialog_->camera_page, page);
  EXPECT_EQ(dialog_->notebook->GetSelection(), 2);
  dialog_->Close();
}

TEST_F(DeviceSettingDialogTest, ASettingsFileThatCannotBeWrittenIsLoggedAndTheWindowStillCloses) {
  config_.settings_path = (dir_ / "no such folder" / "Setting.json").wstring();
  testing::LogCapture log;
  dialog_->Show();
  testing::Pump();
  EXPECT_TRUE(dialog_->Close());
  testing::Pump();
  EXPECT_FALSE(dialog_->IsShown());
  EXPECT_TRUE(log.has("[config] Could not save config file ")) << log.text();
  // The settings stay in force for the rest of the run.
  EXPECT_EQ(config_.tree.get_child("camera"), camera_settings());
}

TEST_F(DeviceSettingDialogTest, AModalShowingEndsWithOk) {
  dialog_->CallAfter([this] { dialog_->Close(); });
  EXPECT_EQ(dialog_->ShowModal(), wxID_OK);
  EXPECT_FALSE(dialog_->IsShown());
  EXPECT_TRUE(read_json(dir_ / "Setting.json").get_child_optional("midi"));
}


// ---- the window on the display -----------------------------------------------------------------

// The dialog over initialised devices (the virtual ones, a second camera beside the Virtual
// Camera, and a MIDI output of an earlier session that is unplugged now) and an engine, in the
// language given, on the screen.
class ShownDeviceSettingsTest : public DeviceDialogTest {
 protected:
  void SetUp() override {
    DeviceDialogTest::SetUp();
    platform::dshow::testing::plug({L"\\\\?\\usb#second", L"Second Camera", {}});
    platform::winmm::hub::AddSource("Virtual MIDI:Virtual MIDI In");
    platform::winmm::hub::AddDestination("Virtual MIDI:Virtual MIDI Out");
    LoadSettings(R"({"midi": {"api": "rtmidi", "rtmidi": {"output": [
        {"device_id": "unplugged", "name": "Piano:Piano MIDI 1", "enable_note": true}]}}})");
    core_ = core::Core::create(config_);
  }
  void Open(const std::string& language = "en") {
    ShowDialog(language, core_);
    if (HasFatalFailure()) return;
    testing::Pump(200);
  }
  void ShowPage(std::size_t page) {
    dialog_->notebook->SetSelection(page);
    testing::PumpUntil([&] { return dialog_->notebook->GetPage(page)->IsShownOnScreen(); });
    dialog_->Update();
    testing::Pump(200);
  }
  // Moves the pointer over the middle of `control`.
  static void PointAt(wxWindow* control) {
    const wxPoint middle = control->GetScreenRect().GetPosition() + control->GetSize() / 2;
    const std::string move = "xdotool mousemove --sync " + std::to_string(middle.x) + " " + std::to_string(middle.y);
    ASSERT_EQ(std::system(move.c_str()), 0);
  }
  std::shared_ptr<core::Core> core_;
};

TEST_F(ShownDeviceSettingsTest, EveryTextHeaderAndFieldOfEveryPageShowsWholeInEnglishAndJapanese) {
  const std::string longer_port = "Wavetable Synthesizer:MIDI In 1";
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    {
      std::lock_guard<device::audio::AudioModel> lock(*devices_->audio_model);
      devices_->audio_model->SetDriver("wasapi");
    }
    // The MIDI ports of the set-up, listed again: the longer one comes later.
    platform::winmm::hub::RemoveSource(longer_port);
    {
      device::midi::MidiModel::Proof lock(*devices_->midi_model);
      devices_->midi_model->Refresh(lock);
    }
    Open(language);
    // What the user does before a page is looked at (again).
    const auto exclusive_audio = [&] {
      {
        std::lock_guard<device::audio::AudioModel> lock(*devices_->audio_model);
        devices_->audio_model->SetDriver("wasapiex");
      }
      ASSERT_TRUE(testing::PumpUntil([&] { return dialog_->audio_page->exclusive_page->IsBound(); }));
    };
    const auto refreshed_midi = [&] {
      // An input with a longer name than those listed comes, and the user clicks "Refresh".
      platform::winmm::hub::AddSource(longer_port);
      testing::ParkPointer park;
      PointAt(dialog_->midi_page->refresh_button);
      ASSERT_EQ(std::system("xdotool click 1"), 0);
      ASSERT_TRUE(testing::PumpUntil([&] { return dialog_->midi_page->input_model->GetCount() == 2; }));
    };
    // The first column, counted from the window's left border, that holds a pixel of text (dark)
    // in the rows of `page`.
    const auto first_text_column = [&](const cv::Mat4b& picture, wxWindow* page) {
      const wxPoint at = page->GetScreenPosition() - dialog_->GetScreenPosition();
      for (int x = 0; x < picture.cols; ++x) {
        for (int y = std::max(at.y, 0); y < std::min(at.y + page->GetSize().y, picture.rows); ++y) {
          const cv::Vec4b p = picture(y, x);
          if (p[0] < 160 && p[1] < 160 && p[2] < 160) return x;
        }
      }
      return picture.cols;
    };
    const struct {
      std::size_t page;
      const char* name;
      std::function<void()> arrange;
      bool field_labels;  // a column of labels right-aligned against their fields
    } pages[] = {{0, "camera", {}, true},
                 {1, "audio_shared", {}, true},
                 {1, "audio_exclusive", exclusive_audio, true},
                 {2, "midi", {}, false},
                 {2, "midi_refreshed", refreshed_midi, false},
                 {3, "osc", {}, true},
                 {4, "advanced", {}, false}};
    for (const auto& p : pages) {
      SCOPED_TRACE(p.name);
      if (p.arrange) p.arrange();
      ShowPage(p.page);
      const cv::Mat4b picture = testing::WindowPicture(dialog_);
      EXPECT_TRUE(testing::write_png(
          testing::artefact_path("device_settings_" + std::string(p.name) + "_" + language + ".png"), picture));
      for (const std::string& cut : testing::CutWidgets(dialog_)) ADD_FAILURE() << cut;
      // However wide the labels' texts make their column, the page keeps its margin of 8 DIP.
      if (p.field_labels) {
        EXPECT_GE(first_text_column(picture, dialog_->notebook->GetPage(p.page)), dialog_->FromDIP(8));
      }
    }
    dialog_->Destroy();
    dialog_ = nullptr;
    testing::Pump(50);
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ShownDeviceSettingsTest, TheWheelOverTheChoicesAndSlidersOfEveryPageChangesNothing) {
  Open();
  testing::ParkPointer park;
  CameraSettingPanel* camera = dialog_->camera_page;
  AudioSettingPanel* audio = dialog_->audio_page;
  AdvancedSettingPanel* advanced = dialog_->advanced_page;
  // Everything a turn of the wheel could change: what the controls show, the devices' models, the
  // settings and the engine.
  const auto state = [&] {
    std::ostringstream out;
    for (wxChoice* c : {camera->driver_choice, camera->device_choice, camera->color_choice, audio->driver_choice,
                        audio->shared_page->input_choice, audio->shared_page->output_choice, advanced->severity_choice}) {
      out << c->GetSelection() << " ";
    }
    for (wxSlider* s : {advanced->mask_alpha_slider, advanced->smoothing_slider, advanced->gain_slider}) {
      out << s->GetValue() << " ";
    }
    const core::Config::Settings settings = config_.settings();
    out << config_.logging.severity << " " << settings.visual.mask_alpha << " " << settings.diff.smoothing << " "
        << settings.diff.gain << " " << core_->diff_module().gain() << " ";
    {
      std::lock_guard<device::camera::CameraModel> lock(*devices_->camera_model);
      const device::camera::CameraDriver* driver = devices_->camera_model->GetCurrent();
      out << (driver ? driver->key : "-") << " ";
      if (driver) {
        device::camera::CameraDriverLock driver_lock(*driver->model);
        const auto device = driver->model->GetDevice(driver_lock);
        const auto color = driver->model->GetColor(driver_lock);
        out << (device ? to_utf8(device->GetName()) : "-") << " " << (color ? to_utf8(color->GetText()) : "-") << " ";
      }
    }
    std::lock_guard<device::audio::AudioModel> lock(*devices_->audio_model);
    const device::audio::AudioDriver* driver = devices_->audio_model->current();
    out << (driver ? driver->key : "-");
    if (driver) {
      device::audio::AudioDriverLock driver_lock(*driver->model);
      auto* model = dynamic_cast<device::audio::AudioDriverModel2*>(driver->model.get());
      for (const auto& device : {model->GetInputDevice(driver_lock), model->GetOutputDevice(driver_lock)}) {
        out << " " << (device ? to_utf8(GetInfoLabel(device).ToStdWstring()) : "-");
      }
    }
    return out.str();
  };
  ASSERT_EQ(camera->driver_choice->GetSelection(), 0);
  ASSERT_GE(camera->device_choice->GetCount(), 2u);
  const struct {
    std::size_t page;
    wxWindow* control;
  } controls[] = {{0, camera->device_choice},
                  {0, camera->color_choice},
                  {0, camera->driver_choice},
                  {1, audio->shared_page->input_choice},
                  {1, audio->shared_page->output_choice},
                  {1, audio->driver_choice},
                  {4, advanced->severity_choice},
                  {4, advanced->mask_alpha_slider},
                  {4, advanced->smoothing_slider},
                  {4, advanced->gain_slider}};
  for (const auto& c : controls) {
    SCOPED_TRACE(c.control->GetName().ToStdString() + " on page " + std::to_string(c.page));
    ShowPage(c.page);
    // A notch down, then one up (one of them can always move), with the pointer over the middle of
    // the control.
    PointAt(c.control);
    for (const char* button : {"5", "4"}) {
      const std::string before = state();
      ASSERT_EQ(std::system((std::string("xdotool click ") + button).c_str()), 0);
      testing::Pump(300);
      EXPECT_EQ(state(), before) << "button " << button;
    }
  }
}

TEST_F(ShownDeviceSettingsTest, EscapeTypedOnTheKeyboardClosesTheWindowAndSavesTheSettings) {
  Open();
  testing::ParkPointer park;
  // The keys go to the window under the pointer.
  wxUIActionSimulator keys;
  keys.MouseMove(dialog_->GetScreenPosition() + wxPoint(dialog_->GetSize().x / 2, 10));
  testing::Pump(100);
  keys.Char(WXK_ESCAPE);
  ASSERT_TRUE(testing::PumpUntil([&] { return !dialog_->IsShown(); }));
  std::istringstream in(testing::read_file(dir_ / "Setting.json"));
  pt::ptree saved;
  pt::read_json(in, saved);
  EXPECT_TRUE(saved.get_child_optional("camera"));
  EXPECT_TRUE(saved.get_child_optional("midi"));
}

}  // namespace
}  // namespace yoreva::app
