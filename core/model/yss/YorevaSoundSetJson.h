#pragma once
// The JSON form of the song records. Readers start from a record's defaults and never fail on
// content: an absent key or a value of another type keeps the field's default. Writers leave
// out most keys whose value is the default; a float that is not finite cannot be written and
// throws std::overflow_error.
#include <picojson.h>

#include "core/model/yss/YorevaSoundSet.h"

namespace yoreva::core::model::yss {

// The record read from `object`; defined for every record type of YorevaSoundSet.h.
template <class Record>
Record from_json(const picojson::object& object);

picojson::object to_json(const YorevaSoundSet& record);
picojson::object to_json(const YorevaSoundSet::Scene& record);
picojson::object to_json(const YorevaSoundSet::Loop& record);
picojson::object to_json(const YorevaSoundSet::Icon& record);
picojson::object to_json(const YorevaSoundSet::Block& record);
picojson::object to_json(const YorevaSoundSet::BlockElement& record);
picojson::object to_json(const YorevaSoundSet::ShaderConfig& record);
picojson::object to_json(const YorevaSoundSet::VisualEffect& record);
picojson::object to_json(const YorevaSoundSet::Shader& record);
picojson::object to_json(const YorevaSoundSet::Q& record);
picojson::object to_json(const YorevaPlaylist::Playlist& record);
picojson::object to_json(const YorevaPlaylist::Song& record);

template <>
YorevaSoundSet from_json(const picojson::object& object);
template <>
YorevaSoundSet::Scene from_json(const picojson::object& object);
template <>
YorevaSoundSet::Loop from_json(const picojson::object& object);
template <>
YorevaSoundSet::Icon from_json(const picojson::object& object);
template <>
YorevaSoundSet::Block from_json(const picojson::object& object);
template <>
YorevaSoundSet::BlockElement from_json(const picojson::object& object);
template <>
YorevaSoundSet::ShaderConfig from_json(const picojson::object& object);
template <>
YorevaSoundSet::VisualEffect from_json(const picojson::object& object);
template <>
YorevaSoundSet::Shader from_json(const picojson::object& object);
template <>
YorevaSoundSet::Q from_json(const picojson::object& object);
template <>
YorevaPlaylist::Playlist from_json(const picojson::object& object);
template <>
YorevaPlaylist::Song from_json(const picojson::object& object);

}  // namespace yoreva::core::model::yss
