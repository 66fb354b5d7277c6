// The four settings pages and the cameras' property windows over the device manager's models on
// the virtual devices: what each page shows, and what reaches the devices, the settings and the
// engine.
// The platform layers come before the toolkit's headers, whose TRUE and FALSE are macros.
#include "device/audio/wasapi/WasapiDriverModel.h"
#include "device/audio/wasapi/WasapiFormatInfo.h"
#include "device/camera/CameraRuntimeError.h"
#include "device/camera/rssdk/RssdkDevice.h"
#include "device/camera/rssdk2/Rssdk2Device.h"
#include "platform/dshow/Testing.h"
#include "platform/rs2/Rs2Testing.h"
#include "platform/rssdk/RssdkTesting.h"
#include "platform/wasapi/Testing.h"
#include "platform/winmm/MidiHub.h"

#include "app/App.h"
#include "app/Config.h"
#include "app/DeviceManager.h"
#include "app/MessageBox.h"
#include "app/setting/Rssdk2PropertyDialog.h"
#include "app/setting/RssdkPropertyDialog.h"
#include "app/setting/SettingPages.h"
#include "common/logger/LogSinks.h"
#include "common/util/Utf.h"
#include "core/engine/Core.h"
#include "support/Artefacts.h"
#include "support/CutTexts.h"
#include "support/ScriptedWebcam.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <wx/display.h>
#include <wx/notebook.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace yoreva::app {
namespace {

namespace cam = device::camera;
namespace au = device::audio;

// Base of the tests that work over a whole DeviceManager. A test builds one page on frame_, drives
// its controls with choose, enter or scroll, and then looks at the page, the device models or the
// virtual devices. Those helpers run the page's handler before they return, but what the models
// tell the page may come by a queued call, so a test pumps the event loop before it looks at such
// results.
class SettingPagesTest : public ::testing::Test {
 protected:
  // The order matters: the virtual layers are reset and the MIDI hub gets its two ports before
  // Initialize, so the first listing already finds them. A port added after it would show only
  // once a page refreshes.
  void SetUp() override {
    platform::dshow::testing::reset();
    platform::dshow::testing::set_device_folder("");
    platform::rssdk::testing::reset();
    platform::rs2::testing::reset();
    platform::wasapi::testing::reset();
    platform::winmm::hub::Use();
    platform::winmm::hub::AddSource("Hub:In A");
    platform::winmm::hub::AddDestination("Hub:Out A");
    // Messages are recorded instead of shown, since a real modal box would block the test until
    // someone closed it. The lambda holds this fixture's address, so it must not stay installed
    // after TearDown.
    message_box_function = [this](wxWindow*, const wxString& message, const wxString&, long) {
      boxes_.push_back(message);
      return wxID_OK;
    };
    config_.load((dir_ / "Setting.json").wstring());
    devices_ = std::make_shared<DeviceManager>(config_);
    devices_->Initialize();
  }
  void TearDown() override {
    // The devices go while the virtual layers and the MIDI hub still stand, so anything they close
    // on their way out still has its platform beneath it. Only then is the hub released.
    devices_.reset();
    message_box_function = ShowMessageBox;
    platform::winmm::hub::Release();
    platform::dshow::testing::reset();
  }

  // SetSelection alone sends no event, so the one a user's pick would cause is built by hand.
  // ProcessEvent runs the handler within the call; whatever the handler queues still waits for a
  // pump.
  static void choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    // The client object goes along for handlers that read the entry from the event. The index is
    // checked first because GetClientObject takes valid items only, and choosing wxNOT_FOUND (-1)
    // has no object to give.
    if (choice->HasClientObjectData() && index >= 0 && static_cast<unsigned>(index) < choice->GetCount()) {
      event.SetClientObject(choice->GetClientObject(index));
    }
    choice->GetEventHandler()->ProcessEvent(event);
  }
  static void enter(wxTextCtrl* text, const wxString& value) {
    // ChangeValue, unlike SetValue, sends no text event, so the page hears of the new text through
    // the enter key's event alone.
    text->ChangeValue(value);
    wxCommandEvent event(wxEVT_TEXT_ENTER, text->GetId());
    event.SetEventObject(text);
    text->GetEventHandler()->ProcessEvent(event);
  }
  // The position counts slider steps, not the units of the value behind them. SetValue is silent,
  // so the event that follows is what the page reacts to; by default it is the one that ends a
  // movement.
  static void scroll(wxSlider* slider, int position, wxEventType type = wxEVT_SCROLL_CHANGED) {
    slider->SetValue(position);
    wxScrollEvent event(type, slider->GetId(), position);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }
  // Gives null when the model has no current driver. The model is locked only while the pointer is
  // read, so a caller must not hold on to the result across a change of drivers.
  const cam::CameraDriver* camera_driver() {
    std::lock_guard<cam::CameraModel> lock(*devices_->camera_model);
    return devices_->camera_model->GetCurrent();
  }
  // The two locks are taken one after the other: the camera model's is released inside
  // camera_driver before the driver model's is taken. The driver is dereferenced unchecked, so
  // call this only while one is current; the tests first wait for the depth controls to be
  // enabled.
  cam::CameraDevice* camera_device() {
    const cam::CameraDriver* driver = camera_driver();
    cam::CameraDriverLock lock(*driver->model);
    return driver->model->GetCameraDevice(lock);
  }

  // Parent of the pages, which the tests create with new and do not delete: a wxWidgets parent
  // destroys its children. Declared first, it is destroyed after the other members.
  testing::TestFrame frame_{wxSize(700, 700)};
  testing::TempDir dir_;
  Config config_;
  std::shared_ptr<DeviceManager> devices_;
  // Texts of the message boxes in the order they came; empty means that no error was shown.
  std::vector<wxString> boxes_;
};

// ---- audio -------------------------------------------------------------------------------------

