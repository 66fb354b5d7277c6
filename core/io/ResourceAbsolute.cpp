/*
 * Opens, lists and replaces files by full path through Boost.Filesystem. Exceptions raised while
 * opening for reading or listing end here, as an Error record and an empty pointer or a shorter
 * list. The one shared instance is made during static initialisation.
 */
#include "core/io/ResourceAbsolute.h"

#include "common/logger/Logger.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/operations.hpp>

namespace yoreva::core {

namespace fs = boost::filesystem;

// The static inside the function is built on the first call, so code of another source file that
// asks for the instance during its own static initialisation still finds it made.
const std::shared_ptr<ResourceAbsolute>& ResourceAbsolute::instance() {
  static const std::shared_ptr<ResourceAbsolute> the_instance = std::make_shared<ResourceAbsolute>();
  return the_instance;
}

namespace {
// Made before the program's entry function runs, like every other process-wide container.
[[maybe_unused]] const bool instance_made = (ResourceAbsolute::instance(), true);
}  // namespace

std::unique_ptr<std::istream> ResourceAbsolute::get_input_stream(const std::wstring& path) const {
  try {
    return open_existing_file(fs_path(path));
  } catch (const std::exception& e) {
    LOG(log::Error, "filesystem error: %s", e.what());
    return nullptr;
  }
}

std::unique_ptr<std::ostream> ResourceAbsolute::get_output_stream(const std::wstring& path) {
  return std::make_unique<fs::ofstream>(fs_path(path), std::ios::out | std::ios::binary | std::ios::trunc);
}

std::vector<std::wstring> ResourceAbsolute::filelist(const std::wstring& folder) const {
  std::vector<std::wstring> names;
  try {
    for (fs::directory_iterator it(fs_path(folder)), end; it != end; ++it) {
      names.push_back(wide_path(it->path()));
    }
  } catch (const std::exception& e) {
    // The names gathered before the error are still returned.
    LOG(log::Error, L"Iterating dirctory error: %s", from_utf8(e.what()));
  }
  return names;
}

bool ResourceAbsolute::is_directory(const std::wstring& path) const {
  boost::system::error_code ec;
  // The error_code form does not throw: a missing path gives false.
  return fs::is_directory(fs_path(path), ec) && !ec;
}

bool ResourceAbsolute::replace_file(const std::wstring& path, const char* data, std::size_t size) {
  return replace_file_with(
      fs_path(path), [&](const ByteSink& sink) { return sink(data, size); }, true);
}

}  // namespace yoreva::core
