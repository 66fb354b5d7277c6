#pragma once
// String accessors for picojson objects. The getters leave the output untouched when the key is
// missing or holds another type, so callers preset their defaults.
#include <picojson.h>

#include <string>

namespace yoreva {

void JsonGetString(const picojson::object& object, std::string& out, const char* key);
void JsonGetWString(const picojson::object& object, std::wstring& out, const char* key);
void JsonSetString(picojson::object& object, const std::wstring& value, const char* key);

}  // namespace yoreva