TEST_F(SettingPagesTest, TheAudioTextsOfEntriesAndStates) {
  EXPECT_EQ(GetInfoLabel(au::DisabledDeviceInfo), "Off");
  EXPECT_EQ(GetInfoLabel(au::DefaultDeviceInfo), "Default Device");
  EXPECT_EQ(GetInfoLabel(au::AudioFormatInfoPtr(std::make_shared<au::wasapi::WasapiFormatInfo>(2, 48000, au::SampleFormatInt24))),
            "2 channel, 24 bit, 48000 Hz");
  // A format of another kind than the WASAPI model's, and none, are empty items.
  struct OtherFormat : au::AudioFormatInfo {
    bool Equals(const au::AudioFormatInfo* other) const override { return other == this; }
  };
  EXPECT_EQ(GetInfoLabel(au::AudioFormatInfoPtr(std::make_shared<OtherFormat>())), "");
  EXPECT_EQ(GetInfoLabel(au::AudioFormatInfoPtr()), "");
  auto* label = new wxStaticText(frame_.get(), wxID_ANY, "");
  const wxColour red(255, 0, 0), black(0, 0, 0);
  // One label takes all the rows in turn, so their order is part of the test: the cleared state
  // follows a red one and must keep red, and the last row proves that "OK" brings black back. The
  // middle number is looked at before the result code: 0x8889000A reads "Not connected." with 1
  // there, but as a device in use with 0. A code without a text of its own is printed in
  // hexadecimal, 0x1f as "Error 1f".
  const struct {
    au::AudioDeviceStatus status;
    const char* text;
    wxColour colour;
  } cases[] = {
      {{1, 0, 0}, "OK", black},
      {{2, 0, static_cast<std::int32_t>(0x8889000Eu)}, "Exclusive mode is disabled.", red},
      {{2, 0, 0x1f}, "Error 1f", red},
      {{2, 1, static_cast<std::int32_t>(0x8889000Au)}, "Not connected.", red},
      {{2, 2, 0}, "Invalid device.", red},
      {{2, 0, static_cast<std::int32_t>(0x8889000Au)}, "The device is used by another application.", red},
      {{2, 0, static_cast<std::int32_t>(0x88890016u)}, "The buffer size is out of range.", red},
      {{0, 0, 0}, "", red},  // cleared, the colour kept
      {{1, 0, 0}, "OK", black},
  };
  for (const auto& c : cases) {
    SetStatusLabel(label, c.status);
    EXPECT_EQ(label->GetLabel(), c.text) << c.status.state << " " << c.status.error << " " << c.status.hr;
    EXPECT_EQ(label->GetForegroundColour(), c.colour) << c.text;
  }
}

TEST_F(SettingPagesTest, ChoosingExclusiveModeShowsAndBindsItsSubPageAndUnbindsTheSharedOne) {
  auto* page = new AudioSettingPanel(frame_.get(), devices_->audio_model);
  frame_->Layout();
  ASSERT_EQ(page->driver_choice->GetCount(), 3u);
  EXPECT_EQ(page->driver_choice->GetString(1), "WASAPI (Exclusive)");
  EXPECT_EQ(page->driver_choice->GetSelection(), 0);
  EXPECT_TRUE(page->shared_page->IsBound());
  EXPECT_TRUE(page->shared_page->IsShown());
  ASSERT_GE(page->shared_page->output_choice->GetCount(), 3u);
  EXPECT_EQ(page->shared_page->output_choice->GetString(0), "Off");
  EXPECT_EQ(page->shared_page->output_choice->GetString(1), "Default Device");

  // The handler changes the model's driver at once, but the sub-pages are exchanged by a queued
  // call. Until the loop is pumped the shared page therefore stays bound, and both states are
  // checked.
  choose(page->driver_choice, 1);
  EXPECT_TRUE(page->shared_page->IsBound()) << "the page changes with the queued call only";
  ASSERT_TRUE(testing::PumpUntil([&] { return page->exclusive_page->IsBound(); }));
  EXPECT_EQ(page->driver_choice->GetSelection(), 1);
  EXPECT_TRUE(page->exclusive_page->IsShown());
  EXPECT_FALSE(page->shared_page->IsShown());
  EXPECT_FALSE(page->shared_page->IsBound());
  EXPECT_GT(page->exclusive_page->output_format_choice->GetCount(), 0u);
  EXPECT_EQ(page->exclusive_page->output_buffer_slider->GetMax(), 100);
  // Taken only after the last pump and held to the end of the test, so no handler of the page runs
  // on this thread while it is held.
  std::lock_guard<au::AudioModel> lock(*devices_->audio_model);
  EXPECT_EQ(devices_->audio_model->current()->key, "wasapiex");
}

