// The "OSC" page of the device settings over the program's OSC service: where it stands among the
// pages, what a user's edits do to the output, the input and the settings, and the page as the
// screen shows it in English and Japanese with a side that runs and one that failed.
// The platform layers come before the toolkit's headers, whose TRUE and FALSE are macros.
#include "tests/app/setting/DeviceDialogFixture.h"

#include "app/App.h"
#include "app/DeviceSettingDialog.h"
#include "app/MessageBox.h"
#include "app/OscService.h"
#include "app/setting/SettingPages.h"
#include "common/util/Utf.h"
#include "core/engine/Core.h"
#include "support/Artefacts.h"
#include "support/CutTexts.h"
#include "support/OscPeers.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>
#include <wx/notebook.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace yoreva::app {
namespace {

namespace osc = device::osc;
namespace pt = boost::property_tree;

class OscPageTest : public DeviceDialogTest {
 protected:
  void SetUp() override {
    DeviceDialogTest::SetUp();
    output_port_ = testing::FreeUdpPort();
    // The input's port is held by another program.
    held_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(held_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(held_, reinterpret_cast<sockaddr*>(&a), &size);
    input_port_ = ntohs(a.sin_port);
    LoadSettings(R"({"osc": {"output": {"enabled": "true", "host": "127.0.0.1", "port": ")" +
                 std::to_string(output_port_) + R"("}, "input": {"enabled": "true", "port": ")" +
                 std::to_string(input_port_) + R"(", "network": "false"}}})");
    core_ = core::Core::create(config_);
    service_ = std::make_shared<OscService>(config_, core_);
    service_->Initialize();
  }
  void TearDown() override {
    DeviceDialogTest::TearDown();
    service_.reset();
    if (held_ >= 0) ::close(held_);
  }
  void Open(const std::string& language = "en") {
    ShowDialog(language, core_, service_);
    if (HasFatalFailure()) return;
    dialog_->notebook->SetSelection(3);
    ASSERT_TRUE(testing::PumpUntil([&] { return dialog_->osc_page->IsShownOnScreen(); }));
  }
  OscSettingPanel* page() const { return dialog_->osc_page; }
  static void enter(wxTextCtrl* text, const wxString& value) {
    text->ChangeValue(value);
    wxCommandEvent event(wxEVT_TEXT_ENTER, text->GetId());
    event.SetEventObject(text);
    text->GetEventHandler()->ProcessEvent(event);
  }
  static void tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on);
    box->GetEventHandler()->ProcessEvent(event);
  }

  std::shared_ptr<core::Core> core_;
  std::shared_ptr<OscService> service_;
  int output_port_ = 0;
  int input_port_ = 0;
  int held_ = -1;
};

TEST_F(OscPageTest, ShowsBothSidesStatesWholeInEnglishAndJapanese) {
  const struct {
    const char* language;
    const char* tab;
    std::string output;
    std::string input;
  } cases[] = {
      {"en", "OSC", "Sending to 127.0.0.1:" + std::to_string(output_port_),
       "Port " + std::to_string(input_port_) + " could not be opened: Address already in use"},
      {"ja", "OSC", "127.0.0.1:" + std::to_string(output_port_) + " へ送信中",
       "ポート " + std::to_string(input_port_) + " を開けませんでした: Address already in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    Open(c.language);
    EXPECT_EQ(dialog_->notebook->GetPageText(3), c.tab);
    EXPECT_EQ(dialog_->notebook->GetPageText(2), "MIDI");
    ASSERT_TRUE(testing::PumpUntil([&] { return page()->output_status->GetLabel() == wxString::FromUTF8(c.output); }))
        << page()->output_status->GetLabel();
    EXPECT_EQ(page()->input_status->GetLabel(), wxString::FromUTF8(c.input));
    EXPECT_EQ(page()->input_status->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_TRUE(page()->output_enabled->GetValue());
    EXPECT_EQ(page()->output_port->GetValue(), std::to_string(output_port_));
    EXPECT_FALSE(page()->input_network->GetValue());
    testing::Pump(200);
    dialog_->Update();
    const cv::Mat4b picture = testing::WindowPicture(dialog_);
    EXPECT_TRUE(testing::write_png(testing::artefact_path(std::string("device_settings_osc_states_") + c.language + ".png"),
                                   picture));
    for (const std::string& cut : testing::CutWidgets(dialog_)) ADD_FAILURE() << cut;
    dialog_->Destroy();
    dialog_ = nullptr;
    testing::Pump(50);
  }
}

TEST_F(OscPageTest, EditsTakeEffectAtOnceABadPortChangesNothingAndClosingSavesTheSubtree) {
  Open();
  // The port is free again; the input listens once its port is entered.
  ::close(held_);
  held_ = -1;
  enter(page()->input_port, std::to_string(input_port_));
  ASSERT_TRUE(testing::PumpUntil([&] { return service_->input().status().state == osc::OscStatus::State::Running; }));
  ASSERT_TRUE(testing::PumpUntil([&] {
    return page()->input_status->GetLabel() == "Listening on 127.0.0.1:" + std::to_string(input_port_);
  })) << page()->input_status->GetLabel();

  // A bad port: said under its side; nothing changes.
  const osc::OscSettings before = service_->settings();
  for (const char* bad : {"0", "65536", "90a", "", "-1"}) {
    enter(page()->output_port, bad);
    EXPECT_EQ(page()->output_status->GetLabel(), "Enter a port from 1 to 65535.") << bad;
    EXPECT_EQ(service_->settings().output.port, before.output.port) << bad;
  }
  enter(page()->output_port, std::to_string(output_port_));
  enter(page()->output_host, "  ");
  EXPECT_EQ(page()->output_status->GetLabel(), "Enter a host name or address.");
  EXPECT_EQ(service_->settings().output.host, "127.0.0.1");
  EXPECT_EQ(service_->output().status().state, osc::OscStatus::State::Running);

  // Good values start the side again.
  const int other = testing::FreeUdpPort();
  enter(page()->output_host, "localhost");
  enter(page()->output_port, std::to_string(other));
  ASSERT_TRUE(testing::PumpUntil([&] {
    return page()->output_status->GetLabel() == "Sending to localhost:" + std::to_string(other);
  })) << page()->output_status->GetLabel();
  tick(page()->input_network, true);
  ASSERT_TRUE(testing::PumpUntil([&] {
    return service_->input().status().address == "0.0.0.0:" + std::to_string(input_port_);
  }));
  tick(page()->output_enabled, false);
  EXPECT_EQ(service_->output().status().state, osc::OscStatus::State::Off);
  EXPECT_TRUE(testing::PumpUntil([&] { return page()->output_status->GetLabel() == "Off"; }));

  ASSERT_TRUE(dialog_->Close());
  testing::Pump();
  pt::ptree saved;
  pt::read_json((dir_ / "Setting.json").string(), saved);
  EXPECT_EQ(saved.get<std::string>("osc.output.enabled"), "false");
  EXPECT_EQ(saved.get<std::string>("osc.output.host"), "localhost");
  EXPECT_EQ(saved.get<std::string>("osc.output.port"), std::to_string(other));
  EXPECT_EQ(saved.get<std::string>("osc.input.enabled"), "true");
  EXPECT_EQ(saved.get<std::string>("osc.input.port"), std::to_string(input_port_));
  EXPECT_EQ(saved.get<std::string>("osc.input.network"), "true");
}

}  // namespace
}  // namespace yoreva::app
