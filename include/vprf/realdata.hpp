#pragma once
// Real data in: IONEX global ionosphere maps, GIRO DIDBase ionosonde exports,
// TEC interpolated from the maps, and the working directory vprf-prep writes.
//
//   vprf::IonexFile  vprf::readIonex(name)      maps in TEC units, NaN = no value
//   vprf::GiroFile   vprf::readGiro(name)       station and records
//   std::string      vprf::readInputFile(name)  plain, gzip or compress content
//   vprf::TecMaps    vprf::mergeIonex(files)    consecutive days on one time line
//   vprf::TecValue   vprf::interpolateTec(maps, latitude, longitude, time, method)
//   vprf::PrepSummary vprf::prepareDirectory(options, progress, warnings)
//
// Times are seconds since 2000-01-01 00:00 UTC (vprf::secondsSince2000).
// Malformed input throws vprf::FatalError "FILE:LINE: what is wrong".
#include "realdata/giro_file.hpp"
#include "realdata/input_file.hpp"
#include "realdata/ionex_file.hpp"
#include "realdata/prep_directory.hpp"
#include "realdata/tec_interpolation.hpp"
#include "realdata/utc_time.hpp"
#include "textio/fatal_error.hpp"
