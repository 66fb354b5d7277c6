// Effect shaders with OpenGL: the statuses of a compilation, the GL module's checks, the test
// effects painting a frame (kept as pictures in the artefact folder), and the engine's thread
// compiling, painting and deleting.
#include <gtest/gtest.h>

#include <future>
#include <iterator>
#include <string>

#include "core/engine/Barrier.h"
#include "core/engine/Core.h"
#include "core/io/ResourceLocator.h"
#include "core/model/ModelSave.h"
#include "core/model/ShaderResource.h"
#include "core/model/VisualEffect.h"
#include "support/Artefacts.h"
#include "support/GLTestContext.h"
#include "support/GLTestRenderer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tests/core/effect/EffectPrograms.h"
#include "tests/core/effect/EffectTestSupport.h"
#include "tests/core/media/PngFixtures.h"

namespace yoreva::core {
namespace {

using testing::EffectFixture;

const std::wstring kVertex = L"#version 330 core\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
const std::wstring kFragment = L"#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
const std::wstring kGeometry =
    L"#version 330 core\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
    L"void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";

// In these tests 0 stands for a stage without text and 1 for a failure with a log. Both 2 and 3
// count as success here, but 3 is also what a stage gets when it fails with an empty log, as the
// silent fixture below shows.
bool succeeded(const Shader::StageStatus& stage) { return stage.status == 2 || stage.status == 3; }

// Writes the picture (RGBA, top row first) as build/artefacts/NAME.png.
void keep_picture(const std::string& name, const cv::Mat4b& rgba) {
  // The matrix is indexed row first, so the callback's x and y change places.
  testing::write_file(testing::artefact_path(name + ".png").string(),
                      testing::encode_png(testing::rgba_picture(rgba.cols, rgba.rows,
                                                                [&](int x, int y) { return rgba(y, x); })));
}

// A camera picture: white on the left half, a blue-grey ramp on the right.
cv::Mat3b camera_picture(int width, int height) {
  // The height must be above 1, as the ramp divides by height - 1. With 48 rows the ramp runs from
  // 0 in row 0 to 255 in row 47; row 24 gives 255 * 24 / 47 = 130, so its pixel is (65, 65, 130).
  cv::Mat3b picture(height, width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto ramp = static_cast<std::uint8_t>(255 * y / (height - 1));
      picture(y, x) = x < width / 2 ? cv::Vec3b(255, 255, 255) : cv::Vec3b(ramp / 2, ramp / 2, ramp);
    }
  }
  return picture;
}

// A difference image with a bright disc in it.
cv::Mat1b diff_picture(int width, int height) {
  // The centre is at a third of the width and half the height, (21, 24) for 64 by 48. The
  // comparison is strict, so the radius stays just under 10: an offset of (9, 4) gives 97 and is
  // inside, (10, 0) gives 100 and is outside.
  cv::Mat1b diff(height, width, std::uint8_t(0));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int dx = x - width / 3;
      const int dy = y - height / 2;
      if (dx * dx + dy * dy < 100) diff(y, x) = 255;
    }
  }
  return diff;
}

// Kept in a global because the replacement below has to be a plain function with OpenGL's
// signature and cannot capture anything.
PFNGLGETSHADERIVPROC g_real_get_shader = nullptr;
// The driver's answers, except that no shader has an info log.
void GLAPIENTRY get_shader_without_log(GLuint shader, GLenum name, GLint* value) {
  // The real call comes first, so the compile status stays the driver's own and only the log
  // length is overwritten.
  g_real_get_shader(shader, name, value);
  if (name == GL_INFO_LOG_LENGTH) *value = 0;
}

