// The update checker as the user meets it: its window, what it says for each answer of the feed,
// its button, its state file, and what it does and does not do meanwhile.
#include "platform/winsparkle/WinSparkle.h"

#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/stattext.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::winsparkle {
namespace {

using yoreva::testing::PumpUntil;
using yoreva::testing::PressButton;

// The item's link and its enclosure have different addresses, so a test can tell whether the page
// or the installer was opened.
std::string feed_with(const std::string& version) {
  return "<rss xmlns:sparkle=\"urn:feed\"><channel><item><title>Version " + version +
         "</title><link>https://example.org/releases/" + version + "</link><enclosure url=\"https://example.org/" +
         version + ".exe\" sparkle:version=\"" + version + "\"/></item></channel></rss>";
}

// A feed whose answer the test chooses; each read is recorded.
struct FakeFeed {
  // This and the body are plain values read by the fetch, so a test sets them before it starts a
  // check.
  int status = 200;
  std::string body;
  // Atomic because the read is counted away from the test's own code, which polls it meanwhile.
  std::atomic<int> reads{0};
  std::mutex mutex;
  std::vector<std::string> urls;
  bool hold = false;  // keeps the read waiting until the check is given up
  std::atomic<bool> saw_cancel{false};

  // The functions in the returned Host keep pointers to this object and to opened, so both must
  // live until the host is replaced.
  Host host(std::vector<std::string>* opened) {
    Host h;
    // The installed version, against which each feed in these tests is compared.
    h.version = "1.4.0";
    h.fetch = [this](const std::string& url, std::string& out, const std::function<bool()>& cancelled) {
      {
        // The inner block frees the mutex before the wait below, which may last until the check is
        // given up.
        std::lock_guard<std::mutex> lock(mutex);
        urls.push_back(url);
      }
      // Raised after the address is stored, so whoever sees the count also finds the address.
      ++reads;
      while (hold && !cancelled()) wxMilliSleep(5);
      if (cancelled()) saw_cancel = true;
      // A read that was given up still returns a good answer. The checker itself has to throw it
      // away, which is what the tests with hold rely on.
      out = body;
      return status;
    };
    h.open_page = [opened](const std::string& url) {
      opened->push_back(url);
      return true;
    };
    return h;
  }
};

// Null when no such window exists, which tests use to wait for it to go.
wxDialog* update_window() { return dynamic_cast<wxDialog*>(wxWindow::FindWindowByName("update")); }

// A missing text gives "(none)", so the comparison fails with something to read and no null is
// followed. The window itself must not be null.
wxString text_of(wxDialog* window, const char* name) {
  auto* text = dynamic_cast<wxStaticText*>(window->FindWindow(name));
  return text ? text->GetLabel() : wxString("(none)");
}

// Gives each test its own configuration folder, a fake feed and a list of opened pages. The
// checker holds pointers into these members, so TearDown has to detach it before they are
// destroyed.
class UpdateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_config_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // Set before anything starts, so the state file lands in the temporary folder and not in the
    // user's own.
    setenv("XDG_CONFIG_HOME", (config_ / "config").c_str(), 1);
    set_host(feed_.host(&opened_));
    win_sparkle_set_appcast_url("https://updates.example/win/2/appcast.xml");
    win_sparkle_set_registry_path("Software\\Test Vendor\\Test App\\Updates");
    win_sparkle_init();
  }
  void TearDown() override {
    // Comes first because a check still running uses the host's functions; only when it is over
    // can they be replaced.
    win_sparkle_cleanup();
    set_host(Host());
    setenv("XDG_CONFIG_HOME", saved_config_.c_str(), 1);
    // Lets events still queued run while the fixture's members exist, among them the removal of a
    // window.
    yoreva::testing::Pump(20);
  }

  // Asks for a check and waits for its answer in the window.
  wxDialog* check() {
    win_sparkle_check_update_with_ui();
    // The window must be there as soon as the call returns, before the feed has answered.
    wxDialog* window = update_window();
    EXPECT_NE(window, nullptr);
    // ASSERT cannot be used in a function that returns a value, so the null goes back for the
    // caller to check.
    if (!window) return nullptr;
    // The heading changes when the answer arrives. After 5000 ms without one this records a
    // failure but still returns the window.
    EXPECT_TRUE(PumpUntil([&] { return !text_of(window, "heading").StartsWith("Checking"); }, 5000));
    return window;
  }

  yoreva::testing::DisplayLock lock_;
  yoreva::testing::TempDir config_;
  std::string saved_config_;
  FakeFeed feed_;
  std::vector<std::string> opened_;
};

