// The GLM module of effect scripts: 3 x 3 and 4 x 4 float matrices stored by columns, for
// uniforms, with the classic OpenGL projections and the rotate, scale and translate products.
#include <mruby.h>
#include <mruby/class.h>
#include <mruby/data.h>

#include <cmath>
#include <cstring>

#include "core/effect/ScriptModules.h"

namespace yoreva::core {
namespace {

// The floats come from mrb_malloc, so they have to go back through mruby's allocator and not
// through delete.
void free_floats(mrb_state* mrb, void* pointer) { mrb_free(mrb, pointer); }

// Both kinds are plain float arrays. The separate records, compared by address, keep a Mat3 with
// its 9 floats from being read as a Mat4 with 16.
const mrb_data_type kMat3Type = {"Mat3", free_floats};
const mrb_data_type kMat4Type = {"Mat4", free_floats};

// initialize: the floats, all zero (not the identity).
mrb_value make_floats(mrb_state* mrb, mrb_value self, const mrb_data_type* type, std::size_t count) {
  if (!mrb_data_p(self)) mrb_raisef(mrb, E_TYPE_ERROR, "%S is not %s", self, type->struct_name);
  if (DATA_TYPE(self) == type && DATA_PTR(self) != nullptr) {
    void* old = DATA_PTR(self);
    // Cleared before the memory is freed, so the object never points to freed floats.
    DATA_PTR(self) = nullptr;
    mrb_free(mrb, old);
  }
  // mrb_malloc can raise when memory runs out. The object then has its type and a null pointer,
  // which the lookups report as no matrix.
  mrb_data_init(self, nullptr, type);
  void* floats = mrb_malloc(mrb, count * sizeof(float));
  std::memset(floats, 0, count * sizeof(float));
  DATA_PTR(self) = floats;
  return self;
}

mrb_value mat3_initialize(mrb_state* mrb, mrb_value self) { return make_floats(mrb, self, &kMat3Type, 9); }
// The operations multiply the existing values, so a new matrix stays zero under rotate, scale and
// translate. GLM.ortho or GLM.frustum has to fill it first.
mrb_value mat4_initialize(mrb_state* mrb, mrb_value self) { return make_floats(mrb, self, &kMat4Type, 16); }

float* mat4_of(mrb_state* mrb, mrb_value value) {
  float* m = script_mat4(mrb, value);
  if (m == nullptr) mrb_raisef(mrb, E_ARGUMENT_ERROR, "%S is not GLM::Mat4", value);
  return m;
}

// m[c][r], row r of column c.
float& at(float* m, int c, int r) { return m[c * 4 + r]; }

// Multiplies the matrix by a rotation on its right, in place, so the newest rotation acts on a
// vertex first. The angle is in radians. The axis may have any length except zero, since it is
// divided by its length. Returning self allows chained calls.
mrb_value mat4_rotate(mrb_state* mrb, mrb_value self) {
  mrb_float angle = 0;
  mrb_float ax = 0;
  mrb_float ay = 0;
  mrb_float az = 0;
  mrb_get_args(mrb, "ffff", &angle, &ax, &ay, &az);
  float* m = mat4_of(mrb, self);
  const auto a = static_cast<float>(angle);
  const float length = std::sqrt(static_cast<float>(ax * ax + ay * ay + az * az));
  const float x = static_cast<float>(ax) / length;
  const float y = static_cast<float>(ay) / length;
  const float z = static_cast<float>(az) / length;
  const float c = std::cos(a);
  const float s = std::sin(a);
  const float k = 1 - c;
  // Indexed by column, then row. A quarter turn about (0, 0, 2) normalizes z to 1 and gives a
  // first column of about (0, 1, 0): the x axis turns to y.
  const float r[3][3] = {
      {x * x * k + c, x * y * k + z * s, x * z * k - y * s},
      {y * x * k - z * s, y * y * k + c, y * z * k + x * s},
      {z * x * k + y * s, z * y * k - x * s, z * z * k + c},
  };
  // Each new column needs all three old ones, so the results are collected here before any is
  // overwritten. The fourth column does not change.
  float product[3][4];
  for (int j = 0; j < 3; ++j) {
    for (int row = 0; row < 4; ++row) {
      product[j][row] = at(m, 0, row) * r[j][0] + at(m, 1, row) * r[j][1] + at(m, 2, row) * r[j][2];
    }
  }
  for (int j = 0; j < 3; ++j) {
    for (int row = 0; row < 4; ++row) at(m, j, row) = product[j][row];
  }
  return self;
}

// Multiplies the first three columns by x, y and z. The fourth keeps its values, so an earlier
// translation is not scaled.
mrb_value mat4_scale(mrb_state* mrb, mrb_value self) {
  mrb_float v[3] = {0, 0, 0};
  mrb_get_args(mrb, "fff", &v[0], &v[1], &v[2]);
  float* m = mat4_of(mrb, self);
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 4; ++row) at(m, c, row) *= static_cast<float>(v[c]);
  }
  return self;
}