TEST(ShaderCompileGL, EachStageAndTheLinkGetTheirStatus) {
  // Declared before the fixtures, so it is destroyed after them and the context still exists while
  // they go.
  testing::GLTestContext gl;
  ASSERT_TRUE(gl.ok());
  testing::LogCapture log;

  EffectFixture plain(L"", kVertex, kFragment);
  EXPECT_TRUE(succeeded(plain.shader->status.vertex));
  EXPECT_EQ(plain.shader->status.geometry.status, 0);  // no text, no stage
  EXPECT_TRUE(succeeded(plain.shader->status.fragment));
  EXPECT_TRUE(succeeded(plain.shader->status.link));
  EXPECT_TRUE(glIsProgram(plain.shader->gl.program));

  EffectFixture with_geometry(L"", kVertex, kFragment, kGeometry);
  EXPECT_TRUE(succeeded(with_geometry.shader->status.geometry)) << with_geometry.shader->status.geometry.log;
  EXPECT_TRUE(succeeded(with_geometry.shader->status.link)) << with_geometry.shader->status.link.log;

  // The undeclared name makes the vertex stage fail; the fragment stage is the valid one, so the
  // failed link follows from the vertex text alone.
  EffectFixture broken(L"", L"#version 330 core\nvoid main() { nonsense; }\n", kFragment);
  EXPECT_EQ(broken.shader->status.vertex.status, 1);
  EXPECT_FALSE(broken.shader->status.vertex.log.empty());
  EXPECT_TRUE(log.has("CompileVertexShader error: "));
  // A failed link still gives the shader its program.
  EXPECT_EQ(broken.shader->status.link.status, 1);
  EXPECT_NE(broken.shader->gl.program, 0u);
  EXPECT_TRUE(glIsProgram(broken.shader->gl.program));
  EXPECT_TRUE(log.has("glLinkProgram error: "));

  // Without a main function the fragment text still compiles, and the fault shows only at the
  // link. This separates a link failure from a stage failure.
  EffectFixture unlinked(L"", kVertex, L"#version 330 core\nout vec4 c;\nvoid paint() { c = vec4(1.0); }\n");
  EXPECT_TRUE(succeeded(unlinked.shader->status.fragment));
  EXPECT_EQ(unlinked.shader->status.link.status, 1);
  EXPECT_NE(unlinked.shader->gl.program, 0u);

  // A stage that fails without a word from the driver counts as done.
  g_real_get_shader = glGetShaderiv;
  // The replacement is in place for one fixture only and is taken out before the checks, so that a
  // failing check cannot leave it behind.
  glGetShaderiv = get_shader_without_log;
  EffectFixture silent(L"", L"#version 330 core\nvoid main() { nonsense; }\n", kFragment);
  glGetShaderiv = g_real_get_shader;
  EXPECT_EQ(silent.shader->status.vertex.status, 3);
  EXPECT_TRUE(silent.shader->status.vertex.log.empty());
}

TEST(ShaderCompileGL, ACompilationReleasesWhatTheLastOneBuilt) {
  testing::GLTestContext gl;
  ASSERT_TRUE(gl.ok());
  EffectFixture fx(testing::kTintConf, testing::kTintVertex, testing::kTintFragment);
  ASSERT_EQ(fx.shader->status.conf.status, 3) << fx.shader->status.conf.log;
  // A copy, since compiling again replaces the names held in the shader.
  const Shader::GLState first = fx.shader->gl;
  ASSERT_EQ(first.vertex_arrays.size(), 1u);
  ASSERT_EQ(first.buffers.size(), 1u);
  EXPECT_TRUE(glIsVertexArray(first.vertex_arrays[0]));
  EXPECT_TRUE(glIsBuffer(first.buffers[0]));
  // The script sees the generated names in its own array: one vertex array named 7, for example,
  // inspects as "[7]".
  EXPECT_EQ(fx.eval("$__shader_object__.instance_variable_get(:@vao)"),
            "[" + std::to_string(first.vertex_arrays[0]) + "]");
  EXPECT_EQ(fx.eval("$__shader_object__.instance_variable_get(:@program)"), std::to_string(first.program));

  // The appended text runs after the first definition, so its initialize and its object are the
  // ones in force. It asks for no vertex array and two buffers, counts that differ from the first
  // build's one and one, so leftovers would show.
  fx.shader->conf += L"class Tint; def initialize; @vao = []; @vbo = [0, 0]; end; end\n$__shader_object__ = Tint.new\n";
  fx.compile();
  EXPECT_FALSE(glIsProgram(first.program));
  EXPECT_FALSE(glIsVertexArray(first.vertex_arrays[0]));
  EXPECT_FALSE(glIsBuffer(first.buffers[0]));
  EXPECT_TRUE(fx.shader->gl.vertex_arrays.empty());  // an empty @vao makes none
  EXPECT_EQ(fx.shader->gl.buffers.size(), 2u);
}

