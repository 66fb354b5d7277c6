#pragma once
// The About page's window, titled with the product's name, 620 by 400, the page "about/" of the
// web-interface archive. Its query handler takes no query: every query of the page is declined.
// Escape closes it. GUI thread only.
#include "app/webview/WebViewDialog.h"
#include "app/webview/WindowLink.h"

#include <memory>

namespace yoreva::app {

class YorevaFrame;

class AboutDialog : public WebViewDialog {
 public:
  class MessageHandler : public platform::cef::CefMessageRouterBrowserSide::Handler {
   public:
    MessageHandler(std::shared_ptr<WindowLink> about, std::shared_ptr<WindowLink> main)
        : about_window(std::move(about)), main_window(std::move(main)) {}
    std::shared_ptr<WindowLink> about_window;
    std::shared_ptr<WindowLink> main_window;
  };

  explicit AboutDialog(YorevaFrame* frame);
  ~AboutDialog() override;

  std::shared_ptr<MessageHandler> query_handler;

 private:
  std::shared_ptr<WindowLink> link_;
};

}  // namespace yoreva::app
