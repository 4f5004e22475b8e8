# Run by CPack on its staging tree, before the package is made. Debian
# policy asks for compressed manual pages and changelog (gzip -9n: no name,
# no time stamp) and for the copyright file in the machine-readable format.
# These are the package's own; a plain install carries neither.
function(gzip_in_place file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endfunction()

file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual page in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(page IN LISTS pages)
  gzip_in_place("${page}")
endforeach()

file(GLOB_RECURSE readmes "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/README.md")
list(GET readmes 0 readme)
get_filename_component(docdir "${readme}" DIRECTORY)
file(COPY "${CMAKE_CURRENT_LIST_DIR}/copyright" "${CMAKE_CURRENT_LIST_DIR}/changelog.Debian" DESTINATION "${docdir}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_in_place("${docdir}/changelog.Debian")

# What lintian is told to accept, with the reasons, in the file itself.
get_filename_component(share "${docdir}/../.." ABSOLUTE)
file(MAKE_DIRECTORY "${share}/lintian/overrides")
configure_file("${CMAKE_CURRENT_LIST_DIR}/kwndx.lintian-overrides" "${share}/lintian/overrides/kwndx" COPYONLY)
file(CHMOD "${share}/lintian/overrides/kwndx" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
