#include "app/Folders.h"

#include "common/util/Utf.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace yoreva::app {

namespace fs = boost::filesystem;

namespace {

// An environment variable that names an absolute path; the conventions ignore relative ones.
std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string home_dir() {
  std::string home = absolute_env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

std::string config_home() {
  const std::string config = absolute_env("XDG_CONFIG_HOME");
  return config.empty() ? home_dir() + "/.config" : config;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path, as the user-dirs file writes it.
std::string documents_from_user_dirs() {
  std::ifstream in(config_home() + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home_dir() + value.substr(5);
    return value.empty() || value[0] != '/' ? std::string() : value;
  }
  return {};
}

}  // namespace

std::wstring executable_dir() {
  boost::system::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return from_utf8(fs::current_path(ec).string());
  return from_utf8(exe.parent_path().string());
}

std::wstring user_data_dir() {
  const std::string data = absolute_env("XDG_DATA_HOME");
  return from_utf8(data.empty() ? home_dir() + "/.local/share" : data);
}

std::wstring user_cache_dir() {
  const std::string cache = absolute_env("XDG_CACHE_HOME");
  return from_utf8(cache.empty() ? home_dir() + "/.cache" : cache);
}

std::wstring user_documents_dir() {
  std::string documents = absolute_env("XDG_DOCUMENTS_DIR");
  if (documents.empty()) documents = documents_from_user_dirs();
  if (documents.empty()) documents = home_dir() + "/Documents";
  return from_utf8(documents);
}

std::wstring system_temp_dir() {
  const std::string temp = absolute_env("TMPDIR");
  return from_utf8(temp.empty() ? "/tmp" : temp);
}

std::wstring join_path(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}

bool ensure_folder(const std::wstring& folder, std::string& error) {
  const fs::path path = core::fs_path(folder);
  boost::system::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::directory_file) return true;
  fs::create_directories(path, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  if (!fs::is_directory(path, ec)) {
    error = "not a folder";
    return false;
  }
  return true;
}

}  // namespace yoreva::app
