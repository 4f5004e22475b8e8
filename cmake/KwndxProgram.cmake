# kwndx_add_program(NAME PARTS [SHARED_RUNTIME]): a program, its main over
# its parts, built as build/NAME and installed in bin/. It starts without
# loading the C++ runtime (for a small help file, start-up is most of the
# run), unless it links a C++ library that loads the runtime itself
# (SHARED_RUNTIME): one runtime in a process, not two.
function(kwndx_add_program name parts)
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${parts})
  if(NOT "SHARED_RUNTIME" IN_LIST ARGN)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endfunction()