TEST(ScriptGLChecks, SizesCountsAndOffsetsMustFitTheirData) {
  testing::GLTestContext gl;
  ASSERT_TRUE(gl.ok());
  // The compile method does nothing, which leaves the single vertex array and buffer untouched for
  // the cases below to set up themselves.
  EffectFixture fx(L"class Checks\n"
                   L"  def initialize; @vao = [0]; @vbo = [0]; end\n"
                   L"  def compile; end\n"
                   L"end\n"
                   L"$__shader_object__ = Checks.new\n"
                   L"$o = $__shader_object__\n",
                   kVertex, kFragment);
  ASSERT_EQ(fx.shader->status.conf.status, 3) << fx.shader->status.conf.log;
  const GLuint buffer = fx.shader->gl.buffers.at(0);
  // Starts from -1 so that a query which writes nothing cannot pass for an empty buffer.
  const auto buffer_size = [&] {
    GLint size = -1;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    return size;
  };
  // These bindings stay in force for the whole table, as do the attribute settings that later
  // cases record in the vertex array.
  fx.eval("GL.BindVertexArray($o.instance_variable_get(:@vao)[0])\n"
          "GL.BindBuffer(GL::GL_ARRAY_BUFFER, $o.instance_variable_get(:@vbo)[0])");
  struct Case {
    const char* source;
    const char* error;  // a part of the error text; empty when the call succeeds
  };
  // The order matters: the draws rely on the 16 bytes uploaded before them. With stride 0 the
  // vertices are packed, 8 bytes each, so drawing 3 needs 3 * 8 = 24 bytes and fails, while vertex
  // 1 alone ends exactly at 16. Starting at vertex 2 would again reach 24. In the last case 12 is
  // the stride: the second vertex starts at 12 and ends at 12 + 8 = 20, past the 16 held.
  const Case cases[] = {
      {"GL.BufferData(GL::GL_ARRAY_BUFFER, 100, 'four', GL::GL_STATIC_DRAW)",
       "BufferData: size 100 does not fit the 4 bytes of the data (ArgumentError)"},
      {"GL.BufferData(GL::GL_ARRAY_BUFFER, -1, 'four', GL::GL_STATIC_DRAW)", "(ArgumentError)"},
      {"GL.BufferData(GL::GL_ARRAY_BUFFER, 5, CV::Mat.new(2, 2, CV::CV_8UC1), GL::GL_STATIC_DRAW)",
       "size 5 does not fit the 4 bytes"},
      {"GL.BufferSubData(GL::GL_ARRAY_BUFFER, -1, 2, 'ab')", "offset -1 is negative (ArgumentError)"},
      {"GL.BufferSubData(GL::GL_ARRAY_BUFFER, 0, 3, 'ab')", "size 3 does not fit the 2 bytes"},
      {"GL.UniformMatrix4fv(0, 1, false, GLM::Mat3.new)", "is not GLM::Mat4 (ArgumentError)"},
      {"GL.UniformMatrix3fv(0, 1, false, GLM::Mat4.new)", "is not GLM::Mat3 (ArgumentError)"},
      {"GL.UniformMatrix3fv(0, 2, false, GLM::Mat3.new)", "count 2 does not fit one GLM::Mat3 (ArgumentError)"},
      {"GL.VertexAttribPointer(0, 2, GL::GL_FLOAT, false, 0, 'bytes')", "pass nil (ArgumentError)"},
      // Two vertices of two floats, for attribute 0.
      {"q = [0.0, 0.0, 1.0, 1.0].pack('f*'); GL.BufferData(GL::GL_ARRAY_BUFFER, q.bytesize, q, GL::GL_STATIC_DRAW)\n"
       "GL.EnableVertexAttribArray(0); GL.VertexAttribPointer(0, 2, GL::GL_FLOAT, false, 0, nil)",
       ""},
      {"GL.DrawArrays(GL::GL_POINTS, 0, 2)", ""},
      {"GL.DrawArrays(GL::GL_POINTS, 1, 1)", ""},
      {"GL.DrawArrays(GL::GL_POINTS, 0, 3)", "need 24 bytes, its buffer holds 16 (ArgumentError)"},
      {"GL.DrawArrays(GL::GL_POINTS, 2, 1)", "(ArgumentError)"},
      {"GL.DrawArrays(GL::GL_POINTS, -1, 1)", "(ArgumentError)"},
      {"GL.VertexAttribPointer(0, 2, GL::GL_FLOAT, false, 12, nil); GL.DrawArrays(GL::GL_POINTS, 0, 2)",
       "need 20 bytes"},
  };
  for (const Case& c : cases) {
    // On a raise the returned text is the error, which is why the same string serves for the
    // search and for the failure message.
    const std::string got = fx.eval(c.source);
    if (*c.error == '\0') {
      EXPECT_TRUE(fx.last_error.empty()) << c.source << " raised " << got;
    } else {
      EXPECT_NE(got.find(c.error), std::string::npos) << c.source << " gave " << got;
    }
  }
  EXPECT_EQ(buffer_size(), 16);  // only the call that fitted reached OpenGL
  // OpenGL keeps an error flag until it is read, so a bad call passed on earlier, such as one with
  // a negative size, would still show here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // OpenGL answers -1 for a uniform that the program does not have; the module passes this on and
  // does not raise.
  EXPECT_EQ(fx.eval("GL.GetUniformLocation($o.instance_variable_get(:@program), 'nothing')"), "-1");
}

