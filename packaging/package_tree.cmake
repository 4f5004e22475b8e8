# Run by CPack on its staging tree, before the packages are made: one
# folder per component, each a package's tree. Debian policy asks for
# compressed manual pages and changelog (gzip -9n: no name, no time stamp)
# and for the copyright file in the machine-readable format, in each
# package's own documentation folder. A plain install carries neither.
# The source package (a copy of the tree, from CPackSourceConfig.cmake)
# has no components: nothing to do.
if(CPACK_INSTALLED_DIRECTORIES)
  return()
endif()

function(gzip_in_place file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endfunction()

set(package_of_programs kwndx)
set(package_of_library libkwndx1)
set(package_of_dev libkwndx-dev)
set(package_of_python python3-kwndx)

foreach(component programs library dev python)
  set(tree "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}")
  if(NOT IS_DIRECTORY "${tree}")
    message(FATAL_ERROR "no staging tree for ${component} in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  endif()
  set(package ${package_of_${component}})
  file(GLOB_RECURSE pages "${tree}/*/share/man/*.[135]")
  foreach(page IN LISTS pages)
    gzip_in_place("${page}")
  endforeach()
  set(docdir "${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
  file(MAKE_DIRECTORY "${docdir}")
  file(COPY "${CMAKE_CURRENT_LIST_DIR}/copyright" "${CMAKE_CURRENT_LIST_DIR}/changelog.Debian" DESTINATION "${docdir}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  gzip_in_place("${docdir}/changelog.Debian")
  # What lintian is told to accept, with the reasons, in the file itself.
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${package}.lintian-overrides")
    set(overrides "${tree}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
    file(MAKE_DIRECTORY "${overrides}")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/${package}.lintian-overrides" "${overrides}/${package}" COPYONLY)
    file(CHMOD "${overrides}/${package}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
