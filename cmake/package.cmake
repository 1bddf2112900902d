# The Debian package: `cpack -G DEB` in the build tree makes
# vprf_<version>_<architecture>.deb of what `cmake --install` installs, under /usr.
set(CPACK_PACKAGE_NAME vprf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vprf developers <vprf-developers@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "vertical electron-density profiles of the ionosphere and plasmasphere")
set(CPACK_PACKAGE_DESCRIPTION
    "From the F2 critical frequency foF2, the F2 peak height hmF2 and the total
electron content TEC, vprf reconstructs vertical electron-density profiles from
85 km to 20000 km as an F2 layer and a plasmaspheric layer, for station time
series, maps (Surfer ASCII grids) and soundings, and turns the maps into an
electron-density field: slant TEC along lines of sight to SP3 satellites and
density cubes as NetCDF. The package holds the batch program, the
preparation, slant-TEC, cube, plotting, run-report, sharding and demo
commands, a
synthetic model set with a demo, the documentation, and the library with
its headers, CMake package (find_package(vprf)) and pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed programs carry no debugging symbols, as in Debian's own packages.
set(CPACK_STRIP_FILES ON)
# The programs need the C and C++ runtime libraries, libarchive, GeographicLib
# and netCDF-C, found by dpkg-shlibdeps; the plotting and shard tools are Python 3 scripts, and the
# pictures need matplotlib.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(vprf_package_depends python3)
# One package, no -dev part: the library is static archives only, so there
# is no shared library a runtime package would have to carry apart from its
# headers; the few megabytes of archives and headers cost the program's
# users little, and a single package keeps one version of the program and
# the library it was built from. Programs linking the library also need
# the development files of libarchive, zlib, netCDF and GeographicLib.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "python3-matplotlib, libarchive-dev, zlib1g-dev, libnetcdf-dev, libgeographiclib-dev")
if(TARGET vprf_python)
  # The compiled module is built for one Python minor version and uses numpy.
  execute_process(COMMAND ${VPRF_PYTHON_EXECUTABLE} -c
                  "import sys; print(f'{sys.version_info[0]}.{sys.version_info[1]}', end='')"
                  OUTPUT_VARIABLE vprf_python_version COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" vprf_python_minor ${vprf_python_version})
  math(EXPR vprf_python_next "${vprf_python_minor} + 1")
  set(vprf_package_depends
      "python3 (>= ${vprf_python_version}), python3 (<< 3.${vprf_python_next}), python3-numpy")
  # Byte code that Python writes beside the module when root imports it is
  # not in the package: remove it before the module's files go.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/prerm.in ${PROJECT_BINARY_DIR}/package/prerm @ONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/prerm)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${vprf_package_depends}")
include(CPack)