// Adds the offset in the matrix's own axes: after a scale of 2 in x, a translation by 5 moves by
// 10. Only the fourth column is written, and each row needs just its own old value, so no copy is
// needed.
mrb_value mat4_translate(mrb_state* mrb, mrb_value self) {
  mrb_float v[3] = {0, 0, 0};
  mrb_get_args(mrb, "fff", &v[0], &v[1], &v[2]);
  float* m = mat4_of(mrb, self);
  for (int row = 0; row < 4; ++row) {
    at(m, 3, row) = at(m, 0, row) * static_cast<float>(v[0]) + at(m, 1, row) * static_cast<float>(v[1]) +
                    at(m, 2, row) * static_cast<float>(v[2]) + at(m, 3, row);
  }
  return self;
}

// Reads (matrix, left, right, bottom, top, near, far) and zeroes the matrix.
float* projection_args(mrb_state* mrb, double (&p)[6]) {
  mrb_value matrix;
  mrb_float f[6] = {0, 0, 0, 0, 0, 0};
  mrb_get_args(mrb, "offffff", &matrix, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  float* m = mat4_of(mrb, matrix);
  for (int i = 0; i < 6; ++i) p[i] = f[i];
  // Zeroed after all arguments were read and checked, so a call that raises leaves the matrix
  // unchanged.
  std::memset(m, 0, 16 * sizeof(float));
  return m;
}

// Overwrites the given matrix with a perspective projection and returns nil. The two values of
// each pair are subtracted to form divisors and so must differ.
mrb_value glm_frustum(mrb_state* mrb, mrb_value) {
  double p[6];
  float* m = projection_args(mrb, p);
  const double l = p[0], r = p[1], b = p[2], t = p[3], n = p[4], f = p[5];
  at(m, 0, 0) = static_cast<float>(2 * n / (r - l));
  at(m, 1, 1) = static_cast<float>(2 * n / (t - b));
  at(m, 2, 0) = static_cast<float>((r + l) / (r - l));
  at(m, 2, 1) = static_cast<float>((t + b) / (t - b));
  at(m, 2, 2) = static_cast<float>(-(f + n) / (f - n));
  // Makes the resulting w equal to -z, so the division by w shrinks distant points. With near 1
  // and far 3, z = -1 ends at depth -1 and z = -3 at depth 1.
  at(m, 2, 3) = -1;
  at(m, 3, 2) = static_cast<float>(-2 * f * n / (f - n));
  return mrb_nil_value();
}

// Maps the given box to the range -1 to 1 on each axis. With left 0 and right 640, the scale is 2
// / 640 and the shift -1, so x = 0 becomes -1 and x = 640 becomes 1.
mrb_value glm_ortho(mrb_state* mrb, mrb_value) {
  double p[6];
  float* m = projection_args(mrb, p);
  const double l = p[0], r = p[1], b = p[2], t = p[3], n = p[4], f = p[5];
  at(m, 0, 0) = static_cast<float>(2 / (r - l));
  at(m, 1, 1) = static_cast<float>(2 / (t - b));
  at(m, 2, 2) = static_cast<float>(-2 / (f - n));
  at(m, 3, 0) = static_cast<float>(-(r + l) / (r - l));
  at(m, 3, 1) = static_cast<float>(-(t + b) / (t - b));
  at(m, 3, 2) = static_cast<float>(-(f + n) / (f - n));
  at(m, 3, 3) = 1;
  return mrb_nil_value();
}

}  // namespace

// Null for anything but an initialized GLM::Mat3. The floats stay owned by the script object.
float* script_mat3(mrb_state* mrb, mrb_value value) {
  return static_cast<float*>(mrb_data_check_get_ptr(mrb, value, &kMat3Type));
}

float* script_mat4(mrb_state* mrb, mrb_value value) {
  return static_cast<float*>(mrb_data_check_get_ptr(mrb, value, &kMat4Type));
}

void define_glm_module(mrb_state* mrb) {
  struct RClass* glm = mrb_define_module(mrb, "GLM");
  struct RClass* mat3 = mrb_define_class_under(mrb, glm, "Mat3", mrb->object_class);
  // Instances must be data objects to hold the floats; otherwise make_floats raises TypeError.
  MRB_SET_INSTANCE_TT(mat3, MRB_TT_DATA);
  mrb_define_method(mrb, mat3, "initialize", mat3_initialize, MRB_ARGS_NONE());
  struct RClass* mat4 = mrb_define_class_under(mrb, glm, "Mat4", mrb->object_class);
  MRB_SET_INSTANCE_TT(mat4, MRB_TT_DATA);
  mrb_define_method(mrb, mat4, "initialize", mat4_initialize, MRB_ARGS_NONE());
  mrb_define_method(mrb, mat4, "rotate", mat4_rotate, MRB_ARGS_REQ(4));
  mrb_define_method(mrb, mat4, "scale", mat4_scale, MRB_ARGS_REQ(3));
  mrb_define_method(mrb, mat4, "translate", mat4_translate, MRB_ARGS_REQ(3));
  // The seven arguments are the matrix to fill and the six bounds.
  mrb_define_module_function(mrb, glm, "frustum", glm_frustum, MRB_ARGS_REQ(7));
  mrb_define_module_function(mrb, glm, "ortho", glm_ortho, MRB_ARGS_REQ(7));
}

}  // namespace yoreva::core
