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
  string(REPLACE ";" ", " found "${found}")
  message(FATAL_ERROR "${EXECUTABLE} loads ${found}")
endif()
list(LENGTH resolved count)
message(STATUS "${EXECUTABLE} loads ${count} libraries, none matching ${FORBIDDEN}")
