#pragma once
// Folder containers: a folder of the file system, and a temporary folder "yrs_" + GUID that is
// removed with everything in it when its last holder goes (every open stream of one of its files
// holds it). Entry names with a root or ".." parts are refused.
//
// An entry is written whole or not at all: into a temporary file beside it, renamed over it.
// A folder's entries are flushed to disk before the rename and the folder after it, so that a
// power cut leaves the old file or the new one; a temporary folder's, which die with the
// program, are not.
#include "core/io/Resource.h"

#include <memory>
#include <string>

namespace yoreva::core {

class ResourceDir : public Resource {
 public:
  explicit ResourceDir(std::wstring path);

  // The absolute-path container and the folder's path.
  ResourceEntry location() const override;
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override;
  bool add_entry(const std::wstring& path, const ResourceEntry& source) override;
  bool add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream) override;
  std::vector<std::wstring> filelist(const std::wstring& folder) const override;
  bool is_directory(const std::wstring& path) const override;

  const std::wstring& folder() const { return path_; }

 protected:
  // The file of an entry, or nothing for a name that would leave the folder.
  bool join(const std::wstring& path, std::wstring& out) const;

  std::wstring path_;
  bool durable_ = true;
};

class TemporaryResourceDir : public ResourceDir,
                             public std::enable_shared_from_this<TemporaryResourceDir> {
 public:
  // A new folder "yrs_" + GUID in `base`. When it cannot be created, the object still exists;
  // its reads find nothing and its first addition creates the folder.
  static std::shared_ptr<TemporaryResourceDir> create(const std::wstring& base);
  ~TemporaryResourceDir() override;

  // The container itself with the empty path.
  ResourceEntry location() const override;
  // The stream holds this container.
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override;

 private:
  explicit TemporaryResourceDir(std::wstring path);
};

}  // namespace yoreva::core
