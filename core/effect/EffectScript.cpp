/*
 * Runs an effect's Ruby text in an mruby state and connects the object it leaves behind to a
 * shader and to GL. Loading installs the modules, runs the text and reads its configuration;
 * hooking up hands the object its program and GL names and calls its compile method; painting
 * fills its inputs and calls its proc method for a frame. Each step enters Ruby through
 * ScriptState with a body function and a plain struct for arguments and results, so the C++
 * containers are filled outside the guarded calls. Hooking up needs the image keys stored by
 * loading, and painting needs the bindings stored by hooking up. An outcome that switches the
 * effect off makes later hook-ups and paints return at once.
 */
#include "core/effect/EffectScript.h"

#include "core/graphics/gl/GL.h"

#include <mruby/array.h>
#include <mruby/compile.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/logger/Logger.h"
#include "core/effect/ScriptModules.h"

namespace yoreva::core {
namespace {

// The bodies below run inside guarded calls (ScriptState.h): plain data in and out only.

mrb_value symbol(mrb_state* mrb, const char* name) { return mrb_symbol_value(mrb_intern_cstr(mrb, name)); }

// A global that the script did not set reads as nil, so callers test the type of what they get.
mrb_value global(mrb_state* mrb, const char* name) { return mrb_gv_get(mrb, mrb_intern_cstr(mrb, name)); }

mrb_value ivar(mrb_state* mrb, mrb_value object, const char* name) {
  return mrb_iv_get(mrb, object, mrb_intern_cstr(mrb, name));
}

// True for plain instances only: nil, Strings, Arrays, Hashes and classes have other type tags.
// The bodies below rely on it before they touch instance variables.
bool is_script_object(mrb_value value) { return mrb_type(value) == MRB_TT_OBJECT; }

struct ModulesCall {
  std::uint32_t keys[Shader::kImages];
};

// The position in this list is the image index that Binding::image carries and that paint_body
// uses on data.textures and data.images, so the order must match those arrays.
const char* const kImageKeys[Shader::kImages] = {"camera", "depth", "diff", "mask"};

mrb_value modules_body(mrb_state* mrb, void* data) {
  auto* call = static_cast<ModulesCall*>(data);
  define_cv_module(mrb);
  mrb_load_string(mrb, kScriptPrelude);
  // mrb_load_string leaves an exception in mrb->exc and returns normally. Raising it again ends
  // the guarded call here, so the caller sees the failure and the remaining modules are not
  // defined on top of a broken prelude.
  if (struct RObject* exception = mrb->exc) {
    mrb->exc = nullptr;
    mrb_exc_raise(mrb, mrb_obj_value(exception));
  }
  define_gl_module(mrb);
  define_glm_module(mrb);
  // Symbol ids belong to the state that interned them, so they are fetched anew for each state and
  // must not be carried over to another.
  for (int i = 0; i < Shader::kImages; ++i) call->keys[i] = mrb_intern_cstr(mrb, kImageKeys[i]);
  return mrb_nil_value();
}

// The configuration as plain values: nil when it is no Hash, else [name, params] with name a
// String or nil, and params nil or one [name, default] per element (nil for an element that is
// no Hash; name a String or nil, default an Integer or nil).
mrb_value config_body(mrb_state* mrb, void*) {
  // With {name: "Glow", params: [{name: "r", default_value: 300}, 5]} the result is ["Glow",
  // [["r", 300], nil]]; the range is left to apply_config.
  const mrb_value config = global(mrb, "$__shader_config__");
  if (!mrb_hash_p(config)) return mrb_nil_value();
  const mrb_value name = mrb_hash_get(mrb, config, symbol(mrb, "name"));
  const mrb_value params = mrb_hash_get(mrb, config, symbol(mrb, "params"));
  const mrb_value out = mrb_ary_new_capa(mrb, 2);
  mrb_ary_push(mrb, out, mrb_string_p(name) ? name : mrb_nil_value());
  if (!mrb_array_p(params)) {
    mrb_ary_push(mrb, out, mrb_nil_value());
    return out;
  }
  const mrb_value list = mrb_ary_new(mrb);
  mrb_ary_push(mrb, out, list);
  // The length is read again on each round because looking up a key can run a Hash's default
  // block, which is script code and may change the array.
  for (mrb_int i = 0; i < RARRAY_LEN(params); ++i) {
    const mrb_value element = mrb_ary_ref(mrb, params, i);
    if (!mrb_hash_p(element)) {
      // The nil keeps the place, so that the following parameters stay at the positions the script
      // gave them.
      mrb_ary_push(mrb, list, mrb_nil_value());
      continue;
    }
    const mrb_value param_name = mrb_hash_get(mrb, element, symbol(mrb, "name"));
    const mrb_value value = mrb_hash_get(mrb, element, symbol(mrb, "default_value"));
    const mrb_value pair = mrb_ary_new_capa(mrb, 2);
    mrb_ary_push(mrb, pair, mrb_string_p(param_name) ? param_name : mrb_nil_value());
    mrb_ary_push(mrb, pair, mrb_integer_p(value) ? value : mrb_nil_value());
    mrb_ary_push(mrb, list, pair);
  }
  return out;
}

// The program goes in, the rest comes out. A false `object` after a normal return means that the
// script left no object, which is not an error.
struct ObjectCall {
  mrb_int program;
  bool object;
  mrb_int vertex_arrays;  // -1 when @vao is no Array
  mrb_int buffers;        // -1 when @vbo is no Array
};

mrb_int array_length(mrb_value value) { return mrb_array_p(value) ? RARRAY_LEN(value) : -1; }

mrb_value object_body(mrb_state* mrb, void* data) {
  auto* call = static_cast<ObjectCall*>(data);
  const mrb_value object = global(mrb, "$__shader_object__");
  if (!is_script_object(object)) return mrb_nil_value();
  // Set before the steps that could raise, so hook_up can tell an object that failed from none at
  // all.
  call->object = true;
  mrb_iv_set(mrb, object, mrb_intern_cstr(mrb, "@program"), mrb_int_value(mrb, call->program));
  call->vertex_arrays = array_length(ivar(mrb, object, "@vao"));
  call->buffers = array_length(ivar(mrb, object, "@vbo"));
  return mrb_nil_value();
}

// `image` is an index into kImageKeys. `value` is a texture unit for the textures, and for the
// other two lists the symbol id of the instance variable to fill.
struct Binding {
  std::int32_t image;
  std::int32_t value;
};

// One entry per image key at most, so read_bindings cannot run past the array. The entries are
// packed: only the first `count` are valid.
struct Bindings {
  Binding entries[Shader::kImages];
  int count;
};

// The pointers borrow the vectors in shader.gl, which must not be resized while the call runs.
struct NamesCall {
  const std::uint32_t* vertex_arrays;
  mrb_int vertex_array_count;
  const std::uint32_t* buffers;
  mrb_int buffer_count;
  std::uint32_t keys[Shader::kImages];
  Bindings textures;
  Bindings texture_matrices;
  Bindings images;
};

// Writes into the script's own Array, so other references to it see the GL names too.
void fill_names(mrb_state* mrb, mrb_value array, const std::uint32_t* names, mrb_int count) {
  for (mrb_int i = 0; i < count; ++i) mrb_ary_set(mrb, array, i, mrb_int_value(mrb, names[i]));
}

// For each image key in order: the value the Hash holds for it, when it is of the wanted kind.
void read_bindings(mrb_state* mrb, mrb_value hash, const std::uint32_t* keys, bool symbols, Bindings& out) {
  // Set first, so that a variable that is no Hash gives an empty list. For textures, {depth: 3}
  // gives the single entry {1, 3}.
  out.count = 0;
  if (!mrb_hash_p(hash)) return;
  for (int i = 0; i < Shader::kImages; ++i) {
    const mrb_value value = mrb_hash_get(mrb, hash, mrb_symbol_value(keys[i]));
    if (symbols && mrb_symbol_p(value)) {
      out.entries[out.count++] = {i, static_cast<std::int32_t>(mrb_symbol(value))};
    } else if (!symbols && mrb_integer_p(value)) {
      const mrb_int unit = mrb_integer(value);
      // mrb_int may be wider than 32 bits; a unit that does not fit is left out instead of being
      // cut to a different one.
      if (unit < std::numeric_limits<std::int32_t>::min() || unit > std::numeric_limits<std::int32_t>::max()) continue;
      out.entries[out.count++] = {i, static_cast<std::int32_t>(unit)};
    }
  }
}

mrb_value names_body(mrb_state* mrb, void* data) {
  auto* call = static_cast<NamesCall*>(data);
  const mrb_value object = global(mrb, "$__shader_object__");
  if (!is_script_object(object)) return mrb_nil_value();
  // With a count of zero the variable is not touched, as it may be no Array at all.
  if (call->vertex_array_count > 0) fill_names(mrb, ivar(mrb, object, "@vao"), call->vertex_arrays, call->vertex_array_count);
  if (call->buffer_count > 0) fill_names(mrb, ivar(mrb, object, "@vbo"), call->buffers, call->buffer_count);
  read_bindings(mrb, ivar(mrb, object, "@textures"), call->keys, false, call->textures);
  read_bindings(mrb, ivar(mrb, object, "@texture_matrices"), call->keys, true, call->texture_matrices);
  read_bindings(mrb, ivar(mrb, object, "@images"), call->keys, true, call->images);
  return mrb_nil_value();
}

mrb_value compile_body(mrb_state* mrb, void*) {
  const mrb_value object = global(mrb, "$__shader_object__");
  // An object that does not respond to compile raises NoMethodError, which hook_up records like
  // any other exception.
  if (is_script_object(object)) mrb_funcall(mrb, object, "compile", 0);
  return mrb_nil_value();
}

// Borrows the arguments of paint for the length of one call; `object` is the only result.
struct PaintCall {
  const Shader::Data* data;
  const Shader::GLState* gl;
  const std::uint8_t* params;
  std::size_t param_count;
  bool object;
};

mrb_value paint_body(mrb_state* mrb, void* pointer) {
  auto* call = static_cast<PaintCall*>(pointer);
  const Shader::Data& data = *call->data;
  const Shader::GLState& gl = *call->gl;
  mrb_gv_set(mrb, mrb_intern_cstr(mrb, "$__tick__"), mrb_int_value(mrb, static_cast<mrb_int>(data.tick)));
  const mrb_value object = global(mrb, "$__shader_object__");
  if (!is_script_object(object)) return mrb_nil_value();
  // Tells paint that GL bindings may have been changed, even if a later step raises.
  call->object = true;
  for (const auto& binding : gl.texture_matrices) {
    // The variable is looked up on every frame, so the script may put another matrix in it between
    // frames. One that holds no matrix is skipped.
    float* m = script_mat3(mrb, mrb_iv_get(mrb, object, static_cast<mrb_sym>(binding.second)));
    if (m == nullptr) continue;
    const Transform2f& t = data.textures[static_cast<std::size_t>(binding.first)].tex_mat;
    // Three columns, as glm and GL store a mat3: the point (x, y, 1) goes to (a*x + c*y + tx, b*x
    // + d*y + ty, 1). With a = 0.5, c = 0 and tx = 0.25, x = 1 becomes 0.75.
    const float columns[9] = {t.a, t.b, 0, t.c, t.d, 0, t.tx, t.ty, 1};
    std::copy(columns, columns + 9, m);
  }
  for (const auto& binding : gl.images) {
    // The matrix object stays and is assigned to, so references that the script keeps to it see
    // the new image.
    cv::Mat* m = script_matrix(mrb, mrb_iv_get(mrb, object, static_cast<mrb_sym>(binding.second)));
    if (m == nullptr) continue;
    const NativeSection section;
    *m = data.images[static_cast<std::size_t>(binding.first)];
  }
  const mrb_value params = ivar(mrb, object, "@params");
  if (mrb_array_p(params)) {
    // The script's Array decides how many values are written: with three elements and the params
    // 10 and 20 it becomes [10, 20, 0], and surplus params are ignored.
    const mrb_int length = RARRAY_LEN(params);
    for (mrb_int i = 0; i < length; ++i) {
      const mrb_int value = static_cast<std::size_t>(i) < call->param_count ? call->params[i] : 0;
      mrb_ary_set(mrb, params, i, mrb_int_value(mrb, value));
    }
  }
  if (glActiveTexture) {
    for (const auto& binding : gl.textures) {
      // The entry {1, 3} binds the texture of image 1 to unit GL_TEXTURE3. The last unit stays
      // active until unbind_after_frame.
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + binding.second));
      glBindTexture(GL_TEXTURE_2D, data.textures[static_cast<std::size_t>(binding.first)].id);
    }
  }
  // Called last, when the tick, matrices, images, params and textures are in place.
  mrb_funcall(mrb, object, "proc", 0);
  return mrb_nil_value();
}

