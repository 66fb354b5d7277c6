// The CV and GLM modules, and GL without OpenGL's entry points (this test program never loads
// them). GL with a context is in script_gl_gui_test.cpp.
#include <gtest/gtest.h>

#include <cmath>

#include "core/effect/ScriptModules.h"
#include "tests/core/effect/EffectTestSupport.h"

namespace yoreva::core {
namespace {

using testing::EffectFixture;

struct Case {
  const char* source;
  const char* expected;  // the inspection of the value, or a part of the error text
};

// Runs the rows in order in one script state, so what a row stores in a global is seen by later
// rows. A value must match its inspection exactly; an error needs just to contain the expected
// part.
void expect_cases(EffectFixture& fx, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::string got = fx.eval(c.source);
    // Each eval clears last_error first, so here it belongs to the row just run.
    if (fx.last_error.empty()) {
      EXPECT_EQ(got, c.expected) << c.source;
    } else {
      EXPECT_NE(got.find(c.expected), std::string::npos) << c.source << " raised " << got;
    }
  }
}

// A single index counts row by row: in the 2 x 3 matrix [1, 2] is element 1 * 3 + 2 = 5, which
// holds 5 * 1.5 = 7.5. A byte element keeps the low eight bits, so 300 is stored as 300 - 256 =
// 44, while the Ruby assignment itself still yields 300.
TEST(ScriptCV, MatricesReadAndWriteOneChannelElementsWithinTheirBounds) {
  EffectFixture fx(L"$f = CV::Mat.new(2, 3, CV::CV_32FC1)\n"
                   L"6.times { |i| $f[i] = i * 1.5 }\n"
                   L"$b = CV::Mat.new(2, 2, CV::CV_8UC1)\n"
                   L"$c = CV::Mat.new(1, 1, CV::CV_8UC3)\n");
  // The text sets no effect object, so 0 means it ran without an error. The rows below depend on
  // its globals.
  ASSERT_EQ(fx.shader->status.conf.status, 0) << fx.shader->status.conf.log;
  expect_cases(fx, {
      {"e = CV::Mat.new; [e.rows, e.cols, e.type]", "[0, 0, 0]"},
      {"CV::Mat.new[0]", "0 is out of range (IndexError)"},
      {"[$f.rows, $f.cols, $f.type, $f.size.width, $f.size.height]", "[2, 3, 5, 3, 2]"},
      {"$f[5]", "7.5"},
      {"$f[1, 2]", "7.5"},
      {"$f[6]", "6 is out of range (IndexError)"},
      {"$f[1, 3]", "1,3 is out of range (IndexError)"},
      {"$f[-1]", "-1 is out of range (IndexError)"},
      {"$f[1, 2, 3, 4]", "nil"},
      {"$c[0]", "nil"},
      {"$c[0] = 1", "1"},  // stores nothing: [] still gives nil
      {"$c[0]", "nil"},
      {"[$b[1] = 300, $b[1], $b[0, 1]]", "[300, 44, 44]"},
      {"$b[1, 1] = 7; $b[3]", "7"},
      {"[CV::CV_8UC1, CV::CV_8UC2, CV::CV_8UC3, CV::CV_8UC4, CV::CV_32FC1, CV::CV_32FC4, CV::INTER_LINEAR]",
       "[0, 8, 16, 24, 5, 29, 1]"},
      // An object of the class that holds no matrix.
      {"CV::Mat.allocate.type", "nil"},
      {"CV::Mat.allocate.rows", "is not CV::Mat (ArgumentError)"},
      {"CV::Mat.allocate[0]", "is not CV::Mat (ArgumentError)"},
      {"m = CV::Mat.allocate; m.copyTo($b).equal?(m)", "true"},
  });
}

// The masked copy needs a destination that already has the source's size and type, since OpenCV
// would otherwise allocate a new one filled with zeros. Here the mask is set at element 5 alone:
// that becomes 5 * 10 = 50, and its neighbours keep their 1.
TEST(ScriptCV, CopyResizeAndTheSizeClass) {
  EffectFixture fx(L"$src = CV::Mat.new(4, 4, CV::CV_8UC1)\n"
                   L"16.times { |i| $src[i] = i * 10 }\n");
  expect_cases(fx, {
      {"s = CV::Size.new; [s.width, s.height, s == CV::Size.new(0, 0), s == 5]", "[0, 0, true, false]"},
      {"d = CV::Mat.new; $src.copyTo(d); [d.rows, d[15]]", "[4, 150]"},
      {"mask = CV::Mat.new(4, 4, CV::CV_8UC1); 16.times { |i| mask[i] = i == 5 ? 1 : 0 }\n"
       "d = CV::Mat.new(4, 4, CV::CV_8UC1); 16.times { |i| d[i] = 1 }\n"
       "$src.copyTo(d, mask); [d[4], d[5], d[6]]",
       "[1, 50, 1]"},
      {"$src.copyTo(5)", "is not CV::Mat (ArgumentError)"},
      {"d = CV::Mat.new; CV.resize($src, d, CV::Size.new(2, 2)); [d.rows, d.cols, d.type]", "[2, 2, 0]"},
      // A width that is no Integer counts as 0: the factors decide the size.
      {"d = CV::Mat.new; CV.resize($src, d, CV::Size.new('wide', 0), 0.5, 0.5); [d.rows, d.cols]", "[2, 2]"},
      {"CV.resize($src, CV::Mat.new, CV::Size.new)", "(RuntimeError)"},
      {"CV.resize($src, 3, CV::Size.new(2, 2))", "is not CV::Mat (ArgumentError)"},
      {"CV::Mat.new(-1, 2, CV::CV_8UC1)", "(RuntimeError)"},
      {"CV::Mat.new(2 ** 40, 1, 0)", "out of range (ArgumentError)"},
  });
}

TEST(ScriptGLM, MatricesStartAtZeroAndTakeTheClassicProjectionsAndTransforms) {
  EffectFixture fx(L"");
  // Copies the sixteen floats out of the script's object. On failure it records the error and
  // returns sixteen times -1, so the indexing below stays in range; a fatal assertion can't be
  // used in a lambda that returns a value.
  const auto floats = [&](const std::string& source) {
    const mrb_value value = fx.value(source);
    const float* m = script_mat4(fx.mrb(), value);
    EXPECT_TRUE(m) << source << ": " << fx.last_error;
    return m ? std::vector<float>(m, m + 16) : std::vector<float>(16, -1.0f);
  };
  const std::vector<float> zero(16, 0.0f);
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(floats("GLM::Mat4.new"), zero);
  // A new matrix is zero, not identity, and any product with it stays zero; a chain of transforms
  // has to start from a filled matrix such as the one ortho writes.
  EXPECT_EQ(floats("GLM::Mat4.new.rotate(1.0, 0.0, 0.0, 1.0).scale(2, 3, 4).translate(1, 2, 3)"), zero);
  // The classic matrix maps the near plane to depth -1: the unit cube with near -1 and far 1
  // turns depth over, with near 1 and far -1 it stays as it is.
  EXPECT_EQ(floats("m = GLM::Mat4.new; GLM.ortho(m, -1, 1, -1, 1, -1, 1); m"),
            (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));
  // Element 10 is -2 / (far - near): -2 / (-1 - 1) = 1 here, against -1 with the planes swapped.
  const std::string unit = "m = GLM::Mat4.new; GLM.ortho(m, -1, 1, -1, 1, 1, -1); m";
  EXPECT_EQ(floats(unit), identity);
  EXPECT_EQ(floats(unit + ".rotate(0, 0, 0, 1)"), identity);

  // Storage is column by column, so elements 0 and 1 are cosine and sine, and element 4 is minus
  // the sine. The tolerance covers a cosine of a rounded quarter turn that isn't exactly 0.
  const std::vector<float> turned = floats(unit + ".rotate(Math::PI / 2, 0, 0, 1)");
  EXPECT_NEAR(turned[0], 0, 1e-6);
  EXPECT_NEAR(turned[1], 1, 1e-6);
  EXPECT_NEAR(turned[4], -1, 1e-6);
  EXPECT_EQ(turned[15], 1);

  // Each call multiplies on the right, so the later translation is scaled by the earlier scale:
  // (1, 1, 1) ends up as 2, 3, 4 in the last column.
  const std::vector<float> moved = floats(unit + ".scale(2, 3, 4).translate(1, 1, 1)");
  EXPECT_EQ(moved, (std::vector<float>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1}));

