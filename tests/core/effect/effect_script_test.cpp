// The contract between the program and an effect script: configuration, effect object, hooks,
// frame inputs and failures. Without OpenGL: the program is 0 and no object is generated.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <opencv2/core.hpp>
#include <string>

#include "core/effect/ScriptModules.h"
#include "support/LogCapture.h"
#include "tests/core/effect/EffectTestSupport.h"

namespace yoreva::core {
namespace {

using namespace std::chrono_literals;
using testing::EffectFixture;
using Bytes = std::vector<std::uint8_t>;

// An effect object whose hooks count their calls in globals.
const std::wstring kCountingObject =
    L"class Effect\n"
    L"  def initialize; @params = [9, 9]; end\n"
    L"  def compile; $compiled = ($compiled || 0) + 1; end\n"
    L"  def proc; $frames = ($frames || 0) + 1; end\n"
    L"end\n"
    L"$__shader_object__ = Effect.new\n";

TEST(EffectScript, TheConfigurationNamesTheEffectAndDeclaresItsParameters) {
  testing::LogCapture log;
  EffectFixture fx(L"$__shader_config__ = { name: 'Glow', params: [\n"
                   L"  { name: 'low', default_value: -5 }, { name: 'high', default_value: 300 },\n"
                   L"  { default_value: 17 }, 'not a hash', { name: :symbol, default_value: 2.5 } ] }\n");
  {
    Shader::Lock lock(fx.shader->mutex);
    EXPECT_EQ(fx.shader->name, L"Glow");
    ASSERT_EQ(fx.shader->params.size(), 5u);
    EXPECT_EQ(fx.shader->params[0].name, L"low");
    EXPECT_EQ(fx.shader->params[0].value, 0);
    EXPECT_EQ(fx.shader->params[1].value, 255);
    EXPECT_EQ(fx.shader->params[2].value, 17);  // a default without a name still counts
    EXPECT_TRUE(fx.shader->params[3].name.empty());
    EXPECT_EQ(fx.shader->params[4].value, 0);
    // No effect object: nothing was hooked up.
    EXPECT_EQ(fx.shader->status.conf.status, 0);
  }
  EXPECT_TRUE(log.has("name: Glow"));
  EXPECT_TRUE(log.has("default_value: 255"));

  // Two elements leave two declarations; names given earlier stay where none is given now.
  fx.shader->conf = L"$__shader_config__ = { name: 7, params: [{ default_value: 1 }, { name: 'b' }] }";
  fx.compile();
  {
    Shader::Lock lock(fx.shader->mutex);
    EXPECT_EQ(fx.shader->name, L"Glow");
    ASSERT_EQ(fx.shader->params.size(), 2u);
    EXPECT_EQ(fx.shader->params[0].name, L"low");
    EXPECT_EQ(fx.shader->params[0].value, 1);
    EXPECT_EQ(fx.shader->params[1].name, L"b");
    EXPECT_EQ(fx.shader->params[1].value, 0);
  }
  // Without :params, or without a Hash, the declarations stay.
  for (const wchar_t* conf : {L"$__shader_config__ = { name: 'Other' }", L"$__shader_config__ = [1]"}) {
    fx.shader->conf = conf;
    fx.compile();
    Shader::Lock lock(fx.shader->mutex);
    EXPECT_EQ(fx.shader->params.size(), 2u) << conf;
  }
  EXPECT_EQ(fx.shader->name, L"Other");
}

TEST(EffectScript, ErrorsOfTheConfTextAreRecordedAndTheCompileHookStillDecides) {
  testing::LogCapture log;
  // A syntax error runs nothing of the text.
  EffectFixture broken(L"$ran = true\ndef oops(\n");
  EXPECT_EQ(broken.shader->status.conf.status, 1);
  EXPECT_NE(broken.shader->status.conf.log.find("SyntaxError"), std::string::npos) << broken.shader->status.conf.log;
  EXPECT_EQ(broken.eval("$ran"), "nil");
  EXPECT_TRUE(log.has("SyntaxError"));

  // An object assigned before the text raises is still hooked up; its compile hook returning
  // makes the status 3, and the log keeps the exception.
  EffectFixture raising(kCountingObject + L"raise 'late'\n");
  EXPECT_EQ(raising.shader->status.conf.status, 3);
  EXPECT_NE(raising.shader->status.conf.log.find("conf:7: late (RuntimeError)"), std::string::npos)
      << raising.shader->status.conf.log;
  EXPECT_EQ(raising.eval("$compiled"), "1");
  EXPECT_EQ(raising.eval("$__shader_object__.instance_variable_get(:@program)"), "0");

  // A compile hook that raises is recorded; the frames still call the effect.
  EffectFixture failing(kCountingObject + L"class Effect; def compile; raise ArgumentError, 'bad'; end; end\n");
  EXPECT_EQ(failing.shader->status.conf.status, 1);
  EXPECT_NE(failing.shader->status.conf.log.find("bad (ArgumentError)"), std::string::npos);
  failing.paint(Shader::Data(), {});
  EXPECT_FALSE(failing.script().stopped());
  EXPECT_EQ(failing.eval("$frames"), "1");
}

TEST(EffectScript, EachFrameSetsTheTickAndTheParametersAndCallsProc) {
  EffectFixture fx(kCountingObject);
  EXPECT_EQ(fx.shader->status.conf.status, 3);
  // Without OpenGL's program entry points there is no program, and no stage ran.
  EXPECT_EQ(fx.shader->gl.program, 0u);
  EXPECT_EQ(fx.shader->status.vertex.status, 0);
  EXPECT_EQ(fx.shader->status.link.status, 0);
  Shader::Data data;
  data.tick = 96;
  fx.paint(data, {1, 2, 3, 4});
  EXPECT_EQ(fx.eval("[$__tick__, $frames, $__shader_object__.instance_variable_get(:@params)]"), "[96, 1, [1, 2]]");
  fx.eval("$__shader_object__.instance_variable_set(:@params, [7] * 6)");
  data.tick = 97;
  fx.paint(data, {1, 2, 3, 4});
  EXPECT_EQ(fx.eval("[$__tick__, $frames, $__shader_object__.instance_variable_get(:@params)]"),
            "[97, 2, [1, 2, 3, 4, 0, 0]]");

  // Without an effect object a frame sets the tick only.
  EffectFixture bare(L"$__shader_config__ = { name: 'Bare' }");
  data.tick = 5;
  bare.paint(data, {1});
  EXPECT_EQ(bare.eval("$__tick__"), "5");
  EXPECT_EQ(bare.shader->status.conf.status, 0);
}

TEST(EffectScript, BindingsTakeSymbolKeysOnly) {
  EffectFixture fx(L"class Effect\n"
                   L"  def initialize\n"
                   L"    @textures = { depth: 2, 'diff' => 3, mask: 'four', camera: 1 }\n"
                   L"    @texture_matrices = { camera: :@tex, depth: '@x' }\n"
                   L"    @images = { diff: :@diff, 'mask' => :@mask }\n"
                   L"    @tex = GLM::Mat3.new\n"
                   L"    @diff = CV::Mat.new\n"
                   L"  end\n"
                   L"  def compile; end\n"
                   L"  def proc; $seen = [@diff.rows, @diff.cols, @diff[1, 2]]; end\n"
                   L"end\n"
                   L"$__shader_object__ = Effect.new\n");
  using Bindings = Shader::GLState::Bindings;
  EXPECT_EQ(fx.shader->gl.textures, (Bindings{{0, 1}, {1, 2}}));
  ASSERT_EQ(fx.shader->gl.texture_matrices.size(), 1u);
  EXPECT_EQ(fx.shader->gl.texture_matrices[0].first, 0);
  ASSERT_EQ(fx.shader->gl.images.size(), 1u);
  EXPECT_EQ(fx.shader->gl.images[0].first, 2);

  Shader::Data data;
  data.textures[0].tex_mat = {0.5f, 0.25f, -0.25f, 0.75f, 0.1f, 0.2f};
  cv::Mat1b diff(3, 4, std::uint8_t(0));
  diff(1, 2) = 42;
  data.images[2] = diff;
  fx.paint(data, {});
  EXPECT_EQ(fx.eval("$seen"), "[3, 4, 42]");
  const float* m = script_mat3(fx.mrb(), fx.value("$__shader_object__.instance_variable_get(:@tex)"));
  ASSERT_TRUE(m);
  EXPECT_EQ(std::vector<float>(m, m + 9), (std::vector<float>{0.5f, 0.25f, 0, -0.25f, 0.75f, 0, 0.1f, 0.2f, 1}));
  // The script's matrix shares the frame's pixels.
  fx.eval("$__shader_object__.instance_variable_get(:@diff)[0] = 9");
  EXPECT_EQ(diff(0, 0), 9);
}

TEST(EffectScript, AFrameImageThatIsPartOfALargerPictureIsAddressedWithinItsOwnElements) {
  EffectFixture fx(L"class Effect\n"
                   L"  def initialize; @images = { diff: :@diff }; @diff = CV::Mat.new; end\n"
                   L"  def compile; end\n"
                   L"  def proc\n"
                   L"    $read = [5, 6, 7].map { |i| begin; @diff[i]; rescue IndexError; :out; end }\n"
                   L"  end\n"
                   L"end\n"
                   L"$__shader_object__ = Effect.new\n");
  // The bottom right 2 x 2 of a 3 x 4 picture: its rows lie 4 bytes apart, and its last
  // element is the picture's last byte.
  cv::Mat1b picture(3, 4);
  for (int i = 0; i < 12; ++i) picture(i / 4, i % 4) = static_cast<std::uint8_t>(i);
  Shader::Data data;
  data.images[2] = picture(cv::Rect(2, 1, 2, 2));
  fx.paint(data, {});
  EXPECT_EQ(fx.eval("$read"), "[11, :out, :out]");
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(EffectScript, AProcThatRaisesRunsAgainNextFrameAndOnlyAnOverrunStopsIt) {
  testing::LogCapture log;
  // Reads the difference image, which is empty until the first camera frame: it raises on those
  // frames and draws once a picture is there. The same error three frames running is logged once.
  EffectFixture early(kCountingObject +
                      L"class Effect\n"
                      L"  def initialize; @images = { diff: :@diff }; @diff = CV::Mat.new; end\n"
                      L"  def proc; $frames = ($frames || 0) + 1; $drawn = @diff[0, 0] + 1; end\n"
                      L"end\n"
                      L"$__shader_object__ = Effect.new\n");
  for (int i = 0; i < 3; ++i) early.paint(Shader::Data(), {});
  EXPECT_EQ(early.eval("$frames"), "3");
  EXPECT_FALSE(early.script().stopped());
  EXPECT_EQ(early.shader->status.conf.status, 1);
  EXPECT_NE(early.shader->status.conf.log.find("out of range (IndexError)"), std::string::npos) << early.shader->status.conf.log;
  EXPECT_EQ(count(log.text(), "out of range (IndexError)"), 1u) << log.text();
  EXPECT_FALSE(log.has("switched off"));
  Shader::Data data;
  data.images[2] = cv::Mat(2, 2, CV_8UC1, cv::Scalar(7));
  early.paint(data, {});
  EXPECT_EQ(early.eval("$drawn"), "8");
  EXPECT_EQ(early.shader->status.conf.status, 1);  // kept until the next compilation

  if (!script_budget_enforced()) GTEST_SKIP() << "budgets are not enforced in this build";
  // The first frame has the compilation's budget (the driver builds the program on its first
  // draw): five times a frame's budget there is no overrun. A later frame that never ends is.
  EffectFixture endless(kCountingObject +
                        L"class Effect\n"
                        L"  def proc\n"
                        L"    $frames = ($frames || 0) + 1\n"
                        L"    t = Time.now; while Time.now - t < 0.5; end if $frames == 1\n"
                        L"    loop { $frames = 2 } if $frames > 1\n"
                        L"  end\n"
                        L"end\n");
  const auto cpu_time = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  auto before = cpu_time();
  endless.paint(Shader::Data(), {});
  EXPECT_GT(cpu_time() - before, EffectScript::kFrameBudget);
  EXPECT_FALSE(endless.script().stopped());
  EXPECT_EQ(endless.eval("$frames"), "1");
  before = cpu_time();
  endless.paint(Shader::Data(), {});
  // Within the frame's budget of processor time, and a last look at where the script stood.
  EXPECT_LT(cpu_time() - before, EffectScript::kFrameBudget + 100ms);
  EXPECT_TRUE(endless.script().stopped());
  EXPECT_EQ(endless.shader->status.conf.status, 1);
  EXPECT_NE(endless.shader->status.conf.log.find("budget"), std::string::npos);
  // Later frames run nothing of it; a new compilation starts it afresh.
  endless.paint(Shader::Data(), {});
  endless.compile();
  EXPECT_FALSE(endless.script().stopped());
  EXPECT_EQ(endless.shader->status.conf.status, 3);

  // An endless conf text is stopped as well, before anything of it is hooked up.
  EffectFixture stuck(L"$__shader_config__ = { name: 'Stuck' }\nwhile true; end\n");
  EXPECT_EQ(stuck.shader->status.conf.status, 1);
  EXPECT_TRUE(stuck.script().stopped());
  EXPECT_TRUE(stuck.shader->name.empty());
}

}  // namespace
}  // namespace yoreva::core