// --- outside the guarded calls ---

std::wstring wide(mrb_value text) {
  // The length comes from the String itself, so a zero byte inside does not end the text. The
  // value must be a String, since nothing is checked here.
  return from_utf8(std::string_view(RSTRING_PTR(text), static_cast<std::size_t>(RSTRING_LEN(text))));
}

// Reads the storage directly, without a bounds check and without a call that could raise outside a
// guarded call. The index must lie within the Array.
mrb_value element(mrb_value array, mrb_int i) { return RARRAY_PTR(array)[i]; }

// Whatever the script did not give in the right form, the name or the whole list, leaves the
// shader's own value as it is.
void apply_config(mrb_value config, Shader& shader) {
  if (!mrb_array_p(config) || RARRAY_LEN(config) != 2) return;
  const mrb_value name = element(config, 0);
  if (mrb_string_p(name)) {
    shader.name = wide(name);
    LOG(log::Debug, "name: %s", to_utf8(shader.name));
  }
  const mrb_value list = element(config, 1);
  if (!mrb_array_p(list)) return;
  const mrb_int count = RARRAY_LEN(list);
  shader.params.resize(static_cast<std::size_t>(count));
  for (mrb_int i = 0; i < count; ++i) {
    Shader::Param& param = shader.params[static_cast<std::size_t>(i)];
    // An element that was no Hash, or had no Integer default, ends up with this 0.
    param.value = 0;
    const mrb_value pair = element(list, i);
    if (!mrb_array_p(pair)) continue;
    const mrb_value param_name = element(pair, 0);
    if (mrb_string_p(param_name)) {
      param.name = wide(param_name);
      LOG(log::Debug, "name: %s", to_utf8(param.name));
    }
    const mrb_value value = element(pair, 1);
    if (mrb_integer_p(value)) {
      // Clamped before the cast: 300 becomes 255, where the cast alone would wrap it to 44, and -5
      // becomes 0.
      param.value = static_cast<std::uint8_t>(std::clamp<mrb_int>(mrb_integer(value), 0, 255));
      LOG(log::Debug, "default_value: %d", static_cast<int>(param.value));
    }
  }
}

