#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test vprf:
# a C++ compiler, CMake, GoogleTest, Google Benchmark, gfortran (the format
# cross-check of the tests), matplotlib (the demo's pictures and the Python
# example), GDAL (the grid-file check), GNU parallel (the sharding test),
# clang with its fuzzer and sanitizer runtime (the short fuzz runs of the
# tests), dpkg-dev (the library dependencies of the Debian package),
# libarchive and zlib (compressed IONEX, GIRO and SP3 files; ncompress writes
# the .Z file of their test), GeographicLib (the WGS84 geometry of lines of
# sight), netCDF-C (the density cubes), pkgconf (the installed library's
# pkg-config file), and for the Python module pybind11,
# the Python headers, numpy, pytest, xarray, netCDF4 (xarray's reader of the
# cubes), Dask with its distributed scheduler (the cluster test) and tqdm
# (progress bars).
# Packages already present are not touched; apt-get runs only when needed.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev gfortran python3-matplotlib
  gdal-bin parallel clang libclang-rt-14-dev dpkg-dev
  libarchive-dev zlib1g-dev ncompress libgeographiclib-dev libnetcdf-dev pkgconf
  pybind11-dev python3-dev python3-numpy python3-pytest python3-xarray python3-netcdf4
  python3-dask python3-distributed python3-tqdm chromium chromium-driver python3-selenium)
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "vprf setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
