/*
 * Parses each configurable layout from its text slot at first request and returns that cached
 * parse afterwards.
 */
#include "program/run_state.hpp"

namespace vprf {

const Format& RunState::recordFormat() {
  if (!recordLayout) recordLayout = Format::parse(slots[vprf::recordFormat]);
  return *recordLayout;
}

const Format& RunState::gridRowFormat() {
  if (!gridRowLayout) gridRowLayout = Format::parse(slots[vprf::gridRowFormat]);
  return *gridRowLayout;
}

}  // namespace vprf
