#pragma once
// The window of one web page: a top-level frame of its own holding one browser of the runtime,
// with its client handler. Derived windows set their size and query handler and then call
// `CreateBrowser` last in their constructor. GUI thread only.
#include "app/webview/ClientHandler.h"

#include <wx/frame.h>

#include <string>

namespace yoreva::app {

class WebViewDialog : public wxFrame {
 public:
  // The client handler serves the application's executable and bundle folders.
  explicit WebViewDialog(const wxString& title);
  // The same with the folders given.
  WebViewDialog(const wxString& title, const std::wstring& system_dir, const std::wstring& bundle_dir);
  ~WebViewDialog() override;

  ClientHandler& client_handler() const { return *cell_->handler; }

 protected:
  // Asks the runtime for the browser, as a child filling the client area, at the address, from
  // the window's event queue (the call returns at once).
  void CreateBrowser(const std::string& url);
  // The client size, given at 96 DPI, scaled to the screen's; the window may grow but not
  // shrink below the window size that belongs to it.
  void SetPageSize(const wxSize& size_at_96_dpi);
  // Escape closes the window, as its close box does; the page takes the keys once it is made
  // while the window is active, and whenever the window becomes active. Call before
  // `CreateBrowser`.
  void CloseOnEscape();

 private:
  void OnSize(wxSizeEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnActivate(wxActivateEvent& event);
  // Gives the page the keyboard, for the windows that Escape closes.
  void FocusPage();

  struct Cell {
    platform::cef::CefRefPtr<ClientHandler> handler;
  };
  Cell* cell_;
  bool creating_ = false;
  bool closed_while_creating_ = false;
  bool close_on_escape_ = false;
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::app
