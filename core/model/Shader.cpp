#include "core/model/Shader.h"

#include "core/model/ICore.h"
#include "core/model/Model.h"

namespace yoreva::core {
namespace {

std::mutex& compiler_mutex() {
  static std::mutex mutex;
  return mutex;
}

Shader::Compiler& installed_compiler() {
  static Shader::Compiler compiler;
  return compiler;
}

}  // namespace

std::shared_ptr<Shader> Shader::make(const std::shared_ptr<Model>& model) {
  return std::shared_ptr<Shader>(new Shader(model));
}

std::shared_ptr<Shader> Shader::create(const std::shared_ptr<Model>& model, const Record& record) {
  std::shared_ptr<Shader> shader = make(model);
  shader->conf = record.conf;
  shader->vertex = record.vertex;
  shader->geometry = record.geometry;
  shader->fragment = record.fragment;
  return shader;
}

void Shader::set_compiler(Compiler compiler) {
  std::lock_guard<std::mutex> lock(compiler_mutex());
  installed_compiler() = std::move(compiler);
}

std::future<Shader::ShaderStatus> Shader::compile_async() {
  const std::shared_ptr<Model> model = owner.lock();
  const std::shared_ptr<ICore> engine = model ? model->engine.lock() : nullptr;
  if (!engine) return {};
  const std::uint32_t engine_thread = engine->engine_thread_id();
  if (engine_thread == 0) return {};
  auto promise = std::make_shared<std::promise<ShaderStatus>>();
  std::future<ShaderStatus> result = promise->get_future();
  const std::shared_ptr<Shader> self = shared_from_this();
  auto task = [self, promise] {
    ShaderStatus status;
    {
      Lock lock(self->mutex);
      status = self->Compile(lock);
    }
    promise->set_value(std::move(status));
  };
  if (engine_thread == ICore::current_thread_id()) {
    task();
  } else {
    engine->post(task);
  }
  return result;
}

Shader::ShaderStatus Shader::Compile(const Lock& proof) {
  const std::shared_ptr<Model> model = owner.lock();
  if (!model || model->engine.expired()) return status;
  Compiler compiler;
  {
    std::lock_guard<std::mutex> lock(compiler_mutex());
    compiler = installed_compiler();
  }
  if (compiler) status = compiler(proof, *this);
  return status;
}

Shader::Record Shader::record(const Lock&) const {
  Record out;
  out.conf = conf;
  out.vertex = vertex;
  out.geometry = geometry;
  out.fragment = fragment;
  return out;
}

}  // namespace yoreva::core