TEST_F(SettingPagesTest, RefreshListsAnEndpointThatCameWhileTheListingFailedAndWithoutADriverDoesNothing) {
  auto* page = new AudioSettingPanel(frame_.get(), devices_->audio_model);
  // The same wxChoice is read throughout: a new listing replaces its items, not the control.
  wxChoice* outputs = page->shared_page->output_choice;
  const auto listed = [&](const char* name) { return outputs->FindString(name) != wxNOT_FOUND; };
  ASSERT_TRUE(listed("Virtual Output"));
  // An endpoint is plugged in while the system fails to list the endpoints: the listings that
  // its arrival sets off leave only the off and default entries, until "Refresh" lists the
  // endpoints again.
  platform::wasapi::testing::inject_failure("IMMDeviceEnumerator::EnumAudioEndpoints", platform::wasapi::E_FAIL, -1);
  platform::wasapi::testing::EndpointSpec plugged = platform::wasapi::testing::virtual_output_spec();
  plugged.id = L"test:plugged";
  plugged.name = L"Plugged Output";
  platform::wasapi::testing::add_endpoint(plugged);
  // The old endpoint vanishing from the list is the sign that a failed listing has reached the
  // page.
  ASSERT_TRUE(testing::PumpUntil([&] { return !listed("Virtual Output"); }));
  // No condition tells that nothing more is queued, hence a fixed wait. Were the failure cleared
  // while a listing of the arrival was still to run, that listing would find the new endpoint and
  // the check before the button press would fail.
  testing::Pump(300);  // every listing of the arrival has run
  platform::wasapi::testing::clear_failures();
  // With the failure gone, a page that listed again by itself would show the endpoint in this
  // time. The button must be what brings it.
  testing::Pump(300);
  EXPECT_FALSE(listed("Plugged Output"));
  testing::PressButton(page->refresh_button);
  EXPECT_TRUE(testing::PumpUntil([&] { return listed("Plugged Output") && listed("Virtual Output"); }));
  EXPECT_TRUE(page->shared_page->IsBound());

  // Without a current driver (settings that name none the program knows) it does nothing.
  {
    // The block ends the lock before the pump below, which runs the page's queued calls on this
    // thread.
    std::lock_guard<au::AudioModel> lock(*devices_->audio_model);
    devices_->audio_model->SetDriver("nosuch");
  }
  ASSERT_TRUE(testing::PumpUntil([&] { return page->driver_choice->GetSelection() == wxNOT_FOUND; }));
  testing::PressButton(page->refresh_button);
  // Gives a wrong reaction time to appear before the checks that nothing is bound and no box came.
  testing::Pump();
  EXPECT_FALSE(page->shared_page->IsBound());
  EXPECT_FALSE(page->exclusive_page->IsBound());
  std::lock_guard<au::AudioModel> lock(*devices_->audio_model);
  EXPECT_EQ(devices_->audio_model->current(), nullptr);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SettingPagesTest, AnExclusivePageReboundToNoModelNoLongerFollowsTheOldModelsStates) {
  // The shared pointer keeps the exclusive model alive and readable after the page has let go of
  // it, so its state can be watched on its own.
  std::shared_ptr<au::wasapi::WasapiDriverModel> model;
  {
    std::lock_guard<au::AudioModel> lock(*devices_->audio_model);
    devices_->audio_model->SetDriver("wasapiex");
    model = std::dynamic_pointer_cast<au::wasapi::WasapiDriverModel>(devices_->audio_model->current()->model);
  }
  ASSERT_NE(model, nullptr);
  // The sub-page is built alone, without the AudioSettingPanel that would bind it to the current
  // driver. Its only tie to the model is SetDriverModel.
  auto* page = new WasapiExclusiveSettingPanel(frame_.get());
  page->SetDriverModel(model);
  // Needed as a starting point: the final checks compare with this same "OK", which means
  // something only if the page showed the model's state while bound.
  ASSERT_EQ(page->output_status->GetLabel(), "OK");
  page->SetDriverModel(nullptr);
  EXPECT_FALSE(page->IsBound());
  // The output endpoint goes: the old model's output fails, and says so.
  ASSERT_TRUE(platform::wasapi::testing::remove_endpoint(platform::wasapi::kVirtualOutputId));
  // Waits on the model itself, because the label is expected not to move and so cannot tell when
  // the failure has happened. The pump after it runs any status call that was queued for the page.
  ASSERT_TRUE(testing::PumpUntil([&] { return model->GetOutputStatus().state != 1; }));
  testing::Pump(100);
  EXPECT_EQ(page->output_status->GetLabel(), "OK");
  EXPECT_EQ(page->input_status->GetLabel(), "OK");
}

// ---- MIDI --------------------------------------------------------------------------------------

TEST_F(SettingPagesTest, TickingNoteOpensThePortOrTellsThatItIsGoneAndRefreshAddsANewPort) {
  auto* page = new MidiSettingPanel(frame_.get(), devices_->midi_model);
  // The tests talk to the list model directly, by row and column, without clicking in the list
  // control. Column 0 is the name, 1 the Note switch, 2 a further switch and 4 the state.
  MidiDeviceListModel* outputs = page->output_model.get();
  ASSERT_EQ(outputs->GetCount(), 1u);
  wxVariant value;
  outputs->GetValueByRow(value, 0, 0);
  EXPECT_EQ(value.GetString(), "Hub:Out A");

  // Opening the port is done within this call: the state is read back in the next lines without a
  // pump. The return value tells whether the edit was accepted, not whether the port opened, as
  // the removed input below shows with true and "Error".
  EXPECT_TRUE(outputs->SetValueByRow(wxVariant(true), 0, 1));
  outputs->GetValueByRow(value, 0, 4);
  EXPECT_EQ(value.GetString(), "OK");
  outputs->GetValueByRow(value, 0, 1);
  EXPECT_TRUE(value.GetBool());
  EXPECT_FALSE(outputs->SetValueByRow(wxVariant(true), 0, 0)) << "the name is not editable";
  // A switch column takes booleans only; a string is refused.
  EXPECT_FALSE(outputs->SetValueByRow(wxVariant("x"), 0, 2));

  // A port that went away after the listing fails to open: "Error", in red.
  MidiDeviceListModel* inputs = page->input_model.get();
  platform::winmm::hub::RemoveSource("Hub:In A");
  EXPECT_TRUE(inputs->SetValueByRow(wxVariant(true), 0, 1));
  inputs->GetValueByRow(value, 0, 4);
  EXPECT_EQ(value.GetString(), "Error");
  wxDataViewItemAttr attr;
  EXPECT_TRUE(inputs->GetAttrByRow(0, 4, attr));
  EXPECT_EQ(attr.GetColour(), wxColour(255, 0, 0));
  // False means that the cell has no attributes of its own. The attr object still carries the red
  // from the call before, so only the return value counts here.
  EXPECT_FALSE(inputs->GetAttrByRow(0, 1, attr));
  // Clearing the last switch closes the port and empties the state.
  EXPECT_TRUE(inputs->SetValueByRow(wxVariant(false), 0, 1));
  inputs->GetValueByRow(value, 0, 4);
  EXPECT_EQ(value.GetString(), "");

  // "Refresh" after a port appeared adds its row; the port in use that is gone stays listed and
  // tells so, in red, also when another switch is ticked.
  platform::winmm::hub::RemoveDestination("Hub:Out A");
  platform::winmm::hub::AddDestination("Hub:Out B");
  testing::PressButton(page->refresh_button);
  ASSERT_EQ(outputs->GetCount(), 2u);
  // Rows are looked up by name, so the test does not depend on where the refresh puts the new
  // port.
  std::map<std::string, unsigned> rows;
  for (unsigned row = 0; row < 2; ++row) {
    outputs->GetValueByRow(value, row, 0);
    rows[value.GetString().ToStdString()] = row;
  }
  ASSERT_EQ(rows.count("Hub:Out A"), 1u);
  ASSERT_EQ(rows.count("Hub:Out B"), 1u);
  const unsigned gone = rows["Hub:Out A"];
  // A port known to be gone reads "Not Connected.", unlike the "Error" of one that was found
  // missing only on opening. The tick is accepted all the same, and the state must survive it.
  EXPECT_TRUE(outputs->SetValueByRow(wxVariant(true), gone, 2));
  outputs->GetValueByRow(value, gone, 4);
  EXPECT_EQ(value.GetString(), "Not Connected.");
  EXPECT_TRUE(outputs->GetAttrByRow(gone, 4, attr));
  EXPECT_EQ(attr.GetColour(), wxColour(255, 0, 0));
  // No switch of the new port was ticked, so it has no state to show.
  outputs->GetValueByRow(value, rows["Hub:Out B"], 4);
  EXPECT_EQ(value.GetString(), "");
}

