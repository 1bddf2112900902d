#!/usr/bin/env bash
# The installed vprf, as a user gets it:
#   prefix  `cmake --install` into a temporary prefix, which must not name
#           the checkout or the build tree anywhere; every command answers
#           --version with the project's version and --help with status 0,
#           and rejects an unknown argument with status 2; vprf-demo, run
#           from an empty directory with the prefix's bin/ on the PATH, gives
#           the outputs of the checkout's demo byte for byte and as many
#           pictures, and its run report; it refuses a directory that is
#           not empty. Every
#           installed public header compiles alone and includes only
#           <vprf/...> and standard headers; the consumer project
#           tests/consumer builds against the prefix with find_package(vprf),
#           and again from the pkg-config file, and both fit a record of
#           the demo's model set alike.
#   package `cpack -G DEB`: vprf_<version>_<arch>.deb with the expected
#           files and dependencies. As root, and when no vprf package is
#           installed already, it is installed with dpkg -i, its vprf and
#           demo are run as above, and it is removed and purged; nothing of
#           it may be left behind.
# Usage: test_install.sh <release build dir> <demo run made from the checkout>
# Prints one "ok"/"not ok" line per check and "install: N passed, N failed".
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
reference=$(realpath "$2")
[ -d "$reference/out" ] || { echo "test_install: no demo run at $reference" >&2; exit 2; }
version=$(sed -n 's/^project(vprf VERSION \([^ )]*\).*/\1/p' "$repo/CMakeLists.txt")

work=$(mktemp -d)
package_installed_here=0
cleanup() {
  if [ "$package_installed_here" = 1 ]; then dpkg_locked --purge vprf >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok - $1"; }
not_ok() { failed=$((failed + 1)); echo "not ok - $1"; }
check() {  # check <description> <command...>
  local description=$1
  shift
  if "$@"; then ok "$description"; else not_ok "$description"; fi
}

# dpkg's status of a package ("install ok installed", ...), empty when unknown.
package_status() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true; }

# dpkg, waiting while another package tool holds the database lock.
dpkg_locked() {
  local attempt output
  for attempt in $(seq 120); do
    if output=$(dpkg "$@" 2>&1); then return 0; fi
    grep -q "lock" <<<"$output" || { echo "$output" >&2; return 1; }
    sleep 2
  done
  echo "$output" >&2
  return 1
}

# --version, --help and an unknown argument of every command in a bin folder.
check_commands() {
  local bin=$1 where=$2 command output status
  for command in vprf vprf-prep vprf-stec vprf-cube vprf-plot vprf-report vprf-shards vprf-demo; do
    output=$("$bin/$command" --version 2>&1)
    check "$where: $command --version prints '$command $version'" [ "$output" = "$command $version" ]
    "$bin/$command" --help >"$work/help.out" 2>&1
    status=$?
    check "$where: $command --help exits 0 with a usage" \
      eval '[ "$status" -eq 0 ] && grep -qi "usage" "$work/help.out"'
    "$bin/$command" --no-such-option >/dev/null 2>&1
    status=$?
    check "$where: $command --no-such-option exits 2" [ "$status" -eq 2 ]
  done
}

# The installed demo from an empty directory, against the checkout's demo.
check_demo() {
  local bin=$1 where=$2 run=$work/$2-demo
  mkdir -p "$run"
  if (cd "$run" && PATH="$bin:$PATH" vprf-demo >"$work/demo.log" 2>&1); then
    ok "$where: vprf-demo runs in an empty directory"
  else
    not_ok "$where: vprf-demo runs in an empty directory: $(tail -n 3 "$work/demo.log")"
    return
  fi
  check "$where: the installed demo writes the checkout demo's outputs" \
    diff -r -x plots -x real-data "$reference/out" "$run/out"
  local expected actual
  expected=$(find "$reference/out" -name '*.png' | wc -l)
  actual=$(find "$run/out" -name '*.png' | wc -l)
  check "$where: the installed demo draws $expected pictures" [ "$actual" -eq "$expected" ]
  # The page and its library as in the checkout, with the run's data.
  check "$where: the installed demo writes its run report" \
    eval 'diff -r -q -x data.js -x .vprf-report "$repo/tools/report" "$run/report" &&
          grep -q "\"maps\":\[{\"run\":\"out/direct\"" "$run/report/data.js"'
  (cd "$run" && PATH="$bin:$PATH" vprf-demo >/dev/null 2>&1)
  check "$where: vprf-demo refuses a directory that is not empty" [ $? -eq 2 ]
}

