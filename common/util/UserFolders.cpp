#include "common/util/UserFolders.h"

#include "common/util/Utf.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace yoreva {
namespace {

// An environment variable that names an absolute path; the conventions ignore relative ones.
std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path in quotes, as xdg-user-dirs writes it; empty
// when there is no usable line.
std::string documents_from_user_dirs() {
  std::string config = absolute_env("XDG_CONFIG_HOME");
  if (config.empty()) config = user_home_dir() + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  const std::string key = "XDG_DOCUMENTS_DIR=";
  std::string line;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = user_home_dir() + value.substr(5);
    return value.empty() || value[0] != '/' ? std::string() : value;
  }
  return {};
}

}  // namespace

std::string user_home_dir() {
  std::string home = absolute_env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

std::wstring user_documents_dir() {
  std::string documents = absolute_env("XDG_DOCUMENTS_DIR");
  if (documents.empty()) documents = documents_from_user_dirs();
  if (documents.empty()) documents = user_home_dir() + "/Documents";
  return from_utf8(documents);
}

}  // namespace yoreva
