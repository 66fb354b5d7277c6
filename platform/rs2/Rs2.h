#pragma once
// The depth-camera library as the program calls it: the installed library when the build found
// one (YOREVA_HAVE_REALSENSE2), otherwise our own layer with its simulated camera.
#if defined(YOREVA_HAVE_REALSENSE2)
#include <librealsense2/rs.hpp>
#else
#include "platform/rs2/Rs2Api.h"
#endif
