# The Debian package: `cpack -G DEB` in the build tree makes
# kwndx_<version>-<release>_<arch>.deb. Its version is the project's, the
# same that the banner shows.
set(CPACK_PACKAGE_NAME kwndx)
set(CPACK_PACKAGE_VENDOR "Vellmarch")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds the keyword index of a help message file")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kwndx developers <kwndx@vellmarch.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary above is the first line; this is the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "kwndx reads a help message file, in which a line carrying the marker @@\nand a keyword opens a topic, and writes an index file that records each\nkeyword with the byte offset where its text begins, so that a help viewer\ncan seek straight to a topic.")
set(CPACK_STRIP_FILES ON)
# Debian keeps manual pages compressed; a plain install keeps them as they are.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_manual.cmake)
include(CPack)
