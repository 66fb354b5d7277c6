#pragma once
// The script half of a shader: the conf text run in a fresh script state with the CV, GL and GLM
// modules, the configuration it declares ($__shader_config__: the effect's name and
// parameters), its effect object ($__shader_object__) hooked up to the GLSL program with its
// vertex arrays, buffers and bindings, and the frame call that refreshes the bound instance
// variables and calls the object's "proc".
//
// An exception of the "compile" or "proc" hook is logged and becomes the conf status; the next
// frame calls "proc" again, and an error that repeats frame after frame is logged once. A call
// that runs over its budget is stopped: it is logged, the overrun is the conf status, and the
// shader paints nothing more until it is compiled again. The frame goes on without it.
#include <chrono>
#include <memory>
#include <string>

#include "core/effect/ScriptState.h"
#include "core/model/Shader.h"

namespace yoreva::core {

class EffectScript : public Shader::Script {
 public:
  // Budgets of processor time: the conf text and each step of the compilation, and one frame.
  // The first frame has the compilation's: the GL driver finishes building a program on its first
  // draw (a software renderer compiles its shaders there), in the script's call.
  static constexpr std::chrono::milliseconds kCompileBudget{1000};
  static constexpr std::chrono::milliseconds kFrameBudget{100};

  // Opens a state with the modules and runs the conf text of `shader`, reading its
  // configuration into the shader's name and declarations and its image keys into the GL state
  // (steps that need no GLSL program). Null when no state could be made; the conf status then
  // says why. The caller holds the shader's mutex, on the engine thread.
  static std::unique_ptr<EffectScript> load(Shader& shader);

  // Hooks the effect object up to the shader's program: sets "@program", fills "@vao" and
  // "@vbo" with new names, reads the texture, texture-matrix and image bindings, calls
  // "compile" and sets the conf status. Needs the program in the GL state.
  void hook_up(Shader& shader);

  void paint(const Shader::Lock& proof, Shader& shader, const Shader::Data& data,
             const std::vector<std::uint8_t>& params) override;

  // True once a call ran over its budget (or the engine's own setup failed): it runs no more.
  bool stopped() const { return stopped_; }
  ScriptState& state() { return *state_; }

 private:
  explicit EffectScript(std::unique_ptr<ScriptState> state) : state_(std::move(state)) {}

  // Records a call that did not return: the conf status, the log, and for a hook or an
  // overrun the stop. Returns true when the call returned.
  bool check(ScriptState::Outcome outcome, const std::string& error, Shader& shader, bool stops);

  std::unique_ptr<ScriptState> state_;
  bool stopped_ = false;
  bool painted_ = false;          // a frame was painted since the compilation
  std::string last_frame_error_;  // the frame error last logged
};

}  // namespace yoreva::core
