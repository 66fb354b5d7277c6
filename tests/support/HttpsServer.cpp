/*
 * Serves fixed pages over https from a python3 child, so that a test can point a real client at
 * it. The constructor makes a certificate, writes the pages and a manifest to disk, spawns the
 * script and waits for the port it prints. From then on the two processes share only files: the
 * script appends the paths asked for, and the parent reads them back.
 */
#include "support/HttpsServer.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

namespace yoreva::testing {
namespace {

// A path must match whole, query included: "/a?x=1" does not find "/a". Each path is recorded
// before its answer goes out, so a client that has its answer finds it listed. Ten seconds without
// a connection also use up one of the counted turns.
const char* const kScript = R"(
import http.server, ssl, sys
pages = {}
for line in open(sys.argv[4], encoding="utf-8"):
    path, file = line.rstrip("\n").split("\t")
    pages[path] = open(file, "rb").read()
record = open(sys.argv[5], "a", buffering=1)
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        record.write(self.path + "\n")
        body = pages.get(self.path)
        self.send_response(404 if body is None else 200)
        body = b"not found" if body is None else body
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 10
print(server.server_address[1], flush=True)
for _ in range(int(sys.argv[3])):
    server.handle_request()
)";

}  // namespace

HttpsServer::HttpsServer(const boost::filesystem::path& dir, const std::map<std::string, std::string>& pages,
                         int requests)
    : dir_(dir) {
  const std::string key = (dir_ / "key.pem").string();
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                              " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                              key + "' -out '" + certificate().string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    problem_ = "openssl cannot make a certificate here";
    return;
  }
  std::ostringstream manifest;
  int index = 0;
  // Pages are stored under numbers, as a path holds slashes: "/a" and "/b" become page0 and page1.
  for (const auto& [path, body] : pages) {
    const auto file = dir_ / ("page" + std::to_string(index++));
    write_file(file, body);
    manifest << path << '\t' << file.string() << '\n';
  }
  write_file(dir_ / "pages.txt", manifest.str());
  write_file(dir_ / "requested.txt", "");

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    problem_ = "no pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 1 loses the close-on-exec flag, so the child keeps just that end.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string count = std::to_string(requests);
  const std::string cert = certificate().string();
  const std::string manifest_file = (dir_ / "pages.txt").string();
  const std::string record_file = (dir_ / "requested.txt").string();
  const char* argv[] = {"python3", "-c", kScript, cert.c_str(), key.c_str(), count.c_str(),
                        manifest_file.c_str(), record_file.c_str(), nullptr};
  // A failed spawn leaves the pid unspecified, and the destructor must not signal a stray one.
  if (posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // Ends at the newline, at end of file when the child dies, or after ten silent seconds.
  std::string line;
  char c;
  pollfd p{out[0], POLLIN, 0};
  while (pid_ > 0 && ::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  if (!line.empty()) port_ = std::stoi(line);
  if (port_ == 0) problem_ = "python3 cannot serve https here";
}

HttpsServer::~HttpsServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::vector<std::string> HttpsServer::requested() const {
  std::vector<std::string> paths;
  std::istringstream in(read_file(dir_ / "requested.txt"));
  for (std::string path; std::getline(in, path);) paths.push_back(path);
  return paths;
}

}  // namespace yoreva::testing
