#include "app/webview/WebViewDialog.h"

#include "app/App.h"

#include <wx/app.h>

namespace yoreva::app {

wxBEGIN_EVENT_TABLE(WebViewDialog, wxFrame)
  EVT_SIZE(WebViewDialog::OnSize)
  EVT_CLOSE(WebViewDialog::OnClose)
  EVT_CHAR_HOOK(WebViewDialog::OnCharHook)
  EVT_ACTIVATE(WebViewDialog::OnActivate)
wxEND_EVENT_TABLE()

WebViewDialog::WebViewDialog(const wxString& title)
    : WebViewDialog(title, GetApp().config.system_dir, GetApp().config.bundle_dir) {}

WebViewDialog::WebViewDialog(const wxString& title, const std::wstring& system_dir, const std::wstring& bundle_dir)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      cell_(new Cell{new ClientHandler(system_dir, bundle_dir)}) {}

WebViewDialog::~WebViewDialog() { delete cell_; }

void WebViewDialog::CreateBrowser(const std::string& url) {
  // Made from the window's own queue, once its maker is done: the runtime's view runs an event
  // loop of its own while it is made, and whatever that loop runs (the main window closing, say)
  // then finds the window made and known. Nothing is made once the window is closed.
  CallAfter([this, url] {
    if (IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(this))) return;
    platform::cef::CefWindowInfo info;
    const wxSize size = GetClientSize();
    info.SetAsChild(this, platform::cef::CefRect{0, 0, size.x, size.y});
    creating_ = true;
    platform::cef::CefBrowserHost::CreateBrowser(info, cell_->handler.get(), url, platform::cef::CefBrowserSettings(),
                                                 nullptr);
    creating_ = false;
    if (closed_while_creating_) {
      Destroy();
      return;
    }
    // A window that the user has left meanwhile (another window opened while the page was made)
    // stays where it is: its page takes the keys once the window is active again.
    if (IsActive()) FocusPage();
  });
}

void WebViewDialog::FocusPage() {
  // The keys go to the page, the view that the runtime made in the window: until a widget of
  // the window holds the focus, none of them reaches the window's handlers, Escape included.
  if (close_on_escape_ && !GetChildren().empty()) GetChildren().back()->SetFocus();
}

void WebViewDialog::OnActivate(wxActivateEvent& event) {
  if (event.GetActive() && !creating_) FocusPage();
  event.Skip();
}

void WebViewDialog::OnClose(wxCloseEvent& event) {
  // Closed from inside the view's own event loop: the window goes once the view is made.
  if (creating_) {
    closed_while_creating_ = true;
    Hide();
    return;
  }
  event.Skip();
}

void WebViewDialog::SetPageSize(const wxSize& size_at_96_dpi) {
  SetClientSize(FromDIP(size_at_96_dpi));
  SetMinSize(GetSize());
}

void WebViewDialog::CloseOnEscape() { close_on_escape_ = true; }

void WebViewDialog::OnCharHook(wxKeyEvent& event) {
  if (close_on_escape_ && event.GetKeyCode() == WXK_ESCAPE) {
    Close();
    return;
  }
  event.Skip();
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