# The library of a prefix, as another project uses it.
check_library() {
  local prefix=$1 header name output
  for header in "$prefix"/include/vprf/*.hpp; do
    name=vprf/$(basename "$header")
    check "$name compiles alone" \
      eval 'echo "#include <$name>" | c++ -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
              -I "$prefix/include" -x c++ -'
    # Standard headers have no extension and no folder.
    check "$name includes only <vprf/...> and standard headers" \
      eval '! grep -E "^[[:space:]]*#[[:space:]]*include" "$header" | grep -vE "<vprf/[a-z_]+\.hpp>|<[a-z_]+>"'
  done
  local consumer=$work/consumer
  if cmake -S "$repo/tests/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log" 2>&1 &&
     cmake --build "$consumer" >>"$work/consumer.log" 2>&1; then
    ok "tests/consumer builds with find_package(vprf)"
  else
    not_ok "tests/consumer builds with find_package(vprf): $(tail -n 3 "$work/consumer.log")"
    return
  fi
  output=$("$consumer/fit_one_record" "$repo/demo" 2>&1)
  check "the consumer fits a record of the demo's model set and gets InputError for a missing file" \
    eval '[[ "$output" == "status "*"InputError: Cannot open file '\''no-such-export.txt'\''"* ]]'
  local flags
  if flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs vprf 2>"$work/pc.log") &&
     # shellcheck disable=SC2086
     c++ -std=c++20 -o "$work/fit_pc" "$repo/tests/consumer/fit_one_record.cpp" $flags 2>>"$work/pc.log"; then
    check "the consumer built from vprf.pc gives the same lines" \
      eval '[ "$("$work/fit_pc" "$repo/demo" 2>&1)" = "$output" ]'
  else
    not_ok "the consumer builds from vprf.pc: $(tail -n 3 "$work/pc.log")"
  fi
}

# ---------------------------------------------------------------- prefix
prefix=$work/prefix
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  ok "cmake --install into a prefix"
  check "no installed file names the source tree or the build tree" \
    eval '! grep -rlF -e "$repo" -e "$build" "$prefix"'
  check_commands "$prefix/bin" prefix
  check_demo "$prefix/bin" prefix
  check_library "$prefix"
else
  not_ok "cmake --install into a prefix: $(tail -n 3 "$work/install.log")"
fi

# --------------------------------------------------------------- package
arch=$(dpkg --print-architecture)
deb=$build/vprf_${version}_${arch}.deb
rm -f "$deb"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1)
if [ ! -f "$deb" ]; then
  not_ok "cpack -G DEB makes $(basename "$deb"): $(tail -n 3 "$work/cpack.log")"
  echo "install: $passed passed, $((failed)) failed"
  exit 1
fi
ok "cpack -G DEB makes $(basename "$deb")"

# The files of the package: exactly these, plus the Python module's folder
# (its compiled part is named after the interpreter).
expected_files="usr/bin/vprf usr/bin/vprf-cube usr/bin/vprf-demo usr/bin/vprf-plot usr/bin/vprf-prep
usr/bin/vprf-report usr/bin/vprf-shards usr/bin/vprf-stec
usr/share/vprf/report/index.html usr/share/vprf/report/report.css usr/share/vprf/report/report.js
usr/share/vprf/report/uplot-1.6.32/LICENSE usr/share/vprf/report/uplot-1.6.32/SOURCE
usr/share/vprf/report/uplot-1.6.32/uPlot.iife.min.js usr/share/vprf/report/uplot-1.6.32/uPlot.min.css
usr/share/doc/vprf/CHANGELOG.md usr/share/doc/vprf/README.md
usr/share/doc/vprf/docs/console-messages.md usr/share/doc/vprf/docs/fast-trials.md
usr/share/doc/vprf/docs/field.md usr/share/doc/vprf/docs/images/run-report.png
usr/share/doc/vprf/docs/file-formats.md usr/share/doc/vprf/docs/model-data.md
usr/share/doc/vprf/docs/pictures-and-gis.md usr/share/doc/vprf/docs/python.md
usr/share/doc/vprf/docs/real-data.md usr/share/doc/vprf/docs/scale-out.md
usr/share/doc/vprf/docs/user-guide.md
usr/share/vprf/demo/configs/direct.ini usr/share/vprf/demo/configs/maps.ini
usr/share/vprf/demo/configs/series.ini usr/share/vprf/demo/configs/soundings.ini
usr/share/vprf/demo/configs/tables.ini
usr/share/vprf/demo/dmt/D201703161200.dat usr/share/vprf/demo/dmt/D201703170000.dat
usr/share/vprf/demo/jobs/epochs.inp usr/share/vprf/demo/jobs/series.inp
usr/share/vprf/demo/sp3/synthetic.sp3
usr/share/vprf/demo/tec/T201703150000.dat usr/share/vprf/demo/tec/T201703161200.dat
usr/share/vprf/demo/tec/T201703170000.dat
usr/share/vprf/demo/tid/I201703150000.dat usr/share/vprf/demo/tid/I201703161200.dat
usr/share/vprf/demo/tid/I201703170000.dat
usr/share/vprf/models/VPRF.CF3 usr/share/vprf/models/VPRF.CF4 usr/share/vprf/models/VPRF.CF5
usr/share/vprf/models/VPRF.CF6 usr/share/vprf/models/VPRF.LAT usr/share/vprf/models/VPRF.SFK
usr/lib/cmake/vprf/vprfConfig.cmake usr/lib/cmake/vprf/vprfConfigVersion.cmake
usr/lib/cmake/vprf/vprfTargets.cmake usr/lib/cmake/vprf/vprfTargets-release.cmake
usr/lib/pkgconfig/vprf.pc usr/lib/python3/dist-packages/vprf_tools.py
$(cd "$repo/include" && ls vprf/*.hpp | sed 's@^@usr/include/@')
$(for library in app api program field soundings realdata batch model modeldata gridfile common textio; do
    echo "usr/lib/libvprf_$library.a"; done)"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' | LC_ALL=C sort \
  | grep -v -E '^usr/lib/python3/dist-packages/vprf/' >"$work/files.txt"
tr ' ' '\n' <<<"$expected_files" | LC_ALL=C sort >"$work/expected.txt"
check "the package holds the program, the tools, the report's page, the model set, the demo, the docs and the library" \
  diff "$work/expected.txt" "$work/files.txt"
check "the package's programs are executable and owned by root" \
  eval '[ "$(dpkg-deb -c "$deb" | awk '\''$6 ~ /^\.\/usr\/bin\/./ && ($1 != "-rwxr-xr-x" || $2 != "root/root")'\'' | wc -l)" -eq 0 ]'
depends=$(dpkg-deb -f "$deb" Depends)
needed_packages=(libc6 libstdc++6 libarchive13 zlib1g libgeographiclib23 libnetcdf19 python3)
# Listings are read whole before they are searched: a reader that stops at
# its first match would end the lister with SIGPIPE, a failure under pipefail.
if [[ $(dpkg-deb -c "$deb") == *' ./usr/lib/python3/dist-packages/vprf/'* ]]; then
  needed_packages+=(python3-numpy)
fi
for needed in "${needed_packages[@]}"; do
  check "the package depends on $needed" \
    awk -v RS=, -v needed="$needed" '$1 == needed {found = 1} END {exit !found}' <<<"$depends"
done
check "the package suggests python3-matplotlib and what the library's users link" \
  [ "$(dpkg-deb -f "$deb" Suggests)" = "python3-matplotlib, libarchive-dev, zlib1g-dev, libnetcdf-dev, libgeographiclib-dev" ]

if [ "$(id -u)" -ne 0 ]; then
  echo "test_install: the package's installation skipped (needs root)"
elif [[ $(package_status vprf) == *installed* ]]; then
  echo "test_install: the package's installation skipped (a vprf package is installed already)"
else
  if dpkg_locked -i "$deb" >"$work/dpkg.log"; then
    package_installed_here=1
    ok "dpkg -i installs the package"
    check "the installed vprf is on the PATH as /usr/bin/vprf" [ "$(command -v vprf)" = /usr/bin/vprf ]
    check_commands /usr/bin package
    check_demo /usr/bin package
    if [ -d /usr/lib/python3/dist-packages/vprf ]; then
      check "the installed module imports in /usr/bin/python3" \
        /usr/bin/python3 -c "import vprf"
    fi
    dpkg-query -L vprf >"$work/owned.txt"
    check "dpkg -r removes the package" dpkg_locked -r vprf
    check "dpkg --purge purges it" dpkg_locked --purge vprf
    package_installed_here=0
    check "dpkg knows no vprf package any more" \
      eval '[[ $(package_status vprf) != *installed* ]]'
    left=()
    while read -r path; do
      if [ -f "$path" ] || [ -L "$path" ]; then
        left+=("$path")
      elif [ -d "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        left+=("$path")
      fi
    done <"$work/owned.txt"
    check "nothing of the package is left behind${left:+: ${left[*]}}" [ "${#left[@]}" -eq 0 ]
  else
    not_ok "dpkg -i installs the package: $(tail -n 3 "$work/dpkg.log")"
  fi
fi

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
