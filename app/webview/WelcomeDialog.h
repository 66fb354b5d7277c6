#pragma once
// The Welcome page's window, titled with the product's name, 800 by 600, the page
// "welcome/index.html" of the web-interface archive, shown at start-up when no file was opened
// and the settings ask for it.
// Its queries are JSON objects with the command in "cmd", arriving on the browser runtime's
// thread:
//   {"cmd":"start"}                 never answered: the window closes and the tutorial song opens
//                                   read-only in the timeline view and plays; each time its
//                                   timeline has played to the end, the Home page opens
//   {"cmd":"set_show_again","value":B}  answers {"show_again":<the setting before>}, then stores
//                                   B as show_welcome_dialog and saves the settings
//   {"cmd":"get_show_again"}        {"show_again":<the setting>}
// Anything else (text that is no JSON object, another command, a "value" that is no boolean) is
// declined.
#include "app/component/AudioThreadSlots.h"
#include "app/webview/WebViewDialog.h"
#include "app/webview/WindowLink.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>

namespace yoreva::core {
class TimelineSession;
}

namespace yoreva::app {

class Config;
class YorevaFrame;

class WelcomeDialog : public WebViewDialog {
 public:
  using Browser = platform::cef::CefRefPtr<platform::cef::CefBrowser>;
  using Callback = platform::cef::CefRefPtr<platform::cef::CefMessageRouterBrowserSide::Callback>;

  class MessageHandler : public platform::cef::CefMessageRouterBrowserSide::Handler {
   public:
    // `window` and `frame` are only used by work queued on them; `settings` outlives both.
    MessageHandler(std::shared_ptr<WindowLink> welcome, std::shared_ptr<WindowLink> main, WelcomeDialog* window,
                   YorevaFrame* frame, Config& settings);

    bool OnQuery(Browser browser, platform::cef::CefRefPtr<platform::cef::CefFrame> frame, std::int64_t query_id,
                 const platform::cef::CefString& request, bool persistent, Callback callback) override;

    bool OnStart(Browser browser, Callback callback);
    bool OnSetShowAgain(Browser browser, Callback callback, bool value);
    bool OnGetShowAgain(Browser browser, Callback callback);

    std::shared_ptr<WindowLink> welcome_window;
    std::shared_ptr<WindowLink> main_window;

   private:
    WelcomeDialog* window_;
    YorevaFrame* frame_;
    Config& settings_;
  };

  // Over the main window's settings.
  explicit WelcomeDialog(YorevaFrame* frame);
  ~WelcomeDialog() override;

  std::shared_ptr<MessageHandler> query_handler;

 private:
  std::shared_ptr<WindowLink> link_;
};

// Runs `on_end` on the GUI thread each time a timeline session has played to the end of its
// timeline, after logging "tutorial end". The end comes on the audio thread, where the slot only
// notes it; the watch's poll runs the rest. Made and destroyed on the GUI thread; it disconnects
// under the session's mutex when it goes, and a session that is gone ends nothing more.
class TimelineEndWatch {
 public:
  TimelineEndWatch(const std::shared_ptr<core::TimelineSession>& session, std::function<void()> on_end);
  ~TimelineEndWatch();
  TimelineEndWatch(const TimelineEndWatch&) = delete;
  TimelineEndWatch& operator=(const TimelineEndWatch&) = delete;

 private:
  void Poll();

  std::weak_ptr<core::TimelineSession> session_;
  std::function<void()> on_end_;
  SlotOrder slot_order_;
  SlotStamp ended_{slot_order_};
  realtime::ScopedConnection connection_;
  GuiPoll poll_{[this] { Poll(); }};
};

// Plays the tutorial song: opens the bundle's tutorial read-only in the timeline view of the
// main window and, when its session is a timeline session, starts it with the Home page opened
// at each end of its timeline (the frame's tutorial_end watches for it). GUI thread.
void PlayTutorial(YorevaFrame& frame);

}  // namespace yoreva::app
