# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of it:
#   bin/vprf                      the program
#   bin/vprf-prep                 the preparation command, when it is built
#   bin/vprf-stec, bin/vprf-cube  slant TEC and density cubes of grid stacks
#   bin/vprf-plot, bin/vprf-report, bin/vprf-shards, bin/vprf-demo
#                                 the plotting tool, the run report, the shard
#                                 tool and the demo
#   share/vprf/report/            the run report's page files and its vendored
#                                 plotting library (uPlot, with its licence)
#   share/vprf/models/            the bundled synthetic model set (six files)
#   share/vprf/demo/              the demo's inputs, job lists and configurations
#   share/doc/vprf/               README, CHANGELOG and the documentation
#   include/vprf/                 the library's public headers
#   lib/libvprf_*.a               the library, one static archive per layer
#   lib/cmake/vprf/               the CMake package: find_package(vprf) gives
#                                 the target vprf::vprf
#   lib/pkgconfig/vprf.pc         the same for pkg-config
#   lib/python3/dist-packages/vprf/
#                                 the Python module, when it is built
#   lib/python3/dist-packages/vprf_tools.py
#                                 what the Python tools share (their release,
#                                 the search for the module, the file writer)
# The tools find the program and the data from their own place in bin/, so a
# prefix can be moved or loaded as an environment module.
include(GNUInstallDirs)

set(VPRF_TOOLS_PYTHON /usr/bin/python3 CACHE STRING
    "Interpreter named in the first line of the installed Python tools")
set(VPRF_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
    "Folder under the prefix for the Python module (Debian's layout)")

install(TARGETS vprf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(command vprf-prep vprf-stec vprf-cube)
  if(TARGET ${command})
    install(TARGETS ${command} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Installs a tool of tools/ as a command: the placeholder lines replaced by
# the installed values (the release, where the data lie) and, for a Python
# tool, the interpreter written into its first line. The command is made at
# configure time, which runs again when the tool changes.
function(vprf_install_command source command placeholder replacement)
  file(READ ${PROJECT_SOURCE_DIR}/tools/${source} text)
  string(FIND "${text}" "\n${placeholder}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tools/${source}: no line '${placeholder}' to write the installed values into")
  endif()
  string(REPLACE "\n${placeholder}\n" "\n${replacement}\n" text "${text}")
  string(REPLACE "#!/usr/bin/env python3\n" "#!${VPRF_TOOLS_PYTHON}\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/commands/${command} "${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/tools/${source})
  install(PROGRAMS ${PROJECT_BINARY_DIR}/commands/${command} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

file(RELATIVE_PATH vprf_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/vprf)
# The Python tools import the Python module, and the part they share, from
# the prefix.
if(IS_ABSOLUTE "${VPRF_INSTALL_PYTHONDIR}")
  set(vprf_python_dir_full ${VPRF_INSTALL_PYTHONDIR})
else()
  set(vprf_python_dir_full ${CMAKE_INSTALL_PREFIX}/${VPRF_INSTALL_PYTHONDIR})
endif()
file(RELATIVE_PATH vprf_module_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${vprf_python_dir_full})
vprf_install_command(plot_vprf.py vprf-plot "VERSION = None\nMODULE_FROM_BIN = None"
                     "VERSION = \"${PROJECT_VERSION}\"\nMODULE_FROM_BIN = \"${vprf_module_from_bin}\"")
# The run report copies its page files from share/vprf/report.
vprf_install_command(vprf_report.py vprf-report "VERSION = None\nASSETS_FROM_BIN = None\nMODULE_FROM_BIN = None"
                     "VERSION = \"${PROJECT_VERSION}\"\nASSETS_FROM_BIN = \"${vprf_data_from_bin}/report\"\nMODULE_FROM_BIN = \"${vprf_module_from_bin}\"")
vprf_install_command(vprf_shards.py vprf-shards "VERSION = None\nMODULE_FROM_BIN = None"
                     "VERSION = \"${PROJECT_VERSION}\"\nMODULE_FROM_BIN = \"${vprf_module_from_bin}\"")
install(FILES tools/vprf_tools.py DESTINATION ${VPRF_INSTALL_PYTHONDIR})
vprf_install_command(vprf_demo.sh vprf-demo "VERSION=\"\"\nDATA_FROM_BIN=\"\""
                     "VERSION=\"${PROJECT_VERSION}\"\nDATA_FROM_BIN=\"${vprf_data_from_bin}\"")

install(FILES demo/VPRF.SFK demo/VPRF.CF4 demo/VPRF.CF5 demo/VPRF.CF3 demo/VPRF.LAT demo/VPRF.CF6
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vprf/models)
install(DIRECTORY tools/report/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vprf/report)
install(DIRECTORY demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vprf/demo PATTERN "VPRF.*" EXCLUDE)

install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The library: the public headers, the static archives of every layer under
# them (libraries of a static build are linked whole by their users), the
# CMake package and the pkg-config file. Both find the rest from their own
# place, so the prefix can move.
set(vprf_static_libraries vprf_app vprf_api vprf_program vprf_field vprf_soundings vprf_realdata vprf_batch
    vprf_model vprf_modeldata vprf_gridfile vprf_common vprf_textio)
install(DIRECTORY include/vprf DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS vprf_lib ${vprf_static_libraries} EXPORT vprfTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(vprf_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vprf)
install(EXPORT vprfTargets NAMESPACE vprf:: DESTINATION ${vprf_cmake_dir})
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/vprfConfig.cmake.in ${PROJECT_BINARY_DIR}/package/vprfConfig.cmake
                              INSTALL_DESTINATION ${vprf_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/vprfConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/vprfConfig.cmake
        ${PROJECT_BINARY_DIR}/package/vprfConfigVersion.cmake DESTINATION ${vprf_cmake_dir})
file(RELATIVE_PATH vprf_prefix_from_pc ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" vprf_prefix_from_pc "${vprf_prefix_from_pc}")
list(TRANSFORM vprf_static_libraries REPLACE "^vprf_" "-lvprf_" OUTPUT_VARIABLE vprf_pc_libraries)
list(JOIN vprf_pc_libraries " " vprf_pc_libraries)
configure_file(cmake/vprf.pc.in ${PROJECT_BINARY_DIR}/package/vprf.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/vprf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python module: the package folder the build assembles (__init__.py, the
# compiled _core extension and its stubs).
if(TARGET vprf_python)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/python/vprf DESTINATION ${VPRF_INSTALL_PYTHONDIR}
          PATTERN "__pycache__" EXCLUDE)
endif()