// ---- camera ------------------------------------------------------------------------------------

TEST_F(SettingPagesTest, TheWebCameraLeavesTheDepthControlsEmptyAndDisabledAndItsPropertiesOpenTheVirtualCamerasWindow) {
  auto* page = new CameraSettingPanel(frame_.get(), devices_->camera_model);
  EXPECT_EQ(page->driver_choice->GetString(0), "Web Camera");
  EXPECT_EQ(page->driver_choice->GetSelection(), 0);
  EXPECT_EQ(page->device_choice->GetStringSelection(), "Virtual Camera");
  EXPECT_GT(page->color_choice->GetCount(), 0u);
  EXPECT_FALSE(page->depth_choice->IsEnabled());
  EXPECT_EQ(page->depth_choice->GetCount(), 0u);
  EXPECT_FALSE(page->depth_range_slider->IsEnabled());
  EXPECT_EQ(page->depth_range_slider->GetValue(), 0);
  EXPECT_FALSE(page->depth_range_text->IsEnabled());
  EXPECT_EQ(page->depth_range_text->GetValue(), "");

  // What the properties window shows, kept where a call that the page still holds when the test's
  // body ends can write it.
  struct Shown {
    std::vector<std::string> sliders;
    wxString title;
  };
  const auto shown = std::make_shared<Shown>();
  // Queued before the button is pressed, because the press does not return while the modal window
  // is open. The window's own event loop then runs this call, which inspects the window, moves one
  // slider and closes it.
  page->CallAfter([shown] {
    wxWindow* frame = wxWindow::FindWindowByName("property frame");
    ASSERT_NE(frame, nullptr);
    shown->title = frame->GetLabel();
    // Walks the window tree depth first, a parent before its children, so the names are collected
    // in the order in which the controls were created. It is a std::function because a lambda held
    // by auto cannot call itself by name.
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
      if (dynamic_cast<wxSlider*>(w)) shown->sliders.push_back(w->GetName().ToStdString());
      for (wxWindow* child : w->GetChildren()) walk(child);
    };
    walk(frame);
    // The zoom slider reaches the device at once.
    auto* zoom = dynamic_cast<wxSlider*>(wxWindow::FindWindowByName("Zoom", frame));
    ASSERT_NE(zoom, nullptr);
    // SetValue sends nothing; the slider event built below is what carries 250 to the device.
    zoom->SetValue(250);
    wxCommandEvent moved(wxEVT_SLIDER, zoom->GetId());
    moved.SetEventObject(zoom);
    zoom->GetEventHandler()->ProcessEvent(moved);
    // Ends the modal loop and lets PressButton return. Without it the test would hang at the
    // button.
    static_cast<wxDialog*>(frame)->EndModal(wxID_OK);
  });
  testing::PressButton(page->properties_button);
  EXPECT_EQ(shown->title, "Properties");
  EXPECT_EQ(shown->sliders, (std::vector<std::string>{"Zoom", "Exposure", "Focus", "Brightness", "Contrast", "Hue",
                                                      "Saturation", "Sharpness", "Gamma", "WhiteBalance",
                                                      "BacklightCompensation", "Gain"}));
  // Read from the virtual camera rather than from the page, so 250 proves that the movement got
  // through to the device.
  long zoom = 0, flags = 0;
  ASSERT_TRUE(platform::dshow::testing::virtual_control(platform::dshow::kVirtualCameraPath, true,
                                                        platform::dshow::CameraControl_Zoom, &zoom, &flags));
  EXPECT_EQ(zoom, 250);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SettingPagesTest, RefreshListsACameraThatCameUnannouncedAndWithoutADriverDoesNothing) {
  testing::TempDir nodes;
  testing::ScriptedWebcam webcam(nodes.path().string());
  auto* page = new CameraSettingPanel(frame_.get(), devices_->camera_model);
  const auto listed = [&](const char* name) { return page->device_choice->FindString(name) != wxNOT_FOUND; };
  ASSERT_TRUE(listed("Virtual Camera"));
  // A camera whose arrival nothing told: its node is in a folder that no one watched.
  webcam.plug();
  // The folder is named only after the camera's node is in it, so the arrival itself goes
  // unnoticed. Naming it first could let the camera be announced, and the button would prove
  // nothing.
  platform::dshow::testing::set_device_folder(nodes.path().string());
  // Time for an unwanted listing to show itself; the camera must still be missing when the button
  // is pressed.
  testing::Pump(200);
  EXPECT_FALSE(listed(testing::ScriptedWebcam::kCard));
  testing::PressButton(page->refresh_button);
  EXPECT_TRUE(testing::PumpUntil([&] { return listed(testing::ScriptedWebcam::kCard); }));
  EXPECT_TRUE(listed("Virtual Camera"));
  EXPECT_EQ(page->driver_choice->GetSelection(), 0);

  {
    std::lock_guard<cam::CameraModel> lock(*devices_->camera_model);
    devices_->camera_model->SetDriver("");
  }
  // The empty selection shows that the page has followed the model to having no driver, which is
  // the state the second press is to be tried in.
  ASSERT_TRUE(testing::PumpUntil([&] { return page->driver_choice->GetSelection() == wxNOT_FOUND; }));
  testing::PressButton(page->refresh_button);
  testing::Pump();
  EXPECT_EQ(camera_driver(), nullptr);
  EXPECT_EQ(page->driver_choice->GetSelection(), wxNOT_FOUND);
  EXPECT_TRUE(boxes_.empty());
}

// Only the key is set and the rest of the driver keeps its defaults, as the label depends on
// nothing else. An unknown key gives an empty text, not an error.
TEST(CameraDriverLabelTest, EachKnownKeyHasItsLabelAndAnUnknownOneAnEmptyItem) {
  const struct {
    const char* key;
    const char* label;
  } cases[] = {{"dshow", "Web Camera"}, {"rssdk", "RealSense"}, {"rssdk2", "RealSense 2"}, {"kinect", ""}, {"", ""}};
  for (const auto& c : cases) {
    cam::CameraDriver driver;
    driver.key = c.key;
    EXPECT_EQ(GetCameraDriverLabel(driver), c.label) << c.key;
  }
}

