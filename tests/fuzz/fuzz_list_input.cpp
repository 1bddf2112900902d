// Fuzz target: free-format requests and line requests over a file made from
// the input. Five control bytes in front choose the request: the number of
// targets (0-23), their kinds (a bit per target: integer or real), the
// handling switches and how often a line request stands in for a list
// request. Requests repeat until the end of the file (at most 64). With both
// switches on no request may throw; with a switch off a FatalError is the
// expected end of the run.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "textio/fatal_error.hpp"
#include "textio/list_input.hpp"
#include "textio/text_unit.hpp"

using namespace vprf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes bytes(data, size);
  const std::size_t count = bytes.take() % 24;
  std::uint32_t kinds = bytes.take();
  kinds = kinds << 8 | bytes.take();
  kinds = kinds << 8 | bytes.take();
  const std::uint8_t flags = bytes.take();
  const bool endHandling = (flags & 1) != 0;
  const bool errorHandling = (flags & 2) != 0;
  const int lineEvery = (flags >> 2) & 3;  // 0: list requests only

  std::array<std::int32_t, 24> integers{};
  std::array<double, 24> reals{};
  std::array<ListTarget, 24> targets{};
  for (std::size_t i = 0; i < count; ++i) {
    if ((kinds >> i) & 1) {
      targets[i] = &integers[i];
    } else {
      targets[i] = &reals[i];
    }
  }

  TextUnit unit(12);
  unit.open(fuzz::writeScratch(bytes.rest()));
  std::string field;
  try {
    for (int request = 1; request <= 64; ++request) {
      ReadOutcome outcome;
      if (lineEvery != 0 && request % (lineEvery + 1) == 0) {
        outcome = readLine(unit, field, endHandling, errorHandling);
        if (outcome.ok() && field.size() != kTextWidth) __builtin_trap();
      } else {
        outcome = readList(unit, std::span<const ListTarget>(targets.data(), count), endHandling,
                           errorHandling);
      }
      if (outcome.status == ReadStatus::Error && outcome.message.empty()) __builtin_trap();
      if (outcome.status == ReadStatus::EndOfFile) break;
    }
  } catch (const FatalError&) {
    if (endHandling && errorHandling) __builtin_trap();
  }
  return 0;
}
