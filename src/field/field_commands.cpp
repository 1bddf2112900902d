/*
 * Runs the two field commands: vprf-stec reads grid stacks and SP3 orbits, traces rays from
 * receivers to satellites at each time step and formats slant, vertical and optional in-box TEC as
 * CSV text, while vprf-cube turns the stacks into a density cube or into per-stack maps for the
 * NetCDF writers. Both start from readNamedStacks, which checks each file, takes epochs from the
 * names, sorts the stacks by epoch and refuses duplicates. The per-ray and per-column work runs
 * through parallelFor into vectors sized beforehand, each task writing only its own index. The
 * results are gathered into text, DensityCube or StackMaps once those loops are done.
 */
#include "field/field_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <vprf/errors.hpp>
#include <vprf/grid.hpp>

#include "common/parallel_for.hpp"
#include "gridfile/grid_text.hpp"
#include "field/cube_file.hpp"
#include "field/density_cube.hpp"
#include "field/height_integral.hpp"
#include "field/slant_tec.hpp"
#include "realdata/sp3_file.hpp"
#include "field/stack_field.hpp"
#include "textio/output_file.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

namespace {

constexpr double kPerCubicMetre = 1e6;  // electrons per cm^3 -> per m^3
constexpr double kMaxCubeValues = 1e9;  // 8 GB of densities in memory
// One turn of the Earth against the stars (s): satellites whose orbits
// repeat in it (GNSS ground tracks) stand at the same place over a receiver
// a whole number of them later.
constexpr double kSiderealDay = 86164.0905;

// Declared ahead because readNamedStacks builds its box-mismatch message with it before its
// definition below.
std::string boxText(const Grid& grid);

// A grid stack as read, with its file name and epoch.
struct NamedStack {
  std::string name;
  Grid grid;
  double epoch = 0.0;
};

// The grid files' stacks, sorted by epoch. Several need epochs from their
// names; so does one when `needEpoch`. With `oneBox` every stack must have
// the first one's axes.
std::vector<NamedStack> readNamedStacks(const std::vector<std::string>& names,
                                        const char* command, bool needEpoch, bool oneBox) {
  std::vector<NamedStack> stacks;
  for (const std::string& name : names) {
    // stackEpochFromName can give NaN; that is accepted here and only refused below when an epoch
    // is required.
    NamedStack stack{name, readGridFile(name), stackEpochFromName(name)};
    if (stack.grid.layers.size() != kStackLayerCount) {
      throw InputError(std::string(command) + ": '" + name + "' is a single grid, not a stack of six");
    }
    try {
      // requireStackAxes reports through std::invalid_argument; it is rethrown as InputError so
      // the message carries the command and file name.
      requireStackAxes(stack.grid);
    } catch (const std::invalid_argument& fault) {
      throw InputError(std::string(command) + ": '" + name + "': " + fault.what());
    }
    // An epoch is needed to order several stacks in time, so a NaN epoch is refused whenever more
    // than one file is given, even without needEpoch.
    if ((needEpoch || names.size() > 1) && std::isnan(stack.epoch)) {
      throw InputError(std::string(command) + ": the epoch of '" + name +
                       "' is not known: name the stack G<yyyyMMddhhmm>.dat");
    }
    // The axes are compared as whole vectors for exact equality, so the same box with a different
    // node count or slightly different node values is refused.
    if (oneBox && !stacks.empty() && (stack.grid.lon != stacks.front().grid.lon || stack.grid.lat != stacks.front().grid.lat)) {
      const Grid& a = stacks.front().grid;
      const Grid& b = stack.grid;
      throw InputError(std::string(command) + ": '" + name + "' covers another box or grid than '" +
                       stacks.front().name + "' (" + boxText(b) + " against " + boxText(a) +
                       "); the stacks of one file share one box and grid");
    }
    stacks.push_back(std::move(stack));
  }
  // Once sorted, equal epochs sit next to each other, so checking neighbours is enough to find any
  // duplicate.
  std::sort(stacks.begin(), stacks.end(), [](const NamedStack& a, const NamedStack& b) { return a.epoch < b.epoch; });
  for (std::size_t k = 1; k < stacks.size(); ++k) {
    if (stacks[k].epoch == stacks[k - 1].epoch) {
      throw InputError(std::string(command) + ": two stacks of epoch " + isoMinute(stacks[k].epoch));
    }
  }
  return stacks;
}

// The stacks of the grid files as fields, sorted by epoch (readNamedStacks).
std::vector<StackField> readStacks(const std::vector<std::string>& names,
                                   double bottomsideRatio, const char* command, bool needEpoch, bool oneBox) {
  std::vector<StackField> stacks;
  for (const NamedStack& s : readNamedStacks(names, command, needEpoch, oneBox)) {
    // Every stack gets the same bottomside ratio, which must match the run that made the stacks.
    stacks.emplace_back(s.grid, bottomsideRatio, s.epoch);
  }
  return stacks;
}

// "NX x NY nodes over LON0..LON1 E, LAT0..LAT1 N".
std::string boxText(const Grid& grid) {
  char text[160];
  // Fits easily in 160 characters: two size_t counts and four %g values stay far below the limit.
  std::snprintf(text, sizeof text, "%zu x %zu nodes over %g..%g E, %g..%g N", grid.lon.size(), grid.lat.size(),
                grid.lon.front(), grid.lon.back(), grid.lat.front(), grid.lat.back());
  return text;
}

// The slant TEC of the part of a path inside the box: up to the top, or
// up to where the path leaves the box below it (found to 1e-6 km of height).
struct InBoxTec {
  // The TEC as slantTec returns it, with its reason; the in-box column reports that reason when it
  // is not complete.
  Tec tec;
  double top = kNoValue;  // km, where the part ends
  bool leaves = false;    // it ends where the path leaves the box
};
// Looks 50 km apart may step over a short excursion outside the box, so the exit found is the
// first outside look in this coarse search.
constexpr double kBoxSearchStep = 50.0;     // km of height between the first looks
constexpr double kBoxExitPrecision = 1e-6;  // km

// Without a usable start inside the box (bottom at or above top, or the lowest point outside), it
// falls back to the full slant TEC up to top and leaves leaves false.
InBoxTec inBoxTec(const FieldInstant& field, const RayPath& path, double top) {
  InBoxTec part;
  ProfileParameters parameters;
  const auto inside = [&](double height) {
    // Maps a height on the path to its ground position and tests whether the field has parameters
    // there; parameters is only scratch space.
    const GeodeticPoint p = path.at(path.distanceToHeight(height));
    return field.parametersAt(p.latitude, p.longitude, parameters);
  };
  // The part starts at the receiver's height, or at the field's bottom when the receiver is lower.
  const double bottom = std::max(kFieldBottomHeight, path.receiver().height);
  if (!(bottom < top) || !inside(bottom)) {
    part.tec = slantTec(field, path, top);
    // top stays NaN unless the whole path was integrated, so a failed TEC prints NaN as its
    // height.
    if (part.tec.reason == TecReason::complete) part.top = top;
    return part;
  }
  // The first look upward that falls outside the box, if any, then the
  // exit between it and the look before.
  double in = bottom, out = kNoValue;
  // Example: bottom 100 km, top 1000 km, the box left between 300 and 350 km: looks at 150, 200,
  // 250 and 300 are inside, 350 is outside, so in = 300 and out = 350.
  for (double h = bottom + kBoxSearchStep;; h += kBoxSearchStep) {
    const double at = std::min(h, top);
    if (!inside(at)) {
      out = at;
      break;
    }
    in = at;
    // The last look is clamped to top; if it is still inside, the whole path to top lies in the
    // box as far as the looks can tell.
    if (at == top) break;
  }
  if (!std::isnan(out)) {
    // Halving keeps in inside and out outside; from a 50 km gap it takes 26 halvings to reach 1e-6
    // km (50 / 2^26 ≈ 7.5e-7).
    while (out - in > kBoxExitPrecision) {
      const double middle = 0.5 * (in + out);
      (inside(middle) ? in : out) = middle;
    }
    part.leaves = true;
  } else {
    in = top;
  }
  part.top = in;
  part.tec = slantTec(field, path, in);
  return part;
}

// Writes NaN as the literal "NaN" so every missing number in the CSV has the same spelling.
std::string number(double v, const char* format) {
  if (std::isnan(v)) return "NaN";
  char text[48];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace


std::string stecTable(const StecOptions& options) {
  // needEpoch is false: a single stack without a dated name is allowed here, provided --from
  // supplies the time.
  const FieldTimeline field(readStacks(options.grids, options.bottomsideRatio, "vprf-stec", false, false));
  std::vector<Orbits> files;
  for (const std::string& name : options.sp3Files) files.push_back(readSp3(name));
  const Orbits orbits = mergeOrbits(files);

  const std::vector<StackField>& stacks = field.stacks();
  // Only the first stack can lack an epoch, because readNamedStacks refuses a NaN epoch when there
  // are several stacks.
  const bool known = !std::isnan(stacks.front().epoch());
  if (!known && !options.from) {
    throw InputError("vprf-stec: the epoch of '" + options.grids.front() +
                     "' is not known: name the stack G<yyyyMMddhhmm>.dat or give --from");
  }
  const double from = options.from ? *options.from : stacks.front().epoch();
  // With --from and an undated stack the table has one time; otherwise it defaults to the span
  // from the first to the last stack epoch.
  const double to = options.to ? *options.to : (options.from && !known ? from : stacks.back().epoch());
  if (from > to) throw InputError("vprf-stec: --from " + isoMinute(from) + " is after the last time " + isoMinute(to));
  // Example: an offset of 1 reads the orbits 86164.0905 s later, about 3 min 56 s short of a full
  // solar day.
  const double orbitOffset = options.orbitOffsetDays * kSiderealDay;
  // The whole shifted span must lie within the orbit files' epochs; positions are never
  // extrapolated beyond them.
  if (from + orbitOffset < orbits.epochs.front() || to + orbitOffset > orbits.epochs.back()) {
    const std::string shifted = orbitOffset == 0.0 ? ""
                                                   : " (at " + isoMinute(from + orbitOffset) + " to " +
                                                         isoMinute(to + orbitOffset) + " with --orbit-offset)";
    throw InputError("vprf-stec: the times " + isoMinute(from) + " to " + isoMinute(to) + shifted +
                     " are not inside the orbits' span " + isoMinute(orbits.epochs.front()) + " to " +
                     isoMinute(orbits.epochs.back()));
  }

  // The rays of every time, receiver and satellite in view; a satellite
  // without a position at the time (a gap of the orbits, a position the
  // files lack) has a row without a ray.
  constexpr std::size_t kNoRay = static_cast<std::size_t>(-1);
  struct Row {
    std::size_t receiver, satellite;
    double time;
    std::size_t ray;
  };
  std::vector<Ray> rays;
  std::vector<Row> rows;
  const double step = 60.0 * options.everyMinutes;
  // Times step from from and include to when it falls on a step: 00:00 to 01:00 every 15 minutes
  // gives 00:00, 00:15, 00:30, 00:45 and 01:00.
  for (double t = from; t <= to; t += step) {
    for (std::size_t r = 0; r < options.receivers.size(); ++r) {
      const GeodeticPoint& receiver = options.receivers[r];
      for (std::size_t s = 0; s < orbits.satellites.size(); ++s) {
        std::array<double, 3> position;
        // A satellite without a position still gets a row, printed as "no orbit", so gaps show up
        // in the table.
        if (orbitPosition(orbits, s, t + orbitOffset, position) != OrbitStatus::ok) {
          rows.push_back({r, s, t, kNoRay});
          continue;
        }
        // Satellites below the minimum elevation get no row at all, unlike those without an orbit
        // position.
        if (RayPath::toSatellite(receiver, position.data()).elevation() < options.minElevation) continue;
        Ray ray;
        ray.latitude = receiver.latitude;
        ray.longitude = receiver.longitude;
        ray.height = receiver.height;
        ray.toSatellite = true;
        ray.satellite = position;
        ray.time = t;
        rays.push_back(ray);
        // The row keeps the ray's index, so the parallel results below, which are indexed by ray,
        // can be matched to rows in time, receiver and satellite order.
        rows.push_back({r, s, t, rays.size() - 1});
      }
    }
  }
  std::vector<SlantTec> slant(rays.size());
  std::vector<GeodeticPoint> pierce(rays.size());
  std::vector<Tec> vertical(rays.size());
  const std::size_t workers = availableWorkers();
  // Slant TEC for every ray in one call, with the same worker count as the loops that follow.
  slantTecs(field, rays, slant, options.top, workers);
  parallelFor(rays.size(), workers, [&](std::size_t k, std::size_t) {
    // A receiver at or above the pierce height has no pierce point.
    if (rays[k].height >= kPiercePointHeight) {
      // NaN pierce latitude is what the reason column later tests to report "receiver above the
      // pierce height".
      pierce[k] = {kNoValue, kNoValue, kNoValue};
      vertical[k] = {kNoValue, kNoValue, TecReason::complete};
      return;
    }
    const RayPath path = rayPath(rays[k]);
    pierce[k] = path.at(path.distanceToHeight(kPiercePointHeight));
    // field.only() just gives the instant an initial value; field.at overwrites it, and when the
    // time is outside the timeline the vertical TEC is NaN.
    FieldInstant instant = field.only();
    const bool inTime = field.at(rays[k].time, instant);
    // The vertical TEC is integrated at the pierce point from the field's bottom up to the same
    // top as the slant TEC.
    const TecSplit tec = inTime ? verticalTec(instant, pierce[k].latitude, pierce[k].longitude, kFieldBottomHeight, options.top)
                                : TecSplit{kNoValue, kNoValue};
    vertical[k] = {tec.total, tec.above1000km, TecReason::complete};
  });
  // Sized only when requested, so indexing inBox is valid only inside options.inBox branches.
  std::vector<InBoxTec> inBox(options.inBox ? rays.size() : 0);
  if (options.inBox) {
    parallelFor(rays.size(), workers, [&](std::size_t k, std::size_t) {
      FieldInstant instant = field.only();
      // A ray whose time lies outside the timeline keeps a default InBoxTec, which prints a NaN
      // top.
      if (field.at(rays[k].time, instant)) inBox[k] = inBoxTec(instant, rayPath(rays[k]), options.top);
    });
  }

  std::string text =
      "time,latitude,longitude,height_km,satellite,azimuth,elevation,slant_tec,slant_tec_above_1000km,"
      "vertical_tec,pierce_latitude,pierce_longitude,reason" +
      std::string(options.inBox ? ",slant_tec_in_box,in_box_top_km,in_box_reason" : "") + "\n";
  for (const Row& row : rows) {
    const GeodeticPoint& receiver = options.receivers[row.receiver];
    text += isoMinute(row.time) + "," + number(receiver.latitude, "%.4f") + "," +
            number(receiver.longitude, "%.4f") + "," + number(receiver.height, "%.3f") + "," +
            orbits.satellites[row.satellite] + ",";
    if (row.ray == kNoRay) {
      text += std::string("NaN,NaN,NaN,NaN,NaN,NaN,NaN,no orbit") + (options.inBox ? ",NaN,NaN,no orbit" : "") + "\n";
      continue;
    }
    const std::size_t k = row.ray;
    // A slant TEC that is not complete takes precedence; the pierce point is only reported when
    // the slant TEC is complete.
    const char* reason = slant[k].tec.reason != TecReason::complete ? describe(slant[k].tec.reason)
                         : std::isnan(pierce[k].latitude)         ? "receiver above the pierce height"
                                                                  : "complete";
    text += number(slant[k].azimuth, "%.3f") + "," + number(slant[k].elevation, "%.3f") + "," +
            number(slant[k].tec.total, "%.4f") + "," + number(slant[k].tec.above1000km, "%.4f") + "," +
            number(vertical[k].total, "%.4f") + "," + number(pierce[k].latitude, "%.4f") + "," +
            number(pierce[k].longitude, "%.4f") + "," + reason;
    if (options.inBox) {
      // A complete in-box TEC says whether it stopped at the top or where the path leaves the box;
      // otherwise it gives the slant TEC's reason.
      text += "," + number(inBox[k].tec.total, "%.4f") + "," + number(inBox[k].top, "%.3f") + "," +
              (inBox[k].tec.reason == TecReason::complete ? std::string(inBox[k].leaves ? "to where it leaves the box" : "to the top")
                                                          : std::string(describe(inBox[k].tec.reason)));
    }
    text += "\n";
  }
  return text;
}

void runStec(const StecOptions& options, std::ostream& console) {
  const std::string table = stecTable(options);
  // An empty out path sends the table to the console instead of a file.
  if (options.out.empty()) {
    console << table;
  } else {
    writeWholeFile(options.out, table);
  }
}

namespace {

// The maps of the stacks, with their fit diagnostics where every stack has
// them beside it (G....fit.dat on the stack's nodes).
void runMaps(const CubeOptions& options, std::ostream& console) {
  // Every stack needs a dated name and the first stack's axes, since each stack becomes one time
  // of shared map axes.
  const std::vector<NamedStack> stacks = readNamedStacks(options.grids, "vprf-cube", true, true);
  StackMaps maps;
  const Grid& first = stacks.front().grid;
  // The written coordinates are rebuilt from the first stack's header values and node counts.
  maps.longitudes = decimalAxis(first.lonFirst, first.lonLast, first.lon.size());
  maps.latitudes = decimalAxis(first.latFirst, first.latLast, first.lat.size());
  std::vector<Grid> diagnostics;
  for (const NamedStack& s : stacks) {
    maps.times.push_back(s.epoch);
    maps.sourceFiles.push_back(s.name);
    const std::string name = diagnosticsFileName(s.name);
    // A stack without its diagnostics file is skipped here; a diagnostics file that exists but
    // does not match is an error.
    if (!std::filesystem::is_regular_file(name)) continue;
    Grid d = readGridFile(name);
    if (d.layers.size() != kDiagnosticLayerCount || d.lon != s.grid.lon || d.lat != s.grid.lat) {
      throw InputError("vprf-cube: '" + name + "' is not the fit diagnostics of '" + s.name +
                       "' (three grids on its nodes)");
    }
    diagnostics.push_back(std::move(d));
  }
  // The diagnostics are used only when every stack has them, so each diagnostic variable has a
  // value for every time.
  const bool withDiagnostics = diagnostics.size() == stacks.size();
  const auto add = [&](const LayerName& layer, MapVariable::Kind kind, const auto& valuesOf) {
    MapVariable v{std::string(layer.name), std::string(layer.units), std::string(layer.longName), kind, {}};
    for (std::size_t t = 0; t < stacks.size(); ++t) {
      // Each stack's layer is appended in epoch order, so every stack fills one whole time slice
      // of the variable.
      const std::vector<double> values = valuesOf(t);
      v.values.insert(v.values.end(), values.begin(), values.end());
    }
    maps.variables.push_back(std::move(v));
  };
  for (std::size_t k = 0; k < kStackLayerCount; ++k) {
    add(kStackLayers[k], MapVariable::Kind::real, [&](std::size_t t) { return stacks[t].grid.layers[k]; });
  }
  if (withDiagnostics) {
    const LayerName model{"TEC_model", "TECU", "TEC of the profile of the written parameters"};
    add(model, MapVariable::Kind::real, [&](std::size_t t) {
      // TEC_model is the sum of the stack's last layer and the first diagnostics layer, node by
      // node.
      std::vector<double> values = stacks[t].grid.layers[kStackLayerCount - 1];
      for (std::size_t n = 0; n < values.size(); ++n) values[n] += diagnostics[t].layers[0][n];
      return values;
    });
    // kinds[k] gives the storage kind of diagnostics layer k, read with real values first, then
    // converged, then flags.
    const MapVariable::Kind kinds[] = {MapVariable::Kind::real, MapVariable::Kind::converged,
                                       MapVariable::Kind::flags};
    for (std::size_t k = 0; k < kDiagnosticLayerCount; ++k) {
      add(kDiagnosticLayers[k], kinds[k], [&](std::size_t t) { return diagnostics[t].layers[k]; });
    }
  }
  writeMapsFile(options.out, maps);
  console << "vprf-cube: wrote " << options.out << ": " << maps.times.size() << " times x " << maps.latitudes.size()
          << " latitudes x " << maps.longitudes.size() << " longitudes of "
          << (withDiagnostics ? "the six maps with their fit diagnostics"
                              : "the six maps (no fit diagnostics: not every stack has its G....fit.dat)")
          << "\n"
          << std::flush;
}

}  // namespace

void runCube(const CubeOptions& options, std::ostream& console) {
  if (options.maps) {
    runMaps(options, console);
    return;
  }
  const std::vector<StackField> stacks =
      readStacks(options.grids, options.bottomsideRatio, "vprf-cube", true, true);
  DensityCube cube;
  cube.heights = options.heights;
  const Grid& first = stacks.front().stack();
  cube.longitudes = first.lon;
  cube.latitudes = first.lat;
  if (options.nodes) {
    // n nodes from a to b, the last set to exactly b: a = 0, b = 10, n = 3 gives 0, 5, 10, and n =
    // 1 gives only b, which avoids dividing by n - 1 = 0.
    const auto even = [](double a, double b, int n) {
      std::vector<double> axis;
      for (int k = 0; k < n; ++k) axis.push_back(k + 1 == n ? b : a + (b - a) * k / (n - 1));
      return axis;
    };
    cube.longitudes = even(first.lon.front(), first.lon.back(), options.nodes->first);
    cube.latitudes = even(first.lat.front(), first.lat.back(), options.nodes->second);
  }
  cube.sourceFiles = options.grids;
  cube.bottomsideRatio = options.bottomsideRatio;
  const std::size_t slice = cube.heights.size() * cube.latitudes.size() * cube.longitudes.size();
  // Computed as a double so the total stays comparable however large it grows: 24 times x 50
  // heights x 181 x 361 nodes is about 7.8e7, well under the limit.
  const double values = static_cast<double>(slice) * static_cast<double>(stacks.size());
  if (values > kMaxCubeValues) {
    throw InputError("vprf-cube: the cube would hold " + number(values, "%.4g") + " values (" +
                     std::to_string(stacks.size()) + " times x " + std::to_string(cube.heights.size()) +
                     " heights x " + std::to_string(cube.latitudes.size()) + " latitudes x " +
                     std::to_string(cube.longitudes.size()) + " longitudes), more than 1e+09: choose fewer "
                     "heights or --nodes");
  }
  cube.density.resize(slice * stacks.size());
  for (std::size_t t = 0; t < stacks.size(); ++t) {
    cube.times.push_back(stacks[t].epoch());
    // Each time fills its own contiguous slice, giving the [((t * heights + h) * latitudes + j) *
    // longitudes + i] order that DensityCube expects.
    const std::span<double> values(cube.density.data() + t * slice, slice);
    densityCube(FieldInstant(stacks[t], nullptr, 0.0), cube.heights, cube.latitudes, cube.longitudes, values,
                availableWorkers());
    // densityCube gives electrons per cm^3; NaN stays NaN after scaling.
    for (double& v : values) v *= kPerCubicMetre;
    const FieldInstant instant(stacks[t], nullptr, 0.0);
    for (double latitude : cube.latitudes) {
      for (double longitude : cube.longitudes) {
        // Appended latitude by latitude and longitude by longitude within each time, matching the
        // [(t * latitudes + j) * longitudes + i] layout of verticalTec.
        cube.verticalTec.push_back(verticalTec(instant, latitude, longitude, kFieldBottomHeight, kFieldTopHeight).total);
      }
    }
  }
  // The densities were computed on first.lon and first.lat; only the coordinates that are written
  // are replaced here.
  if (!options.nodes) {
    // The stacks' nodes, computed on the program's axes, named as their
    // header gives them.
    cube.longitudes = decimalAxis(first.lonFirst, first.lonLast, first.lon.size());
    cube.latitudes = decimalAxis(first.latFirst, first.latLast, first.lat.size());
  }
  // Written once every time has been computed, so a limit or input error never leaves a partial
  // file.
  writeCubeFile(options.out, cube);
  console << "vprf-cube: wrote " << options.out << ": " << cube.times.size() << " times x " << cube.heights.size()
          << " heights x " << cube.latitudes.size() << " latitudes x " << cube.longitudes.size() << " longitudes\n"
          << std::flush;
}

}  // namespace vprf
