#include "common/util/UserFolders.h"

#include "common/util/Utf.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace yoreva {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// The folder of the documents line in xdg-user-dirs' file: XDG_DOCUMENTS_DIR="$HOME/..." or an
// absolute path in quotes; empty when there is no usable line.
std::string user_dirs_documents(const std::string& home) {
  std::string config = environment("XDG_CONFIG_HOME");
  if (!absolute(config)) config = home.empty() ? std::string() : home + "/.config";
  if (config.empty()) return {};
  std::ifstream in(config + "/user-dirs.dirs");
  const std::string key = "XDG_DOCUMENTS_DIR=";
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) return {};
      value = home + value.substr(5);
    }
    return absolute(value) ? value : std::string();
  }
  return {};
}

}  // namespace

std::wstring user_documents_dir() {
  const std::string direct = environment("XDG_DOCUMENTS_DIR");
  if (absolute(direct)) return from_utf8(direct);
  std::string home = environment("HOME");
  if (!absolute(home)) home.clear();
  const std::string listed = user_dirs_documents(home);
  if (!listed.empty()) return from_utf8(listed);
  return home.empty() ? std::wstring() : from_utf8(home + "/Documents");
}

}  // namespace yoreva