TEST_F(SettingPagesTest, TheLegacyCamerasWindowLeavesAnUnreportedExposureEmptyAndWritesCoarseAs3) {
  auto camera = platform::rssdk::testing::simulated_camera();
  // The property is taken out before the camera is copied into the module, and the module is in
  // place before the driver is chosen. A later change to this local copy would not reach the
  // simulated device.
  camera.properties.erase(PXCCapture::Device::PROPERTY_COLOR_EXPOSURE);
  auto module = platform::rssdk::testing::simulated_module();
  module.devices = {camera};
  platform::rssdk::testing::set_modules({module});
  auto* page = new CameraSettingPanel(frame_.get(), devices_->camera_model);
  choose(page->driver_choice, 1);
  // The depth choice becomes enabled once the page shows a started depth camera, so from here on
  // the driver and its device can be fetched.
  ASSERT_TRUE(testing::PumpUntil([&] { return page->depth_choice->IsEnabled(); }));
  EXPECT_EQ(camera_driver()->key, "rssdk");
  EXPECT_GT(page->depth_choice->GetCount(), 0u);
  EXPECT_EQ(page->depth_range_slider->GetMax(), 2000);

  auto* rssdk = dynamic_cast<cam::rssdk::RssdkDevice*>(camera_device());
  ASSERT_NE(rssdk, nullptr);
  // The dialog is built but not shown: its controls are filled by the constructor and can be read
  // and driven without a modal loop.
  RssdkPropertyDialog dialog(frame_.get(), rssdk->GetCaptureDevice(), "RealSense");
  // Controls are found by number: sliders from 6000, text fields from 6100 and "Auto" boxes from
  // 6200, each plus the row. Exposure is row 0, so 6000 and 6100; white balance is row 6, so 6006
  // and 6206. Reordering the rows changes these numbers.
  auto* exposure = static_cast<wxSlider*>(dialog.FindWindow(6000));
  EXPECT_FALSE(exposure->IsEnabled());
  EXPECT_EQ(static_cast<wxTextCtrl*>(dialog.FindWindow(6100))->GetValue(), "");
  auto* brightness = static_cast<wxSlider*>(dialog.FindWindow(6001));
  EXPECT_TRUE(brightness->IsEnabled());
  EXPECT_EQ(brightness->GetMin(), -64);
  // White balance reports automatic mode: its slider waits; clearing "Auto" frees it.
  auto* white = static_cast<wxSlider*>(dialog.FindWindow(6006));
  EXPECT_FALSE(white->IsEnabled());
  auto* white_auto = static_cast<wxCheckBox*>(dialog.FindWindow(6206));
  // Neither the box's own state nor the event is enough alone: SetValue clears the box without
  // telling anyone, and the event carries the 0 that a handler reads as unchecked.
  white_auto->SetValue(false);
  wxCommandEvent cleared(wxEVT_CHECKBOX, 6206);
  cleared.SetEventObject(white_auto);
  cleared.SetInt(0);
  white_auto->GetEventHandler()->ProcessEvent(cleared);
  EXPECT_TRUE(white->IsEnabled());

  // The choice counts from 0 and the property from 1: index 2, "Coarse", must be written as 3.
  // Passing the index through unchanged would set the median accuracy instead.
  choose(dialog.accuracy_choice, 2);
  EXPECT_EQ(platform::rssdk::testing::written_property(L"SIM0001", PXCCapture::Device::PROPERTY_IVCAM_ACCURACY), 3.0f);
  EXPECT_EQ(dialog.accuracy_choice->GetSelection(), 2);
}

