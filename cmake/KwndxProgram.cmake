# kwndx_add_program(NAME PARTS): a program, its main over its parts, built
# as build/NAME and installed in bin/. It starts without loading the C++
# runtime: for a small help file, start-up is most of the run.
function(kwndx_add_program name parts)
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${parts})
  target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endfunction()
