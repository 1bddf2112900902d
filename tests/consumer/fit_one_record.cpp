// Loads a model set, fits one station record and prints the fitted profile's
// parameters; then reads a GIRO export that does not exist, which must fail
// with the library's input error. Usage: fit_one_record MODEL_DIRECTORY
#include <cstdio>
#include <string>

#include <vprf/errors.hpp>
#include <vprf/giro.hpp>
#include <vprf/models.hpp>
#include <vprf/time.hpp>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fit_one_record MODEL_DIRECTORY\n");
    return 2;
  }
  try {
    const vprf::Models models = vprf::Models::load(argv[1]);
    vprf::StationRecord record;
    record.year = 2017, record.month = 3, record.day = 16, record.hour = 12;
    record.latitude = 50.0, record.longitude = 10.0;
    record.foF2 = 8.0, record.hmF2 = 280.0, record.tec = 20.0;
    vprf::FitWorkspace workspace;
    const vprf::FitResult fit = models.fit(record, workspace);
    std::printf("status %d Hs %.3f km tH %.1f km Hp %.1f km TEC %.2f misfit %.4f\n", fit.status,
                fit.hs, fit.tH, fit.hp, fit.tec, fit.misfit);

    const vprf::CivilTime noon = vprf::civilTime(
        vprf::secondsSince2000({record.year, record.month, record.day, record.hour, 0, 0.0}));
    std::printf("epoch %04d-%02d-%02d %02d:%02d\n", noon.year, noon.month, noon.day, noon.hour,
                noon.minute);
  } catch (const vprf::Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  try {
    (void)vprf::readGiro("no-such-export.txt");
    std::printf("no error for a missing GIRO export\n");
    return 1;
  } catch (const vprf::InputError& error) {
    std::printf("InputError: %s\n", error.what());
  }
  return 0;
}
