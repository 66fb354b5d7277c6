/*
 * Collects the song index in memory and passes the request's final status to a completion that
 * runs at most once. Both the announced size and the bytes actually gathered are held to the
 * bound; going past either drops the body, cancels the request and turns the final status into a
 * failure.
 */
#include "app/webview/MyRequestClient.h"

#include "common/logger/Logger.h"
#include "common/util/HttpClient.h"

namespace yoreva::app {

void MyRequestClient::OnRequestComplete(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) {
  // A refused request was cancelled by this client, so its own status would not say why; it is
  // reported as UR_FAILED instead.
  const platform::cef::cef_urlrequest_status_t status =
      too_large_ ? platform::cef::UR_FAILED : request->GetRequestStatus();
  // Moved out first: the completion may hold this client.
  Completion done = std::move(completion);
  completion = nullptr;
  if (done) done(status);
}

void MyRequestClient::OnDownloadProgress(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request,
                                         std::int64_t current, std::int64_t total) {
  if (!too_large_ && !body_within(current, total, kMaxBodyBytes)) Refuse(request);
}

void MyRequestClient::OnDownloadData(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request, const void* data,
                                     std::size_t data_length) {
  if (too_large_) return;
  // Tested before appending: 4,000,000 bytes held plus a block of 300,000 would pass 4,194,304, so
  // the block is never stored.
  if (!body_within(static_cast<std::int64_t>(body.size() + data_length), -1, kMaxBodyBytes)) {
    Refuse(request);
    return;
  }
  body.append(static_cast<const char*>(data), data_length);
}

void MyRequestClient::Refuse(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) {
  LOG(log::Error, "[song_list] The song index is larger than %d bytes", static_cast<int>(kMaxBodyBytes));
  too_large_ = true;
  // Swapping with an empty string gives the memory back, where clear() may keep the capacity.
  std::string().swap(body);
  if (request) request->Cancel();
}

}  // namespace yoreva::app
