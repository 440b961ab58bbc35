# Cuts the Debian packages of the build tree with cpack into a scratch folder
# and checks them: each expected package is there, lintian reports no error
# and no warning, the command-line and Python packages depend on no GUI
# library, and vermalia-tools recommends openmpi-bin exactly when MPI is linked.
# -DCPACK=... -DBUILD_DIR=... -DWORK=... -DPACKAGES=a|b|... -DMPI=ON|OFF -DLINTIAN=... -DDPKG_DEB=...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" PACKAGES "${PACKAGES}")
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${out}")
endif()

set(debs "")
foreach(package IN LISTS PACKAGES)
  file(GLOB deb ${WORK}/${package}_*.deb)
  if(NOT deb)
    message(FATAL_ERROR "no package ${package}: ${out}")
  endif()
  list(APPEND debs ${deb})
  execute_process(COMMAND ${DPKG_DEB} -f ${deb} Depends Recommends OUTPUT_VARIABLE fields)
  set(fields_${package} "${fields}")
endforeach()

foreach(package vermalia-tools python3-vermalia vermalia-data)
  if(fields_${package} MATCHES "libqt5widgets|libqwt|libqt5svg|libqt5printsupport")
    message(FATAL_ERROR "${package} depends on a GUI library: ${fields_${package}}")
  endif()
endforeach()
if(MPI AND NOT fields_vermalia-tools MATCHES "Recommends:[^\n]*openmpi-bin")
  message(FATAL_ERROR "vermalia-tools links MPI but does not recommend openmpi-bin: ${fields_vermalia-tools}")
elseif(NOT MPI AND fields_vermalia-tools MATCHES "openmpi")
  message(FATAL_ERROR "vermalia-tools is built without MPI but names it: ${fields_vermalia-tools}")
endif()

if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} ${debs} RESULT_VARIABLE result OUTPUT_VARIABLE tags ERROR_VARIABLE notes)
  if(NOT result EQUAL 0 OR tags MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian:\n${tags}${notes}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
