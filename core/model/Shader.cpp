/*
 * Builds shaders from stored texts, brings their compilation to the engine thread and gives their
 * OpenGL objects back there. The building itself is done by the one installed compile function.
 * compile_async and Compile both end in compile_locked, which runs under the shader's mutex,
 * copies that function and stores the status it returns. The shader refers to its model, and the
 * model to its engine, by weak pointers, so a compilation first looks up the engine and leaves the
 * stored status alone when it is gone.
 */
#include "core/model/Shader.h"

#include "core/model/ICore.h"
#include "core/model/Model.h"
#include "core/model/ShaderResource.h"

namespace yoreva::core {
namespace {

std::mutex& compiler_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Made at first use, so a compiler can be installed even while other statics are still being set
// up.
Shader::Compiler& installed_compiler() {
  static Shader::Compiler compiler;
  return compiler;
}

std::shared_ptr<ICore> engine_of(const std::weak_ptr<Model>& owner) {
  const std::shared_ptr<Model> model = owner.lock();
  return model ? model->engine.lock() : nullptr;
}

bool holds_gl_objects(const Shader::GLState& state) {
  return state.program != 0 || !state.vertex_arrays.empty() || !state.buffers.empty();
}

}  // namespace

void delete_gl_objects(const Shader::GLState& state) {
  if (state.program != 0 && glDeleteProgram) glDeleteProgram(state.program);
  if (!state.vertex_arrays.empty() && glDeleteVertexArrays) {
    glDeleteVertexArrays(static_cast<GLsizei>(state.vertex_arrays.size()), state.vertex_arrays.data());
  }
  if (!state.buffers.empty() && glDeleteBuffers) {
    glDeleteBuffers(static_cast<GLsizei>(state.buffers.size()), state.buffers.data());
  }
}

std::shared_ptr<Shader> Shader::make(const std::shared_ptr<Model>& model) {
  return std::make_shared<Wrapper>(model);
}

std::shared_ptr<Shader> Shader::create(const std::shared_ptr<Model>& model, const Record& record) {
  std::shared_ptr<Shader> shader = make(model);
  shader->conf = record.conf;
  shader->vertex = record.vertex;
  shader->geometry = record.geometry;
  shader->fragment = record.fragment;
  return shader;
}

std::shared_ptr<Shader> Shader::create(const std::shared_ptr<Model>& model,
                                       const std::shared_ptr<ShaderResource>& resource) {
  std::shared_ptr<Shader> shader = create(model, resource->record);
  shader->resource = resource;
  return shader;
}

void Shader::set_compiler(Compiler compiler) {
  std::lock_guard<std::mutex> lock(compiler_mutex());
  installed_compiler() = std::move(compiler);
}

Shader::~Shader() {
  if (holds_gl_objects(gl)) {
    // The objects belong to the stage's context, which is current on the engine thread only
    // (vertex arrays are not shared with any other context).
    if (const std::shared_ptr<ICore> engine = engine_of(owner)) {
      const std::uint32_t engine_thread = engine->engine_thread_id();
      if (engine_thread != 0 && engine_thread == ICore::current_thread_id()) {
        delete_gl_objects(gl);
      } else if (engine_thread != 0) {
        // The object names are copied into the task, because the shader may be gone by the time it
        // runs.
        engine->post([state = gl] { delete_gl_objects(state); });
      }
    }
  }
  // Closed here, while the shader's other fields still exist.
  script.reset();
}

std::future<Shader::ShaderStatus> Shader::compile_async() {
  const std::shared_ptr<ICore> engine = engine_of(owner);
  if (!engine) return {};
  const std::uint32_t engine_thread = engine->engine_thread_id();
  if (engine_thread == 0) return {};
  // Shared, since a promise cannot be copied but the task can be; when the last copy of a dropped
  // task goes, the waiter gets a broken promise.
  auto promise = std::make_shared<std::promise<ShaderStatus>>();
  std::future<ShaderStatus> result = promise->get_future();
  const std::shared_ptr<Shader> self = shared_from_this();
  auto task = [self, promise] {
    ShaderStatus status;
    {
      Lock lock(self->mutex);
      status = self->DoCompile(lock);
    }
    // Set after the lock's scope has ended, so a waiter that wakes can take the mutex at once.
    promise->set_value(std::move(status));
  };
  if (engine_thread == ICore::current_thread_id()) {
    task();
  } else {
    engine->post(task);
  }
  return result;
}

Shader::ShaderStatus Shader::Compile(std::unique_lock<std::mutex>& lock) {
  const std::shared_ptr<ICore> engine = engine_of(owner);
  if (!engine) return status;
  if (engine->engine_thread_id() == ICore::current_thread_id()) {
    return compile_locked();
  }
  // The queued task locks this same mutex, so waiting with it held would never end.
  lock.unlock();
  std::future<ShaderStatus> compiled = compile_async();
  if (compiled.valid()) {
    try {
      compiled.wait();
      compiled.get();
    } catch (const std::future_error&) {
      // Dropped by a stopping engine: the stored status stands.
    }
  }
  lock.lock();
  // Read under the lock instead of taken from the future, so it is the newest status even if
  // another compilation came in between.
  return status;
}

Shader::ShaderStatus Shader::DoCompile(const Lock&) { return compile_locked(); }

Shader::ShaderStatus Shader::compile_locked() {
  if (!engine_of(owner)) return status;
  Compiler compiler;
  {
    std::lock_guard<std::mutex> lock(compiler_mutex());
    // Copied out, so that the global mutex is free again while the compilation runs.
    compiler = installed_compiler();
  }
  if (compiler) status = compiler(*this);
  return status;
}

void Shader::Paint(const Lock& proof, const Data& data, const std::vector<std::uint8_t>& bytes) {
  if (script) script->paint(proof, *this, data, bytes);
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