TEST(EffectPaintGL, TexturesBindToTheUnitsTheScriptNamesWithSymbolKeys) {
  testing::GLTestContext gl;
  ASSERT_TRUE(gl.ok());
  // One key is a symbol and the other a string, to show that only the symbol is honoured: unit 2
  // gets a texture, unit 3 gets none.
  EffectFixture fx(L"class Units\n"
                   L"  def initialize; @textures = { depth: 2, 'diff' => 3 }; end\n"
                   L"  def compile; end\n"
                   L"  def proc; end\n"
                   L"end\n"
                   L"$__shader_object__ = Units.new\n",
                   kVertex, kFragment);
  GLuint names[4] = {0, 0, 0, 0};
  glGenTextures(4, names);
  Shader::Data data;
  // Every slot holds a real texture, so an empty unit 3 cannot be explained by a missing one.
  for (int i = 0; i < 4; ++i) {
    data.textures[static_cast<std::size_t>(i)].id = names[i];
    GLTexture::create_from_mat(data.textures[static_cast<std::size_t>(i)], cv::Mat1b(2, 2, std::uint8_t(i)), {});
  }
  // Clears what the uploads may have left bound, so that a texture found later was bound by the
  // paint.
  glBindTexture(GL_TEXTURE_2D, 0);
  fx.paint(data, {});
  const auto bound_at = [](GLenum unit) {
    glActiveTexture(unit);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
  };
  GLint active = 0;
  // Read before bound_at is called, because that helper moves the active unit itself.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);  // reset after the frame
  // The depth texture is the one in slot 1.
  EXPECT_EQ(bound_at(GL_TEXTURE2), names[1]);
  EXPECT_EQ(bound_at(GL_TEXTURE3), 0u);
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(4, names);
}