TEST_F(SettingPagesTest, TheLegacyCamerasWindowSpeaksTheSystemsLanguageAndShowsEveryTextWhole) {
  auto* page = new CameraSettingPanel(frame_.get(), devices_->camera_model);
  choose(page->driver_choice, 1);
  ASSERT_TRUE(testing::PumpUntil([&] { return page->depth_choice->IsEnabled(); }));
  auto* rssdk = dynamic_cast<cam::rssdk::RssdkDevice*>(camera_device());
  ASSERT_NE(rssdk, nullptr);
  // The untranslated labels in the order of the window's rows: the table's entries, then the two
  // rows that are choices. Each window below is compared with this list position by position, so a
  // new row must be added here at its place.
  std::vector<wxString> english;
  for (const CameraPropertyEntry& entry : CameraPropertyTable()) english.push_back(entry.label);
  english.push_back("PowerLineFrequency");
  english.push_back("Accuracy");
  const struct {
    const char* language;
    const char* exposure;
    const char* power_off;
    std::vector<const char*> accuracies;
  } cases[] = {{"en", "Exposure", "Disabled", {"Finest", "Median", "Coarse"}},
               {"ja", "露出", "無効", {"最高", "中間", "粗い"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Made anew for each language and declared before the dialog, so the dialog is destroyed
    // first. When the locale ends, wxWidgets puts the previous one back, and Japanese does not
    // leak into later tests.
    wxLocale locale;
    // The catalogues are sought relative to the test program, two levels up and then in "app",
    // whatever the working directory: a program at /b/tests/gui_tests looks in /b/app.
    SetupLanguage(locale, c.language,
                  from_utf8(boost::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app"));
    RssdkPropertyDialog dialog(frame_.get(), rssdk->GetCaptureDevice(), "RealSense");
    dialog.Show();
    ASSERT_TRUE(testing::PumpUntil([&] { return dialog.IsShownOnScreen(); }));
    testing::Pump(200);
    std::vector<wxString> labels;
    for (wxWindow* child : dialog.GetChildren()) {
      if (auto* text = dynamic_cast<wxStaticText*>(child)) labels.push_back(text->GetLabel());
    }
    // Stops here on a different count, since the loop below uses one index for both lists.
    ASSERT_EQ(labels.size(), english.size());
    EXPECT_EQ(labels[0], wxString::FromUTF8(c.exposure));
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // Each row in the system's language: in Japanese, none is left in English.
      EXPECT_EQ(labels[i] == english[i], std::string(c.language) == "en") << labels[i];
    }
    EXPECT_EQ(dialog.power_line_choice->GetString(0), wxString::FromUTF8(c.power_off));
    ASSERT_EQ(dialog.accuracy_choice->GetCount(), 3u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(dialog.accuracy_choice->GetString(i), wxString::FromUTF8(c.accuracies[i]));
    EXPECT_TRUE(testing::write_png(testing::artefact_path(std::string("legacy_camera_properties_") + c.language + ".png"),
                                   testing::WindowPicture(&dialog)));
    // Each text that does not fit becomes a failure of its own, so one run names them all.
    for (const std::string& cut : testing::CutWidgets(&dialog)) ADD_FAILURE() << cut;
  }
}

TEST_F(SettingPagesTest, WhatADriverChangeThrowsShowsInABoxInsteadOfLeavingTheChoicesHandler) {
  auto* page = new CameraSettingPanel(frame_.get(), devices_->camera_model);
  // Declared outside the locked block so that the connection lasts through the choice below; it
  // disconnects itself at the end of the test.
  boost::signals2::scoped_connection failing;
  {
    std::lock_guard<cam::CameraModel> lock(*devices_->camera_model);
    // The exception starts in a listener and travels through the model's driver change into the
    // page's handler. It is raised for this one driver only, so the driver in use at the start is
    // not disturbed.
    failing = devices_->camera_model->ConnectDriver([](const cam::CameraDriver* driver) {
      if (driver && driver->key == "rssdk") throw cam::CameraRuntimeError("the camera is gone");
    });
  }
  choose(page->driver_choice, 1);
  // No pump is needed: the handler catches the exception and shows the box within choose. Exactly
  // one box may come.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].StartsWith("Failed to start the camera device.")) << boxes_[0];
}

#if !defined(YOREVA_HAVE_REALSENSE2)
TEST_F(SettingPagesTest, TheRealSense2WindowMapsASteppedRangeToItsSliderAndClampsButDoesNotSnapTypedValues) {
  // From 100 to 400 in steps of 10 there are (400 - 100) / 10 = 30 steps, so the slider runs from
  // 0 to 30, and the value 150 stands at (150 - 100) / 10 = 5.
  platform::rs2::testing::OptionSpec laser;
  laser.supported = true;
  laser.value = 150;
  laser.min = 100;
  laser.max = 400;
  laser.step = 10;
  // Set before the driver is chosen, so the device and its window meet this range from the start.
  platform::rs2::testing::set_option_spec("SIM0001", 0, RS2_OPTION_LASER_POWER, laser);
  auto* page = new CameraSettingPanel(frame_.get(), devices_->camera_model);
  choose(page->driver_choice, 2);
  ASSERT_TRUE(testing::PumpUntil([&] { return page->depth_choice->IsEnabled(); }));
  auto* rs2 = dynamic_cast<cam::rssdk2::Rssdk2Device*>(camera_device());
  ASSERT_NE(rs2, nullptr);

  Rssdk2PropertyDialog dialog(frame_.get(), rs2->GetDevice(), "RealSense 2");
  // Points into the dialog's own list of rows, so it is good only while the dialog lives and that
  // list is not rebuilt.
  const Rssdk2PropertyDialog::Prop* row = nullptr;
  for (const auto& prop : dialog.rows) {
    if (prop.sensor == 0 && prop.option == RS2_OPTION_LASER_POWER) row = &prop;
  }
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->slider, nullptr);
  EXPECT_EQ(row->slider->GetMin(), 0);
  EXPECT_EQ(row->slider->GetMax(), 30);
  EXPECT_EQ(row->slider->GetValue(), 5);
  const auto laser_power = [] { return platform::rs2::testing::option_value("SIM0001", 0, RS2_OPTION_LASER_POWER); };
  // Position 8 means 100 + 8 * 10 = 180, and 5 goes back to 150: the offset of the minimum must be
  // added on the way to the device.
  scroll(row->slider, 8);
  EXPECT_FLOAT_EQ(laser_power(), 180.0f);
  scroll(row->slider, 5);
  EXPECT_FLOAT_EQ(laser_power(), 150.0f);
  // 1000 is above the range and is written as its maximum, 400. The next value, 123.4, lies
  // between two steps and must reach the device as typed, not as 120.
  enter(row->text, "1000");
  EXPECT_FLOAT_EQ(laser_power(), 400.0f);
  enter(row->text, "123.4");
  EXPECT_FLOAT_EQ(laser_power(), 123.4f);
  // Rows are read again by a queued call; after it the field shows what the device holds, so
  // rounding in either direction would be seen here.
  testing::Pump();
  EXPECT_EQ(row->text->GetValue(), "123.4") << "the rows are read again after a change";
  // On/off options are check boxes; an option whose every step has a name is a choice.
  bool check = false, choice = false;
  // Looks through the rows of all sensors and is content with one match for each kind. The preset
  // must offer all six of its named steps.
  for (const auto& prop : dialog.rows) {
    check |= prop.option == RS2_OPTION_ENABLE_AUTO_EXPOSURE && prop.check != nullptr;
    choice |= prop.option == RS2_OPTION_VISUAL_PRESET && prop.choice != nullptr && prop.choice->GetCount() == 6;
  }
  EXPECT_TRUE(check);
  EXPECT_TRUE(choice);
}

TEST_F(SettingPagesTest, AFailingPropertyWindowShowsItsErrorInsteadOfLeavingTheButtonsHandler) {
  auto* page = new CameraSettingPanel(frame_.get(), devices_->camera_model);
  choose(page->driver_choice, 2);
  ASSERT_TRUE(testing::PumpUntil([&] { return page->depth_choice->IsEnabled(); }));
  // Injected only after the camera is running, so that starting the driver succeeds and the
  // properties window is what meets the error.
  platform::rs2::testing::inject_error("query_sensors", RS2_EXCEPTION_TYPE_BACKEND);
  testing::PressButton(page->properties_button);
  // The press returns by itself because no modal window was opened. Comparing the whole list also
  // rules out a second box.
  EXPECT_EQ(boxes_, (std::vector<wxString>{"An Unexpected error occurred."}));
}
#endif

// ---- advanced ----------------------------------------------------------------------------------

class AdvancedPageTest : public ::testing::Test {
 protected:
  // The gain is stored before the engine and the page exist, because opening the page is what
  // shows the stored value and writes it into the engine. The first checks of the gain test rest
  // on this order.
  void SetUp() override {
    config_.change([](core::Config::Settings& s) { s.diff.gain = 1.0f; });
    core_ = core::Core::create(config_);
    page_ = new AdvancedSettingPanel(frame_.get(), &config_, core_, camera_);
  }
  static void enter(wxTextCtrl* text, const wxString& value) {
    text->ChangeValue(value);
    wxCommandEvent event(wxEVT_TEXT_ENTER, text->GetId());
    event.SetEventObject(text);
    text->GetEventHandler()->ProcessEvent(event);
  }
  // Sends the event of a thumb still being dragged, so these tests show that a value takes effect
  // during the movement and not only on release.
  static void scroll(wxSlider* slider, int position) {
    slider->SetValue(position);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), position);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }

  testing::TestFrame frame_{wxSize(500, 800)};
  testing::TempDir dir_;
  Config config_;
  std::shared_ptr<core::Core> core_;
  std::shared_ptr<cam::CameraModel> camera_ = std::make_shared<cam::CameraModel>();
  // Owned by frame_, its parent window, and so not deleted here.
  AdvancedSettingPanel* page_ = nullptr;
};

TEST_F(AdvancedPageTest, TypedMaskAlphasAreClampedAndTheGainReachesTheSettingsAndTheEngine) {
  // Opening the page with a stored gain of 1 shows "1" and writes it into the engine.
  EXPECT_EQ(page_->gain_text->GetValue(), "1");
  // One slider step is a tenth of gain: 1.0 stands at 10.
  EXPECT_EQ(page_->gain_slider->GetValue(), 10);
  EXPECT_FLOAT_EQ(core_->diff_module().gain(), 1.0f);

  // The rows build on each other. 150 and -5 are clamped to 100 and 0, while "12a" and the empty
  // text are no numbers and must leave the 40 of the row before, both in the settings and on the
  // slider.
  const struct {
    const char* typed;
    int stored;
  } alphas[] = {{"150", 100}, {"-5", 0}, {"40", 40}, {"12a", 40}, {"", 40}};
  for (const auto& c : alphas) {
    enter(page_->mask_alpha_text, c.typed);
    EXPECT_EQ(config_.settings().visual.mask_alpha, c.stored) << c.typed;
    EXPECT_EQ(page_->mask_alpha_slider->GetValue(), c.stored) << c.typed;
  }
  enter(page_->mask_alpha_text, "150");
  EXPECT_EQ(page_->mask_alpha_text->GetValue(), "100") << "the field shows what was stored";
  enter(page_->smoothing_text, "25");
  // Smoothing has a limit of its own: 25 is stored as 20.
  EXPECT_EQ(config_.settings().diff.smoothing, 20);

  enter(page_->gain_text, "3.5");
  EXPECT_FLOAT_EQ(config_.settings().diff.gain, 3.5f);
  EXPECT_FLOAT_EQ(core_->diff_module().gain(), 3.5f);
  // The slider ends at 20, a gain of 2.0, but the typed value may go beyond it. 3.5 would be
  // position 35, so the slider rests at its end while settings and engine keep 3.5.
  EXPECT_EQ(page_->gain_slider->GetValue(), 20);
  // The way back: position 7 is 0.7, which must reach the text, the settings and the engine alike.
  scroll(page_->gain_slider, 7);
  EXPECT_EQ(page_->gain_text->GetValue(), "0.7");
  EXPECT_FLOAT_EQ(config_.settings().diff.gain, 0.7f);
  EXPECT_FLOAT_EQ(core_->diff_module().gain(), 0.7f);
}

TEST_F(AdvancedPageTest, TheMirrorPresetsFollowTheThreeFlags) {
  EXPECT_TRUE(page_->camera_image_check->GetValue()) << "a new camera model mirrors";
  EXPECT_TRUE(page_->normal_radio->GetValue());
  page_->external_screen_check->SetValue(true);
  wxCommandEvent ext(wxEVT_CHECKBOX, page_->external_screen_check->GetId());
  ext.SetInt(1);
  page_->external_screen_check->GetEventHandler()->ProcessEvent(ext);
  // With the external screen mirrored as well, the three flags match no named preset, so the page
  // falls back to the custom one.
  EXPECT_TRUE(page_->custom_radio->GetValue());
  // The button itself is not set first, so that it is selected afterwards is the page's doing. The
  // preset must also write all three flags: main mirrored, the external screen and the camera not.
  wxCommandEvent live(wxEVT_RADIOBUTTON, page_->live_radio->GetId());
  page_->live_radio->GetEventHandler()->ProcessEvent(live);
  EXPECT_TRUE(page_->live_radio->GetValue());
  EXPECT_TRUE(config_.settings().mirror.main);
  EXPECT_FALSE(config_.settings().mirror.ext);
  std::lock_guard<cam::CameraModel> lock(*camera_);
  EXPECT_FALSE(camera_->GetMirror());
}

TEST_F(AdvancedPageTest, ChoosingErrorDropsLowerRecordsFromTheLogFileAtOnce) {
  auto sink = log::install_main_sink(dir_.path(), log::Info, true);
  // The control record: it shows that warnings did reach the file until the change. Without it, a
  // missing warning later would prove nothing.
  LOG(log::Warning, "before the change");
  wxCommandEvent event(wxEVT_CHOICE, page_->severity_choice->GetId());
  event.SetInt(4);
  // The stored severity is the index of the choice, and at 4 a warning is dropped while an error
  // is kept. The sink was installed before the change and is not replaced, so the new limit must
  // apply to a running one.
  page_->severity_choice->SetSelection(4);
  page_->severity_choice->GetEventHandler()->ProcessEvent(event);
  EXPECT_EQ(config_.logging.severity, 4);
  LOG(log::Warning, "a dropped warning");
  LOG(log::Error, "a kept error");
  // Removed before the file is read, so the text is taken after the sink has finished with it.
  log::remove_sink(sink);
  const std::string text = testing::read_file(dir_ / log::kMainLogName);
  EXPECT_NE(text.find("before the change"), std::string::npos);
  EXPECT_EQ(text.find("a dropped warning"), std::string::npos);
  EXPECT_NE(text.find("a kept error"), std::string::npos);
}

}  // namespace
}  // namespace yoreva::app

