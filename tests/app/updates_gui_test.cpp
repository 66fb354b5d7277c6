// The program's update checks against a loopback https feed: the command line's feed address
// configures the checker, a check shows what the feed holds, the new version's page opens
// through the browser function and nothing but the feed is fetched; the shut-down callbacks.
#include "app/CommandLine.h"
#include "app/Updates.h"

#include "platform/wininet/WinInet.h"
#include "platform/winsparkle/WinSparkle.h"
#include "support/Artefacts.h"
#include "support/HttpsServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <regex>
#include <thread>

namespace yoreva::app {
namespace {

namespace sparkle = platform::winsparkle;
using yoreva::testing::PumpUntil;
using yoreva::testing::PressButton;

std::string feed_with(const std::string& version) {
  return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"urn:feed\"><channel><item><title>" + version +
         "</title><link>https://127.0.0.1/releases/" + version + "</link><enclosure url=\"/setup-" + version +
         ".exe\" sparkle:version=\"" + version + "\" length=\"1\" type=\"application/octet-stream\"/></item>"
         "</channel></rss>";
}

// The window is looked up afresh by name each time, so no test holds a pointer to a dialog that
// has gone. The result is null when no such window exists or when it isn't a dialog.
wxDialog* update_window() { return dynamic_cast<wxDialog*>(wxWindow::FindWindowByName("update")); }

// Gives an empty string when there is no window or no heading in it, so it can be called at any
// moment, also while polling or in a failure message.
wxString heading() {
  wxDialog* window = update_window();
  auto* text = window ? dynamic_cast<wxStaticText*>(window->FindWindow("heading")) : nullptr;
  return text ? text->GetLabel() : wxString();
}

class UpdatesTest : public ::testing::Test {
 protected:
  // Requests to the loopback servers must go straight there, whatever proxy the environment names.
  void SetUp() override { setenv("no_proxy", "*", 1); }
  void TearDown() override {
    // The page function given to InitUpdates captures the fixture, so the checker is cleaned up
    // while the fixture still exists. The events left over run before the members are destroyed.
    CleanupUpdates();
    platform::wininet::testing::set_ca_file("");
    yoreva::testing::Pump(20);
  }

  // Configures the checker as start-up does, with the feed address of the command line.
  void configured(const std::string& url) {
    // The address is widened character by character, which is right for the ASCII addresses used
    // here. A test may call this several times to move the checker to another feed.
    Config config;
    std::string error;
    EXPECT_TRUE(ParseCommandLine({L"--appcast_url", std::wstring(url.begin(), url.end())}, config, error)) << error;
    InitUpdates(config, [this](const wxString& page) {
      opened.push_back(page.ToStdString());
      return true;
    });
  }

  // A check through the menu's path, answered in the window.
  wxString check() {
    // The answer arrives through the event loop, so the loop is pumped until the heading is no
    // longer the "Checking" one. The window stays open for the caller to inspect. Close it before
    // the next check, as an old heading could otherwise pass for the new answer.
    CheckForUpdates();
    EXPECT_TRUE(PumpUntil([] { return update_window() && !heading().StartsWith("Checking"); }, 20000));
    return heading();
  }

  void close_window() {
    // With no window open there is nothing to press and the wait ends at once. Otherwise the
    // events are pumped until the lookup by name finds nothing.
    if (wxDialog* window = update_window()) PressButton(window->FindWindow("close"));
    EXPECT_TRUE(PumpUntil([] { return update_window() == nullptr; }));
  }

