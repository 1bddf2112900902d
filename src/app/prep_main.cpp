// vprf-prep: a vprf working directory from IONEX maps and GIRO ionosonde
// exports. Exit status 0 when the directory is written, 2 on bad input or a
// failed write, 128 + the signal's number after SIGINT (130) or SIGTERM
// (143); --out is then as it was and no temporary directory is left.
#include <signal.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <vprf/errors.hpp>
#include <vprf/prep.hpp>

#include "app/prep_command.hpp"
#include "common/version.hpp"

#ifndef VPRF_BUNDLED_MODELS_FROM_BUILD
#define VPRF_BUNDLED_MODELS_FROM_BUILD "../../demo"
#endif

namespace {

volatile std::sig_atomic_t stopSignal = 0;

// The preparation sees the flag at its next step and unwinds; a second
// signal ends the program at once (the next run removes what it left).
void requestStop(int signal) { stopSignal = signal; }

void stopOnSignals() {
  struct sigaction action {};
  action.sa_handler = requestStop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

// The bundled synthetic model set: installed, it is share/vprf/models beside
// the prefix's bin/; in a build tree, the checkout's demo/ (named relative
// to the build tree, so that no absolute path is compiled in).
std::string bundledModels() {
  std::error_code fault;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", fault);
  if (fault) return "demo";
  const std::filesystem::path bin = program.parent_path();
  const std::filesystem::path installed = bin / "../share/vprf/models";
  if (std::filesystem::exists(installed / "VPRF.SFK", fault)) return installed.lexically_normal().string();
  return (bin / VPRF_BUNDLED_MODELS_FROM_BUILD).lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    vprf::CommandLine<vprf::PrepOptions> command =
        vprf::parsePrepCommand(std::vector<std::string>(argv + 1, argv + argc), bundledModels());
    command.options.stopSignal = &stopSignal;
    stopOnSignals();
    if (command.help) {
      std::cout << vprf::kPrepUsage;
      return 0;
    }
    if (command.version) {
      std::cout << "vprf-prep " << vprf::kVersion << "\n";
      return 0;
    }
    const vprf::PrepSummary summary = vprf::prepareDirectory(command.options, std::cout, std::cerr);
    std::cout << vprf::summaryText(summary, command.options) << std::flush;
    if (!std::cout) {
      std::cerr << "Output error on standard output\n";
      return 2;
    }
    return 0;
  } catch (const vprf::Error& error) {
    std::cout.flush();
    std::cerr << error.what() << "\n";
    return 2;
  } catch (const vprf::PrepInterrupted& stopped) {
    std::cout.flush();
    std::cerr << stopped.what() << "\n";
    return 128 + stopped.signal;
  }
}
