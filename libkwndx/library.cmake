# libkwndx: the format's rules, and its C API, as a shared library
# (libkwndx.so.1, the ABI's major number) and a static one, from the same
# objects. Only the API's kwndx_* names are exported.
set(KWNDX_ABI_MAJOR 1)
set(KWNDX_LIBRARY_VERSION 1.0.0)

add_library(kwndx_format OBJECT
  libkwndx/api_build.cpp
  libkwndx/api_check.cpp
  libkwndx/api_errors.cpp
  libkwndx/api_help.cpp
  libkwndx/api_text.cpp
  libkwndx/api_walk.cpp
  libkwndx/file_names.cpp
  libkwndx/index_file.cpp
  libkwndx/index_reader.cpp
  libkwndx/index_writer.cpp
  libkwndx/inspection.cpp
  libkwndx/scan_window.cpp
  libkwndx/scanner.cpp
  libkwndx/topic_reader.cpp)
target_include_directories(kwndx_format PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kwndx_format PUBLIC kwndx_platform)
target_compile_definitions(kwndx_format PRIVATE KWNDX_BUILDING_LIBRARY)

# The static library: what the programs and the tests link, and what the
# -dev package ships beside the shared one.
add_library(kwndx_static STATIC $<TARGET_OBJECTS:kwndx_format> $<TARGET_OBJECTS:kwndx_platform>)
target_include_directories(kwndx_static PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/libkwndx>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_definitions(kwndx_static PUBLIC $<BUILD_INTERFACE:KWNDX_VERSION="${PROJECT_VERSION}">)
set_target_properties(kwndx_static PROPERTIES OUTPUT_NAME kwndx EXPORT_NAME kwndx_static)

add_library(kwndx_shared SHARED $<TARGET_OBJECTS:kwndx_format> $<TARGET_OBJECTS:kwndx_platform>)
target_include_directories(kwndx_shared PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/libkwndx>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(kwndx_shared PROPERTIES
  OUTPUT_NAME kwndx EXPORT_NAME kwndx
  VERSION ${KWNDX_LIBRARY_VERSION} SOVERSION ${KWNDX_ABI_MAJOR}
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/libkwndx/libkwndx.map)
# The C++ runtime inside: no C++ type or exception crosses the API, and a
# C program that links the library needs nothing more.
target_link_options(kwndx_shared PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/libkwndx/libkwndx.map -static-libstdc++ -static-libgcc)
# Every symbol resolved within: except in a sanitizer's build, where the
# program that loads the library brings the sanitizer's runtime.
if(NOT CMAKE_SHARED_LINKER_FLAGS MATCHES "sanitize")
  target_link_options(kwndx_shared PRIVATE -Wl,--no-undefined)
endif()
