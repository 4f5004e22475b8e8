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
  "kwndx reads a help message file, in which a line carrying the marker @@\nand a keyword opens a topic, and writes an index file that records each\nkeyword with the byte offset where its text begins, so that a help viewer\ncan seek straight to a topic.\n.\nkwndx-check tells whether an index still matches its message file and\nwarns of what the format does silently; kwndx-show prints what a viewer\nwill show for each topic.")
# lintian (run by CI) reports no error or warning; the two warnings that
# do not apply here are overridden, with reasons, in kwndx.lintian-overrides.
# Two notes stay: binary-has-unneeded-section .comment (the compiler's
# version string, a few bytes) and hardening-no-fortify-functions (the
# build defines _FORTIFY_SOURCE, but the code calls no function that the
# C library checks for it).
set(CPACK_STRIP_FILES ON)
# Compressed manual pages, the copyright file and the changelog: see there.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_tree.cmake)
include(CPack)
