#pragma once
// The script half of a shader: the conf text run in a fresh script state with the CV, GL and GLM
// modules, the configuration it declares ($__shader_config__: the effect's name and
// parameters), its effect object ($__shader_object__) hooked up to the GLSL program with its
// vertex arrays, buffers and bindings, and the frame call that refreshes the bound instance
// variables and calls the object's "proc".
//
// A script that raises in its "compile" or "proc" hook, or runs over a call's budget, is
// stopped: it is logged, its exception (or the overrun) is the conf status, and the shader
// paints nothing more until it is compiled again. The frame goes on without it.
#include <chrono>
#include <memory>

#include "core/effect/ScriptState.h"
#include "core/model/Shader.h"

namespace yoreva::core {

class EffectScript : public Shader::Script {
 public:
  // Budgets of processor time: the conf text and each step of the compilation, and one frame.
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

  // True once the script failed or ran over its budget: it runs no more.
  bool stopped() const { return stopped_; }
  ScriptState& state() { return *state_; }

 private:
  explicit EffectScript(std::unique_ptr<ScriptState> state) : state_(std::move(state)) {}

  // Records a call that did not return: the conf status, the log, and for a hook or an
  // overrun the stop. Returns true when the call returned.
  bool check(ScriptState::Outcome outcome, const std::string& error, Shader& shader, bool stops);

  std::unique_ptr<ScriptState> state_;
  bool stopped_ = false;
};

}  // namespace yoreva::core
