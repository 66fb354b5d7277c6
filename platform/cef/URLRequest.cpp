// URL requests on the HTTP layer: each on a thread of its own, its client's calls queued on the
// runtime's thread. A transfer waits while kMaxQueuedChunks of its chunks are queued there, so a
// slow runtime thread slows the transfer instead of letting the body pile up in the queue. The
// runtime's shut-down cancels the requests still under way and waits for their threads.
#include "platform/cef/CefURLRequest.h"
#include "platform/cef/Internal.h"
#include "platform/wininet/WinInet.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::cef {

namespace {

namespace net = platform::wininet;

// Four chunks of 16 KiB, as much as the HTTP layer itself holds unread, keep the runtime's thread
// fed while the next one is read.
constexpr int kMaxQueuedChunks = 4;
constexpr std::size_t kChunkBytes = 16384;

class URLRequest : public CefURLRequest {
 public:
  URLRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefURLRequestClient> client)
      : request_(std::move(request)), client_(std::move(client)), response_(CefResponse::Create()) {}

  CefRefPtr<CefRequest> GetRequest() override { return request_; }
  CefRefPtr<CefURLRequestClient> GetClient() override { return client_; }
  cef_urlrequest_status_t GetRequestStatus() override { return status_; }
  ErrorCode GetRequestError() override { return error_; }
  CefRefPtr<CefResponse> GetResponse() override { return response_; }
  // Also from another thread: a transfer that waits for the server ends at once.
  void Cancel() override {
    {
      std::lock_guard<std::mutex> lock(transfer_mutex_);
      cancelled_ = true;
      if (transfer_) net::InternetCancelRequest(transfer_);
    }
    // Taken once, so that a transfer about to wait for room sees the cancel or is woken by it.
    { std::lock_guard<std::mutex> lock(flow_mutex_); }
    flow_.notify_all();
  }
  bool Ended() const { return ended_; }

  void Run() {
    const ErrorCode error = Transfer();
    ended_ = true;
    CefRefPtr<URLRequest> self(this);
    CefPostTask(TID_UI, [self, error] {
      if (self->cancelled_) {
        self->status_ = UR_CANCELED;
        self->error_ = ERR_ABORTED;
      } else {
        self->status_ = error == ERR_NONE ? UR_SUCCESS : UR_FAILED;
        self->error_ = error;
      }
      self->client_->OnRequestComplete(self.get());
    });
  }

 private:
  // Posts a client call, made unless the request was cancelled by then, once fewer than
  // kMaxQueuedChunks calls are queued; false when cancelled meanwhile or the runtime has stopped.
  template <class F>
  bool Deliver(F f) {
    {
      std::unique_lock<std::mutex> lock(flow_mutex_);
      flow_.wait(lock, [this] { return queued_ < kMaxQueuedChunks || cancelled_; });
      if (cancelled_) return false;
      ++queued_;
    }
    CefRefPtr<URLRequest> self(this);
    const bool posted = CefPostTask(TID_UI, [self, f] {
      if (!self->cancelled_) f(self);
      self->Delivered();
    });
    if (!posted) Delivered();
    return posted;
  }

  void Delivered() {
    {
      std::lock_guard<std::mutex> lock(flow_mutex_);
      --queued_;
    }
    flow_.notify_all();
  }

