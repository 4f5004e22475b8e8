# The Debian packages: `cpack -G DEB` in the build tree makes
#   kwndx_<version>-<release>_<arch>.deb          the programs
#   libkwndx1_<version>-<release>_<arch>.deb      the shared library
#   libkwndx-dev_<version>-<release>_<arch>.deb   building against it
#   python3-kwndx_<version>-<release>_all.deb     the Python module
# Their version is the project's, the same that the banner shows.
set(CPACK_PACKAGE_NAME kwndx)
set(CPACK_PACKAGE_VENDOR "Vellmarch")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description begins with its own summary line, below:
# CPack puts the project's summary before a description unless the summary
# is CPack's own default, which it then leaves out.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kwndx developers <kwndx@vellmarch.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs library dev python)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME kwndx)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkwndx${KWNDX_ABI_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# A shlibs file, so that a package built against the library depends on
# this version of it or a later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# ldconfig runs by trigger, as policy asks (CPack also writes postinst and
# postrm calls of it: see libkwndx1.lintian-overrides).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/libkwndx1/triggers)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkwndx-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkwndx${KWNDX_ABI_MAJOR} (= ${PROJECT_VERSION}-1)")
# kwndx_add_index() runs kwndx: the package that brings it.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS kwndx)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kwndx)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, libkwndx${KWNDX_ABI_MAJOR} (>= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "builds the keyword index of a help message file
kwndx reads a help message file, in which a line carrying the marker @@
and a keyword opens a topic, and writes an index file that records each
keyword with the byte offset where its text begins, so that a help viewer
can seek straight to a topic.
.
kwndx-check tells whether an index still matches its message file and
warns of what the format does silently; kwndx-show prints what a viewer
will show for each topic; kwndx-view shows the topics full screen on a
terminal, with search, links between topics and the list of topics.")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "reads and writes the keyword index of a help message file
libkwndx is the library that a help viewer links to show the topics of a
help message file at the offsets its kwndx index gives: it opens the two
files, lists and looks up the keywords, reads a topic's text (converted to
UTF-8 and made safe for a terminal if asked), tells an index that is out
of date from one that is right, and writes the index as kwndx does.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "reads and writes the keyword index of a help message file (development)
libkwndx is the library that a help viewer links to show the topics of a
help message file at the offsets its kwndx index gives.
.
This package holds what building against it takes: the header kwndx.h,
the static library, the pkg-config file, the CMake package (with
kwndx_add_index, which makes an index part of a build) and kwndx(3), with
an example viewer.")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python module for the keyword index of a help message file
The module kwndx reads help message files and their kwndx indexes through
libkwndx: entries, titles, topics as bytes or text, stale indexes raised
as kwndx.StaleIndex, and writing the index.")
# lintian (run by CI) reports no error or warning; the two warnings that
# do not apply here are overridden, with reasons, in kwndx.lintian-overrides.
# Two notes stay: binary-has-unneeded-section .comment (the compiler's
# version string, a few bytes) and hardening-no-fortify-functions (the
# build defines _FORTIFY_SOURCE, but the code calls no function that the
# C library checks for it).
set(CPACK_STRIP_FILES ON)
# Compressed manual pages, the copyright file and the changelog: see there.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_tree.cmake)
# The source package (cpack --config CPackSourceConfig.cmake): the tree as
# the repository holds it, without the repository, the builds in it and
# what builds and tests leave; CI's run passes on it as on a clone.
string(REGEX REPLACE "([][+.*()^?|\\])" "\\\\\\1" kwndx_source_pattern "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_choice.cmake)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "kwndx-${PROJECT_VERSION}")
set(CPACK_SOURCE_IGNORE_FILES "^${kwndx_source_pattern}/\\.git/" "^${kwndx_source_pattern}/build[^/]*/"
    "\\.NDX" "/fuzz-[^/]*\\.log" "/__pycache__/" "/\\.mypy_cache/" "^${kwndx_source_pattern}/python/build/" "\\.egg-info/")
include(CPack)
