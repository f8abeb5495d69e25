# Third-party packages, all from Debian, found the idiomatic way.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
# libdeflate inflates whole buffers whose raw length is known (chunks, entries,
# binary bodies); zlib stays for writing and streams of unknown length.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
# CMake 3.25's finder has no imported target and drops wxUSE_GUI=0 (it asks
# wx-config without "base"): build the target ourselves.
add_library(wxbase INTERFACE)
target_include_directories(wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(wxbase INTERFACE ${wxWidgets_DEFINITIONS} wxUSE_GUI=0)
target_compile_options(wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(wxbase INTERFACE ${wxWidgets_LIBRARIES})

# Lua 5.1 built as C++: a Lua error unwinds C++ frames (destructors run).
# Nothing links the C build of the library.
pkg_check_modules(LUA51CXX REQUIRED IMPORTED_TARGET lua5.1-c++)

find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
add_library(rapidxml INTERFACE)
target_include_directories(rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Sound: OpenAL output, Ogg Opus and Vorbis decoding, FFmpeg for the rest.
find_package(OpenAL REQUIRED)
pkg_check_modules(OPUSFILE REQUIRED IMPORTED_TARGET opusfile)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
