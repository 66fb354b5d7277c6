/*
 * Finds the program's and the user's folders from the environment, /proc and the home folder, and
 * joins or creates paths. The data, cache and temp lookups only build a name without checking it,
 * so ensure_folder is the step that makes such a folder exist.
 */
#include "app/Folders.h"

#include "common/util/UserFolders.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>

namespace yoreva::app {

namespace fs = boost::filesystem;

namespace {

// An environment variable that names an absolute path; the conventions ignore relative ones.
std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails the second test, since its first character is the terminator; unset,
  // empty and relative values all lead to the caller's default.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

}  // namespace

std::wstring executable_dir() {
  boost::system::error_code ec;
  // If the link cannot be read, the current folder stands in for the executable's.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return from_utf8(fs::current_path(ec).string());
  return from_utf8(exe.parent_path().string());
}

std::wstring user_data_dir() {
  const std::string data = absolute_env("XDG_DATA_HOME");
  return from_utf8(data.empty() ? user_home_dir() + "/.local/share" : data);
}

std::wstring user_cache_dir() {
  const std::string cache = absolute_env("XDG_CACHE_HOME");
  return from_utf8(cache.empty() ? user_home_dir() + "/.cache" : cache);
}

// The qualified name reaches the function of the outer namespace; unqualified, this one would call
// itself without end.
std::wstring user_documents_dir() { return yoreva::user_documents_dir(); }

std::wstring system_temp_dir() {
  const std::string temp = absolute_env("TMPDIR");
  return from_utf8(temp.empty() ? "/tmp" : temp);
}

std::wstring user_files_dir(const std::wstring& path) {
  if (path.empty() || path.front() == L'/') return path;
  const std::wstring documents = user_documents_dir();
  boost::system::error_code ec;
  const std::wstring inside = join_path(documents, path);
  // The error_code overload does not throw: a path that cannot be examined counts as no folder.
  if (fs::is_directory(core::fs_path(inside), ec)) return inside;
  if (fs::is_directory(core::fs_path(documents), ec)) return documents;
  return from_utf8(user_home_dir());
}

std::wstring join_path(const std::wstring& folder, const std::wstring& name) {
  // "/" and "a" give "/a", without a doubled slash.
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
  // Success is reported only once a folder is really there.
  if (!fs::is_directory(path, ec)) {
    error = "not a folder";
    return false;
  }
  return true;
}

}  // namespace yoreva::app
