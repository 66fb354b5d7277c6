#include "platform/cef/CefResourceManager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace platform::cef {

namespace {

// The address without its query and fragment.
std::string without_query(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

class DirectoryProvider : public CefResourceManager::Provider {
 public:
  DirectoryProvider(std::string url_path, std::string directory)
      : url_path_(std::move(url_path)), directory_(std::move(directory)) {
    while (!directory_.empty() && directory_.back() == '/') directory_.pop_back();
  }
  CefRefPtr<CefResourceHandler> OnRequest(const CefResourceManager::Request& request) override {
    std::string relative;
    if (!CefResourceManager::RelativePath(request.url, url_path_, relative)) return nullptr;
    const std::string path = directory_ + "/" + relative;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    return CefResourceManager::StreamHandler(relative, &in);
  }

 private:
  std::string url_path_;
  std::string directory_;
};

}  // namespace

CefRefPtr<CefResourceHandler> CefResourceManager::StreamHandler(const std::string& name, std::istream* stream) {
  if (!stream || !*stream) return nullptr;
  std::string data((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
  if (stream->bad()) return nullptr;
  const std::size_t dot = name.find_last_of("./");
  const std::string extension = dot != std::string::npos && name[dot] == '.' ? name.substr(dot + 1) : "";
  return new CefStreamResourceHandler(CefGetMimeType(extension), std::move(data));
}

bool CefResourceManager::RelativePath(const std::string& url, const std::string& url_path, std::string& relative) {
  const std::string path = without_query(url);
  const std::string prefix = url_path + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string decoded = CefURIDecode(path.substr(prefix.size()));
  if (decoded.find('\\') != std::string::npos || decoded.find('\0') != std::string::npos) return false;
  // Every part a plain name: no root, no empty part, no "." or "..".
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = decoded.find('/', at);
    const std::string part = decoded.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  relative = decoded;
  return true;
}

void CefResourceManager::AddDirectoryProvider(const std::string& url_path, const std::string& directory_path, int order,
                                              const std::string& identifier) {
  AddProvider(new DirectoryProvider(url_path, directory_path), order, identifier);
}

void CefResourceManager::AddProvider(Provider* provider, int order, const std::string& identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  Entry entry{order, identifier, std::unique_ptr<Provider>(provider)};
  // After every provider of the same or a lower order.
  auto at = std::upper_bound(providers_.begin(), providers_.end(), order,
                             [](int o, const Entry& e) { return o < e.order; });
  providers_.insert(at, std::move(entry));
}

void CefResourceManager::RemoveProviders(const std::string& identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  providers_.erase(std::remove_if(providers_.begin(), providers_.end(),
                                  [&](const Entry& e) { return e.identifier == identifier; }),
                   providers_.end());
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                            CefRefPtr<CefRequest>, CefRefPtr<CefRequestCallback>) {
  return RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                                     CefRefPtr<CefRequest> request) {
  if (!request) return nullptr;
  Request r{request->GetURL().ToString(), without_query(request->GetURL().ToString())};
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& entry : providers_) {
    if (CefRefPtr<CefResourceHandler> handler = entry.provider->OnRequest(r)) return handler;
  }
  return nullptr;
}

}  // namespace platform::cef
