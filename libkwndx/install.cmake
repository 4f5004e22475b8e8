# Where users take the library from: the shared library in its own
# component (the libkwndx1 package), and for building against it (the
# libkwndx-dev package) the header, the link, the static library, a
# relocatable pkg-config file, the CMake package and the manual page.
include(CMakePackageConfigHelpers)
set(KWNDX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kwndx)

install(TARGETS kwndx_shared EXPORT kwndxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev)
install(TARGETS kwndx_static EXPORT kwndxTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES libkwndx/kwndx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT kwndxTargets NAMESPACE kwndx:: DESTINATION ${KWNDX_CMAKE_DIR} COMPONENT dev)

# The paths back to the prefix from the pkg-config and CMake folders, so
# that both work wherever the tree is unpacked.
file(RELATIVE_PATH KWNDX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
file(RELATIVE_PATH KWNDX_CMAKE_TO_PREFIX /prefix/${KWNDX_CMAKE_DIR} /prefix)
string(REGEX REPLACE "/$" "" KWNDX_PC_TO_PREFIX "${KWNDX_PC_TO_PREFIX}")
string(REGEX REPLACE "/$" "" KWNDX_CMAKE_TO_PREFIX "${KWNDX_CMAKE_TO_PREFIX}")
configure_file(libkwndx/kwndx.pc.in kwndx.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kwndx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
configure_file(libkwndx/kwndxConfig.cmake.in kwndxConfig.cmake @ONLY)
write_basic_package_version_file(kwndxConfigVersion.cmake VERSION ${KWNDX_LIBRARY_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kwndxConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/kwndxConfigVersion.cmake
  DESTINATION ${KWNDX_CMAKE_DIR} COMPONENT dev)
install(FILES man/kwndx.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
install(FILES examples/viewer.c DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libkwndx-dev/examples COMPONENT dev)

# The Python module, where Debian's python3 looks for it.
install(FILES python/kwndx/__init__.py DESTINATION lib/python3/dist-packages/kwndx COMPONENT python)
