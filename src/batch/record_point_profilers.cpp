/*
 * Runs the topside fit for a series record or a single point and copies the fitted values back
 * into it. fitRecord and fitPoint build a StationRecord, call fitTopside and store what it
 * returns. profileRecord and profilePoint wrap them and add the console line when the peak status
 * is not zero.
 */
#include "batch/record_point_profilers.hpp"

#include <algorithm>

#include "model/profile_model.hpp"
#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

void writePeakLimitLine(TextUnit& console, std::int32_t status, std::string_view tag) {
  writeList(console, {status, tag});
}

FitResult fitRecord(SeriesRecord& record, const ModelTables& tables, const FitConfig& config,
                    FitWorkspace& scratch) {
  StationRecord in = record.station;
  // A copy is clamped and fitted, so the record keeps its TEC as read; comparing the two shows the
  // floor applied, e.g. 0.3 becomes 0.7 and sets kTecLimited.
  in.tec = std::max(in.tec, kRecordTecFloor);
  record.fit = fitTopside(in, tables, config, scratch);
  if (in.tec != record.station.tec) record.fit.flags |= kTecLimited;
  const ProfileParameters p = profileParameters(record.fit);
  for (int k = 1; k <= kRecordDensityCount; ++k) {
    record.densities[static_cast<std::size_t>(k - 1)] = flooredDensity(50.0 + 50.0 * k, p, config.bottomsideRatio);
  }
  return record.fit;
}

std::int32_t profileRecord(SeriesRecord& record, const ModelTables& tables, const FitConfig& config,
                           FitWorkspace& scratch, TextUnit& console) {
  const FitResult fit = fitRecord(record, tables, config, scratch);
  // The line appears only for a non-zero peak status, while the overall fit status is what the
  // caller gets back.
  if (peakStatus(fit) != 0) writePeakLimitLine(console, peakStatus(fit), kRecordTag);
  return fit.status;
}

FitResult fitPoint(const DateStamp& stamp, ProfilePoint& point, const ModelTables& tables,
                   const FitConfig& config, FitWorkspace& scratch) {
  StationRecord in;
  in.magneticLatitude = point.magneticLatitude;
  in.latitude = point.latitude;
  in.longitude = point.longitude;
  in.foF2 = point.foF2;
  in.hmF2 = point.hmF2;
  in.tec = point.tec;
  // The point carries no date, so all date fields of the record come from the stamp.
  setRecordDate(in, stamp);
  const FitResult fit = fitTopside(in, tables, config, scratch);
  // Only values the fit derives are written back; foF2, hmF2 and TEC stay as the caller set them.
  point.magneticLatitude = fit.magneticLatitude;
  point.longitude = fit.longitude;
  point.hs = fit.hs;
  point.tH = fit.tH;
  point.hp = fit.hp;
  return fit;
}

FitResult profilePoint(const DateStamp& stamp, ProfilePoint& point, const ModelTables& tables,
                       const FitConfig& config, FitWorkspace& scratch, TextUnit& console) {
  const FitResult fit = fitPoint(stamp, point, tables, config, scratch);
  if (peakStatus(fit) != 0) writePeakLimitLine(console, peakStatus(fit), kPointTag);
  return fit;
}

}  // namespace vprf