TEST_F(UpdateWindowTest, StartingReadsNothingAndACheckReadsTheConfiguredFeed) {
  EXPECT_TRUE(testing::initialized());
  EXPECT_EQ(testing::appcast_url(), "https://updates.example/win/2/appcast.xml");
  // Gives a check started by mistake the time to show itself before the count is read.
  yoreva::testing::Pump(50);
  EXPECT_EQ(feed_.reads, 0);
  EXPECT_EQ(update_window(), nullptr);

  feed_.body = feed_with("1.4.0");
  ASSERT_TRUE(check());
  EXPECT_EQ(feed_.reads, 1);
  EXPECT_EQ(feed_.urls, std::vector<std::string>{"https://updates.example/win/2/appcast.xml"});

  // The time of the check, in the INI file named after the registry key.
  wxFileConfig ini(wxString(), wxString(), (config_ / "config" / "Test Vendor" / "Test App" / "Updates.ini").string(),
                   wxString(), wxCONFIG_USE_LOCAL_FILE);
  long when = 0;
  EXPECT_TRUE(ini.Read("/LastCheckTime", &when));
  // The time is in seconds; a minute either way allows for a slow machine.
  EXPECT_NEAR(static_cast<double>(when), static_cast<double>(std::time(nullptr)), 60.0);

  // Called here and again by TearDown, so a second clean-up must do no harm.
  win_sparkle_cleanup();
  EXPECT_FALSE(testing::initialized());
  EXPECT_EQ(testing::appcast_url(), "");
  // The window goes through the event loop, so its end has to be waited for.
  EXPECT_TRUE(PumpUntil([] { return update_window() == nullptr; }));
}

TEST_F(UpdateWindowTest, WhatTheWindowSaysForEachAnswer) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* heading;
    const char* message;
    bool button;
  };
  // 1.10.0 against 1.4.0 also shows that the window compares numbers, since as text it would be
  // the older one. Status 0 stands for a feed that gave no answer at all.
  const Case cases[] = {
      {"newer", 200, feed_with("1.10.0"), "A new version of", "1.10.0 is now available; you have 1.4.0.", true},
      {"same", 200, feed_with("1.4.0"), "You're up to date!", "1.4.0 is currently the newest version available.",
       false},
      {"older", 200, feed_with("1.3.9"), "You're up to date!", "1.4.0 is currently", false},
      {"not found", 404, "<html/>", "Update Error!", "(the feed answered 404)", false},
      {"unreachable", 0, "", "Update Error!", "(the feed could not be read)", false},
      {"not a feed", 200, "<html><body>maintenance</body></html>", "Update Error!", "no rss channel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed_.status = c.status;
    feed_.body = c.body;
    wxDialog* window = check();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(text_of(window, "heading").StartsWith(c.heading)) << text_of(window, "heading");
    EXPECT_NE(text_of(window, "message").Find(c.message), wxNOT_FOUND) << text_of(window, "message");
    // The button and the progress bar exist in each state and are only hidden, so finding them is
    // no proof that the user sees them.
    EXPECT_EQ(window->FindWindow("open_page")->IsShown(), c.button);
    EXPECT_FALSE(window->FindWindow("progress")->IsShown());
    PressButton(window->FindWindow("close"));
    // Each case must end with no window left, or the next could read the texts of this one.
    EXPECT_TRUE(PumpUntil([] { return update_window() == nullptr; }));
  }
  // Showing an answer, even a newer version, opens no page by itself.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(UpdateWindowTest, AFeedAddressThatIsNotOnTheWebIsNeverRead) {
  // A version that would be offered if the address were read, so a wrong read would also change
  // the heading.
  feed_.body = feed_with("9.0");
  // Includes a scheme without a host, a host without a scheme and an empty text, besides schemes
  // of other kinds.
  for (const char* url : {"file:///etc/passwd", "ftp://updates.example/a.xml", "https://", "updates.example/a.xml",
                          "-o/tmp/x", ""}) {
    SCOPED_TRACE(url);
    // Set after the start, so the checker must use the address as it stands when a check is asked
    // for.
    win_sparkle_set_appcast_url(url);
    wxDialog* window = check();
    ASSERT_TRUE(window);
    EXPECT_EQ(text_of(window, "heading"), "Update Error!");
    EXPECT_NE(text_of(window, "message").Find("not an http or https address"), wxNOT_FOUND);
    EXPECT_FALSE(window->FindWindow("open_page")->IsShown());
    PressButton(window->FindWindow("close"));
    EXPECT_TRUE(PumpUntil([] { return update_window() == nullptr; }));
  }
  EXPECT_EQ(feed_.reads, 0);
  EXPECT_FALSE(testing::check_running());
}

