#pragma once
// A folder inside another container, passing every operation on to the parent under
// sub-folder / path. Names with a root or ".." parts are refused.
#include "core/io/Resource.h"

namespace yoreva::core {

class ResourceSub : public Resource {
 public:
  // The parent container and the folder inside it.
  explicit ResourceSub(ResourceEntry parent);

  ResourceEntry location() const override { return parent_; }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override;
  bool add_entry(const std::wstring& path, const ResourceEntry& source) override;
  bool add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream) override;
  std::vector<std::wstring> filelist(const std::wstring& folder) const override;
  bool is_directory(const std::wstring& path) const override;

 private:
  bool join(const std::wstring& path, std::wstring& out) const;

  ResourceEntry parent_;
};

}  // namespace yoreva::core
