/*
 * Reads, writes and copies a shader's record and banner, and turns the record into a compiled
 * shader. The record decides whether load and save succeed, while the banner is optional in both.
 * create_shader passes this object to the new shader, which keeps it, and blocks on the
 * compilation's future.
 */
#include "core/model/ShaderResource.h"

#include "core/io/ResourceLocator.h"
#include "core/media/Image.h"
#include "core/model/Shader.h"
#include "core/model/yss/yss.h"

namespace yoreva::core {

namespace {
constexpr const wchar_t* kBannerName = L"_banner.png";
}  // namespace

std::shared_ptr<ShaderResource> ShaderResource::make(const ResourceEntry& entry) {
  auto resource = std::make_shared<Wrapper>();
  resource->entry = entry;
  return resource;
}

bool ShaderResource::load() {
  const std::shared_ptr<Resource> container = open_resource(entry);
  if (!container) return false;
  // Read into a local first, so a failure halfway leaves `record` untouched.
  Record read;
  if (model::yss::load_shader(container, read) != 0) return false;
  record = std::move(read);
  set_banner(ResourceEntry(container, kBannerName));
  return true;
}

bool ShaderResource::save(const std::shared_ptr<Resource>& target) const {
  if (!target) return false;
  if (model::yss::save_shader(target, record) != 0) return false;
  // The banner's bytes are copied from its entry, not encoded from `banner_image`, so a change to
  // the picture alone is not saved.
  std::unique_ptr<std::istream> banner = banner_entry.get_input_stream();
  if (banner && *banner) target->add_entry(kBannerName, std::move(banner));
  return true;
}

void ShaderResource::set_banner(const ResourceEntry& banner) {
  banner_entry = banner;
  std::unique_ptr<std::istream> stream = banner_entry.get_input_stream();
  if (!stream || !*stream) return;
  LoadPNGFromStream(banner_image, *stream, LoadImageMode::BGRA);
}

std::shared_ptr<ShaderResource> ShaderResource::clone() const {
  auto copy = std::make_shared<Wrapper>();
  copy->entry = entry;
  copy->record = record;
  copy->banner_entry = banner_entry;
  copy->banner_image = banner_image;
  return copy;
}

std::shared_ptr<Shader> ShaderResource::create_shader(const std::shared_ptr<Model>& model) {
  std::shared_ptr<ShaderResource> self = shared_from_this();
  std::shared_ptr<Shader> shader = Shader::create(model, self);
  std::future<Shader::ShaderStatus> compiled = shader->compile_async();
  // An invalid future means that no compilation was started, so there is nothing to wait for.
  if (compiled.valid()) compiled.get();
  return shader;
}

}  // namespace yoreva::core