  yoreva::testing::DisplayLock lock_;
  yoreva::testing::TempDir dir_;
  yoreva::testing::LogCapture log_;
  // The pages handed to the browser function, in order. Each test gets a new fixture, so this
  // starts empty.
  std::vector<std::string> opened;
};

TEST_F(UpdatesTest, TheFeedAddressComesFromTheCommandLineOrTheSettingsAndStartingFetchesNothing) {
  yoreva::testing::HttpsServer server(dir_.path(), {{"/a.xml", feed_with("99.0")}});
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();
  configured(server.url("/a.xml"));
  EXPECT_TRUE(sparkle::testing::initialized());
  EXPECT_EQ(sparkle::testing::appcast_url(), server.url("/a.xml"));
  EXPECT_EQ(sparkle::testing::registry_path(), "Software\\BRENNIX DESIGN\\YOREVA RS2\\Updates");
  // Events run for a while first, so that a window which starting had only queued would exist by
  // the time it is looked for.
  yoreva::testing::Pump(200);
  EXPECT_TRUE(server.requested().empty());
  EXPECT_EQ(update_window(), nullptr);

  Config defaults;
  InitUpdates(defaults, nullptr);
  const std::string url = sparkle::testing::appcast_url();
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  // The ending is 18 characters long, and only it and the scheme are pinned, not the host.
  EXPECT_EQ(url.substr(url.size() - 18), "/win/2/appcast.xml");
}

TEST_F(UpdatesTest, ANewerItemShowsItsVersionAndOpensItsPageWithoutDownloadingIt) {
  yoreva::testing::HttpsServer server(dir_.path(), {{"/a.xml", feed_with("99.0")}});
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();
  platform::wininet::testing::set_ca_file(server.certificate().string());
  configured(server.url("/a.xml"));

  EXPECT_TRUE(check().StartsWith("A new version of")) << heading();
  auto* message = dynamic_cast<wxStaticText*>(update_window()->FindWindow("message"));
  ASSERT_TRUE(message);
  EXPECT_NE(message->GetLabel().Find("99.0 is now available"), wxNOT_FOUND) << message->GetLabel();
  wxWindow* open = update_window()->FindWindow("open_page");
  // The button is asserted, not just expected, because it is pressed below.
  ASSERT_TRUE(open && open->IsShown());
  EXPECT_TRUE(yoreva::testing::Grab(update_window())
                  .SaveFile(yoreva::testing::artefact_path("update_new_version.png").string(), wxBITMAP_TYPE_PNG));
  PressButton(open);
  EXPECT_EQ(opened, std::vector<std::string>{"https://127.0.0.1/releases/99.0"});
  EXPECT_TRUE(PumpUntil([] { return update_window() == nullptr; }));
  yoreva::testing::Pump(200);
  // The list is compared whole, after a further pump: a second request to this server, for
  // whatever path, would fail the test.
  EXPECT_EQ(server.requested(), std::vector<std::string>{"/a.xml"});
  EXPECT_TRUE(log_.has("[update] Opening https://127.0.0.1/releases/99.0"));
}

TEST_F(UpdatesTest, AnOlderItemIsUpToDateAndAFeedThatCannotBeReadIsAFailure) {
  yoreva::testing::TempDir second;
  yoreva::testing::HttpsServer server(dir_.path(), {{"/a.xml", feed_with("0.0.1")}});
  yoreva::testing::HttpsServer untrusted(second.path(), {{"/a.xml", feed_with("99.0")}});
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();
  platform::wininet::testing::set_ca_file(server.certificate().string());

  configured(server.url("/a.xml"));
  EXPECT_EQ(check(), "You're up to date!");
  // The button exists in this state too, but hidden, so its visibility is what tells the answers
  // apart.
  EXPECT_FALSE(update_window()->FindWindow("open_page")->IsShown());
  close_window();

  // A server whose certificate nobody trusts, a path the server does not have, a closed port.
  const std::string unreachable = "https://127.0.0.1:" + std::to_string(server.port() == 1 ? 2 : 1) + "/a.xml";
  for (const std::string& url : {untrusted.url("/a.xml"), server.url("/missing.xml"), unreachable}) {
    SCOPED_TRACE(url);
    configured(url);
    EXPECT_EQ(check(), "Update Error!");
    close_window();
  }
  // The TLS handshake fails before an HTTP request is sent, so this server records none. Its feed
  // offers 99.0, so accepting it would have shown a new version instead of the error.
  EXPECT_TRUE(untrusted.requested().empty());
  EXPECT_TRUE(opened.empty());
}

// The program has one version: the one the pages read as productVersion from the browser's
// subprocess is the one the update check compares with the feed's and names.
TEST_F(UpdatesTest, TheUpdateCheckHasTheVersionThatThePagesShow) {
  // The helper is found relative to the test binary: from /build/tests/x this gives
  // /build/app/yoreva Helper.
  const boost::filesystem::path helper =
      boost::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "yoreva Helper";
  const boost::filesystem::path script = dir_.path() / "renderer.js";
  // The quotes are needed because the helper's file name contains a space.
  ASSERT_EQ(std::system(("'" + helper.string() + "' --type=renderer > '" + script.string() + "'").c_str()), 0);
  std::smatch found;
  // The match results point into this string, so it has to outlive them.
  const std::string text = yoreva::testing::read_file(script);
  ASSERT_TRUE(std::regex_search(text, found, std::regex("window\\[\"productVersion\"\\] = \"([^\"]*)\";"))) << text;
  const std::string version = found[1];
  EXPECT_EQ(version, "2.7.0.308");

  yoreva::testing::HttpsServer server(dir_.path(), {{"/a.xml", feed_with(version)}});
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();
  platform::wininet::testing::set_ca_file(server.certificate().string());
  configured(server.url("/a.xml"));
  EXPECT_EQ(check(), "You're up to date!");
  auto* message = dynamic_cast<wxStaticText*>(update_window()->FindWindow("message"));
  ASSERT_TRUE(message);
  // The window wraps its message.
  wxString said = message->GetLabel();
  said.Replace("\n", " ");
  EXPECT_NE(said.Find(" " + version + " is currently the newest version available."), wxNOT_FOUND) << said;
  close_window();
}

TEST_F(UpdatesTest, AnAnswerLargerThanAFeedCanBeIsAFailure) {
  // The same newer item, behind a comment that makes the feed just under and just over 2 MiB.
  const auto padded = [](std::size_t size) {
    std::string feed = feed_with("99.0");
    // The comment marks take 7 characters, so the filler is size - feed.size() long and the result
    // has exactly the size asked for. It goes in before the closing rss tag, which is 6
    // characters.
    const std::string filler = "<!--" + std::string(size - feed.size() - 7, 'x') + "-->";
    return feed.insert(feed.size() - 6, filler);
  };
  const std::size_t limit = 2 * 1024 * 1024;
  // The two sizes are 2097052 and 2097252 bytes around the limit of 2097152, and the item is the
  // same, so only the size can change the answer.
  yoreva::testing::HttpsServer server(dir_.path(), {{"/small.xml", padded(limit - 100)}, {"/large.xml", padded(limit + 100)}});
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();
  platform::wininet::testing::set_ca_file(server.certificate().string());

  configured(server.url("/small.xml"));
  EXPECT_TRUE(check().StartsWith("A new version of")) << heading();
  close_window();
  configured(server.url("/large.xml"));
  EXPECT_EQ(check(), "Update Error!");
  EXPECT_TRUE(log_.has("[update] The update feed is larger than 2097152 bytes")) << log_.text();
  EXPECT_FALSE(update_window()->FindWindow("open_page")->IsShown());
  close_window();
}

TEST_F(UpdatesTest, ANameAndPasswordInTheFeedsAddressStayOutOfTheLogs) {
  yoreva::testing::HttpsServer server(dir_.path(), {{"/a.xml", feed_with("99.0")}});
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();
  platform::wininet::testing::set_ca_file(server.certificate().string());
  const std::string address = server.url("/a.xml");
  configured("https://player:s3cret@" + address.substr(8));

  EXPECT_TRUE(check().StartsWith("A new version of")) << heading();
  // The line break in the expected text pins the end of the address, and the fixed words before it
  // leave no room for a name and password.
  EXPECT_TRUE(log_.has("[update] Reading the update feed " + address + "\n")) << log_.text();
  EXPECT_TRUE(log_.has("[http] open " + address + "\n")) << log_.text();
  EXPECT_EQ(log_.text().find("s3cret"), std::string::npos) << log_.text();
  close_window();
}

// A frame that refuses every close that can be refused.
class StubbornFrame : public wxFrame {
 public:
  StubbornFrame() : wxFrame(nullptr, wxID_ANY, "stubborn") {
    // Close() sends an event that can be vetoed and Close(true) one that can't, so the frame
    // survives the first and goes with the second.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      if (event.CanVeto()) {
        event.Veto();
        return;
      }
      // Destroy() only schedules a frame for deletion, so it disappears once the event loop has
      // run.
      Destroy();
    });
  }
};

