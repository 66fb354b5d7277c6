#include "core/io/TemporaryResource.h"

#include "common/logger/Logger.h"
#include "common/util/Guid.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceAbsolute.h"

#include <boost/filesystem/operations.hpp>

namespace yoreva::core {

namespace fs = boost::filesystem;

TemporaryResource::TemporaryResource(ResourceEntry location) : location_(std::move(location)) {}

ResourceEntry TemporaryResource::create(const std::wstring& folder) {
  boost::system::error_code ec;
  if (!fs::is_directory(fs_path(folder), ec) || ec) return {};
  const std::wstring path = wide_path(fs_path(folder) / make_guid_string());
  std::shared_ptr<TemporaryResource> file(new TemporaryResource(ResourceEntry(ResourceAbsolute::instance(), path)));
  return ResourceEntry(file, path);
}

TemporaryResource::~TemporaryResource() {
  try {
    const fs::path file = fs_path(location_.path);
    boost::system::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!ec && st.type() != fs::file_not_found && st.type() != fs::status_error) fs::remove(file);
  } catch (const std::exception& e) {
    LOG(log::Error, "Removing temp file %s", e.what());
  }
}

std::unique_ptr<std::istream> TemporaryResource::get_input_stream(const std::wstring&) const {
  try {
    return open_existing_file(fs_path(location_.path), shared_from_this());
  } catch (const std::exception& e) {
    LOG(log::Error, "filesystem error: %s", e.what());
    return nullptr;
  }
}

}  // namespace yoreva::core
