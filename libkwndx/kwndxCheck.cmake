# kwndx_add_index(... CHECK)'s step: kwndx-check --strict and the
# CHECK_OPTIONS, its words kept in a file and shown only where it fails,
# as kwndx-check wrote them (one warning to a line, as a compiler's in a
# build log, where an editor can jump to it); the stamp made only where it
# passes. With --against OTHER among the options, the two message files
# are compared instead.
#   cmake -D CHECK=kwndx-check -D MESSAGE=HELP.MSG -D INDEX=HELP.NDX [-D OPTIONS=opt;...] -P kwndxCheck.cmake
# With --against, kwndx-check compares two message files, and names no
# index.
set(files "${MESSAGE}" "${INDEX}")
foreach(option IN LISTS OPTIONS)
  if(option STREQUAL "--against" OR option MATCHES "^--against=")
    set(files "${MESSAGE}")
  endif()
endforeach()
execute_process(COMMAND "${CHECK}" --strict ${OPTIONS} ${files}
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # message(NOTICE) writes the text as it is; FATAL_ERROR would reflow it.
  message(NOTICE "${said}")
  get_filename_component(name "${MESSAGE}" NAME)
  message(FATAL_ERROR "kwndx-check --strict failed on ${name}")
endif()
file(TOUCH "${INDEX}.checked")
