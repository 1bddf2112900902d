#pragma once
// Unit numbers of the run's files.

namespace vprf {

inline constexpr int kJobOutputUnit = 10;
inline constexpr int kListUnit = 11;  // the configuration file, then the job list
inline constexpr int kJobInputUnit = 12;
inline constexpr int kModelUnit = 13;  // each model data file, then each job's TEC map
inline constexpr int kSoundingUnit = 14;
inline constexpr int kReportUnit = 15;
inline constexpr int kDiagnosticsUnit = 16;  // a grid stack's fit diagnostics

}  // namespace vprf
