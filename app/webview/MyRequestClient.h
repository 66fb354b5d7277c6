#pragma once
// The client of the song index request: it gathers the body and, at the end, hands the request's
// status to its completion function. Runtime thread only; the completion is set right after the
// request starts, in the same task, and is released once called.
//
// A song index is a few hundred kilobytes at the most; a body that announces or would grow past
// kMaxBodyBytes stops the request, is not kept, and completes as a failed request.
#include "platform/cef/CefURLRequest.h"

#include <cstddef>
#include <functional>
#include <string>

namespace yoreva::app {

class MyRequestClient : public platform::cef::CefURLRequestClient {
 public:
  using Completion = std::function<void(platform::cef::cef_urlrequest_status_t)>;

  static constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

  void OnRequestComplete(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request) override;
  void OnUploadProgress(platform::cef::CefRefPtr<platform::cef::CefURLRequest>, std::int64_t, std::int64_t) override {}
  void OnDownloadProgress(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request, std::int64_t current,
                          std::int64_t total) override;
  void OnDownloadData(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request, const void* data,
                      std::size_t data_length) override;
  Completion completion;
  std::string body;

 private:
  // Stops the request and lets go of the body.
  void Refuse(platform::cef::CefRefPtr<platform::cef::CefURLRequest> request);

  bool too_large_ = false;
  IMPLEMENT_REFCOUNTING(MyRequestClient);
};

}  // namespace yoreva::app
