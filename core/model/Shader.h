#pragma once
// A compiled visual-effect program of a song: its four texts, what the compilation learnt of it
// (name, parameter declarations), the status of its last compilation, the GLSL program and the
// effect script that paints with it every frame. Compiling and painting run on the engine thread
// only, whose OpenGL context is current there; other threads queue a compilation with
// compile_async or Compile.
//
// The program and the script are built by the effect side, which installs its compile function
// once at start-up (set_compiler). Without one, a compilation leaves the shader not compiled.
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/thread/strict_lock.hpp>
#include <opencv2/core/mat.hpp>

#include "core/graphics/gl/GLTexture.h"
#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core {

class Model;
class ShaderResource;

class Shader : public std::enable_shared_from_this<Shader> {
 public:
  class Wrapper;
  using Record = model::YorevaSoundSet::Shader;

  // One part of a compilation. For a GLSL stage or the link: 0 not run, 1 failed (the log holds
  // the driver's log), 2 succeeded with a log, 3 the driver gave no log. For the conf script:
  // 0 its effect object was not hooked up, 1 the script raised (the log holds the exception),
  // 3 its compile hook returned. Logs are UTF-8.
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

  // The images and textures of a frame, by index: camera, depth, diff, mask.
  static constexpr int kImages = 4;
  // What every shader painted in a frame receives.
  struct Data {
    // The tick within the loop.
    std::int64_t tick = 0;
    std::array<cv::Mat, kImages> images;
    std::array<GLTexture, kImages> textures;
  };

  // The OpenGL objects and script bindings of the current compilation. A binding pairs an image
  // index with a texture unit (textures) or with the symbol of the script's instance variable
  // that receives the texture matrix or the image.
  struct GLState {
    using Bindings = std::vector<std::pair<std::int32_t, std::int32_t>>;
    std::uint32_t program = 0;
    std::vector<std::uint32_t> vertex_arrays;
    std::vector<std::uint32_t> buffers;
    // The script's symbols of the image keys :camera, :depth, :diff and :mask.
    std::array<std::uint32_t, kImages> image_keys{};
    Bindings textures;
    Bindings texture_matrices;
    Bindings images;
  };

  using Lock = boost::strict_lock<std::mutex>;

  // The effect script of a compilation, made by the compile function; closed by the next
  // compilation or with the shader.
  class Script {
   public:
    virtual ~Script() = default;
    // Runs one frame of the script. Engine thread, the caller holds the shader's mutex.
    virtual void paint(const Lock& proof, Shader& shader, const Data& data,
                       const std::vector<std::uint8_t>& params) = 0;
  };

  // Builds the program and the script of `shader` on the engine thread and returns the status
  // it stored; the caller holds the shader's mutex.
  using Compiler = std::function<ShaderStatus(Shader& shader)>;

  // A shader of `model` with empty texts, not compiled.
  static std::shared_ptr<Shader> make(const std::shared_ptr<Model>& model);
  // A shader with the record's conf, vertex, geometry and fragment texts (the name is not
  // used), not compiled.
  static std::shared_ptr<Shader> create(const std::shared_ptr<Model>& model, const Record& record);
  // The same from the resource's record; the shader keeps the resource.
  static std::shared_ptr<Shader> create(const std::shared_ptr<Model>& model,
                                        const std::shared_ptr<ShaderResource>& resource);

  // Installs the compile function; called once at start-up, before any compilation.
  static void set_compiler(Compiler compiler);

  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;
  // Hands the OpenGL objects to the engine thread to be deleted there (they are left when the
  // model or its engine is gone) and closes the script.
  virtual ~Shader();

  // Queues the compilation on the engine thread and returns the future of its status. Run at
  // once when called on the engine thread (the caller must not hold `mutex` then). The future
  // is invalid when the model or its engine is gone or the engine thread does not run: nothing
  // is compiled then. A compilation whose task is dropped by a stopping engine ends the wait
  // with a broken promise. Throws std::bad_weak_ptr when the shader is not shared-owned.
  std::future<ShaderStatus> compile_async();

  // Compiles and returns the stored status; `lock` holds `mutex`. On the engine thread the
  // compilation runs at once under the caller's lock. From another thread the lock is released
  // while the engine thread compiles (so that a frame painting this shader is not kept
  // waiting), and held again before the return; when the model, its engine or its thread is
  // gone, or the engine drops the task, the stored status is returned unchanged.
  ShaderStatus Compile(std::unique_lock<std::mutex>& lock);

  // The compilation itself: releases the last one's program, objects and script, then builds
  // new ones through the installed compile function. Returns the stored status, unchanged
  // when the model or its engine is gone. Engine thread only.
  ShaderStatus DoCompile(const Lock& proof);

  // Paints one frame with the script of the last compilation: nothing without one. `params`
  // are the parameter bytes of the effect (any number). Engine thread only.
  void Paint(const Lock& proof, const Data& data, const std::vector<std::uint8_t>& params);

  // The texts as a record with an empty name. The caller holds `mutex`.
  Record record(const Lock& proof) const;

  // Guards everything below but the owner.
  std::mutex mutex;
  const std::weak_ptr<Model> owner;
  std::shared_ptr<ShaderResource> resource;
  std::wstring conf;
  std::wstring vertex;
  std::wstring geometry;
  std::wstring fragment;
  std::unique_ptr<Script> script;
  // Set by the script's configuration; kept when a later configuration says nothing of them.
  std::wstring name;
  std::vector<Param> params;
  ShaderStatus status;
  GLState gl;

 protected:
  explicit Shader(const std::shared_ptr<Model>& model) : owner(model) {}

 private:
  // DoCompile, for a caller that holds `mutex`.
  ShaderStatus compile_locked();
};

class Shader::Wrapper final : public Shader {
 public:
  explicit Wrapper(const std::shared_ptr<Model>& model) : Shader(model) {}
};

// Deletes the program, vertex arrays and buffers of `state` in the current OpenGL context
// (names of 0 and entry points that are missing are skipped).
void delete_gl_objects(const Shader::GLState& state);

}  // namespace yoreva::core