TEST_F(UpdatesTest, TheShutDownCallbacksAllowAndForceTheCloseOnTheGuiThread) {
  EXPECT_EQ(win_sparkle_can_shutdown_callback(), 1);
  EXPECT_TRUE(log_.has("[WinSparkle] can shutdown?"));

  // Taken before the frame exists: with no top window set, the application names its first
  // top-level window, which would be the frame, and restoring that would leave it a dead one.
  wxWindow* saved = wxTheApp->GetTopWindow();
  // The weak reference turns null when the frame is deleted, which is how the test sees it go
  // without owning it.
  wxWeakRef<wxFrame> frame(new StubbornFrame);
  frame->Show();
  wxTheApp->SetTopWindow(frame);
  frame->Close();
  yoreva::testing::Pump(20);
  ASSERT_TRUE(frame) << "an ordinary close is refused";

  // The join makes sure the callback has returned. No events are pumped before the next check, so
  // a frame that is still there shows the close was left to the GUI thread.
  std::thread([] { win_sparkle_set_shutdown_request(); }).join();
  EXPECT_TRUE(frame) << "nothing happens off the GUI thread";
  EXPECT_TRUE(log_.has("[WinSparkle] shutdown..."));
  // This frame refuses an ordinary close, so its end shows that the request forced it.
  EXPECT_TRUE(PumpUntil([&] { return !frame; }));
  wxTheApp->SetTopWindow(saved);
}

}  // namespace
}  // namespace yoreva::app
