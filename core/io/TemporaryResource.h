#pragma once
// One temporary file named by a GUID. The object does not create the file: whoever writes it
// does so through its path (an archive written out at the entry, for instance). The file is
// deleted when the last holder goes; every open stream of it holds the object.
#include "core/io/Resource.h"

#include <memory>
#include <string>

namespace yoreva::core {

class TemporaryResource : public Resource, public std::enable_shared_from_this<TemporaryResource> {
 public:
  // The new object and the file's full path in `folder`; the empty entry when `folder` is not
  // an existing folder.
  static ResourceEntry create(const std::wstring& folder);
  ~TemporaryResource() override;

  ResourceEntry location() const override { return location_; }
  // A stream on the file, whatever path is asked; empty before the file was written.
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override;

 private:
  explicit TemporaryResource(ResourceEntry location);

  ResourceEntry location_;
};

}  // namespace yoreva::core