  // Pixel coordinates with the origin at the top left: bottom 1080 and top 0 make the y factor 2 /
  // (0 - 1080), and pixel (0, 0) lands at (-1, 1).
  const std::vector<float> wide = floats("m = GLM::Mat4.new; GLM.ortho(m, 0, 1920, 1080, 0, -1, 1); m");
  EXPECT_FLOAT_EQ(wide[0], 2.0f / 1920);
  EXPECT_FLOAT_EQ(wide[5], -2.0f / 1080);
  EXPECT_FLOAT_EQ(wide[12], -1);
  EXPECT_FLOAT_EQ(wide[13], 1);

  // With near 1 and far 3, element 10 is -(3 + 1) / (3 - 1) = -2 and element 14 is -2 * 3 * 1 / (3
  // - 1) = -3. The -1 in element 11 makes w equal to -z.
  const std::vector<float> frustum = floats("m = GLM::Mat4.new; GLM.frustum(m, -1, 1, -1, 1, 1, 3); m");
  EXPECT_EQ(frustum, (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}));

  // An axis of length zero can't be normalised: the call doesn't raise, but the result isn't
  // finite.
  const std::vector<float> nowhere = floats(unit + ".rotate(1, 0, 0, 0)");
  EXPECT_FALSE(std::isfinite(nowhere[0]));

  expect_cases(fx, {
      {"GLM.ortho(GLM::Mat3.new, 0, 1, 0, 1, 0, 1)", "is not GLM::Mat4 (ArgumentError)"},
      {"GLM::Mat4.instance_method(:scale).bind(GLM::Mat4.allocate).call(1, 2, 3)", "is not GLM::Mat4 (ArgumentError)"},
  });
  const float* three = script_mat3(fx.mrb(), fx.value("GLM::Mat3.new"));
  ASSERT_TRUE(three);
  EXPECT_EQ(std::vector<float>(three, three + 9), std::vector<float>(9, 0.0f));
}

