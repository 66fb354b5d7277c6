/*
 * Opens the About page in a browser window whose query handler shares the window's link.
 */
#include "app/webview/AboutDialog.h"

#include "app/YorevaFrame.h"

#include <wx/app.h>

namespace yoreva::app {

AboutDialog::AboutDialog(YorevaFrame* frame)
    : WebViewDialog(wxTheApp->GetAppDisplayName(), frame->settings->system_dir, frame->settings->bundle_dir),
      link_(std::make_shared<WindowLink>(this)) {
  SetPageSize(wxSize(620, 400));
  CloseOnEscape();
  query_handler = std::make_shared<MessageHandler>(link_, frame->link);
  // Set before the browser is created, because the client handler registers it in OnAfterCreated
  // and does nothing there while it is null.
  client_handler().query_handler = query_handler;
  CreateBrowser(std::string(kInternalOrigin) + "/ui.bin/about/index.html");
}

AboutDialog::~AboutDialog() { link_->Cut(); }

}  // namespace yoreva::app
