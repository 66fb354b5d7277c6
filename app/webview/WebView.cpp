#include "app/webview/WebView.h"

#include "common/logger/Logger.h"

#include <wx/intl.h>
#include <wx/webview.h>

namespace yoreva::app {

bool cef_started = false;

bool InitializeCef() {
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendWebKit)) {
    LOG(log::Error, "[webview] WebKitGTK is not available");
    return false;
  }
  cef_started = true;
  return true;
}

void ShutdownCef() { cef_started = false; }

namespace {
constexpr long kPageStyle = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER;
}

AboutDialog::AboutDialog(wxWindow* frame)
    : wxDialog(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, kPageStyle) {
  SetClientSize(FromDIP(wxSize(620, 400)));
  SetMinSize(GetSize());
}

HomeDialog::HomeDialog(wxWindow* frame) : wxDialog(frame, wxID_ANY, _("HOME"), wxDefaultPosition, wxDefaultSize, kPageStyle) {
  SetClientSize(FromDIP(wxSize(800, 600)));
  SetMinSize(GetSize());
}

WelcomeDialog::WelcomeDialog(wxWindow* frame)
    : wxDialog(frame, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, kPageStyle) {
  SetClientSize(FromDIP(wxSize(800, 600)));
  SetMinSize(GetSize());
}

}  // namespace yoreva::app
