#pragma once
// Work sharing for the profile fits: independent fits (map nodes, station
// records) run on several threads while the caller writes their results in
// the serial order afterwards, so every output byte is the same for any
// number of workers.
#include <cstddef>
#include <functional>

namespace vprf {

// Workers for the fits: the CPUs this process may run on (its affinity mask,
// which follows taskset, cpusets and batch schedulers), at least 1.
std::size_t availableWorkers();

// Calls task(index, worker) once for every index in [0, count), on up to
// `workers` threads, the calling thread being worker 0; worker numbers are
// below `workers`, and one worker never runs two tasks at once, so a task may
// use storage owned by its worker. Indices are handed out in increasing order
// as workers become free. Returns when every task is done; if tasks throw,
// the remaining indices are abandoned and the first exception is rethrown.
// When threads cannot be started the work runs on those that could.
void parallelFor(std::size_t count, std::size_t workers,
                 const std::function<void(std::size_t index, std::size_t worker)>& task);

}  // namespace vprf
