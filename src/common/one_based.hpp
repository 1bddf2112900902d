#pragma once
// Fixed-capacity array indexed from 1, matching the numbering of the records
// and tables of the domain (value 1 of a record is element 1).
#include <array>
#include <cassert>
#include <cstddef>

namespace vprf {

template <class T, std::size_t N>
struct OneBased {
  std::array<T, N> data{};

  T& operator()(std::size_t k) {
    assert(k >= 1 && k <= N);
    return data[k - 1];
  }
  const T& operator()(std::size_t k) const {
    assert(k >= 1 && k <= N);
    return data[k - 1];
  }
  static constexpr std::size_t size() { return N; }
};

}  // namespace vprf
