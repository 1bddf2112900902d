#pragma once
// Real data in: IONEX global ionosphere maps, GIRO DIDBase ionosonde exports,
// TEC interpolated from the maps, and the working directory vprf-prep writes.
//
//   vprf::IonexFile   vprf::readIonex(name)      maps in TEC units, NaN = no value
//   vprf::TecMaps     vprf::mergeIonex(files)    consecutive days on one time line
//   vprf::TecValue    vprf::interpolateTec(maps, latitude, longitude, time, method)
//   vprf::GiroFile    vprf::readGiro(name)       station and records
//   vprf::ObservationFile vprf::readObservations(name)  ionPrf profiles, CSV points
//   vprf::PrepSummary vprf::prepareDirectory(options, progress, warnings)
//
// Times are seconds since 2000-01-01 00:00 UTC (vprf::secondsSince2000).
// Malformed input throws vprf::InputError "FILE:LINE: what is wrong", a
// failed write vprf::OutputError.
#include <vprf/errors.hpp>
#include <vprf/giro.hpp>
#include <vprf/ionex.hpp>
#include <vprf/observations.hpp>
#include <vprf/prep.hpp>
#include <vprf/time.hpp>