TEST(EffectPaintGL, TheTintAndTheDiffEffectsPaintAFrame) {
  testing::GLTestContext gl(64, 48);
  ASSERT_TRUE(gl.ok());

  EffectFixture tint(testing::kTintConf, testing::kTintVertex, testing::kTintFragment);
  ASSERT_EQ(tint.shader->status.conf.status, 3) << tint.shader->status.conf.log;
  ASSERT_TRUE(succeeded(tint.shader->status.link)) << tint.shader->status.link.log;
  ASSERT_EQ(tint.shader->params.size(), 1u);
  EXPECT_EQ(tint.shader->params[0].value, 128);
  Shader::Data data;
  glGenTextures(1, &data.textures[0].id);
  GLTexture::create_from_mat(data.textures[0], camera_picture(64, 48), {});
  gl.clear(0, 0, 0, 1);
  // At 255 the tint is complete: green and blue vanish. Column 8 lies in the white half of the
  // picture, column 56 in the ramp, where only the red part may remain.
  tint.paint(data, {255});
  const cv::Mat4b tinted = gl.read_pixels();
  keep_picture("effect_tint", tinted);
  EXPECT_EQ(tinted(24, 8), cv::Vec4b(255, 0, 0, 255));  // white keeps its red alone
  EXPECT_EQ(tinted(24, 56)[1], 0);
  EXPECT_GT(tinted(24, 56)[0], 0);
  // At 0 the picture passes unchanged. There is no clear in between, so this frame has to cover
  // the red one.
  tint.paint(data, {0});
  EXPECT_EQ(gl.read_pixels()(24, 8), cv::Vec4b(255, 255, 255, 255));
  glDeleteTextures(1, &data.textures[0].id);
  EXPECT_EQ(tint.shader->status.conf.status, 3) << tint.shader->status.conf.log;

  EffectFixture dots(testing::kDiffConf, testing::kDiffVertex, testing::kDiffFragment);
  ASSERT_EQ(dots.shader->status.conf.status, 3) << dots.shader->status.conf.log;
  // A fresh value, as the old one still holds the name of the texture just deleted.
  data = Shader::Data();
  // Handed over as a matrix, not as a texture; the script works on the pixels and uploads what it
  // needs.
  data.images[2] = diff_picture(64, 48);
  gl.clear(0, 0, 0, 1);
  dots.paint(data, {});
  EXPECT_EQ(dots.shader->status.conf.status, 3) << dots.shader->status.conf.log;
  const cv::Mat4b painted = gl.read_pixels();
  keep_picture("effect_diff", painted);
  // The disc, orange (green at half of 255, rounded either way).
  EXPECT_EQ(painted(24, 21)[0], 255);
  // Row 24, column 21 is the centre of the disc. Half of 255 is 127.5, so 127 and 128 are both
  // acceptable.
  EXPECT_NEAR(painted(24, 21)[1], 128, 1);
  EXPECT_EQ(painted(24, 21)[2], 0);
  // Column 50 is 29 pixels from the centre, well outside the disc, so the clear colour must show
  // through.
  EXPECT_EQ(painted(24, 50), cv::Vec4b(0, 0, 0, 255));
  EXPECT_EQ(painted(2, 2), cv::Vec4b(0, 0, 0, 255));
  // The script's own count of moved pixels has to agree with OpenCV's count on the same image.
  EXPECT_EQ(dots.eval("$moved"), std::to_string(cv::countNonZero(data.images[2])));
}

// The engine's own thread: effects compile and paint there, and their OpenGL objects are
// deleted there when the shader goes.
class EngineEffects : public ::testing::Test {
 protected:
  // The renderer is set before the start, so the engine thread has it from the beginning; the
  // model is made on a core that already runs.
  void SetUp() override {
    core_ = Core::create(config_);
    core_->setRenderer(&renderer_);
    core_->start();
    model_ = Model::create(core_);
  }
  // The model goes first, while the engine thread still runs and can delete the OpenGL objects of
  // its shaders. A test may have stopped the core already, so stop has to bear a second call.
  void TearDown() override {
    model_.reset();
    core_->stop();
  }
  // Runs `job` on the engine thread and waits for it.
  template <class Job>
  void on_engine(Job job) {
    // The job is captured by reference, which holds only because this call does not return before
    // the job has run. The caller must not hold a lock that the job takes, or both would wait for
    // ever.
    Barrier done(1);
    core_->post([&] {
      job();
      done.CountDown();
    });
    done.Wait();
  }

  testing::LogCapture quiet_;  // no "res:" pictures here
  Config config_;
  // The core gets a bare pointer to the renderer. Members are destroyed in reverse order, so
  // declaring the renderer before the core keeps it alive longer.
  testing::GLTestRenderer renderer_{64, 48};
  std::shared_ptr<Core> core_;
  std::shared_ptr<Model> model_;
};

