#pragma once
// The 3 x 3 matrix of every drawing call: a 2-D homogeneous transform, nine floats in column-major
// order, sent to GLSL "mat3" uniforms as it is.
#include "core/function/ItemValues.h"

#include <array>

namespace yoreva::core {

class Matrix3 {
 public:
  // The identity.
  Matrix3() { SetIdentity(); }
  // Nine values in column-major order.
  explicit Matrix3(const std::array<float, 9>& values) : m(values) {}

  void SetIdentity() { m = {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

  // In place: column 0 (its first two entries) times sx, column 1 times sy.
  void Scale(float sx, float sy) {
    m[0] *= sx;
    m[1] *= sx;
    m[3] *= sy;
    m[4] *= sy;
  }

  // The matrix followed by a translation by (x, y) in its own coordinates.
  Matrix3 translate(float x, float y) const {
    Matrix3 r = *this;
    r.m[6] = m[0] * x + m[3] * y + m[6];
    r.m[7] = m[1] * x + m[4] * y + m[7];
    r.m[8] = m[2] * x + m[5] * y + m[8];
    return r;
  }

  // The matrix followed by a scale by (sx, sy) in its own coordinates.
  Matrix3 scale(float sx, float sy) const {
    Matrix3 r = *this;
    r.Scale(sx, sy);
    r.m[2] *= sx;
    r.m[5] *= sy;
    return r;
  }

  // Entry of row `row` and column `col`.
  float operator()(int row, int col) const { return m[static_cast<std::size_t>(col * 3 + row)]; }
  float& operator()(int row, int col) { return m[static_cast<std::size_t>(col * 3 + row)]; }

  const float* data() const { return m.data(); }

  friend Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 r;
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) {
        float sum = 0;
        for (int k = 0; k < 3; ++k) sum += a(row, k) * b(k, col);
        r(row, col) = sum;
      }
    return r;
  }

  friend bool operator==(const Matrix3& a, const Matrix3& b) { return a.m == b.m; }
  friend bool operator!=(const Matrix3& a, const Matrix3& b) { return !(a == b); }

  std::array<float, 9> m;
};

// The 3 x 3 form (a, b, 0, c, d, 0, tx, ty, 1) of a 2-D affine transform.
inline Matrix3 to_mat3(const Transform2f& t) { return Matrix3({t.a, t.b, 0.0f, t.c, t.d, 0.0f, t.tx, t.ty, 1.0f}); }

}  // namespace yoreva::core
