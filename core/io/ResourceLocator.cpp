/*
 * Turns path texts into entries, opens entries as containers and stores media under their digest.
 * resolve judges a path by its origin and looks at the disk only for a user's absolute path;
 * open_resource then examines the entry to choose the kind of container. load_resource joins the
 * two for paths that the user gave.
 */
#include "core/io/ResourceLocator.h"

#include "common/logger/Logger.h"
#include "common/util/Digest.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceSub.h"
#include "core/io/ResourceZip.h"

#include <boost/filesystem/operations.hpp>

#include <cwctype>

namespace yoreva::core {

namespace fs = boost::filesystem;

namespace {

constexpr wchar_t kResPrefix[] = L"res:";
constexpr std::size_t kResPrefixLength = 4;

// A path that names a place outside any container: a root, a drive ("C:") or a share.
bool has_root(const std::wstring& path) {
  if (!path.empty() && (path[0] == L'/' || path[0] == L'\\')) return true;
  // Two characters are enough: "C:song" names a drive although it holds no separator.
  return path.size() >= 2 && path[1] == L':' && std::iswalpha(static_cast<wint_t>(path[0]));
}

}  // namespace

ResourceLocator& ResourceLocator::instance() {
  static ResourceLocator locator;
  return locator;
}

void ResourceLocator::set_root(std::shared_ptr<Resource> root) { root_ = std::move(root); }

ResourceEntry ResourceLocator::resolve(const std::wstring& path, const std::shared_ptr<Resource>& base,
                                       PathOrigin origin) const {
  const bool document = origin == PathOrigin::Document;
  // Compares at most the first four characters, so a shorter path simply does not match.
  if (path.compare(0, kResPrefixLength, kResPrefix) == 0) {
    std::wstring name = path.substr(kResPrefixLength);
    // The name is checked without its prefix: "res:/x" as a whole shows no root, but "/x" does.
    if (document && (has_root(name) || !stays_inside(name))) {
      LOG(log::Error, "[resource] path of a document refused: %s", to_utf8(path));
      return {};
    }
    return ResourceEntry(root_, std::move(name));
  }
  if (document) {
    if (has_root(path) || !stays_inside(path)) {
      LOG(log::Error, "[resource] path of a document refused: %s", to_utf8(path));
      return {};
    }
    return ResourceEntry(base, path);
  }
  if (!path.empty() && path[0] == L'/') {
    boost::system::error_code ec;
    const fs::file_status st = fs::status(fs_path(path), ec);
    if (ec || st.type() == fs::file_not_found || st.type() == fs::status_error) return {};
    return ResourceEntry(ResourceAbsolute::instance(), path);
  }
  return ResourceEntry(base, path);
}

std::shared_ptr<Resource> load_resource(const std::wstring& path) {
  return open_resource(user_entry(path), {});
}

std::shared_ptr<Resource> open_resource(const ResourceEntry& entry, ProgressFunction progress) {
  if (!entry.resource) return nullptr;
  if (entry.path.empty()) return entry.resource;
  // A folder has to be recognised before the entry is opened as a stream of bytes.
  if (entry.resource->is_directory(entry.path)) return std::make_shared<ResourceSub>(entry);
  std::shared_ptr<std::istream> stream = entry.get_input_stream();
  // peek leaves the byte unread. A stream in a failed state peeks as end of file and is refused
  // too. The byte is only a first sieve: ResourceZip checks the signatures and may still end up
  // with an empty table.
  if (!stream || stream->peek() != 'P') return nullptr;
  return std::make_shared<ResourceZip>(std::move(stream), entry, std::move(progress));
}

std::wstring files_path(const std::wstring& digest) { return L"files/" + digest; }

ResourceEntry copy_into_resource(const ResourceEntry& source, const std::shared_ptr<Resource>& target) {
  if (!target) return {};
  if (source.resource == target) return source;
  const auto stream = source.get_input_stream();
  if (!stream || !*stream) return {};
  // No bytes: the digest stays all zeros, as stored files name empty media.
  Sha1Digest digest{};
  if (stream->peek() != std::char_traits<char>::eof()) {
    const auto read = try_sha1_of_stream(*stream);
    if (!read) {
      LOG(log::Error, "[resource] cannot read %s to its end", to_utf8(source.path));
      return {};
    }
    digest = *read;
  } else if (stream->bad()) {
    // peek reports end of file for a read error as well, and an unreadable source must not be
    // stored as an empty one.
    return {};
  }
  const std::wstring name = files_path(sha1_to_hex(digest));
  // Hashing has used up the stream, so the target gets the source entry and not the stream. Equal
  // bytes give equal names, so media imported twice share one entry.
  if (!target->add_entry(name, source)) {
    LOG(log::Error, "[resource] %s could not be stored as %s", to_utf8(source.path), to_utf8(name));
    return {};
  }
  return ResourceEntry(target, name);
}

ResourceEntry user_entry(const std::wstring& path) {
  return ResourceLocator::instance().resolve(path, nullptr, PathOrigin::User);
}

}  // namespace yoreva::core
