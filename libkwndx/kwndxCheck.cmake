# kwndx_add_index(... CHECK)'s step: kwndx-check --strict, its words kept
# in a file and shown only where it fails; the stamp made only where it
# passes.
#   cmake -D CHECK=kwndx-check -D MESSAGE=HELP.MSG -D INDEX=HELP.NDX -P kwndxCheck.cmake
execute_process(COMMAND "${CHECK}" --strict "${MESSAGE}" "${INDEX}"
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kwndx-check --strict ${MESSAGE} ${INDEX}:\n${said}")
endif()
file(TOUCH "${INDEX}.checked")
