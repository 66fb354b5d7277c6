/*
 * Maps entry names to files below one folder. Reads, additions and listings pass the name through
 * join, which refuses one that leaves the folder, and then work on the resulting file path. Both
 * additions end in the stream overload, which makes the parent folder and then writes the file.
 * The temporary variant turns durable_ off, lends its own shared pointer to the streams it opens,
 * and deletes its folder when destroyed.
 */
#include "core/io/ResourceDir.h"

#include "common/logger/Logger.h"
#include "common/util/Guid.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceAbsolute.h"

#include <boost/filesystem/operations.hpp>

namespace yoreva::core {

namespace fs = boost::filesystem;

ResourceDir::ResourceDir(std::wstring path) : path_(std::move(path)) {}

ResourceEntry ResourceDir::location() const { return ResourceEntry(ResourceAbsolute::instance(), path_); }

// Sets out only when it answers true.
bool ResourceDir::join(const std::wstring& path, std::wstring& out) const {
  if (!stays_inside(path)) {
    log_refused_name(path);
    return false;
  }
  // "\\" separates folders in names from documents and archives, here as everywhere.
  out = join_path(path_, with_slashes(path));
  return true;
}

std::unique_ptr<std::istream> ResourceDir::get_input_stream(const std::wstring& path) const {
  std::wstring file;
  if (!join(path, file)) return nullptr;
  return open_existing_file(fs_path(file));
}

bool ResourceDir::add_entry(const std::wstring& path, const ResourceEntry& source) {
  auto stream = source.get_input_stream();
  if (!stream) return false;
  return add_entry(path, std::move(stream));
}

bool ResourceDir::add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream) {
  // Takes the stream over at once, so it is closed on return whether or not the entry was written.
  const std::unique_ptr<std::istream> in = std::move(stream);
  if (!in || in->fail()) return false;
  std::wstring name;
  if (!join(path, name)) return false;
  const fs::path file = fs_path(name);
  try {
    const fs::path parent = file.parent_path();
    boost::system::error_code ec;
    const fs::file_status st = fs::status(parent, ec);
    // A folder whose status cannot be read is treated like a missing one: create_directories makes
    // it, accepts one that is already there, or throws into the handler below.
    if (!parent.empty() && (ec || st.type() == fs::file_not_found)) fs::create_directories(parent);
  } catch (const std::exception& e) {
    LOG(log::Error, "create_directories error: %s", e.what());
    return false;
  }
  return replace_file_with(file, [&](const ByteSink& sink) { return copy_stream(*in, sink); }, durable_);
}

std::vector<std::wstring> ResourceDir::filelist(const std::wstring& folder) const {
  std::vector<std::wstring> names;
  std::wstring dir;
  if (!join(folder, dir)) return names;
  try {
    for (fs::directory_iterator it(fs_path(dir)), end; it != end; ++it) {
      names.push_back(with_slashes(join_path(folder, from_utf8(it->path().filename().string()))));
    }
  } catch (const std::exception& e) {
    LOG(log::Error, L"Iterating dirctory error: %s", from_utf8(e.what()));
  }
  return names;
}

// Checks the name itself instead of calling join, so asking about a refused name logs nothing.
bool ResourceDir::is_directory(const std::wstring& path) const {
  if (!stays_inside(path)) return false;
  const std::wstring dir = join_path(path_, with_slashes(path));
  boost::system::error_code ec;
  return fs::is_directory(fs_path(dir), ec) && !ec;
}

// durable_ belongs to the base class, so it can only be set in the body, after the base has been
// built.
TemporaryResourceDir::TemporaryResourceDir(std::wstring path) : ResourceDir(std::move(path)) { durable_ = false; }

std::shared_ptr<TemporaryResourceDir> TemporaryResourceDir::create(const std::wstring& base) {
  const std::wstring name = from_utf8("yrs_" + make_guid_string());
  const std::wstring path = wide_path(fs_path(base) / fs_path(name));
  LOG(log::Debug, "Creating temp dir %s", to_utf8(path));
  try {
    fs::create_directories(fs_path(path));
  } catch (const std::exception& e) {
    LOG(log::Error, "Creating temp dir %s : %s", to_utf8(path), e.what());
  }
  // make_shared cannot reach the private constructor. A shared pointer has to own the object
  // before location or get_input_stream calls shared_from_this.
  return std::shared_ptr<TemporaryResourceDir>(new TemporaryResourceDir(path));
}

TemporaryResourceDir::~TemporaryResourceDir() {
  // remove_all takes everything below path_, so an empty path is skipped. Errors are caught
  // because an exception that leaves a destructor ends the program.
  if (path_.empty()) return;
  LOG(log::Debug, "Removing temp dir %s", to_utf8(path_));
  try {
    fs::remove_all(fs_path(path_));
  } catch (const std::exception& e) {
    LOG(log::Error, "Removing temp dir %s", e.what());
  }
}

ResourceEntry TemporaryResourceDir::location() const {
  // In a const method shared_from_this points to a const object, while an entry holds a mutable
  // container, hence the cast.
  return ResourceEntry(std::const_pointer_cast<TemporaryResourceDir>(shared_from_this()), L"");
}

std::unique_ptr<std::istream> TemporaryResourceDir::get_input_stream(const std::wstring& path) const {
  std::wstring file;
  if (!join(path, file)) return nullptr;
  return open_existing_file(fs_path(file), shared_from_this());
}

}  // namespace yoreva::core