// Several rows pass arguments that don't fit, such as a Mat3 for a 4 x 4 uniform or 100 bytes from
// a four-byte string. They give nil rather than an error because nothing is read; the constants
// have their values regardless.
TEST(ScriptGL, WithoutItsEntryPointsAFunctionReturnsNilAndReadsNoArguments) {
  EffectFixture fx(L"");
  expect_cases(fx, {
      {"GL.GetUniformLocation(1, 'colour')", "nil"},
      {"GL.GetAttribLocation(1, 'position')", "nil"},
      {"GL.UniformMatrix4fv(0, 1, false, GLM::Mat3.new)", "nil"},
      {"GL.BufferData(GL::GL_ARRAY_BUFFER, 100, 'four', GL::GL_STATIC_DRAW)", "nil"},
      {"GL.UseProgram('not even a number')", "nil"},
      {"GL.PointSize(4.0)", "nil"},
      {"[GL::GL_ARRAY_BUFFER, GL::GL_DYNAMIC_DRAW, GL::GL_STATIC_DRAW, GL::GL_FLOAT, GL::GL_UNSIGNED_BYTE,"
       " GL::GL_POINTS, GL::GL_LINE_STRIP, GL::GL_TRIANGLE_STRIP]",
       "[34962, 35048, 35044, 5126, 5121, 0, 3, 5]"},
  });
}

}  // namespace
}  // namespace yoreva::core
