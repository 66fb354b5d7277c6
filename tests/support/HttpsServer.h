#pragma once
// An https server for tests: a child process (python3) on 127.0.0.1 and a port of the system's
// choice, with a certificate for that address made for it (openssl). It answers GET requests
// from a table of paths (200 with the page, 404 for any other path), records every path asked
// for, and ends after `requests` connections or when it is destroyed. A client that does not
// trust the certificate counts as a connection and gets nothing.
#include <boost/filesystem/path.hpp>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace yoreva::testing {

class HttpsServer {
 public:
  // Keeps its certificate, pages and records in `dir`, which must outlive it.
  HttpsServer(const boost::filesystem::path& dir, const std::map<std::string, std::string>& pages, int requests = 8);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Why it does not serve ("" when it does): the tools it stands on are missing.
  const std::string& problem() const { return problem_; }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  // The certificate to trust (PEM).
  boost::filesystem::path certificate() const { return dir_ / "cert.pem"; }
  // The paths that were asked for, in order.
  std::vector<std::string> requested() const;

 private:
  boost::filesystem::path dir_;
  std::string problem_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace yoreva::testing