namespace yoreva::app {
namespace {

// A MIDI device whose port fails while a message is sent: its status comes on the sending thread.
class SendingDevice : public device::midi::MidiDevice {
 public:
  explicit SendingDevice(std::wstring name = {}) { info_.name = std::move(name); }
  void lock() override { mutex_.lock(); }
  void unlock() override { mutex_.unlock(); }
  const device::midi::MidiDeviceInfo& GetInfo(const Proof&) const override { return info_; }
  void SetEnableNote(const Proof&, bool) override {}
  void SetEnableCC(const Proof&, bool) override {}
  void SetEnableClock(const Proof&, bool) override {}
  device::midi::MidiDeviceStatus GetStatus() const override { return {2, 0, 3}; }
  // Keeps a copy of the slot besides connecting it. Emitting status stops reaching the slot after
  // a disconnect, but the copy in held can still be called.
  boost::signals2::connection ConnectStatus(const StatusSignal::slot_type& slot) override {
    held = slot;
    return status.connect(slot);
  }
  StatusSignal status;
  // The slot as a sending thread holds it while it calls it: a call begun before the slot was
  // disconnected runs on after it.
  StatusSignal::slot_type held{[](device::midi::MidiDeviceStatus) {}};

 private:
  // Recursive, so a thread that already holds the device may lock it again.
  std::recursive_mutex mutex_;
  device::midi::MidiDeviceInfo info_;
};

// Records the thread of every cell change the list model reports to its view.
class ThreadRecorder : public wxDataViewModelNotifier {
 public:
  bool ItemAdded(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
  bool ItemDeleted(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
  bool ItemChanged(const wxDataViewItem&) override { return true; }
  // The one notification that is recorded; the others just report success. It may come on
  // whichever thread the model reports from, hence the mutex around the list.
  bool ValueChanged(const wxDataViewItem&, unsigned int) override {
    std::lock_guard<std::mutex> lock(mutex);
    main_thread.push_back(wxIsMainThread());
    return true;
  }
  bool Cleared() override { return true; }
  void Resort() override {}
  std::mutex mutex;
  std::vector<bool> main_thread;
};

TEST(MidiDeviceListModelTest, AStatusFromASendingThreadReachesTheListOnTheGuiThread) {
  testing::TestFrame frame;
  auto* list = new wxDataViewCtrl(frame.get(), wxID_ANY);
  // The pointer takes over the reference that a new model starts with, and the list control adds
  // its own when the model is associated.
  wxObjectDataPtr<MidiDeviceListModel> model(new MidiDeviceListModel);
  list->AssociateModel(model.get());
  // Not deleted here: the model owns its notifiers once they are added.
  auto* recorder = new ThreadRecorder;
  model->AddNotifier(recorder);
  auto device = std::make_shared<SendingDevice>();
  model->SetDevices({device});
  // The status is raised and the thread joined before any pump. A report made directly in the slot
  // would thus be recorded as coming from a thread other than the main one.
  std::thread sender([&] { device->status({2, 0, 3}); });
  sender.join();
  ASSERT_TRUE(testing::PumpUntil([&] {
    // Locked only while the list is looked at. Holding it across the pump would block
    // ValueChanged, which takes the same mutex, and it is not recursive.
    std::lock_guard<std::mutex> lock(recorder->mutex);
    return !recorder->main_thread.empty();
  }));
  std::lock_guard<std::mutex> lock(recorder->mutex);
  // One status gives exactly one cell change, and that on the main thread.
  EXPECT_EQ(recorder->main_thread, std::vector<bool>{true});
}

// Run under the address sanitizer, which tells any reach into the freed list model.
TEST(MidiDeviceListModelTest, AStatusThatASendingThreadRaisesWhileTheListGoesReachesNothingOfIt) {
  // Lives outside the block on purpose: the device and the slot it kept must outlast the list
  // model.
  auto device = std::make_shared<SendingDevice>();
  {
    testing::TestFrame frame;
    auto* list = new wxDataViewCtrl(frame.get(), wxID_ANY);
    wxObjectDataPtr<MidiDeviceListModel> model(new MidiDeviceListModel);
    list->AssociateModel(model.get());
    model->SetDevices({device});
    // A child window is deleted at once by Destroy, which drops the list's reference to the model;
    // the end of the block drops the last one.
    list->Destroy();
  }  // the list and its model are gone
  // Calls the kept copy, not the signal, for the signal would skip a slot that is disconnected.
  // This is the case of a call that had begun before the list went.
  std::thread sender([&] { device->held(device::midi::MidiDeviceStatus{2, 0, 3}); });
  sender.join();
  // Runs whatever the late status may have queued, since a queued call could reach the freed model
  // just as well as a direct one.
  testing::Pump(50);
}

TEST(MidiSettingPanelTest, ANameWiderThanTheScreenWidensItsColumnAndTheWindowOnlyToTheScreen) {
  testing::TestFrame frame;
  // The page is built without a MIDI model; the test hands its device straight to the output list.
  auto* page = new MidiSettingPanel(frame.get(), nullptr);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(page, 1, wxEXPAND);
  frame->SetSizerAndFit(sizer);
  testing::Pump();
  std::wstring name;
  while (frame->GetTextExtent(name).x < 2 * wxGetDisplaySize().x) name += L"Stage Piano ";
  // The name is by now at least two screens wide, so fitting the column to it and fitting the
  // window to the column cannot both be done on the screen.
  page->output_model->SetDevices({std::make_shared<SendingDevice>(name)});
  wxDataViewColumn* column = page->output_list->GetColumn(0);
  ASSERT_TRUE(testing::PumpUntil([&] { return column->GetWidth() > frame->GetTextExtent(name).x; }));
  // The input list has no device at all, so it can have this width only by following the output
  // list.
  EXPECT_EQ(page->input_list->GetColumn(0)->GetWidth(), column->GetWidth()) << "the lists' columns line up";
  // The client area leaves out what the desktop keeps for itself, such as a task bar. The window
  // must have grown past half of it, which shows that it did follow the column, and must stop at
  // its width.
  const wxRect screen = wxDisplay(frame.get()).GetClientArea();
  EXPECT_GT(frame->GetSize().x, screen.width / 2);
  EXPECT_LE(frame->GetSize().x, screen.width);
}

}  // namespace
}  // namespace yoreva::app
