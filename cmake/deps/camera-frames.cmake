# TurboJPEG, libjpeg-turbo's own one-call API: the independent decoder that the camera-frame
# tests and benchmark compare MJPG frames with.
yoreva_pkg(turbojpeg libturbojpeg)

# OpenCV's image codecs (imdecode), the reference of the camera-frame benchmark. Debian ships
# them, as OpenCV's core, without a CMake config or pkg-config file.
find_library(OPENCV_IMGCODECS_LIB opencv_imgcodecs REQUIRED)
add_library(yoreva_opencv_imgcodecs INTERFACE)
add_library(yoreva::opencv_imgcodecs ALIAS yoreva_opencv_imgcodecs)
target_link_libraries(yoreva_opencv_imgcodecs INTERFACE ${OPENCV_IMGCODECS_LIB} yoreva::opencv)
