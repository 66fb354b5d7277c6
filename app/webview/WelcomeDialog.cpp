/*
 * Shows the Welcome page and runs the tutorial song it offers. The page's queries reach
 * MessageHandler on the browser runtime's thread, which posts window work and changes of the
 * settings to the GUI thread through a WindowLink. A start request closes the window and calls
 * PlayTutorial, which opens the song and leaves a TimelineEndWatch in the frame; the watch's poll
 * later has the Home page opened.
 */
#include "app/webview/WelcomeDialog.h"

#include "app/Config.h"
#include "app/Project.h"
#include "app/YorevaFrame.h"
#include "common/logger/Logger.h"
#include "core/engine/TimelineSession.h"
#include "core/io/EntryNames.h"

#include <picojson.h>

#include <wx/app.h>

namespace yoreva::app {

using namespace platform::cef;

namespace {

std::string ShowAgainObject(bool value) {
  picojson::object object;
  object["show_again"] = picojson::value(value);
  return picojson::value(object).serialize();
}

}  // namespace

void PlayTutorial(YorevaFrame& frame) {
  const std::wstring path = core::join_path(frame.settings->bundle_dir, L"Tutorial Song (by BRENNIX DESIGN).yss");
  if (!frame.OpenProjectFile(frame.current_handler, 1, L"Tutorial Song", std::wstring(), path, true)) return;
  const std::shared_ptr<Project>& project = frame.GetProject();
  // Without a project the cast gets null and gives null; a session of another kind stays open but
  // is neither watched nor started.
  auto session = std::dynamic_pointer_cast<core::TimelineSession>(project ? project->session : nullptr);
  if (!session) return;
  YorevaFrame* target = &frame;
  // The frame holds the watch: the page opens from the frame's queue, which goes with the frame.
  frame.tutorial_end = std::make_unique<TimelineEndWatch>(
      session, [target] { target->CallAfter([target] { target->ShowHomeDialog(); }); });
  // Started only once the watch is connected, so that even an end reached at once is noted.
  frame.StartPerformance();
}

TimelineEndWatch::TimelineEndWatch(const std::shared_ptr<core::TimelineSession>& session, std::function<void()> on_end)
    : session_(session), on_end_(std::move(on_end)) {
  // Connected under the session's mutex, with which it emits, like every slot it may call.
  core::Session::Lock lock(*session);
  // The slot holds a bare this, which stays valid because the destructor disconnects before the
  // members go.
  connection_ = session->connect_ended([this] { ended_.Note(); });
}

TimelineEndWatch::~TimelineEndWatch() {
  // Holding the session here keeps its mutex alive until the disconnect is done.
  const std::shared_ptr<core::TimelineSession> session = session_.lock();
  DisconnectUnder(session.get(), connection_);
}

void TimelineEndWatch::Poll() {
  if (ended_.Pending() == 0) return;
  ended_.Take();
  LOG(log::Debug, "tutorial end");
  // The callback from PlayTutorial only queues the Home page, so this poll returns before the page
  // is made.
  on_end_();
}

WelcomeDialog::MessageHandler::MessageHandler(std::shared_ptr<WindowLink> welcome, std::shared_ptr<WindowLink> main,
                                              WelcomeDialog* window, YorevaFrame* frame, Config& settings)
    : welcome_window(std::move(welcome)), main_window(std::move(main)), window_(window), frame_(frame),
      settings_(settings) {}

bool WelcomeDialog::MessageHandler::OnQuery(Browser browser, CefRefPtr<CefFrame>, std::int64_t, const CefString& request,
                                            bool, Callback callback) {
  picojson::value value;
  // picojson returns its error text, so an empty string means the parse succeeded.
  if (!picojson::parse(value, request.ToString()).empty() || !value.is<picojson::object>()) return false;
  const picojson::object& object = value.get<picojson::object>();
  const auto member = [&object](const char* key) -> const picojson::value* {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
  };
  const picojson::value* cmd = member("cmd");
  // A missing or non-text "cmd" becomes the empty command, which matches none below and is
  // declined.
  const std::string command = cmd && cmd->is<std::string>() ? cmd->get<std::string>() : std::string();
  if (command == "start") return OnStart(browser, callback);
  if (command == "set_show_again") {
    const picojson::value* given = member("value");
    // Checked before get<bool>, which needs that type: {"cmd":"set_show_again","value":1} holds a
    // number and is declined.
    if (!given || !given->is<bool>()) return false;
    return OnSetShowAgain(browser, callback, given->get<bool>());
  }
  if (command == "get_show_again") return OnGetShowAgain(browser, callback);
  return false;
}

bool WelcomeDialog::MessageHandler::OnStart(Browser, Callback) {
  if (welcome_window && main_window && main_window->Alive()) {
    // Local copies, so that the queued call does not depend on this handler.
    WelcomeDialog* window = window_;
    YorevaFrame* frame = frame_;
    std::shared_ptr<WindowLink> main = main_window;
    // Queued on the Welcome window: the window is still there when it runs; the main window is
    // asked through its link, since it may have gone meanwhile.
    welcome_window->Post([window, frame, main] {
      window->Close(false);
      if (main->Alive()) PlayTutorial(*frame);
    });
  }
  return true;
}

bool WelcomeDialog::MessageHandler::OnSetShowAgain(Browser, Callback callback, bool value) {
  // Answered before the change is queued: with the setting true and a value of false, the page
  // gets {"show_again":true}.
  callback->Success(ShowAgainObject(settings_.show_welcome_dialog));
  if (welcome_window) {
    Config* settings = &settings_;
    welcome_window->Post([settings, value] {
      settings->show_welcome_dialog = value;
      settings->save();
    });
  }
  return true;
}

bool WelcomeDialog::MessageHandler::OnGetShowAgain(Browser, Callback callback) {
  // Asked straight after a set, this may still give the old value, since the store waits in the
  // Welcome window's queue.
  callback->Success(ShowAgainObject(settings_.show_welcome_dialog));
  return true;
}

WelcomeDialog::WelcomeDialog(YorevaFrame* frame)
    : WebViewDialog(wxTheApp->GetAppDisplayName(), frame->settings->system_dir, frame->settings->bundle_dir),
      link_(std::make_shared<WindowLink>(this)) {
  SetPageSize(wxSize(800, 600));
  // Made after link_, which it shares, and handed over before CreateBrowser, so the page's first
  // query finds it.
  query_handler = std::make_shared<MessageHandler>(link_, frame->link, this, frame, *frame->settings);
  client_handler().query_handler = query_handler;
  CreateBrowser(std::string(kInternalOrigin) + "/ui.bin/welcome/index.html");
}

// The client handler shares the query handler, which may outlive this window; cutting the link
// first stops later posts to it.
WelcomeDialog::~WelcomeDialog() { link_->Cut(); }

}  // namespace yoreva::app
