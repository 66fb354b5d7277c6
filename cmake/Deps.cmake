# Every third-party dependency comes from Debian's packages (tools/install-deps).
# Each is exposed as an imported or interface target named yoreva::<name>, with SYSTEM includes.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS
  log log_setup program_options filesystem thread locale iostreams regex)

add_library(yoreva_boost INTERFACE)
add_library(yoreva::boost ALIAS yoreva_boost)
target_link_libraries(yoreva_boost INTERFACE
  Boost::headers Boost::log Boost::log_setup Boost::program_options Boost::filesystem
  Boost::thread Boost::locale Boost::iostreams Boost::regex Threads::Threads)
target_compile_definitions(yoreva_boost INTERFACE
  BOOST_LOG_DYN_LINK BOOST_ALL_DYN_LINK BOOST_BIND_GLOBAL_PLACEHOLDERS)

macro(yoreva_pkg name module)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${module})
  add_library(yoreva::${name} ALIAS PkgConfig::${name})
endmacro()
yoreva_pkg(cryptopp libcrypto++)
yoreva_pkg(sndfile sndfile)
yoreva_pkg(samplerate samplerate)
yoreva_pkg(soundtouch soundtouch)
yoreva_pkg(curl libcurl)
yoreva_pkg(png libpng16)
yoreva_pkg(zlib zlib)

# picojson is built with 64-bit integers everywhere, so that every translation unit sees one value type.
find_path(PICOJSON_INCLUDE_DIR picojson.h REQUIRED)
add_library(yoreva_picojson INTERFACE)
add_library(yoreva::picojson ALIAS yoreva_picojson)
target_include_directories(yoreva_picojson SYSTEM INTERFACE ${PICOJSON_INCLUDE_DIR})
target_compile_definitions(yoreva_picojson INTERFACE PICOJSON_USE_INT64)
add_compile_definitions(PICOJSON_USE_INT64)

find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
add_library(yoreva_rapidxml INTERFACE)
add_library(yoreva::rapidxml ALIAS yoreva_rapidxml)
target_include_directories(yoreva_rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})

# Debian ships OpenCV's core and imgproc without a CMake config or pkg-config file.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIB opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIB opencv_imgproc REQUIRED)
add_library(yoreva_opencv INTERFACE)
add_library(yoreva::opencv ALIAS yoreva_opencv)
target_include_directories(yoreva_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(yoreva_opencv INTERFACE ${OPENCV_IMGPROC_LIB} ${OPENCV_CORE_LIB})

find_package(JPEG REQUIRED)
add_library(yoreva::jpeg ALIAS JPEG::JPEG)

if(YOREVA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_library(GMOCK_LIB gmock REQUIRED)
  add_library(yoreva_gtest INTERFACE)
  target_link_libraries(yoreva_gtest INTERFACE GTest::gtest ${GMOCK_LIB} Threads::Threads)
endif()
if(YOREVA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Further packages, one file per topic (cmake/deps/*.cmake), each defining yoreva::<name> targets.
file(GLOB dep_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/deps/*.cmake)
foreach(f ${dep_files})
  include(${f})
endforeach()
