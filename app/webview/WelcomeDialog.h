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
#include "app/webview/WebViewDialog.h"
#include "app/webview/WindowLink.h"

#include <memory>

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

// Plays the tutorial song: opens the bundle's tutorial read-only in the timeline view of the
// main window and, when its session is a timeline session, starts it with the Home page opened
// at each end of its timeline. GUI thread.
void PlayTutorial(YorevaFrame& frame);

}  // namespace yoreva::app
