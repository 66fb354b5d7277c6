/*
 * Reads and writes the string members of picojson objects, converting wide text from and to UTF-8.
 */
#include "common/util/Json.h"

#include "common/util/Utf.h"

namespace yoreva {

void JsonGetString(const picojson::object& object, std::string& out, const char* key) {
  // A lookup with find adds no key, and the type test must come before get, which requires a
  // matching type.
  auto it = object.find(key);
  if (it != object.end() && it->second.is<std::string>()) out = it->second.get<std::string>();
}

void JsonGetWString(const picojson::object& object, std::wstring& out, const char* key) {
  auto it = object.find(key);
  if (it != object.end() && it->second.is<std::string>()) out = from_utf8(it->second.get<std::string>());
}

void JsonSetString(picojson::object& object, const std::wstring& value, const char* key) {
  object[key] = picojson::value(to_utf8(value));
}

}  // namespace yoreva
