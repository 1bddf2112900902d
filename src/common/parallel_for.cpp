/*
 * Runs independent tasks over an index range on several threads that take indices from one shared
 * atomic counter, with the calling thread working as worker 0. The first exception thrown by any
 * task is stored under a mutex. Storing it also pushes the counter to the end, so no new indices
 * are handed out. The exception is rethrown only after every started thread has been joined.
 */
#include "common/parallel_for.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vprf {

// Counts the CPUs in this process's affinity mask. If that call fails or reports none, it falls
// back to hardware_concurrency, which may return 0, hence the floor of 1.
std::size_t availableWorkers() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof(cpus), &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

void parallelFor(std::size_t count, std::size_t workers,
                 const std::function<void(std::size_t index, std::size_t worker)>& task) {
  workers = std::min(workers, count);
  if (workers <= 1) {
    for (std::size_t index = 0; index < count; ++index) task(index, 0);
    return;
  }

  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto work = [&](std::size_t worker) {
    try {
      for (std::size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
        task(index, worker);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
      // Storing count makes every worker's next fetch_add return at least count, so each loop ends
      // after its current task.
      next.store(count);
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (std::size_t worker = 1; worker < workers; ++worker) {
    try {
      threads.emplace_back(work, worker);
    } catch (...) {
      break;  // the threads already started share the work
    }
  }
  work(0);
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vprf
