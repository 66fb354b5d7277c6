#pragma once
// A compiled visual-effect program of a song: its four texts, what the compilation learnt of it
// (name, parameter declarations) and the status of its last compilation. Compilation runs on the
// engine thread only; other threads queue it with compile_async and may wait for the result.
//
// The program itself is built by the graphics side, which installs its compile function once at
// start-up (set_compiler). Without one, a compilation leaves the shader not compiled.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/thread/strict_lock.hpp>

#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Model;
class ShaderResource;

class Shader : public std::enable_shared_from_this<Shader> {
 public:
  using Record = model::YorevaSoundSet::Shader;

  // One stage of a compilation: 0 not compiled, 1 failed, 3 succeeded (possibly with a warning
  // in the log); the log is UTF-8.
  struct StageStatus {
    int status = 0;
    std::string log;
  };
  struct ShaderStatus {
    StageStatus conf;
    StageStatus vertex;
    StageStatus geometry;
    StageStatus fragment;
    StageStatus link;
  };
  struct Param {
    std::wstring name;
    std::uint8_t value = 0;  // the default
  };

  using Lock = boost::strict_lock<std::mutex>;
  // Builds the program of `shader` on the engine thread; the caller holds the shader's mutex.
  using Compiler = std::function<ShaderStatus(const Lock& proof, Shader& shader)>;

  // A shader of `model` with empty texts, not compiled.
  static std::shared_ptr<Shader> make(const std::shared_ptr<Model>& model);
  // A shader with the record's conf, vertex, geometry and fragment texts (the name is not
  // used), not compiled.
  static std::shared_ptr<Shader> create(const std::shared_ptr<Model>& model, const Record& record);

  // Installs the compile function; called once at start-up, before any compilation.
  static void set_compiler(Compiler compiler);

  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // Queues the compilation on the engine thread and returns the future of its status. Run at
  // once when called on the engine thread. The future is invalid when the model or its engine
  // is gone or the engine thread does not run: nothing is compiled then. A compilation whose
  // task is dropped by a stopping engine ends the wait with a broken promise.
  std::future<ShaderStatus> compile_async();

  // Compiles now and keeps the status; nothing when the model or its engine is gone. Engine
  // thread only.
  ShaderStatus Compile(const Lock& proof);

  // The texts as a record with an empty name. The caller holds `mutex`.
  Record record(const Lock& proof) const;

  // Guards everything below but the owner.
  std::mutex mutex;
  const std::weak_ptr<Model> owner;
  std::wstring conf;
  std::wstring vertex;
  std::wstring geometry;
  std::wstring fragment;
  // Set by a successful compilation.
  std::wstring name;
  std::vector<Param> params;
  std::shared_ptr<ShaderResource> resource;
  ShaderStatus status;

 private:
  explicit Shader(const std::shared_ptr<Model>& model) : owner(model) {}
};

}  // namespace yoreva::core
