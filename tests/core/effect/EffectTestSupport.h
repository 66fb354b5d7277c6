#pragma once
// A shader compiled by the effect compiler from a conf text (and GLSL stages when given),
// without an engine: the compile function is called directly, on the test's thread. eval() runs
// more script source in the compiled shader's state.
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/string.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/effect/EffectScript.h"
#include "core/effect/ShaderCompiler.h"
#include "core/model/Model.h"
#include "core/model/Shader.h"

namespace yoreva::testing {

struct EffectFixture {
  explicit EffectFixture(const std::wstring& conf, const std::wstring& vertex = L"", const std::wstring& fragment = L"",
                         const std::wstring& geometry = L"") {
    shader = core::Shader::make(model);
    shader->conf = conf;
    shader->vertex = vertex;
    shader->fragment = fragment;
    shader->geometry = geometry;
    compile();
  }

  core::Shader::ShaderStatus compile() {
    core::Shader::Lock lock(shader->mutex);
    return core::compile_effect_shader(*shader);
  }

  void paint(const core::Shader::Data& data, const std::vector<std::uint8_t>& params) {
    core::Shader::Lock lock(shader->mutex);
    shader->Paint(lock, data, params);
  }

  core::EffectScript& script() { return dynamic_cast<core::EffectScript&>(*shader->script); }

  // Runs `source` in the shader's state: its value, or the error text.
  mrb_value value(const std::string& source) {
    mrb_value result = mrb_nil_value();
    last_error.clear();
    script().state().run_source(source, "test", std::chrono::milliseconds(1000), result, last_error);
    return result;
  }
  // The inspection of what `source` gives, or its error text.
  std::string eval(const std::string& source) {
    const mrb_value result = value("begin; " + source + "\nend.inspect");
    if (!last_error.empty()) return last_error;
    return mrb_string_p(result) ? std::string(RSTRING_PTR(result), RSTRING_LEN(result)) : "?";
  }
  mrb_state* mrb() { return script().state().mrb(); }

  std::shared_ptr<core::Model> model = core::Model::create(nullptr);
  std::shared_ptr<core::Shader> shader;
  std::string last_error;
};

}  // namespace yoreva::testing
