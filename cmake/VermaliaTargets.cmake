# Shared build settings: one INTERFACE target with the warnings and Qt defines,
# the sanitizer switches, and two helpers that every folder uses.

add_library(vermalia_warnings INTERFACE)
target_compile_options(vermalia_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(vermalia_warnings INTERFACE
  QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00)
# Includes are written from the source root ("sim/Worm.h").
target_include_directories(vermalia_warnings INTERFACE ${PROJECT_SOURCE_DIR})

if(VERMALIA_SANITIZE AND VERMALIA_TSAN)
  message(FATAL_ERROR "VERMALIA_SANITIZE and VERMALIA_TSAN cannot be combined")
endif()
if(VERMALIA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VERMALIA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# vermalia_library(<name> SOURCES ... [PUBLIC libs...] [PRIVATE libs...])
# Creates the static library vermalia_<name>.
# A file path as a sanitizer option value: the options are split at spaces
# and colons unless the value is quoted, so the path goes in double quotes
# (single ones when it holds a double quote itself).
function(vermalia_sanitizer_file var path)
  if(path MATCHES "\"")
    set(${var} "'${path}'" PARENT_SCOPE)
  else()
    set(${var} "\"${path}\"" PARENT_SCOPE)
  endif()
endfunction()

function(vermalia_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(vermalia_${name} STATIC ${ARG_SOURCES})
  target_link_libraries(vermalia_${name} PUBLIC vermalia_warnings ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# Time limits of one test executable, by label, in seconds: a hang fails in
# about a minute, names the test, and the rest of the run goes on. Sanitizer
# builds run several times slower, so their limits are scaled.
set(VERMALIA_TIMEOUT_QUICK 60 CACHE STRING "CTest timeout (s) of tests labelled quick")
set(VERMALIA_TIMEOUT_SLOW 240 CACHE STRING "CTest timeout (s) of tests labelled slow")
if(VERMALIA_TSAN)
  set(VERMALIA_TIMEOUT_SCALE 5 CACHE STRING "Factor on every test timeout")
elseif(VERMALIA_SANITIZE)
  set(VERMALIA_TIMEOUT_SCALE 3 CACHE STRING "Factor on every test timeout")
else()
  set(VERMALIA_TIMEOUT_SCALE 1 CACHE STRING "Factor on every test timeout")
endif()

# vermalia_test(<name> SOURCES ... LIBS ... [LABELS quick|slow] [TIMEOUT s])
# One QtTest executable per class under test; runs headless and in its own
# scratch working directory (with its own settings store) so tests that write
# "out.log" or settings never collide with each other or with the user's.
# Tests under tests/gui and tests/app also get the label "gui". TIMEOUT
# replaces the label's limit; QtTest's own watchdog ends a single test
# function a little earlier, so a hang names the function that hung.
function(vermalia_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vermalia_warnings vermalia_testsupport Qt5::Test ${ARG_LIBS})
  # The modal-dialog guard, where there can be dialogs (not in the headless build).
  if(TARGET vermalia_dialogguard)
    target_link_libraries(${name} PRIVATE vermalia_dialogguard)
  endif()
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${workdir})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${workdir})
  if(NOT ARG_LABELS)
    set(ARG_LABELS quick)
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^(gui|app)(/|$)")
    list(APPEND ARG_LABELS gui)
  endif()
  if(NOT ARG_TIMEOUT)
    if("slow" IN_LIST ARG_LABELS)
      set(ARG_TIMEOUT ${VERMALIA_TIMEOUT_SLOW})
    else()
      set(ARG_TIMEOUT ${VERMALIA_TIMEOUT_QUICK})
    endif()
  endif()
  math(EXPR timeout "${ARG_TIMEOUT} * ${VERMALIA_TIMEOUT_SCALE}")
  math(EXPR functionTimeoutMs "${timeout} * 900")
  vermalia_sanitizer_file(asan_supp ${PROJECT_SOURCE_DIR}/tests/asan.supp)
  vermalia_sanitizer_file(lsan_supp ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
  vermalia_sanitizer_file(tsan_supp ${PROJECT_SOURCE_DIR}/tests/tsan.supp)
  set(tsan "TSAN_OPTIONS=second_deadlock_stack=1:suppressions=${tsan_supp}")
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${workdir}/config;XDG_DATA_HOME=${workdir}/data;XDG_DATA_DIRS=${workdir}/data;VERMALIA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VERMALIA_BINARY_DIR=${PROJECT_BINARY_DIR};QTEST_FUNCTION_TIMEOUT=${functionTimeoutMs};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:suppressions=${asan_supp};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${lsan_supp};${tsan}")
endfunction()