TEST_F(UpdateWindowTest, TheButtonOpensTheNewVersionsPageAndNothingIsFetchedBesidesTheFeed) {
  feed_.body = feed_with("2.0");
  wxDialog* window = check();
  ASSERT_TRUE(window);
  PressButton(window->FindWindow("open_page"));
  // The item's link, not the enclosure's address, which ends in .exe.
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/releases/2.0"});
  EXPECT_TRUE(PumpUntil([] { return update_window() == nullptr; }));
  EXPECT_EQ(feed_.reads, 1);
}

TEST_F(UpdateWindowTest, AskingAgainWhileACheckRunsRaisesTheWindowAndClosingItGivesTheCheckUp) {
  feed_.hold = true;
  feed_.body = feed_with("9.0");
  win_sparkle_check_update_with_ui();
  // Waits until the read has really begun, so that the second request and the closing meet a check
  // in progress.
  ASSERT_TRUE(PumpUntil([&] { return feed_.reads == 1; }));
  wxDialog* window = update_window();
  ASSERT_TRUE(window);
  EXPECT_EQ(text_of(window, "heading"), "Checking for updates...");
  EXPECT_TRUE(window->FindWindow("progress")->IsShown());
  EXPECT_EQ(window->FindWindow("close")->GetLabel(), "Cancel");

  win_sparkle_check_update_with_ui();
  yoreva::testing::Pump(50);
  EXPECT_EQ(feed_.reads, 1);
  // The same window object, so the second request neither replaced it nor started another read.
  EXPECT_EQ(update_window(), window);

  PressButton(window->FindWindow("close"));
  EXPECT_TRUE(PumpUntil([] { return update_window() == nullptr; }));
  // The window may go before the check has ended, so the end is waited for separately, before the
  // flag set by the read is looked at.
  EXPECT_TRUE(PumpUntil([] { return !testing::check_running(); }));
  EXPECT_TRUE(feed_.saw_cancel);
  yoreva::testing::Pump(50);
  EXPECT_EQ(update_window(), nullptr) << "the given-up answer shows nowhere";
}

TEST_F(UpdateWindowTest, CleanUpGivesARunningCheckUpAndWaitsForIt) {
  feed_.hold = true;
  win_sparkle_check_update_with_ui();
  ASSERT_TRUE(PumpUntil([&] { return feed_.reads == 1; }));
  win_sparkle_cleanup();
  // Looked at with no waiting in between: clean-up returns only when the read has noticed the
  // cancelling and the check is over.
  EXPECT_TRUE(feed_.saw_cancel);
  EXPECT_FALSE(testing::check_running());
  // Time for a late answer to arrive, which must not bring the window back.
  yoreva::testing::Pump(50);
  EXPECT_EQ(update_window(), nullptr);
}

}  // namespace
}  // namespace platform::winsparkle
