// vprf._core: the density of profiles and the heights of the printed profile.
#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

#include <vprf/profile.hpp>

#include "bind_common.hpp"

namespace vprf::python {

namespace {

// Densities of n profiles at one shared set of heights: foF2 sets n, and every other profile
// parameter must be 1-D with n values. The result has n rows of count values, row k being profile
// k at each height.
py::array_t<double> density(const Doubles& heights, const Doubles& foF2, const Doubles& hmF2,
                            const Doubles& hs, const Doubles& tH, const Doubles& hp,
                            double bottomsideRatio) {
  if (heights.ndim() != 1) throw std::invalid_argument("heights must be 1-D");
  const py::ssize_t n = foF2.size();
  for (const auto& [array, name] :
       {std::pair<const py::array&, const char*>{foF2, "foF2"}, {hmF2, "hmF2"}, {hs, "hs"},
        {tH, "tH"}, {hp, "hp"}}) {
    requireLength(array, n, name);
  }
  const py::ssize_t count = heights.shape(0);
  // The array is row-major, so row k starts at data + k * count, and that is the span given to
  // vprf::density. For example, with n = 2 and count = 3, row 1 starts at offset 3.
  py::array_t<double> out({n, count});
  const double* h = heights.data();
  double* data = out.mutable_data();
  const double *f = foF2.data(), *m = hmF2.data(), *s = hs.data(), *t = tH.data(), *p = hp.data();
  {
    // Every pointer was taken while the lock was held, so the loop touches no Python object.
    py::gil_scoped_release unlocked;
    const std::span<const double> at(h, static_cast<std::size_t>(count));
    for (py::ssize_t k = 0; k < n; ++k) {
      vprf::density({f[k], m[k], s[k], t[k], p[k]}, bottomsideRatio, at,
                    std::span<double>(data + k * count, static_cast<std::size_t>(count)));
    }
  }
  return out;
}

}  // namespace

void bindProfile(py::module_& m) {
  m.def("density", &density);
  // The heights of the printed profile, as the program lists them.
  const std::span<const double> heights = printedHeights();
  // Copied once into a new array when the module loads.
  py::array_t<double> printed(static_cast<py::ssize_t>(heights.size()));
  std::copy(heights.begin(), heights.end(), printed.mutable_data());
  m.attr("printed_heights") = printed;
}

}  // namespace vprf::python
