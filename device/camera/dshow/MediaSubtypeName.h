#pragma once
// Names of media types, subtypes, formats and the other identifiers of the capture layer.
#include "platform/com/Com.h"

#include <cstddef>
#include <string>

namespace yoreva::device::camera::dshow {

struct DshowColorInfo;

// The braced upper-case text form, 38 characters: {E436EB7D-524F-11CE-9F53-0020AF0BA770}.
std::string GuidToString(const platform::com::GUID& guid);
// The identifier of a known GUID, "NULL" for the all-zero GUID, the four characters of a
// printable FourCC subtype, else GuidToString.
std::string MediaSubtypeToString(const platform::com::GUID& guid);
// MediaSubtypeToString without its "MEDIASUBTYPE_" prefix.
std::string MediaSubtypeName(const platform::com::GUID& guid);
// MediaSubtypeName of the format's subtype, as wide text.
std::wstring ColorFormatName(const DshowColorInfo& info);

// The number of rows of the name table.
std::size_t MediaSubtypeTableSize();

}  // namespace yoreva::device::camera::dshow
