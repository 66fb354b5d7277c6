#include "app/webview/WebViewDialog.h"

#include "app/App.h"

namespace yoreva::app {

wxBEGIN_EVENT_TABLE(WebViewDialog, wxFrame)
  EVT_SIZE(WebViewDialog::OnSize)
wxEND_EVENT_TABLE()

WebViewDialog::WebViewDialog(const wxString& title)
    : WebViewDialog(title, GetApp().config.system_dir, GetApp().config.bundle_dir) {}

WebViewDialog::WebViewDialog(const wxString& title, const std::wstring& system_dir, const std::wstring& bundle_dir)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      cell_(new Cell{new ClientHandler(system_dir, bundle_dir)}) {}

WebViewDialog::~WebViewDialog() { delete cell_; }

void WebViewDialog::CreateBrowser(const std::string& url) {
  platform::cef::CefWindowInfo info;
  const wxSize size = GetClientSize();
  info.SetAsChild(this, platform::cef::CefRect{0, 0, size.x, size.y});
  platform::cef::CefBrowserHost::CreateBrowser(info, cell_->handler.get(), url, platform::cef::CefBrowserSettings(),
                                               nullptr);
}

void WebViewDialog::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  const ClientHandler::Browser browser = cell_->handler->GetBrowser();
  if (!browser) return;
  wxWindow* handle = browser->GetHost()->GetWindowHandle();
  if (!handle) return;
  handle->SetSize(0, 0, size.x, size.y);
  event.Skip();
}

}  // namespace yoreva::app
