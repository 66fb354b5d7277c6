/*
 * Loads shader containers from a folder, saves and clones them, and builds shader programs from
 * their texts without an engine. The fixture writes a record and a banner picture under fx;
 * ShaderResource::make names that entry, load fills the record and the decoded banner, and save
 * writes both to another container. The last test covers how a shader's lock and status behave
 * when nothing can be compiled.
 */
#include "core/model/ShaderResource.h"

#include "core/io/ResourceDir.h"
#include "core/model/Model.h"
#include "core/model/Shader.h"
#include "core/model/yss/yss.h"
#include "core/media/PngFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace yoreva::core {
namespace {

using yoreva::testing::read_file;
using yoreva::testing::TempDir;
using yoreva::testing::write_file;

std::wstring wide(const boost::filesystem::path& p) { return p.wstring(); }

// Writes a complete shader container before each test. The tests change or delete files in it
// freely, since the folder belongs to one test.
class ShaderResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boost::filesystem::create_directories(dir_ / "fx");
    auto folder = std::make_shared<ResourceDir>(wide(dir_ / "fx"));
    ASSERT_EQ(model::yss::save_shader(folder, record_), 0);
    // One red pixel, so that the channel order shows.
    banner_ = yoreva::testing::encode_png(
        yoreva::testing::rgba_picture(2, 1, [](int, int) { return cv::Vec4b(255, 0, 0, 255); }));
    write_file(dir_ / "fx" / "_banner.png", banner_);
    song_ = std::make_shared<ResourceDir>(wide(dir_.path()));
  }

  TempDir dir_;
  ShaderResource::Record record_{L"Glow", L"conf text", L"vertex text", L"", L"fragment text"};
  std::string banner_;
  std::shared_ptr<Resource> song_;
};

TEST_F(ShaderResourceTest, LoadsRecordAndBannerAndSavesThemBack) {
  auto shader = ShaderResource::make({song_, L"fx"});
  ASSERT_TRUE(shader->load());
  EXPECT_EQ(shader->record, record_);
  ASSERT_EQ(shader->banner_image.size(), cv::Size(2, 1));
  // The file stores red as (255, 0, 0, 255) in RGBA order, while the loaded picture is in OpenCV's
  // BGRA order, so the 255 moves to the third channel.
  EXPECT_EQ(shader->banner_image(0, 0), cv::Vec4b(0, 0, 255, 255));  // blue, green, red, alpha

  boost::filesystem::create_directories(dir_ / "copy");
  auto target = std::make_shared<ResourceDir>(wide(dir_ / "copy"));
  ASSERT_TRUE(shader->save(target));
  EXPECT_EQ(read_file(dir_ / "copy" / "_banner.png"), banner_);  // copied byte for byte
  auto again = ShaderResource::make({target, L""});
  ASSERT_TRUE(again->load());
  EXPECT_EQ(again->record, record_);

  // A null target is reported as a failed save and must not crash.
  EXPECT_FALSE(shader->save(nullptr));
}

TEST_F(ShaderResourceTest, FailedLoadLeavesTheObjectAsItWas) {
  auto shader = ShaderResource::make({song_, L"missing"});
  // Set before the load so that a failed load which cleared or half filled the record would be
  // noticed.
  shader->record.name = L"kept";
  EXPECT_FALSE(shader->load());
  EXPECT_EQ(shader->record.name, L"kept");

  // A container without a banner still loads.
  boost::filesystem::remove(dir_ / "fx" / "_banner.png");
  auto plain = ShaderResource::make({song_, L"fx"});
  EXPECT_TRUE(plain->load());
  EXPECT_TRUE(plain->banner_image.empty());
}

TEST_F(ShaderResourceTest, CloneAndShaderCreation) {
  auto shader = ShaderResource::make({song_, L"fx"});
  ASSERT_TRUE(shader->load());
  auto copy = shader->clone();
  EXPECT_NE(copy, shader);
  EXPECT_EQ(copy->record, record_);
  // cv::Mat copies share their data, so drawing into one banner would show in the other as well.
  EXPECT_EQ(copy->banner_image.data, shader->banner_image.data);  // pixels shared

  // Without an engine the shader is built from the texts and stays uncompiled.
  auto model = Model::create(nullptr);
  auto program = shader->create_shader(model);
  ASSERT_TRUE(program);
  std::lock_guard<std::mutex> lock(program->mutex);
  EXPECT_EQ(program->conf, L"conf text");
  EXPECT_EQ(program->fragment, L"fragment text");
  // The program takes over the texts but not the record's name, even though the record has one.
  EXPECT_TRUE(program->name.empty());
  EXPECT_EQ(program->resource, shader);
  EXPECT_EQ(program->status.link.status, 0);

  // Not owned by a shared_ptr, so it cannot hand the new shader a shared pointer to itself, and
  // shared_from_this throws.
  ShaderResource::Wrapper unshared;
  EXPECT_THROW(unshared.create_shader(model), std::bad_weak_ptr);
}

}  // namespace
}  // namespace yoreva::core

namespace yoreva::core {
namespace {

TEST(Shader, WithoutARunningEngineACompilationKeepsTheStatusItHad) {
  auto model = Model::create(nullptr);
  auto shader = Shader::create(model, {L"Named", L"conf", L"v", L"", L"f"});
  std::unique_lock<std::mutex> lock(shader->mutex);
  // A recognisable status shows that the calls below return the existing one and do not overwrite
  // it with a failure.
  shader->status.link = {2, "kept"};
  EXPECT_EQ(shader->Compile(lock).link.log, "kept");
  // The caller's lock must be held again on return, since the status is read under it.
  EXPECT_TRUE(lock.owns_lock());
  // The mutex is not recursive, so it must be released before this thread locks it again for the
  // proof below.
  lock.unlock();
  // With no engine there is no work to wait for; callers must test valid() before they call get().
  EXPECT_FALSE(shader->compile_async().valid());
  Shader::Lock proof(shader->mutex);
  EXPECT_EQ(shader->DoCompile(proof).link.status, 2);
  EXPECT_TRUE(shader->record(proof).name.empty());
  EXPECT_EQ(shader->record(proof).conf, L"conf");
}

}  // namespace
}  // namespace yoreva::core
