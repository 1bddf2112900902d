#pragma once
// The topside fit: a station record's start from the model data
// (fit_inputs.hpp), then the search over Hs (scale_height_search.hpp) or the
// root solver (root_solver.hpp) until the profile's content matches the
// measured TEC, and the result with its flags. The fit's working storage,
// FitWorkspace (vprf/fit.hpp), is defined here.
#include <cstdint>

#include <vprf/fit.hpp>

#include "model/fit_inputs.hpp"
#include "model/profile_model.hpp"
#include "model/scale_height_search.hpp"
#include "model/topside_trial.hpp"
#include "modeldata/model_tables.hpp"

namespace vprf {

// Degrees to radians.
inline constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The topside fit, by config.solver: the stepwise search or the root
// solver. Pure function of its arguments (re-entrant); it writes nothing.
// The stepwise search takes the ranged path where the content estimate is
// available, else the exact one: both give the same fit, bit for bit.
FitResult fitTopside(const StationRecord& in, const ModelTables& tables, const FitConfig& config,
                     FitWorkspace& scratch);

// fitTopside with the trial path of the search chosen by the caller (the
// root solver evaluates every trial exactly on either path).
FitResult fitTopsideWith(const StationRecord& in, const ModelTables& tables, const FitConfig& config,
                         FitWorkspace& scratch, TrialPath path);

// The peak-limit part of a fit's status (units and tens digits), the value
// of the profilers' out-of-range line.
inline std::int32_t peakStatus(const FitResult& fit) { return fit.status % 100; }

// The trials the fits on a scratch have counted (TrialCounts).
TrialCounts& trialCounts(FitWorkspace& scratch);

// The modelled TEC (TEC units) of a profile as the fit integrates it: the
// trapezoid rule over the 344 heights, scaled by tecUnitFactor. For the
// parameters of a fit it is the fit's tecModel, bit for bit.
double profileTec(const ProfileParameters& p, const FitConfig& config, FitWorkspace& scratch);

// The fit's result from its start and the best trial, with the flags of the
// start's limits and convergence by fitConverged.
FitResult finishFit(const FitStart& start, const TopsideTrial& best, double bestMisfit);

}  // namespace vprf
