#pragma once
// Turning path texts into entries and entries into containers, and the media store: imported
// media live in a container as "files/" + the 40 lowercase hexadecimal digits of their SHA-1.
#include "core/io/Resource.h"

#include <memory>
#include <string>

namespace yoreva::core {

// Where a path text comes from. A path read from a document (a song, icon, block, effect,
// setlist or pack) resolves only as a "res:" path or as a relative path inside its container;
// absolute paths and ".." parts are refused with an Error record. A path that the user picked
// in a dialog or dropped resolves as it is, absolute paths included.
enum class PathOrigin { Document, User };

// The process-wide locator. Its root, the container that "res:" paths address, is set once at
// start-up, before other threads resolve paths, and only read afterwards.
class ResourceLocator {
 public:
  static ResourceLocator& instance();

  // "res:" + name: (root, name), without a container while the root is empty. An absolute
  // path (user paths only): the absolute-path container and the path when something exists
  // there, else the empty entry. Any other path: (base, path), nothing looked up.
  ResourceEntry resolve(const std::wstring& path, const std::shared_ptr<Resource>& base,
                        PathOrigin origin = PathOrigin::Document) const;

  void set_root(std::shared_ptr<Resource> root);
  const std::shared_ptr<Resource>& root() const { return root_; }

 private:
  std::shared_ptr<Resource> root_;
};

// A path that the user picked or dropped, resolved as the user's, without a base.
ResourceEntry user_entry(const std::wstring& path);

// Resolves a path that the user picked (or a "res:" path) without a base and opens it.
std::shared_ptr<Resource> load_resource(const std::wstring& path);

// The entry as a container: its own container for an empty path, a sub-container for a
// folder, an archive for an entry whose first byte is "P"; an empty pointer otherwise.
std::shared_ptr<Resource> open_resource(const ResourceEntry& entry, ProgressFunction progress = {});

// "files/" + digest.
std::wstring files_path(const std::wstring& digest);

// Stores the source's bytes in the target under files_path(SHA-1 of the bytes) and returns that
// entry; returns the source itself when it already lies in the target. The empty entry when the
// source cannot be read to its end or the target refuses the entry.
ResourceEntry copy_into_resource(const ResourceEntry& source, const std::shared_ptr<Resource>& target);

}  // namespace yoreva::core
