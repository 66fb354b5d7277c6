#pragma once
// The client of the song index request: it gathers the body and, at the end, hands the request's
// status to its completion function. Runtime thread only; the completion is set right after the
// request starts, in the same task, and is released once called.
#include "platform/cef/CefURLRequest.h"

#include <functional>
#include <string>

namespace yoreva::app {

class MyRequestClient : public platform::cef::CefURLRequestClient {
 public:
  using Completion = std::function<void(platform::cef::cef_urlrequest_status_t)>;

  void OnRequestComplete(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) override;
  void OnUploadProgress(platform::cef::CefRefPtr<platform::cef::CefURLRequest>, std::int64_t, std::int64_t) override {}
  void OnDownloadProgress(platform::cef::CefRefPtr<platform::cef::CefURLRequest>, std::int64_t, std::int64_t) override {}
  void OnDownloadData(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request, const void* data,
                      std::size_t data_length) override;
  Completion completion;
  std::string body;

 private:
  IMPLEMENT_REFCOUNTING(MyRequestClient);
};

}  // namespace yoreva::app