  ErrorCode Transfer() {
    const std::string url = request_->GetURL().ToString();
    const std::string method = request_->GetMethod().empty() ? "GET" : request_->GetMethod().ToString();
    char host[1024] = {0}, path[8192] = {0};
    net::URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (!net::InternetCrackUrlA(url.c_str(), 0, 0, &parts)) return ERR_INVALID_URL;
    if (parts.nScheme != net::INTERNET_SCHEME_HTTP && parts.nScheme != net::INTERNET_SCHEME_HTTPS) {
      return ERR_DISALLOWED_URL_SCHEME;
    }
    struct Handle {
      net::HINTERNET h;
      ~Handle() {
        if (h) net::InternetCloseHandle(h);
      }
    };
    Handle session{net::InternetOpenW(L"", net::INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
    if (!session.h) return ERR_FAILED;
    Handle connection{net::InternetConnectA(session.h, host, parts.nPort, nullptr, nullptr,
                                            net::INTERNET_SERVICE_HTTP, 0, 0)};
    if (!connection.h) return ERR_FAILED;
    net::DWORD flags = net::INTERNET_FLAG_RELOAD | net::INTERNET_FLAG_NO_CACHE_WRITE;
    if (parts.nScheme == net::INTERNET_SCHEME_HTTPS) flags |= net::INTERNET_FLAG_SECURE;
    Handle request{net::HttpOpenRequestA(connection.h, method.c_str(), path[0] ? path : "/", nullptr, nullptr, nullptr,
                                         flags, 0)};
    if (!request.h) return ERR_FAILED;
    // The handle that a cancel stops, known to `Cancel` until just before it is closed.
    struct Cancellable {
      URLRequest& owner;
      explicit Cancellable(URLRequest& o, net::HINTERNET h) : owner(o) {
        std::lock_guard<std::mutex> lock(owner.transfer_mutex_);
        owner.transfer_ = h;
        if (owner.cancelled_) net::InternetCancelRequest(h);
      }
      ~Cancellable() {
        std::lock_guard<std::mutex> lock(owner.transfer_mutex_);
        owner.transfer_ = nullptr;
      }
    } cancellable(*this, request.h);
    if (!net::HttpSendRequestA(request.h, nullptr, 0, nullptr, 0)) {
      const net::DWORD e = net::GetLastError();
      if (e == net::ERROR_INTERNET_NAME_NOT_RESOLVED) return ERR_NAME_NOT_RESOLVED;
      if (e == net::ERROR_INTERNET_CANNOT_CONNECT) return ERR_CONNECTION_REFUSED;
      if (e == net::ERROR_INTERNET_TIMEOUT) return ERR_TIMED_OUT;
      if (e == net::ERROR_INTERNET_SECURE_FAILURE) return ERR_SSL_PROTOCOL_ERROR;
      return ERR_FAILED;
    }
    net::DWORD status = 0, size = sizeof status;
    if (!net::HttpQueryInfoW(request.h, net::HTTP_QUERY_STATUS_CODE | net::HTTP_QUERY_FLAG_NUMBER, &status, &size,
                             nullptr)) {
      return ERR_INVALID_RESPONSE;
    }
    response_->SetStatus(int(status));
    // The length is optional: without it the body is read to its end.
    std::int64_t total = -1;
    net::DWORD length = 0;
    size = sizeof length;
    if (net::HttpQueryInfoW(request.h, net::HTTP_QUERY_CONTENT_LENGTH | net::HTTP_QUERY_FLAG_NUMBER, &length, &size,
                            nullptr)) {
      total = std::int64_t(length);
    }
    std::int64_t received = 0;
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
      if (cancelled_) return ERR_ABORTED;
      net::DWORD read = 0;
      if (!net::InternetReadFile(request.h, buffer.data(), net::DWORD(buffer.size()), &read)) return ERR_FAILED;
      if (read == 0) break;
      received += read;
      auto bytes = std::make_shared<std::string>(buffer.data(), read);
      const bool delivered = Deliver([bytes, received, total](CefRefPtr<URLRequest> self) {
        self->client_->OnDownloadProgress(self.get(), received, total);
        self->client_->OnDownloadData(self.get(), bytes->data(), bytes->size());
      });
      if (!delivered) return cancelled_ ? ERR_ABORTED : ERR_FAILED;
    }
    if (total >= 0 && received != total) return ERR_FAILED;
    return ERR_NONE;
  }

  CefRefPtr<CefRequest> request_;
  CefRefPtr<CefURLRequestClient> client_;
  CefRefPtr<CefResponse> response_;
  std::atomic<cef_urlrequest_status_t> status_{UR_IO_PENDING};
  std::atomic<ErrorCode> error_{ERR_NONE};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> ended_{false};
  std::mutex transfer_mutex_;
  net::HINTERNET transfer_ = nullptr;
  // The client calls queued on the runtime's thread and not yet made there.
  std::mutex flow_mutex_;
  std::condition_variable flow_;
  int queued_ = 0;
  IMPLEMENT_REFCOUNTING(URLRequest);
};

// The requests with their threads. Never destroyed: a shut-down may come from a static's
// destructor at exit.
struct Running {
  std::mutex mutex;
  std::vector<std::pair<CefRefPtr<URLRequest>, std::thread>> requests;
};

Running& running() {
  static Running* const r = new Running;
  return *r;
}

// Joins the threads whose transfers have ended (each ends just after its last post).
void reap_ended() {
  std::vector<std::pair<CefRefPtr<URLRequest>, std::thread>> ended;
  {
    Running& r = running();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto split = std::stable_partition(r.requests.begin(), r.requests.end(),
                                             [](const auto& entry) { return !entry.first->Ended(); });
    std::move(split, r.requests.end(), std::back_inserter(ended));
    r.requests.erase(split, r.requests.end());
  }
  for (auto& entry : ended) entry.second.join();
}

}  // namespace

void detail::stop_url_requests() {
  std::vector<std::pair<CefRefPtr<URLRequest>, std::thread>> all;
  {
    Running& r = running();
    std::lock_guard<std::mutex> lock(r.mutex);
    all.swap(r.requests);
  }
  for (auto& entry : all) entry.first->Cancel();
  for (auto& entry : all) entry.second.join();
}

CefRefPtr<CefURLRequest> CefURLRequest::Create(CefRefPtr<CefRequest> request, CefRefPtr<CefURLRequestClient> client,
                                               CefRefPtr<CefRequestContext>) {
  if (!request || !client || !CefPostTask(TID_UI, [] {})) return nullptr;
  reap_ended();
  CefRefPtr<URLRequest> url_request = new URLRequest(request, client);
  Running& r = running();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.requests.emplace_back(url_request, std::thread([url_request] { url_request->Run(); }));
  return url_request.get();
}

}  // namespace platform::cef
