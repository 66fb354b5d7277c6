#include "app/webview/MyRequestClient.h"

#include "common/logger/Logger.h"

namespace yoreva::app {

void MyRequestClient::OnRequestComplete(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) {
  const platform::cef::cef_urlrequest_status_t status =
      too_large_ ? platform::cef::UR_FAILED : request->GetRequestStatus();
  // Moved out first: the completion may hold this client.
  Completion done = std::move(completion);
  completion = nullptr;
  if (done) done(status);
}

void MyRequestClient::OnDownloadData(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request, const void* data,
                                     std::size_t data_length) {
  if (too_large_) return;
  if (data_length > kMaxBodyBytes - body.size()) {
    Refuse(request);
    return;
  }
  body.append(static_cast<const char*>(data), data_length);
}

void MyRequestClient::Refuse(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) {
  LOG(log::Error, "[song_list] The song index is larger than %d bytes", static_cast<int>(kMaxBodyBytes));
  too_large_ = true;
  std::string().swap(body);
  if (request) request->Cancel();
}

}  // namespace yoreva::app
