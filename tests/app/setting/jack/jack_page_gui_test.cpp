// The audio page with the JACK driver, over the program's device manager and a dummy JACK server
// of the test's own: what it says of the server while one runs and while none does, in English and
// Japanese with every text whole, and the setting that connects the ports to the system's.
// The platform layers come before the toolkit's headers, whose TRUE and FALSE are macros.
#include "device/audio/jack/JackDriverModel.h"
#include "tests/app/setting/DeviceDialogFixture.h"

#include "app/App.h"
#include "app/DeviceSettingDialog.h"
#include "app/MessageBox.h"
#include "app/setting/SettingPages.h"
#include "common/util/Utf.h"
#include "support/Artefacts.h"
#include "support/CutTexts.h"
#include "support/JackTestServer.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace yoreva::app {
namespace {

namespace au = device::audio;
using au::jack::JackServerInfo;

TEST(JackPageTexts, TheServerLineTheRateTheBufferAndTheLatency) {
  JackServerInfo running;
  running.state = JackServerInfo::Running;
  running.client = "YOREVA-01";
  running.sample_rate = 44100;
  running.buffer_size = 256;
  running.output_latency_ms = 11.6099;
  JackServerInfo none;
  none.state = JackServerInfo::NotRunning;
  const struct {
    JackServerInfo info;
    const char* server;
    bool error;
    const char* rate;
    const char* buffer;
    const char* latency;
  } cases[] = {
      {running, "Running, as client YOREVA-01", false, "44100 Hz", "256 frames", "11.6 ms"},
      {none, "No JACK server is running", true, "", "", ""},
      {JackServerInfo(), "", false, "", "", ""},  // both sides off: nothing is asked of a server
  };
  for (const auto& c : cases) {
    const JackServerTexts texts = GetJackServerTexts(c.info);
    EXPECT_EQ(texts.server, c.server);
    EXPECT_EQ(texts.error, c.error) << c.server;
    EXPECT_EQ(texts.rate, c.rate) << c.server;
    EXPECT_EQ(texts.buffer, c.buffer) << c.server;
    EXPECT_EQ(texts.latency, c.latency) << c.server;
  }
}

// The device settings window over initialised devices with JACK as the audio driver, on the
// screen in the language given.
class JackPageTest : public DeviceDialogTest {
 protected:
  JackPageTest() : DeviceDialogTest(wxSize(700, 700)) {}
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << server_.log();
    DeviceDialogTest::SetUp();
    LoadSettings(R"({"audio": {"api": "jack"}})");
  }
  void TearDown() override {
    DeviceDialogTest::TearDown();
    EXPECT_TRUE(boxes_.empty());
  }
  void Open(const std::string& language) {
    ShowDialog(language, nullptr);
    if (HasFatalFailure()) return;
    const int page = dialog_->notebook->FindPage(dialog_->audio_page);
    ASSERT_GE(page, 0);
    dialog_->notebook->SetSelection(static_cast<std::size_t>(page));
    ASSERT_TRUE(testing::PumpUntil([&] { return jack()->IsShownOnScreen() && jack()->IsBound(); }));
    testing::Pump(200);
  }
  void Close() {
    dialog_->Destroy();
    dialog_ = nullptr;
    testing::Pump(50);
  }
  JackSettingPanel* jack() const { return dialog_->audio_page->jack_page; }
  std::shared_ptr<au::jack::JackDriverModel> model() {
    std::lock_guard<au::AudioModel> lock(*devices_->audio_model);
    return std::dynamic_pointer_cast<au::jack::JackDriverModel>(devices_->audio_model->current()->model);
  }
  // Keeps what the window shows and fails on every text shown cut.
  void Picture(const std::string& name) {
    dialog_->Update();
    testing::Pump(100);
    EXPECT_TRUE(testing::write_png(testing::artefact_path("device_settings_" + name + ".png"), testing::WindowPicture(dialog_)));
    for (const std::string& cut : testing::CutWidgets(dialog_)) ADD_FAILURE() << cut;
  }

  testing::JackTestServer server_;
};