// Appends to `to` and does not clear it.
void copy_bindings(const Bindings& from, Shader::GLState::Bindings& to) {
  for (int i = 0; i < from.count; ++i) to.emplace_back(from.entries[i].image, from.entries[i].value);
}

// GL entry points that were not loaded are null and are skipped.
void unbind_after_compile() {
  if (glBindBuffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (glBindVertexArray) glBindVertexArray(0);
  if (glUseProgram) glUseProgram(0);
}

void unbind_after_frame() {
  if (glBindVertexArray) glBindVertexArray(0);
  // paint_body and the script may leave another unit active, and a later glBindTexture would then
  // bind to that one.
  if (glActiveTexture) glActiveTexture(GL_TEXTURE0);
  if (glUseProgram) glUseProgram(0);
}

}  // namespace

// Null only when no state could be opened. After any other failure the script object is returned,
// with the error in shader.status.conf.
std::unique_ptr<EffectScript> EffectScript::load(Shader& shader) {
  std::unique_ptr<ScriptState> state = ScriptState::open();
  if (!state) {
    const std::string text = "[shader] the script engine could not open a state";
    LOG(log::Error, "%s", text);
    shader.status.conf = {1, text};
    return nullptr;
  }
  std::unique_ptr<EffectScript> script(new EffectScript(std::move(state)));
  ScriptState& run = *script->state_;
  mrb_value result;
  std::string error;

  ModulesCall modules{};
  if (!script->check(run.call(modules_body, &modules, kCompileBudget, result, error), error, shader, true)) {
    return script;
  }
  for (int i = 0; i < Shader::kImages; ++i) shader.gl.image_keys[static_cast<std::size_t>(i)] = modules.keys[i];

  // An exception of the conf text is recorded; what it set up before it raised still counts.
  const ScriptState::Outcome ran = run.run_source(to_utf8(shader.conf), "conf", kCompileBudget, result, error);
  if (!script->check(ran, error, shader, false) && run.stopped()) return script;

  const ScriptState::Outcome read = run.call(config_body, nullptr, kCompileBudget, result, error);
  // The values belong to the script state, so they are copied into the shader at once, before
  // another call could let the garbage collector take them. A successful check leaves the status
  // alone, so an error of the conf text stays recorded.
  if (script->check(read, error, shader, false)) apply_config(result, shader);
  return script;
}

