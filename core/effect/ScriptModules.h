#pragma once
// The modules every effect script finds: CV (picture matrices over OpenCV, with CV::Size from a
// short prelude), GL (the OpenGL entry points that effects draw with) and GLM (float matrices
// for uniforms, with the usual projections and transforms).
//
// The native functions run inside guarded calls (ScriptState.h) and follow their rules: wrong
// arguments, sizes that do not fit the data and OpenCV's errors are raised as script exceptions.
#include <mruby.h>
#include <opencv2/core/mat.hpp>

namespace yoreva::core {

// Each defines its module in the state; they raise on failure, so they run in a guarded call.
void define_cv_module(mrb_state* mrb);
void define_gl_module(mrb_state* mrb);
void define_glm_module(mrb_state* mrb);

// Script source run right after the CV module: CV::Size and CV::Mat#size.
extern const char* const kScriptPrelude;

// The matrix that a CV::Mat object holds; null for any other value.
cv::Mat* script_matrix(mrb_state* mrb, mrb_value value);
// The nine floats (by columns) of a GLM::Mat3 object; null for any other value.
float* script_mat3(mrb_state* mrb, mrb_value value);
// The sixteen floats (by columns) of a GLM::Mat4 object; null for any other value.
float* script_mat4(mrb_state* mrb, mrb_value value);

}  // namespace yoreva::core