TEST_F(JackPageTest, ThePageSaysWhatTheServerRunsAtAndThatNoneRunsWholeInEnglishAndJapanese) {
  const struct {
    const char* language;
    const char* running;
    const char* frames;
    const char* none;
  } languages[] = {{"en", "Running, as client YOREVA", "128 frames", "No JACK server is running"},
                   {"ja", "動作中 (クライアント名 YOREVA)", "128 フレーム", "JACK サーバーが動作していません"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    if (!server_.running()) {
      ASSERT_TRUE(server_.Start()) << server_.log();
      const auto jack_model = model();  // the audio model's lock comes before the driver model's
      ASSERT_TRUE(testing::PumpUntil([&] {
        au::AudioDriverLock lock(*jack_model);
        return jack_model->GetServerInfo(lock).state == JackServerInfo::Running;
      }, 10000));
    }
    Open(l.language);
    EXPECT_EQ(dialog_->audio_page->driver_choice->GetStringSelection(), "JACK");
    EXPECT_FALSE(dialog_->audio_page->shared_page->IsShown());
    EXPECT_FALSE(dialog_->audio_page->exclusive_page->IsShown());
    EXPECT_EQ(jack()->output_choice->GetSelection(), 1);  // the default: the ports on the running server
    EXPECT_EQ(jack()->output_status->GetLabel(), "OK");
    EXPECT_EQ(jack()->server_text->GetLabel(), wxString::FromUTF8(l.running));
    EXPECT_EQ(jack()->rate_text->GetLabel(), "48000 Hz");
    EXPECT_EQ(jack()->buffer_text->GetLabel(), wxString::FromUTF8(l.frames));
    EXPECT_TRUE(jack()->latency_text->GetLabel().EndsWith(" ms")) << jack()->latency_text->GetLabel();
    EXPECT_TRUE(jack()->connect_check->GetValue());
    Picture(std::string("jack_") + l.language);

    // The server stops: the page says so in red, and the program goes on.
    server_.Stop();
    ASSERT_TRUE(testing::PumpUntil([&] { return jack()->server_text->GetLabel() == wxString::FromUTF8(l.none); }, 10000));
    EXPECT_EQ(jack()->server_text->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(jack()->rate_text->GetLabel(), "");
    EXPECT_NE(jack()->output_status->GetLabel(), "OK");
    Picture(std::string("jack_no_server_") + l.language);
    Close();
  }
}

TEST_F(JackPageTest, TheConnectBoxConnectsThePortsToTheSystemsAtOnceAndTheSettingIsSaved) {
  Open("en");
  const testing::JackPeer peer("observer");
  ASSERT_EQ(peer.Connections("YOREVA:out_1"), std::vector<std::string>{"system:playback_1"});
  testing::ParkPointer park;
  const auto click = [&] {
    const wxRect box = jack()->connect_check->GetScreenRect();
    wxUIActionSimulator().MouseMove(box.x + 8, box.y + box.height / 2);
    testing::Pump(50);
    wxUIActionSimulator().MouseClick();
  };
  click();
  ASSERT_TRUE(testing::PumpUntil([&] { return peer.Connections("YOREVA:out_1").empty(); }));
  EXPECT_TRUE(peer.Connections("YOREVA:in_1").empty());
  EXPECT_FALSE(jack()->connect_check->GetValue());
  dialog_->Close();
  testing::Pump(50);
  EXPECT_NE(testing::read_file(dir_ / "Setting.json").find(R"("connect_system_ports": "false")"), std::string::npos)
      << testing::read_file(dir_ / "Setting.json");
  dialog_->Show();
  ASSERT_TRUE(testing::PumpUntil([&] { return jack()->IsShownOnScreen(); }));
  testing::Pump(100);
  click();
  ASSERT_TRUE(testing::PumpUntil([&] { return peer.Connections("YOREVA:out_2") == std::vector<std::string>{"system:playback_2"}; }));
  EXPECT_TRUE(jack()->connect_check->GetValue());
}

}  // namespace
}  // namespace yoreva::app
