#pragma once
// The older XML form of the song set ("contents.xml"). It is only read: songs are saved in
// the JSON form. Media are named through tables of image and sound resources; fields that the
// form does not carry keep the record's defaults.
#include <rapidxml/rapidxml.hpp>

#include <string>

#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core::model::yss {

// True when the document has a top-level "YorevaSoundSet" element whose "Version" attribute is
// absent or reads as the integer 1 ("1", "+1", "01").
bool check_version(const rapidxml::xml_document<char>& document);

// Appends the document's scenes (sorted by name) and cues to `record` and sets its mixer
// volumes where the document has them. Never fails: returns 0.
int load_xml(const rapidxml::xml_document<char>& document, YorevaSoundSet& record);

// The attribute decoded from UTF-8, or `fallback` when the element has no such attribute.
std::wstring attribute_wstring(const rapidxml::xml_node<char>* node, const char* name,
                               const std::wstring& fallback = {});

// The deepest nesting of elements in a zero-terminated XML text, counted without parsing it;
// bounds the recursion of the parser before it runs.
std::size_t xml_nesting_depth(const char* text);

}  // namespace yoreva::core::model::yss
