#include "common/util/Digest.h"
#include "common/util/Guid.h"
#include "common/util/Json.h"
#include "common/util/StringUtil.h"
#include "platform/com/Com.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

namespace yoreva {
namespace {

std::wstring hex_of_buffer(const std::string& bytes) {
  Sha1Digest digest{};
  return sha1_to_hex(sha1_of_buffer(digest, bytes.data(), bytes.size()));
}

TEST(Sha1, StandardVectors) {
  struct Case {
    std::string input;
    std::wstring hex;
  };
  const Case cases[] = {
      {"", L"da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", L"a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", L"84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), L"34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_of_buffer(c.input), c.hex) << c.input.size() << " bytes";
    std::istringstream stream(c.input);
    EXPECT_EQ(sha1_to_hex(sha1_of_stream(stream)), c.hex) << c.input.size() << " bytes";
  }
}

TEST(Sha1, StreamFromItsCurrentPosition) {
  std::istringstream stream("xxabc");
  stream.seekg(2);
  EXPECT_EQ(sha1_to_hex(sha1_of_stream(stream)), L"a9993e364706816aba3e25717850c26c9cd0d89d");
}

// A stream buffer that hands out some bytes and then fails.
class FailingBuffer : public std::streambuf {
 protected:
  int_type underflow() override {
    if (served_) throw std::ios_base::failure("device gone");
    served_ = true;
    setg(data_, data_, data_ + 3);
    return traits_type::to_int_type(data_[0]);
  }

 private:
  char data_[3] = {'a', 'b', 'c'};
  bool served_ = false;
};

TEST(Sha1, FailingStream) {
  FailingBuffer buffer;
  std::istream stream(&buffer);
  EXPECT_EQ(sha1_to_hex(sha1_of_stream(stream)), std::wstring(40, L'0'));

  FailingBuffer again;
  std::istream second(&again);
  EXPECT_FALSE(try_sha1_of_stream(second).has_value());
}

TEST(Guid, ThirtyTwoLowercaseHexDigitsAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string guid = make_guid_string();
    ASSERT_EQ(guid.size(), 32u);
    EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos) << guid;
    EXPECT_TRUE(seen.insert(guid).second) << guid;
  }
}

TEST(Guid, FailureIsAnErrorNotZeros) {
  platform::com::testing::inject_failure("CoCreateGuid", platform::com::E_FAIL);
  EXPECT_THROW(make_guid_string(), std::runtime_error);
  EXPECT_EQ(make_guid_string().size(), 32u);
}

TEST(Guid, MemoryOrder) {
  platform::com::GUID guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  wchar_t text[39];
  ASSERT_EQ(platform::com::StringFromGUID2(guid, text, 39), 39);
  EXPECT_EQ(std::wstring(text), L"{12345678-9ABC-DEF0-0102-030405060708}");
  const auto* bytes = reinterpret_cast<const unsigned char*>(&guid);
  EXPECT_EQ(bytes[0], 0x78);  // the layout make_guid_string writes out
  EXPECT_EQ(bytes[4], 0xBC);
}

TEST(StripBracketPrefix, Cases) {
  struct Case {
    std::wstring input, expected;
  };
  const Case cases[] = {
      {L"[01] Kick.wav", L"Kick.wav"},
      {L"[01]\t  Kick", L"Kick"},
      {L"Kick [loud]", L"Kick [loud]"},
      {L"[01] Kick [loud]", L""},
      {L"[unclosed name", L"[unclosed name"},
      {L"", L""},
      {L"[tag]", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_bracket_prefix(c.input), c.expected) << std::string(c.input.begin(), c.input.end());
}

TEST(UrlWithoutCredentials, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://user:secret@feed.example/a.xml", "https://feed.example/a.xml"},
      {"http://token@127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://a@b@feed.example/?mail=x@y", "https://feed.example/?mail=x@y"},
      {"https://feed.example/a@b.xml", "https://feed.example/a@b.xml"},
      {"https://feed.example#me@there", "https://feed.example#me@there"},
      {"mailto:player@example.org", "mailto:player@example.org"},
      {"", ""},
  };
  for (const auto& [url, logged] : cases) EXPECT_EQ(url_without_credentials(url), logged) << url;
}

TEST(Json, StringAccessors) {
  picojson::object object;
  object["number"] = picojson::value(3.0);
  object["empty"] = picojson::value(std::string());
  object["name"] = picojson::value(std::string("M\xC3\xBCller \xE6\x97\xA5"));
  object["list"] = picojson::value(picojson::array{picojson::value(1.0)});

  std::string narrow = "default";
  JsonGetString(object, narrow, "number");
  EXPECT_EQ(narrow, "default");
  JsonGetString(object, narrow, "missing");
  EXPECT_EQ(narrow, "default");
  JsonGetString(object, narrow, "empty");
  EXPECT_EQ(narrow, "");

  std::wstring wide = L"default";
  JsonGetWString(object, wide, "name");
  EXPECT_EQ(wide, L"M\u00fcller \u65e5");

  JsonSetString(object, L"x\u00e9", "list");
  ASSERT_TRUE(object["list"].is<std::string>());
  EXPECT_EQ(object["list"].get<std::string>(), "x\xC3\xA9");
  JsonSetString(object, L"new", "added");
  EXPECT_EQ(object["added"].get<std::string>(), "new");
}

TEST(Json, InvalidUtf8IsSkipped) {
  picojson::object object;
  object["bad"] = picojson::value(std::string("a\xFF" "b"));
  std::wstring wide;
  JsonGetWString(object, wide, "bad");
  EXPECT_EQ(wide, L"ab");
}

}  // namespace
}  // namespace yoreva