// Needs a current GL context and a program name in shader.gl. The counts must come out of the
// script before GL can create the names, hence two guarded calls with the GL work between them.
void EffectScript::hook_up(Shader& shader) {
  if (stopped_) return;
  mrb_value result;
  std::string error;
  ObjectCall object{static_cast<mrb_int>(shader.gl.program), false, -1, -1};
  const ScriptState::Outcome found = state_->call(object_body, &object, kCompileBudget, result, error);
  // Without an object nothing was bound, so there is nothing to undo; the check only records a
  // call that failed.
  if (!object.object) {
    check(found, error, shader, true);
    return;
  }
  if (check(found, error, shader, true)) {
    if (glGenVertexArrays && object.vertex_arrays > 0) {
      // Sized first, because GL writes the names straight into the vector. An @vao of length 2
      // gets two names, which names_body stores in elements 0 and 1.
      shader.gl.vertex_arrays.assign(static_cast<std::size_t>(object.vertex_arrays), 0);
      glGenVertexArrays(static_cast<GLsizei>(object.vertex_arrays), shader.gl.vertex_arrays.data());
    }
    if (glGenBuffers && object.buffers > 0) {
      shader.gl.buffers.assign(static_cast<std::size_t>(object.buffers), 0);
      glGenBuffers(static_cast<GLsizei>(object.buffers), shader.gl.buffers.data());
    }
    NamesCall names{};
    names.vertex_arrays = shader.gl.vertex_arrays.data();
    names.vertex_array_count = static_cast<mrb_int>(shader.gl.vertex_arrays.size());
    names.buffers = shader.gl.buffers.data();
    names.buffer_count = static_cast<mrb_int>(shader.gl.buffers.size());
    std::copy(shader.gl.image_keys.begin(), shader.gl.image_keys.end(), names.keys);
    if (check(state_->call(names_body, &names, kCompileBudget, result, error), error, shader, true)) {
      copy_bindings(names.textures, shader.gl.textures);
      copy_bindings(names.texture_matrices, shader.gl.texture_matrices);
      copy_bindings(names.images, shader.gl.images);
      // An exception of the compile hook is recorded; the frames still call "proc".
      if (check(state_->call(compile_body, nullptr, kCompileBudget, result, error), error, shader, false)) {
        // Only the number changes, so a text recorded by load stays beside it.
        shader.status.conf.status = 3;
      }
    }
  }
  // Also reached after a failed check, since a script may have bound objects before it raised.
  unbind_after_compile();
}

