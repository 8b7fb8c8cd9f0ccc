# Install rules and the Debian package. The installed tree names no path of the build or source tree:
# the programs find nothing at run time but what is compiled in, and the examples and documents
# are data for the user.
include(GNUInstallDirs)

# Installing and packaging take the build as it is, never rebuild it: cpack would otherwise build the
# tree (with the commit the programs print) while the package test runs beside the others. Build first
# (scripts/package.sh does).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(AGVSIM_PACKAGE_MAINTAINER "agvsim developers <agvsim@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

# Every program that this configuration builds; each has a man page docs/man/<program>.1.
set(AGVSIM_PROGRAMS)
foreach(program agvsim agvsim-run agvsim-batch)
  if(TARGET ${program})
    list(APPEND AGVSIM_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${AGVSIM_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages and the changelog are installed compressed, as Debian's policy wants (gzip -n: no name or
# time stamp inside, so the package's bytes follow its sources).
set(_gz_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(_gz_files)
function(agvsim_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  set(_gz_files ${_gz_files} ${output} PARENT_SCOPE)
endfunction()
foreach(program ${AGVSIM_PROGRAMS})
  agvsim_gzip(${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${program}.1 ${_gz_dir}/${program}.1.gz)
  install(FILES ${_gz_dir}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(packaging/changelog.in ${_gz_dir}/changelog @ONLY)
agvsim_gzip(${_gz_dir}/changelog ${_gz_dir}/changelog.gz)
add_custom_target(agvsim_packaging_files ALL DEPENDS ${_gz_files})

install(FILES ${_gz_dir}/changelog.gz packaging/copyright README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Example scenes (and vehicle profiles), to open in the window or replay with agvsim-run --scene.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/agvsim)
if(TARGET agvsim)
  install(FILES packaging/agvsim.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/agvsim.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# cpack -G DEB: agvsim_<version>_<arch>.deb, its Depends found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME agvsim)
set(CPACK_PACKAGE_VENDOR "agvsim developers")
set(CPACK_PACKAGE_CONTACT "${AGVSIM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulator of obstacle-avoiding path generation for an AGV")
# Lines under 80 columns, as Debian's tools want them; CPack indents them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "agvsim builds paths for an automated guided vehicle in a walled 16 m x 16 m"
  "field from the common tangents of its turning circles and the obstacles'"
  "limit contours, finds the shortest collision-free route, and drives three"
  "vehicle models along the free-space path."
  "."
  "The OpenGL window (agvsim) is driven by keys and the mouse, with scene files,"
  "undo and recorded sessions. The headless runner (agvsim-run) replays keys"
  "through the same code and exports the state as JSON and CSV and the last"
  "frame as SVG or PNG. The batch program (agvsim-batch) evaluates thousands of"
  "variants of a scene on every core, or in shards across machines, into a CSV"
  "row per variant, a JSON summary and a picture.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
