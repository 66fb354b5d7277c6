#pragma once
// URL requests of the runtime, on the HTTP layer (http and https only, TLS verified). A request
// runs on a thread of its own; its client's calls come on the runtime's thread, in order:
// progress and data as the body arrives, then the completion. A response without
// Content-Length is read to its end (the total is then -1).
#include "platform/cef/CefBrowser.h"

#include <cstdint>

namespace platform::cef {

enum cef_urlrequest_status_t { UR_UNKNOWN = 0, UR_SUCCESS, UR_IO_PENDING, UR_CANCELED, UR_FAILED };

class CefURLRequest;

class CefURLRequestClient : public virtual CefBaseRefCounted {
 public:
  virtual void OnRequestComplete(CefRefPtr<CefURLRequest> request) = 0;
  virtual void OnUploadProgress(CefRefPtr<CefURLRequest>, std::int64_t, std::int64_t) {}
  virtual void OnDownloadProgress(CefRefPtr<CefURLRequest> request, std::int64_t current, std::int64_t total) = 0;
  virtual void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, std::size_t data_length) = 0;
};

class CefURLRequest : public virtual CefBaseRefCounted {
 public:
  // Starts the request (GET or POST without a body); null when the runtime is not running.
  static CefRefPtr<CefURLRequest> Create(CefRefPtr<CefRequest> request, CefRefPtr<CefURLRequestClient> client,
                                         CefRefPtr<CefRequestContext> request_context);
  virtual CefRefPtr<CefRequest> GetRequest() = 0;
  virtual CefRefPtr<CefURLRequestClient> GetClient() = 0;
  virtual cef_urlrequest_status_t GetRequestStatus() = 0;
  virtual ErrorCode GetRequestError() = 0;
  // The response's status (0 before it arrived).
  virtual CefRefPtr<CefResponse> GetResponse() = 0;
  // Stops it: completion comes with UR_CANCELED, no more data after.
  virtual void Cancel() = 0;
};

}  // namespace platform::cef