// The lock is not used inside; a caller has to have one to be able to call.
void EffectScript::paint(const Shader::Lock&, Shader& shader, const Shader::Data& data,
                         const std::vector<std::uint8_t>& params) {
  if (stopped_) return;
  PaintCall call{&data, &shader.gl, params.data(), params.size(), false};
  mrb_value result;
  std::string error;
  const auto budget = painted_ ? kFrameBudget : kCompileBudget;
  // Set before the call, so a first frame that raises has used up the larger budget as well.
  painted_ = true;
  const ScriptState::Outcome outcome = state_->call(paint_body, &call, budget, result, error);
  // Depends on the object and not on the outcome, because a frame that raised may have left its
  // bindings behind.
  if (call.object) unbind_after_frame();
  if (outcome != ScriptState::Outcome::Raised) {
    check(outcome, error, shader, true);
    return;
  }
  // One bad frame (an effect that reads the difference image before the first camera frame)
  // must not darken the effect for the rest of the show: the next frame calls "proc" again.
  // The same error raised frame after frame is logged once.
  shader.status.conf = {1, error};
  // A good frame in between does not clear the remembered text, so the same error coming back
  // stays out of the log, while two errors that take turns are logged each time.
  if (error != last_frame_error_) {
    LOG(log::Error, "%s", error);
    last_frame_error_ = error;
  }
}

// True only when the call returned. `stops` matters for an exception alone: there the caller
// decides whether the effect can go on, while an overrun or a stopped state switches it off in any
// case.
bool EffectScript::check(ScriptState::Outcome outcome, const std::string& error, Shader& shader, bool stops) {
  switch (outcome) {
    case ScriptState::Outcome::Returned:
      return true;
    case ScriptState::Outcome::Raised:
      LOG(log::Error, "%s", error);
      shader.status.conf = {1, error};
      if (stops) {
        stopped_ = true;
        LOG(log::Error, "[shader] the effect %s is switched off until it is compiled again", to_utf8(shader.name));
      }
      return false;
    case ScriptState::Outcome::Overran: {
      const std::string text = "[shader] the effect script ran over its budget of processor time and was stopped";
      LOG(log::Error, "%s; the effect %s is switched off until it is compiled again", text, to_utf8(shader.name));
      shader.status.conf = {1, text};
      stopped_ = true;
      return false;
    }
    case ScriptState::Outcome::Stopped:
      // Neither logs nor writes the status, so a message recorded earlier is kept.
      stopped_ = true;
      return false;
  }
  // A value without a case above counts as a failure.
  return false;
}

}  // namespace yoreva::core
