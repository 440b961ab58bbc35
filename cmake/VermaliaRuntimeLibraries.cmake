# Lists the shared libraries an executable loads (as the dynamic loader
# resolves them) and fails when one matches FORBIDDEN:
#   cmake -DEXECUTABLE=<file> -DFORBIDDEN=<regex> -P cmake/VermaliaRuntimeLibraries.cmake
if(NOT EXECUTABLE OR NOT FORBIDDEN)
  message(FATAL_ERROR "usage: cmake -DEXECUTABLE=<file> -DFORBIDDEN=<regex> -P VermaliaRuntimeLibraries.cmake")
endif()
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${EXECUTABLE}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved)
set(found "")
foreach(library IN LISTS resolved unresolved)
  get_filename_component(library_name ${library} NAME)
  if(library_name MATCHES "${FORBIDDEN}")
    list(APPEND found ${library_name})
  endif()
endforeach()
if(found)
  # One indented line per library: CMake wraps a message's plain text at the
  # terminal width, but never an indented line, so the names stay whole
  # however long the executable's path is.
  set(lines "")
  foreach(library_name IN LISTS found)
    string(APPEND lines "\n  forbidden library: ${library_name}")
  endforeach()
  message(FATAL_ERROR "${EXECUTABLE} loads a library it must not load:${lines}")
endif()
list(LENGTH resolved count)
message(STATUS "${EXECUTABLE} loads ${count} libraries, none matching ${FORBIDDEN}")
