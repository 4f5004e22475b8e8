# Read by cpack for each package it makes: the source package holds the
# tree at its top, not under the binary packages' /usr.
if(CPACK_INSTALLED_DIRECTORIES)
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
