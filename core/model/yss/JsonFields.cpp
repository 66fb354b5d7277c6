/*
 * Moves single values between a picojson object and C++ variables, and bit lists to and from
 * hexadecimal text. The getters look the key up with JsonFind and then test the stored type, so a
 * missing key and a wrong type end the same way. The setters store integers as 64-bit values
 * because that is the type the integer getters test for.
 */
#include "core/model/yss/JsonFields.h"

#include <cmath>
#include <limits>

namespace yoreva::core::model::yss {

const picojson::value* JsonFind(const picojson::object& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

namespace {

// The result lies in 0 to 15; a rejected character is indistinguishable from '0'.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

void JsonGetInt32(const picojson::object& object, std::int32_t& out, const char* key) {
  const auto* v = JsonFind(object, key);
  // The step through the unsigned type keeps the low bits: 4294967295 becomes -1 and 4294967296
  // becomes 0.
  if (v && v->is<std::int64_t>()) out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v->get<std::int64_t>()));
}

void JsonGetUint8(const picojson::object& object, std::uint8_t& out, const char* key) {
  const auto* v = JsonFind(object, key);
  // 300 becomes 44 and -1 becomes 255.
  if (v && v->is<std::int64_t>()) out = static_cast<std::uint8_t>(v->get<std::int64_t>());
}

// Converting a double outside float's range is undefined, so the range is tested first: 1e39
// becomes infinity. NaN fails both tests and stays NaN.
float narrow_to_float(double value) {
  constexpr double max = std::numeric_limits<float>::max();
  if (value > max) return std::numeric_limits<float>::infinity();
  if (value < -max) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

void JsonGetFloat(const picojson::object& object, float& out, const char* key) {
  const auto* v = JsonFind(object, key);
  if (!v) return;
  // The integer test comes first because picojson also reports an integer as a double, and reading
  // it as one changes the stored type. picojson writes 120.0 as 120, so whole floats come back
  // through this branch.
  if (v->is<std::int64_t>())
    out = static_cast<float>(v->get<std::int64_t>());
  else if (v->is<double>())
    out = narrow_to_float(v->get<double>());
}

void JsonGetBool(const picojson::object& object, bool& out, const char* key) {
  const auto* v = JsonFind(object, key);
  if (v && v->is<bool>()) out = v->get<bool>();
}

void JsonSetInt32(picojson::object& object, std::int32_t value, const char* key) {
  object[key] = picojson::value(static_cast<std::int64_t>(value));
}

void JsonSetUint8(picojson::object& object, std::uint8_t value, const char* key) {
  object[key] = picojson::value(static_cast<std::int64_t>(value));
}

void JsonSetFloat(picojson::object& object, float value, const char* key) {
  // Widening is exact, so narrowing the value again gives the same float.
  object[key] = picojson::value(static_cast<double>(value));
}

void JsonSetType(picojson::object& object, const char* type) { object["type"] = picojson::value(type); }

void SetJsonBool(picojson::object& object, bool value, const char* key) { object[key] = picojson::value(value); }

void SetJsonString(picojson::object& object, const std::string& value, const char* key) {
  object[key] = picojson::value(value);
}

// "a5" gives 1010 0101; the result has four bits for each character, including rejected ones.
std::vector<bool> parse_hex_bits(const std::string& text) {
  std::vector<bool> bits;
  bits.reserve(text.size() * 4);
  for (char c : text) {
    const int digit = hex_digit_value(c);
    for (int shift = 3; shift >= 0; --shift) bits.push_back(((digit >> shift) & 1) != 0);
  }
  return bits;
}

// Ten bits give two digits, and fewer than four give an empty string. Letters are written in lower
// case, while parse_hex_bits takes both cases.
std::string format_hex_bits(const std::vector<bool>& bits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  const std::size_t digits = bits.size() / 4;
  text.reserve(digits);
  for (std::size_t k = 0; k < digits; ++k) {
    const int value =
        (bits[4 * k] ? 8 : 0) + (bits[4 * k + 1] ? 4 : 0) + (bits[4 * k + 2] ? 2 : 0) + (bits[4 * k + 3] ? 1 : 0);
    text.push_back(kDigits[value]);
  }
  return text;
}

}  // namespace yoreva::core::model::yss
