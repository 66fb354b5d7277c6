#pragma once
// The resource manager of the runtime's wrapper: providers, each below a URL prefix, answer a
// browser's requests in the order of their `order` (then of their adding); the first that takes
// a request serves it. Providers are asked on the runtime's thread.
#include "platform/cef/CefBrowser.h"

#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::cef {

class CefResourceManager : public virtual CefBaseRefCounted {
 public:
  // One request as the providers see it: its full address and the address without query and
  // fragment.
  struct Request {
    std::string url;
    std::string path_url;
  };

  class Provider {
   public:
    virtual ~Provider() = default;
    // A handler when the provider serves the request, null when it leaves it to the next one.
    virtual CefRefPtr<CefResourceHandler> OnRequest(const Request& request) = 0;
  };

  CefResourceManager() = default;

  // Serves the files below `directory_path` (UTF-8) under `url_path` + "/". The rest of the path
  // is percent-decoded; it is refused, and the request fails, when it holds "..", "\", a NUL or
  // an empty part, or names no regular file, so that nothing outside the folder is read. The
  // content type comes from the file's extension.
  void AddDirectoryProvider(const std::string& url_path, const std::string& directory_path, int order,
                            const std::string& identifier);
  // Takes ownership of the provider.
  void AddProvider(Provider* provider, int order, const std::string& identifier);
  void RemoveProviders(const std::string& identifier);

  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback);
  // The handler of the first provider that takes the request; null when none does.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);

  // A handler serving the whole of a stream read at once, typed by the extension of `name`;
  // null when the stream is missing or fails while read.
  static CefRefPtr<CefResourceHandler> StreamHandler(const std::string& name, std::istream* stream);

  // The relative path below `url_path` + "/" that `url` names, percent-decoded; false when the
  // address is not below it or the path is refused as above.
  static bool RelativePath(const std::string& url, const std::string& url_path, std::string& relative);

 private:
  struct Entry {
    int order;
    std::string identifier;
    std::unique_ptr<Provider> provider;
  };
  std::mutex mutex_;
  std::vector<Entry> providers_;
  IMPLEMENT_REFCOUNTING(CefResourceManager);
};

}  // namespace platform::cef
