// The queries of the Home, About and Welcome pages as their handlers answer them, with the main
// window over a running engine: recent songs, new and open, the tutorial played from the Welcome
// page to its end, and the show-again setting written to the settings file.
// The platform layer first: its names must come before the toolkit's macros.
#include "platform/wasapi/Testing.h"
#include "app/YorevaFrame.h"
#include "app/CreatorUI.h"
#include "app/DeviceManager.h"
#include "app/Project.h"
#include "app/RecentFiles.h"
#include "app/webview/AboutDialog.h"
#include "app/webview/HomeDialog.h"
#include "app/webview/WelcomeDialog.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/TimelineSession.h"
#include "support/LogCapture.h"
#include "support/WxTestApp.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/ScriptedAnswers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::app {
namespace {

namespace fs = boost::filesystem;
using namespace platform::cef;
using testing::wide;
using yoreva::testing::DisplayLock;
using yoreva::testing::LogCapture;
using yoreva::testing::Pump;
using yoreva::testing::PumpUntil;
using yoreva::testing::read_file;

// The router's callback as a page sees it: every answer, in order.
class Answers : public CefMessageRouterBrowserSide::Callback {
 public:
  // Can run on the thread that Ask starts while the test thread reads, so the list is only touched
  // under the lock.
  void Success(const CefString& response) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back("ok:" + response.ToString());
  }
  // The failure's message is dropped and only its code kept: code 3 is recorded as "fail:3", which
  // no success can look like because of the "ok:" prefix.
  void Failure(int code, const CefString&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back("fail:" + std::to_string(code));
  }
  // Returns a copy made under the lock, so a caller can compare it while further answers still
  // arrive.
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> answers_;
  // Reference counting lets a handler keep the callback and answer after Ask has returned; the
  // object goes with its last CefRefPtr.
  IMPLEMENT_REFCOUNTING(Answers);
};

// A page's browser whose closing closes its window, as the runtime's does.
class PageBrowser : public CefBrowser, public CefBrowserHost {
 public:
  explicit PageBrowser(wxWindow* window) : window_(window) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  int GetIdentifier() override { return 1; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override { return false; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  CefWindowHandle GetWindowHandle() override { return nullptr; }
  // Close(false) sends an ordinary close event, which the window may veto. The flag is recorded
  // first, so a test can tell which kind of close the handler asked for.
  void CloseBrowser(bool force) override {
    closed_forced = force;
    if (window_) window_->Close(false);
  }
  // Starts as true so that a later check for false also proves that CloseBrowser was called at
  // all.
  bool closed_forced = true;

 private:
  // Becomes null when the window is destroyed, which makes a late CloseBrowser do nothing to it.
  wxWeakRef<wxWindow> window_;
  IMPLEMENT_REFCOUNTING(PageBrowser);
};

// Asks the handler as the router does, from another thread than the GUI's; whether it took
// the query, with the answers it gave so far.
bool Ask(CefMessageRouterBrowserSide::Handler& handler, const std::string& request, CefRefPtr<Answers> answers,
         CefRefPtr<CefBrowser> browser = nullptr) {
  bool taken = false;
  // Joining at once keeps the captured references valid and makes `taken` readable afterwards. The
  // calling thread handles no events meanwhile, so OnQuery has to return without waiting for work
  // on the GUI thread.
  std::thread([&] { taken = handler.OnQuery(browser, nullptr, 1, request, false, answers); }).join();
  return taken;
}

// Resolves the running test binary through Linux's /proc and goes two levels up: a binary
// /build/tests/pages gives /build/app/bundle.
fs::path Bundle() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "bundle"; }

class Pages : public ::testing::Test, protected testing::ScriptedAnswers {
 protected:
  // Both paths are set here because Open hands the settings to the frame. The settings file lies
  // in the engine's own directory, where the show-again test loads it back.
  Pages() {
    wxTheApp->SetAppDisplayName("YOREVA");
    testing::SetupProgramResources();
    settings.bundle_dir = wide(Bundle());
    settings.settings_path = wide(engine.dir / "Setting.json");
  }
  ~Pages() override {
    // The dialogs go before their parent frame. The casts give the list one element type, and a
    // dialog that has already closed reads as null and is skipped.
    for (wxWindow* window : {static_cast<wxWindow*>(home), static_cast<wxWindow*>(about),
                             static_cast<wxWindow*>(welcome)}) {
      if (window) window->Destroy();
    }
    // The frame is a raw pointer that nothing clears, so a test that destroys the frame itself
    // must set it to null or this would use a dead window.
    if (frame) {
      settings.disable_exit_confirmation = true;
      frame->Close(true);
      // wxWidgets defers the deletion of top-level windows to the event loop, so events must run
      // before the engine and settings below are destroyed.
      Pump(20);
    }
  }
  // Separate from the constructor so that a test can prepare devices first. Called without any,
  // the frame gets an empty FrameDevices.
  void Open(FrameDevices devices = {}) {
    frame = new YorevaFrame(engine.core, settings, std::move(devices));
    frame->SetSize(wxSize(1100, 700));
    frame->Show();
    PumpUntil([this] { return frame->IsShownOnScreen(); });
    Pump();
  }
  // The answers once there are `count` of them.
  static std::vector<std::string> AnswersOnce(Answers& answers, std::size_t count) {
    // After five seconds without enough answers this simply gives up and returns what has come, so
    // the caller's comparison reports the failure.
    PumpUntil([&] { return answers.all().size() >= count; }, 5000);
    return answers.all();
  }

