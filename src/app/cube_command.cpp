/*
 * Reads vprf-cube's command line into CubeOptions and holds its help text. parseCubeCommand lets
 * Arguments::readOptions walk the arguments and hand each option to a lambda, which fills the
 * options and returns false for names it does not take. parseHeights turns the --heights text into
 * an increasing list of heights in km. After the walk, a help or version request returns at once.
 * Otherwise the cross-checks run in order: a grid is required, --maps excludes --heights and
 * --nodes, and --heights and --out are required. Each check throws the reader's fault.
 */
#include "app/cube_command.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include <vprf/tec.hpp>

#include "realdata/record_text.hpp"

namespace vprf {

namespace {

// Upper bound per axis for --nodes; the lower bound 2 is checked beside it in parseCubeCommand.
constexpr int kMaxCubeNodes = 100001;  // per axis of --nodes

// Heights "START:STOP:STEP" (STOP included when a step lands on it) or
// "H1,H2,...": km, increasing, within 85..20000.
std::vector<double> parseHeights(const std::string& text, const Arguments& reader) {
  std::vector<double> heights;
  // Parses one field after trimming; a field that is not a number throws with the untrimmed field
  // quoted.
  const auto real = [&](std::string_view field) {
    const std::optional<double> v = parseReal(trimmed(field));
    if (!v) throw reader.fault("--heights: '" + std::string(field) + "' is not a number");
    return *v;
  };
  // Any colon selects the range form. Only the first two colons split the text, so anything after
  // a second colon belongs to STEP's field.
  if (text.find(':') != std::string::npos) {
    const std::size_t a = text.find(':'), b = text.find(':', a + 1);
    if (b == std::string::npos) throw reader.fault("--heights START:STOP:STEP needs three numbers");
    const double start = real(std::string_view(text).substr(0, a));
    const double stop = real(std::string_view(text).substr(a + 1, b - a - 1));
    const double step = real(std::string_view(text).substr(b + 1));
    // The negated comparisons also reject NaN fields, since every comparison with NaN is false.
    if (!(step > 0.0) || !(stop >= start)) throw reader.fault("--heights needs STOP >= START and STEP > 0");
    // The 1e-9 slack keeps a STOP that a step lands on from being lost to rounding. For example,
    // 100:1000:10 gives floor(900/10) = 90, so k runs 0..90 and yields 91 heights ending at 1000.
    const double count = std::floor((stop - start) / step + 1e-9);
    // Checked before the int cast and the loop, so an enormous range is refused before any push or
    // cast; a count of exactly 1e6 still passes and gives 1000001 heights.
    if (count > 1e6) throw reader.fault("--heights gives more than a million heights");
    // Each height is start + k*step rather than a running sum, so rounding does not accumulate
    // along the list.
    for (int k = 0; k <= static_cast<int>(count); ++k) heights.push_back(start + k * step);
  } else {
    std::size_t from = 0;
    // The loop runs once more after the last comma (from may equal text.size()), so every comma, a
    // trailing one included, is followed by a field that real() must accept.
    while (from <= text.size()) {
      // find returns npos when no comma is left; min turns that into the end of the text.
      const std::size_t comma = std::min(text.find(',', from), text.size());
      heights.push_back(real(std::string_view(text).substr(from, comma - from)));
      from = comma + 1;
    }
  }
  // Both forms are checked here: each height must lie within kFieldBottomHeight..kFieldTopHeight
  // and exceed the one before it, so a repeated height fails as not increasing.
  for (std::size_t k = 0; k < heights.size(); ++k) {
    char shown[32];
    // %g keeps the diagnostic short, e.g. 20001 rather than 20001.000000.
    std::snprintf(shown, sizeof shown, "%g", heights[k]);
    if (heights[k] < kFieldBottomHeight || heights[k] > kFieldTopHeight) {
      throw reader.fault(std::string("--heights: ") + shown + " km lies outside 85..20000 km");
    }
    if (k > 0 && !(heights[k] > heights[k - 1])) throw reader.fault("--heights must increase");
  }
  return heights;
}

}  // namespace

const std::string_view kCubeUsage = R"(usage: vprf-cube --grid STACK [--grid STACK ...] --heights HEIGHTS --out FILE.nc
                 [--nodes NX NY]
       vprf-cube --maps --grid STACK [--grid STACK ...] --out FILE.nc

The electron density of vprf's grid stacks (docs/field.md) on a cube of
heights, latitudes and longitudes, as CF-1.8 NetCDF: the variable
electron_density (m-3) over (time, height, latitude, longitude) and
vertical_tec (TECU, 85 to 20000 km) over (time, latitude, longitude), one
time per stack. Values in single precision, deflated, one chunk per time;
coordinates in double precision. The stacks must share one box and grid.

