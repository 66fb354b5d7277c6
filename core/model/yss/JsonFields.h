#pragma once
// Typed accessors for one key of a JSON object. A getter sets its output only when the key is
// present with an accepted type and leaves it untouched otherwise, so callers preset defaults;
// a setter stores its value under the key, replacing what was there.
#include <picojson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/util/Json.h"

namespace yoreva::core::model::yss {

// The value under a key, or null.
const picojson::value* JsonFind(const picojson::object& object, const char* key);

// Integers only (no fraction, no exponent); keeps the low 32 bits.
void JsonGetInt32(const picojson::object& object, std::int32_t& out, const char* key);
// Integers only; keeps the low 8 bits.
void JsonGetUint8(const picojson::object& object, std::uint8_t& out, const char* key);
// Any number, narrowed to single precision.
void JsonGetFloat(const picojson::object& object, float& out, const char* key);
void JsonGetBool(const picojson::object& object, bool& out, const char* key);

void JsonSetInt32(picojson::object& object, std::int32_t value, const char* key);
void JsonSetUint8(picojson::object& object, std::uint8_t value, const char* key);
// Throws std::overflow_error for a value that is not finite: JSON cannot hold it.
void JsonSetFloat(picojson::object& object, float value, const char* key);
// Stores `type` under "type".
void JsonSetType(picojson::object& object, const char* type);
void SetJsonBool(picojson::object& object, bool value, const char* key);
void SetJsonString(picojson::object& object, const std::string& value, const char* key);

// A double narrowed to single precision; values beyond its range become infinite.
float narrow_to_float(double value);

// Quantize bits as hexadecimal digits, four bits a digit, most significant first. Reading turns
// any character that is not a hexadecimal digit into four 0 bits; writing leaves out the last
// size mod 4 bits.
std::vector<bool> parse_hex_bits(const std::string& text);
std::string format_hex_bits(const std::vector<bool>& bits);

}  // namespace yoreva::core::model::yss