  // Members are destroyed in reverse order: the engine and settings outlive the weak references,
  // and the display lock goes last.
  DisplayLock display;
  testing::RunningEngine engine;
  Config settings;
  YorevaFrame* frame = nullptr;
  // These turn null when a dialog is destroyed, which is how the tests see that a page has closed.
  wxWeakRef<HomeDialog> home;
  wxWeakRef<AboutDialog> about;
  wxWeakRef<WelcomeDialog> welcome;
};

TEST_F(Pages, RecentSongsAnswerInTheListsOrderAndMalformedOrUnknownQueriesAreDeclined) {
  Open();
  home = new HomeDialog(frame);
  HomeDialog::MessageHandler& handler = *home->query_handler;
  CefRefPtr<Answers> none(new Answers);
  ASSERT_TRUE(Ask(handler, "recent_files", none));
  // Read without pumping events first, so this query has to be answered before OnQuery returns.
  EXPECT_EQ(none->all(), (std::vector<std::string>{"ok:[]"}));

  const std::wstring first = engine.song_file("First.yss", {L"one"});
  // The quotation marks in the name check the escaping in both the name and the path.
  const std::wstring second = engine.song_file("Zweite \"Song\".yss", {L"two"});
  creator_recent_files.Add({L"First", first, false});
  creator_recent_files.Add({L"Zweite \"Song\"", second, true});
  CefRefPtr<Answers> two(new Answers);
  ASSERT_TRUE(Ask(handler, "recent_files", two));
  // Compact, keys in order, texts escaped as JSON ("/" too).
  const auto json = [](const std::wstring& text) {
    std::string out;
    // Works byte by byte, so UTF-8 sequences pass unchanged; a/b"c becomes a\/b\"c.
    for (char c : to_utf8(text)) out += c == '"' ? std::string("\\\"") : c == '/' ? std::string("\\/") : std::string(1, c);
    return out;
  };
  // The song added last comes first.
  EXPECT_EQ(two->all(), std::vector<std::string>{"ok:[{\"name\":\"Zweite \\\"Song\\\"\",\"path\":\"" + json(second) +
                                                 "\",\"readonly\":true},{\"name\":\"First\",\"path\":\"" + json(first) +
                                                 "\",\"readonly\":false}]"});

  // Declined, answered by nobody: the router then fails them towards the page.
  about = new AboutDialog(frame);
  // Near misses of real commands: a cut-off or non-object argument, a shortened name, a trailing
  // space, wrong case, an empty request and an argument where none belongs.
  for (const std::string request : {"open_song:", "open_song:[]", "open_song:{\"path\":", "open_song: 1", "recent",
                                    "new_song ", "NEW_SONG", "", "tutorial:x"}) {
    SCOPED_TRACE(request);
    CefRefPtr<Answers> answers(new Answers);
    EXPECT_FALSE(Ask(handler, request, answers));
    EXPECT_FALSE(Ask(*about->query_handler, request, answers));
    // Gives an answer posted to the GUI thread the chance to arrive before the list is checked for
    // being empty.
    Pump();
    EXPECT_TRUE(answers->all().empty());
  }
  // Well-formed queries that belong to the other pages; the About page must not take them.
  for (const std::string request : {"recent_files", "new_song", "open_song", "{\"cmd\":\"get_show_again\"}"}) {
    EXPECT_FALSE(Ask(*about->query_handler, request, none)) << request;
  }
  EXPECT_TRUE(home);
}

TEST_F(Pages, NewAndOpenCloseHomeAndAnswerWhetherASongWasMadeOrOpened) {
  Open();
  const std::wstring song = engine.song_file("Listed.yss", {L"listed"});
  // An argument that is any JSON object is taken, even {} or one whose name is a number; if no
  // song can be opened from it, the answer is "ok:cancel" and not a refusal.
  const struct {
    std::string request;
    std::vector<std::wstring> paths;  // what the file dialog answers
    std::string answer;
    std::wstring opened;  // the project's path afterwards; empty: a new song
  } cases[] = {
      {"new_song", {}, "ok:ok", L""},
      {"open_song", {}, "ok:cancel", L""},
      {"open_song", {song}, "ok:ok", song},
      {"open_song:{\"name\":\"Listed\",\"path\":\"" + to_utf8(song) + "\",\"readonly\":true}", {}, "ok:ok", song},
      {"open_song:{\"name\":7,\"path\":\"" + to_utf8(wide(engine.dir / "gone.yss")) + "\"}", {}, "ok:cancel", L""},
      {"open_song:{}", {}, "ok:cancel", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // Starts each case from a new project, so a path found afterwards cannot be left over from the
    // case before.
    frame->NewProject(frame->creator_ui, 1);
    home = new HomeDialog(frame);
    home->Show();
    // An empty list plays a cancelled file dialog: plain open_song then answers "ok:cancel".
    paths.assign(c.paths.begin(), c.paths.end());
    CefRefPtr<PageBrowser> browser(new PageBrowser(home));
    CefRefPtr<Answers> answers(new Answers);
    ASSERT_TRUE(Ask(*home->query_handler, c.request, answers, browser));
    EXPECT_EQ(AnswersOnce(*answers, 1), std::vector<std::string>{c.answer});
    EXPECT_TRUE(PumpUntil([&] { return !home; }, 5000)) << "Home closes whatever the outcome";
    EXPECT_FALSE(browser->closed_forced);
    if (c.answer == "ok:ok") {
      ASSERT_TRUE(frame->project);
      EXPECT_EQ(frame->project->GetPath(), c.opened);
      EXPECT_EQ(frame->view_mode, 0) << "the scene view";
      // The expected flag is read from the request itself; only the listed song with
      // "readonly":true opens read-only.
      EXPECT_EQ(frame->project->IsReadonly(), c.request.find("\"readonly\":true") != std::string::npos);
    }
  }
  boxes.clear();

  // Once the main window is gone, the commands that need it are declined.
  home = new HomeDialog(frame);
  frame->Destroy();
  PumpUntil([&] { return !home->query_handler->main_window->Alive(); });
  frame = nullptr;
  CefRefPtr<Answers> answers(new Answers);
  for (const char* request : {"new_song", "open_song", "open_song:{}", "tutorial", "ui_guide"}) {
    EXPECT_FALSE(Ask(*home->query_handler, request, answers)) << request;
  }
  Pump();
  EXPECT_TRUE(answers->all().empty());
}

TEST_F(Pages, TheShowAgainSettingIsReadAndSetAndMalformedWelcomeQueriesAreDeclined) {
  Open();
  welcome = new WelcomeDialog(frame);
  WelcomeDialog::MessageHandler& handler = *welcome->query_handler;
  CefRefPtr<Answers> answers(new Answers);
  ASSERT_TRUE(Ask(handler, R"({"cmd":"get_show_again"})", answers));
  ASSERT_TRUE(Ask(handler, R"({"cmd":"set_show_again","value":false})", answers));
  EXPECT_EQ(AnswersOnce(*answers, 2),
            (std::vector<std::string>{"ok:{\"show_again\":true}", "ok:{\"show_again\":true}"}))
      << "the setting as it stood when the query arrived";
  // The setting changes only after the query has been answered, so the test waits for it before
  // asking again.
  ASSERT_TRUE(PumpUntil([&] { return !settings.show_welcome_dialog; }, 5000));
  ASSERT_TRUE(Ask(handler, R"({"cmd":"get_show_again"})", answers));
  EXPECT_EQ(AnswersOnce(*answers, 3).back(), "ok:{\"show_again\":false}");
  // A fresh Config starts with the setting on, as the first answer showed for `settings`, so false
  // here must come from the file.
  Config stored;
  stored.load(wide(engine.dir / "Setting.json"));
  EXPECT_FALSE(stored.show_welcome_dialog) << read_file(engine.dir / "Setting.json");

  // The value must be a JSON boolean, so 0 and "true" are refused, and commands are
  // case-sensitive. The last request lacks its closing brace.
  for (const std::string request : {"start", "get_show_again", "{}", "[]", R"({"cmd":"set_show_again","value":0})",
                                    R"({"cmd":"set_show_again"})", R"({"cmd":"set_show_again","value":"true"})",
                                    R"({"cmd":7})", R"({"cmd":"START"})", R"({"cmd":"start")"}) {
    SCOPED_TRACE(request);
    CefRefPtr<Answers> declined(new Answers);
    EXPECT_FALSE(Ask(handler, request, declined));
    Pump();
    EXPECT_TRUE(declined->all().empty());
  }
  Pump();
  // The setting is off by now, so a "true" string taken as a boolean would show here by switching
  // it on.
  EXPECT_FALSE(settings.show_welcome_dialog) << "unchanged by the declined queries";
  EXPECT_TRUE(welcome) << "nothing started";
}

TEST_F(Pages, StartPlaysTheTutorialReadOnlyInTheTimelineViewAndEachEndOpensHome) {
  platform::wasapi::testing::reset();
  testing::ProgramAudioLayers audio_layers;
  // The frame receives this manager's models, and the manager is local to the test. The test
  // therefore closes the frame itself at the end and does not leave that to the fixture, which
  // would run after the manager is gone.
  DeviceManager manager(settings);
  manager.Open(engine.core);
  manager.Initialize();
  Open({manager.camera_model, manager.audio_model, nullptr});
  // Begins before the tutorial starts, so the counts below include its first end.
  LogCapture log;
  welcome = new WelcomeDialog(frame);
  welcome->Show();
  CefRefPtr<Answers> answers(new Answers);
  ASSERT_TRUE(Ask(*welcome->query_handler, R"({"cmd":"start"})", answers));
  ASSERT_TRUE(PumpUntil([&] { return !welcome && frame->project; }, 10000));
  EXPECT_TRUE(frame->project->IsReadonly());
  EXPECT_EQ(frame->project->GetName(), L"Tutorial Song");
  EXPECT_EQ(frame->view_mode, 1) << "the timeline view";
  auto session = std::dynamic_pointer_cast<core::TimelineSession>(frame->project->session);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->GetStatus(), core::Status::Play);
  // Home must still be closed while the song plays; otherwise the first wait in the loop would
  // succeed without any end having been reached.
  EXPECT_FALSE(frame->home_dialog);

  // Played to the end, then from the start to the end again: each end logs and opens Home.
  for (int end = 1; end <= 2; ++end) {
    SCOPED_TRACE(end);
    ASSERT_TRUE(PumpUntil([&] { return frame->home_dialog; }, 30000)) << log.text();
    std::size_t ends = 0;
    // Counts over the whole log, so the total grows with the passes: one after the first end, two
    // after the second. A doubled message would fail the check.
    for (std::size_t at = log.text().find("tutorial end"); at != std::string::npos;
         at = log.text().find("tutorial end", at + 1))
      ++ends;
    EXPECT_EQ(ends, static_cast<std::size_t>(end));
    frame->home_dialog->Destroy();
    // The frame's pointer must be null again before the next pass, or its wait would be met by the
    // old dialog.
    PumpUntil([&] { return !frame->home_dialog; });
    frame->StopPerformance();
    frame->GoToStart();
    frame->StartPerformance();
  }
  EXPECT_TRUE(answers->all().empty()) << "start is never answered";
  // The loop's last pass started the song once more, so it is stopped before the frame closes.
  frame->StopPerformance();
  frame->Close(true);
  Pump(20);
  // Keeps the fixture's destructor from closing the frame a second time.
  frame = nullptr;
  manager.Detach(engine.core);
}

}  // namespace
}  // namespace yoreva::app