  --grid STACK        a six-grid stack G<yyyyMMddhhmm>.dat (the epoch from
                      its name); several make several times
  --heights START:STOP:STEP or H1,H2,...
                      heights in km above the WGS84 ellipsoid, 85 to 20000,
                      increasing, at most a million
  --out FILE.nc       the file to write (written whole, or not at all: a
                      temporary file beside it renamed into place; a link's
                      target is replaced, a device or FIFO written in place)
  --nodes NX NY       longitudes and latitudes evenly over the first stack's
                      box, 2 to 100001 each (default: its nodes); the cube
                      holds at most 1e9 values (8 GB in memory)
  --bottomside-ratio R
                      of the run that made the stacks (default 2.5)
  --maps              write the stacks' maps instead: foF2, hmF2, Hs, tH,
                      Hp and TEC over (time, latitude, longitude) on the
                      stacks' nodes, and where every stack has its fit
                      diagnostics G<yyyyMMddhhmm>.fit.dat beside it (vprf
                      --diagnostics) TEC_model, misfit, converged and flags
  --help              this text
  --version           the version of vprf-cube

example:
  vprf-cube --grid grd/G201703161200.dat --heights 100:1000:10 --out cube.nc
  vprf-cube --maps --grid grd/G201703161200.dat --grid grd/G201703170000.dat --out maps.nc
  python3 -c 'import xarray; print(xarray.open_dataset("cube.nc"))'
)";

CommandLine<CubeOptions> parseCubeCommand(const std::vector<std::string>& arguments) {
  CommandLine<CubeOptions> command;
  CubeOptions& o = command.options;
  Arguments reader("vprf-cube", arguments);
  // The lambda returns true when it consumed the option, and false to hand a name it does not take
  // back to readOptions.
  reader.readOptions(command, [&](const std::string& a) {
    // --grid may repeat, each use adding one stack in order; every other option overwrites an
    // earlier value.
    if (a == "--grid") o.grids.push_back(reader.value(a));
    else if (a == "--heights") o.heights = parseHeights(reader.value(a), reader);
    else if (a == "--out") o.out = reader.value(a);
    else if (a == "--nodes") {
      // Both integers are read before either is checked, so the fault states the range, not which
      // axis broke it.
      const int nx = reader.integer(a), ny = reader.integer(a);
      if (nx < 2 || ny < 2 || nx > kMaxCubeNodes || ny > kMaxCubeNodes) {
        throw reader.fault("--nodes takes 2 to " + std::to_string(kMaxCubeNodes) + " nodes per axis");
      }
      o.nodes = std::pair{nx, ny};
    } else if (a == "--bottomside-ratio") o.bottomsideRatio = reader.positive(a);
    else if (a == "--maps") o.maps = true;
    else return false;
    return true;
  });
  // Help and version skip the requirement checks, so 'vprf-cube --help' needs no --grid.
  if (command.help || command.version) return command;
  if (o.grids.empty()) throw reader.fault("at least one --grid STACK is required");
  // o.nodes is tested only for being set, so an explicit --nodes conflicts with --maps even when
  // it matches the stack's own nodes.
  if (o.maps && (!o.heights.empty() || o.nodes)) {
    throw reader.fault("--maps writes the stacks' maps on their nodes: leave out --heights and --nodes");
  }
  // The order of the checks decides which single diagnostic a command missing several things gets;
  // a missing --grid is reported first.
  if (o.heights.empty() && !o.maps) throw reader.fault("--heights is required");
  if (o.out.empty()) throw reader.fault("--out FILE.nc is required");
  return command;
}

}  // namespace vprf