TEST_F(EngineEffects, AVisualEffectCompilesPaintsAndLeavesNoObjectBehind) {
  auto resource = ShaderResource::make({});
  // The order of the texts differs from EffectFixture's: here the fragment text comes last, after
  // an empty one.
  resource->record = {L"Tint", testing::kTintConf, testing::kTintVertex, L"", testing::kTintFragment};
  std::shared_ptr<Shader> shader = resource->create_shader(model_);
  Shader::GLState names;
  {
    // The engine thread works on the shader as well, so its fields are read under its lock, and
    // the names are copied for use after the lock is gone.
    Shader::Lock lock(shader->mutex);
    ASSERT_EQ(shader->status.conf.status, 3) << shader->status.conf.log;
    EXPECT_EQ(shader->name, L"Tint");
    names = shader->gl;
  }
  auto effect = VisualEffect::make(model_);
  {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    effect->set_shader(shader);
    effect->set_params({255});
  }
  cv::Mat4b frame;
  // OpenGL calls belong on the thread that has the context, so the upload, the paint and the
  // reading all happen in one job.
  on_engine([&] {
    Shader::Data data;
    glGenTextures(1, &data.textures[0].id);
    GLTexture::create_from_mat(data.textures[0], camera_picture(64, 48), {});
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    {
      std::lock_guard<std::recursive_mutex> lock(effect->mutex);
      // If the effect were off, the frame would stay black and the check for red below would fail.
      if (effect->on) effect->paint(data);
    }
    frame = cv::Mat4b(48, 64);
    // Four bytes a pixel give rows of 256 bytes without padding, which match the matrix. OpenGL
    // delivers the bottom row first, but the checked column is white over its whole height, so the
    // direction does not matter.
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, frame.data);
    // This texture was made by the test and not by the shader, so it is deleted here; otherwise it
    // could count as left behind at the end.
    glDeleteTextures(1, &data.textures[0].id);
  });
  EXPECT_EQ(frame(24, 8), cv::Vec4b(255, 0, 0, 255));

  // Compiled again from another thread, which waits without holding the shader's lock.
  {
    std::unique_lock<std::mutex> lock(shader->mutex);
    // Compile takes the lock itself so that it can let go of it while waiting and take it again
    // before returning, which the next line confirms.
    EXPECT_EQ(shader->Compile(lock).conf.status, 3);
    EXPECT_TRUE(lock.owns_lock());
  }
  // On the engine thread it runs at once.
  on_engine([&] {
    std::unique_lock<std::mutex> lock(shader->mutex);
    // Posting the work and waiting for it here would never end, because this very job occupies the
    // engine thread.
    EXPECT_EQ(shader->Compile(lock).conf.status, 3);
    // The names are taken again, as the two compilations have replaced the objects seen first.
    names = shader->gl;
  });

  // The last reference goes on this thread: the names are deleted on the engine's.
  effect.reset();
  // The effect holds a reference to the shader too, so it has to go before this reset can be the
  // last one.
  shader.reset();
  bool gone = false;
  // Posted after the resets, so the names are found gone only if their deletion ran ahead of this
  // job.
  on_engine([&] {
    gone = !glIsProgram(names.program) && !glIsVertexArray(names.vertex_arrays.at(0)) &&
           !glIsBuffer(names.buffers.at(0));
  });
  EXPECT_TRUE(gone);
  // Stopped here and not left to TearDown, because the renderer's count is read right after.
  core_->stop();
  EXPECT_EQ(renderer_.left_after_release, 0);
}

// A new song's four shader slots are empty and saved as empty records: opened again they stay
// empty and compile nothing, so nothing fails to compile, and the song saves the same document.
TEST_F(EngineEffects, ANewSongSavedAndOpenedAgainLogsNoErrorAndSavesTheSameDocument) {
  Model::add_new_scene(model_, nullptr, L"Scene   1");
  testing::TempDir out;
  // A folder apart from the songs', used for the log alone.
  testing::TempDir logs;
  const auto errors = log::install_main_sink(logs.path(), log::Error, true);
  const std::wstring first = (out / "first.yss").wstring();
  const std::wstring second = (out / "second.yss").wstring();
  ASSERT_TRUE(save_song_file(model_, first, nullptr));
  auto opened = Model::create(core_);
  ASSERT_TRUE(opened->load(load_resource(first), nullptr));
  ASSERT_TRUE(save_song_file(opened, second, nullptr));
  // Removed before the file is read, so nothing can be added to it during the check.
  log::remove_sink(errors);
  EXPECT_EQ(testing::read_file(logs / log::kMainLogName), "");

  // Reads the song's contents.json back as bytes; a missing entry gives an empty string.
  const auto document = [](const std::wstring& path) {
    auto stream = ResourceEntry{load_resource(path), L"contents.json"}.get_input_stream();
    return stream ? std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>())
                  : std::string();
  };
  // Without this check two missing documents would compare as equal.
  EXPECT_FALSE(document(first).empty());
  EXPECT_EQ(document(second), document(first));
  ASSERT_EQ(opened->shaders.size(), 4u);
  for (const auto& slot : opened->shaders) {
    ASSERT_TRUE(slot);
    Shader::Lock lock(slot->mutex);
    // Status 0 means that no link was tried. A failed one would show 1 and a program other than 0,
    // as in the compile test above, so the two checks together rule out a silent failure.
    EXPECT_EQ(slot->status.link.status, 0);
    EXPECT_EQ(slot->gl.program, 0u);
  }
}

}  // namespace
}  // namespace yoreva::core
