#include "app/webview/MyRequestClient.h"

namespace yoreva::app {

void MyRequestClient::OnRequestComplete(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) {
  const platform::cef::cef_urlrequest_status_t status = request->GetRequestStatus();
  // Moved out first: the completion may hold this client.
  Completion done = std::move(completion);
  completion = nullptr;
  if (done) done(status);
}

void MyRequestClient::OnDownloadData(platform::cef::CefRefPtr<platform::cef::CefURLRequest>, const void* data,
                                     std::size_t data_length) {
  body.append(static_cast<const char*>(data), data_length);
}

}  // namespace yoreva::app
