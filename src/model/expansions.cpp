#include "model/expansions.hpp"

#include <algorithm>
#include <cmath>

namespace vprf {

namespace {

// Powers of x by the recurrence of the selected mode.
void fillPowers(double x, std::int32_t n, std::int32_t mode, std::span<double> v) {
  if (mode == 2 || mode == 3) {
    const double x2 = x * x;
    v[1] = mode == 2 ? x2 : x;
    for (std::int32_t k = 2; k <= n - 1; ++k) v[k] = v[k - 1] * x2;
  } else {
    for (std::int32_t k = 2; k <= n; ++k) v[k - 1] = v[k - 2] * x;
  }
}

// T0..T(h-1) by T(k) = 2x T(k-1) - T(k-2); T1 is always written.
void fillChebyshev(double x, std::int32_t h, std::span<double> v) {
  v[1] = x;
  for (std::int32_t k = 3; k <= h; ++k) v[k - 1] = v[k - 2] * (x + x) - v[k - 3];
}

// 1, sin x, cos x, sin 2x, cos 2x, ... up to position h (h + 1 when h is
// even) from one sine/cosine pair and the angle-addition recurrence.
void fillFourier(double x, std::int32_t h, std::span<double> v) {
  const double s = std::sin(x);
  const double c = std::cos(x);
  v[1] = s;
  v[2] = c;
  for (std::int32_t k = 4; k <= h; k += 2) {
    v[k - 1] = v[k - 3] * c + v[k - 2] * s;
    v[k] = v[k - 2] * c - v[k - 3] * s;
  }
}

// Basis counts above the coefficient capacity are limited to it.
std::int32_t limitedCount(std::int32_t n, std::int32_t capacity) { return std::min(n, capacity); }

// 0-based buffer position of basis index i on an axis with n values; indices
// outside 1..n go to the buffer's last slot, which always holds 0.
std::int32_t basisSlot(std::int32_t i, std::int32_t n) {
  return (i >= 1 && i <= n) ? i - 1 : static_cast<std::int32_t>(TermScratch::basisSize);
}

std::int32_t termBasisCount(const ExpansionAxis& axis) {
  return limitedCount(axis.n, TermModel::maxBasis);
}

std::int32_t usableTerms(const TermModel& model) {
  const auto stored = std::min(model.indices.size(), model.coefficients.size());
  const auto limit = std::min<std::size_t>(stored, TermModel::maxTerms);
  return std::clamp<std::int32_t>(model.termCount, 0, static_cast<std::int32_t>(limit));
}

std::span<double> termBasisSpan(std::array<double, TermScratch::basisSize + 1>& buffer) {
  return std::span<double>(buffer.data(), TermScratch::basisSize);
}

// 10^k for k >= 1 by binary powering (exact while 10^k is representable).
double integerPowerOfTen(std::int32_t k) {
  double result = 1.0;
  double factor = 10.0;
  for (std::int64_t e = k; e > 0; e /= 2) {
    if (e % 2 == 1) result *= factor;
    factor *= factor;
  }
  return result;
}

// Output clamp and output transform of a term model (row 7).
ModelValue finishTermModel(const ExpansionAxis& out, double v, std::int32_t clampCount) {
  if (out.mode != 0) {
    std::int32_t penalty = 0;
    if (v < out.a) {
      v = out.a;
      penalty = 10;
    }
    if (v > out.b) {
      v = out.b;
      penalty += 20;
    }
    if (out.mode > 0) clampCount += penalty;
  }
  double value = 0.0;
  if (out.kind == 0) {
    value = (v - out.a) / (out.b - out.a) * (out.hi - out.lo) + out.lo;
  } else if (out.kind < 0) {
    value = out.lo * std::pow(out.hi / out.lo, (v - out.a) / (out.b - out.a));
  } else {
    const double p = integerPowerOfTen(out.kind);
    const double d = (out.hi - out.lo) / (p - 1.0);
    const double q = std::pow(10.0, v);
    value = (out.lo - d + (out.hi + d) * q) / (1.0 + q);
  }
  return {value, clampCount};
}

}  // namespace

void fillBasis(double x, std::int32_t n, std::int32_t kind, std::int32_t mode,
               std::span<double> values) {
  n = std::min(n, static_cast<std::int32_t>((values.size() - 1) / 2));
  values[0] = 1.0;
  if (kind != 2 && kind != 3) {
    fillPowers(x, n, mode, values);
    return;
  }
  const std::int32_t h = mode < 2 ? n : 2 * n;
  if (kind == 2) {
    fillChebyshev(x, h, values);
  } else {
    fillFourier(x, h, values);
  }
  if (mode == 3) {
    for (std::int32_t j = 2; j <= n; ++j) values[j - 1] = values[2 * j - 3];
  } else if (mode >= 2) {
    for (std::int32_t j = 2; j <= n; ++j) values[j - 1] = values[2 * j - 2];
  }
}

double normaliseInput(double x, const ExpansionAxis& axis, std::int32_t& clampCount) {
  double y = x;
  if (y < axis.lo) {
    y = axis.lo;
    ++clampCount;
  }
  if (y > axis.hi) {
    y = axis.hi;
    ++clampCount;
  }
  return (y - axis.lo) / (axis.hi - axis.lo) * (axis.b - axis.a) + axis.a;
}

ModelValue evaluateTensorModel(const TensorModel& model, const std::array<double, 5>& x,
                               TensorScratch& scratch) {
  std::int32_t clampCount = 0;
  std::array<std::int32_t, 5> n{};
  for (std::size_t d = 0; d < 5; ++d) {
    const ExpansionAxis& axis = model.axes[d];
    n[d] = limitedCount(axis.n, TensorModel::capacity[d]);
    const double u = normaliseInput(x[d], axis, clampCount);
    fillBasis(u, n[d], axis.kind, axis.mode, scratch.basis[d]);
  }
  const auto& [b1, b2, b3, b4, b5] = scratch.basis;
  double value = 0.0;
  for (std::int32_t i5 = 1; i5 <= n[4]; ++i5) {
    for (std::int32_t i4 = 1; i4 <= n[3]; ++i4) {
      const double p45 = b4[i4 - 1] * b5[i5 - 1];
      for (std::int32_t i3 = 1; i3 <= n[2]; ++i3) {
        const double p345 = b3[i3 - 1] * p45;
        for (std::int32_t i2 = 1; i2 <= n[1]; ++i2) {
          const double p2345 = b2[i2 - 1] * p345;
          for (std::int32_t i1 = 1; i1 <= n[0]; ++i1) {
            const double c = model.coefficients[TensorModel::coefficientIndex(i1, i2, i3, i4, i5)];
            value += c * (b1[i1 - 1] * p2345);
          }
        }
      }
    }
  }
  return {value, clampCount};
}

TermScratch::TermScratch() : products(TermModel::maxTerms) {}

ModelValue evaluateTermModel(const TermModel& model, const std::array<double, 6>& x,
                             TermScratch& scratch) {
  std::int32_t clampCount = 0;
  std::array<std::int32_t, 6> n{};
  for (std::size_t d = 0; d < 6; ++d) {
    const ExpansionAxis& axis = model.rows[d];
    n[d] = termBasisCount(axis);
    const double u = normaliseInput(x[d], axis, clampCount);
    fillBasis(u, n[d], axis.kind, axis.mode, termBasisSpan(scratch.basis[d]));
  }
  const auto& [b1, b2, b3, b4, b5, b6] = scratch.basis;
  const std::int32_t m = usableTerms(model);
  for (std::int32_t t = 0; t < m; ++t) {
    const auto& i = model.indices[static_cast<std::size_t>(t)];
    scratch.products[static_cast<std::size_t>(t)] =
        b1[basisSlot(i[0], n[0])] *
        (b2[basisSlot(i[1], n[1])] *
         (b3[basisSlot(i[2], n[2])] *
          (b4[basisSlot(i[3], n[3])] * (b5[basisSlot(i[4], n[4])] * b6[basisSlot(i[5], n[5])]))));
  }
  double v = 0.0;
  for (std::int32_t t = 0; t < m; ++t) {
    v += scratch.products[static_cast<std::size_t>(t)] * model.coefficients[static_cast<std::size_t>(t)];
  }
  return finishTermModel(model.rows[6], v, clampCount);
}

TermSweep::TermSweep()
    : fixed1_(TermModel::maxTerms),
      fixed2_(TermModel::maxTerms),
      fixed3_(TermModel::maxTerms),
      fixed56_(TermModel::maxTerms),
      slot4_(TermModel::maxTerms),
      slotSum_(TermScratch::basisSize),
      slotMagnitude_(TermScratch::basisSize) {}

void TermSweep::prepare(const TermModel& model, double x1, double x2, double x3, double x5,
                        double x6) {
  const std::array<double, 6> x{x1, x2, x3, 0.0, x5, x6};
  std::array<std::int32_t, 6> n{};
  fixedClamps_ = 0;
  for (std::size_t d = 0; d < 6; ++d) {
    const ExpansionAxis& axis = model.rows[d];
    n[d] = termBasisCount(axis);
    if (d == 3) continue;
    const double u = normaliseInput(x[d], axis, fixedClamps_);
    fillBasis(u, n[d], axis.kind, axis.mode, termBasisSpan(basis_[d]));
  }
  termCount_ = usableTerms(model);
  for (std::int32_t t = 0; t < termCount_; ++t) {
    const auto k = static_cast<std::size_t>(t);
    const auto& i = model.indices[k];
    fixed1_[k] = basis_[0][basisSlot(i[0], n[0])];
    fixed2_[k] = basis_[1][basisSlot(i[1], n[1])];
    fixed3_[k] = basis_[2][basisSlot(i[2], n[2])];
    slot4_[k] = basisSlot(i[3], n[3]);
    fixed56_[k] = basis_[4][basisSlot(i[4], n[4])] * basis_[5][basisSlot(i[5], n[5])];
  }
  // ln(hi/lo) of a logarithmic output transform, which every estimate's
  // bound takes.
  const ExpansionAxis& out = model.rows[6];
  logRatio_ = out.kind < 0 ? std::log(out.hi / out.lo) : 0.0;
  slots4_ = std::min(n[3], static_cast<std::int32_t>(TermScratch::basisSize));
  std::fill(slotSum_.begin(), slotSum_.begin() + slots4_, 0.0);
  std::fill(slotMagnitude_.begin(), slotMagnitude_.begin() + slots4_, 0.0);
  slotSumsFinite_ = true;
  for (std::int32_t t = 0; t < termCount_; ++t) {
    const auto k = static_cast<std::size_t>(t);
    const double others = fixed1_[k] * fixed2_[k] * fixed3_[k] * fixed56_[k] * model.coefficients[k];
    if (!std::isfinite(others)) slotSumsFinite_ = false;
    if (slot4_[k] >= slots4_) continue;  // reads the zero past the basis
    slotSum_[static_cast<std::size_t>(slot4_[k])] += others;
    slotMagnitude_[static_cast<std::size_t>(slot4_[k])] += std::abs(others);
  }
}

ModelValue TermSweep::evaluate(const TermModel& model, double x4) {
  const ExpansionAxis& axis = model.rows[3];
  std::int32_t clampCount = fixedClamps_;
  const double u = normaliseInput(x4, axis, clampCount);
  fillBasis(u, termBasisCount(axis), axis.kind, axis.mode, termBasisSpan(basis_[3]));
  const double* b4 = basis_[3].data();
  const double* c = model.coefficients.data();
  double v = 0.0;
  for (std::int32_t t = 0; t < termCount_; ++t) {
    const auto k = static_cast<std::size_t>(t);
    v += fixed1_[k] * (fixed2_[k] * (fixed3_[k] * (b4[slot4_[k]] * fixed56_[k]))) * c[k];
  }
  return finishTermModel(model.rows[6], v, clampCount);
}

namespace {

// Settles `x < limit` for x within `error` of `estimate`: 1 true, 0 false,
// -1 open. Rounding to nearest is monotonic, so computed ends that clear the
// limit strictly prove the real comparison.
int settledBelow(double estimate, double error, double limit) {
  if (estimate + error < limit) return 1;
  if (estimate - error > limit) return 0;
  return -1;
}

}  // namespace

bool TermSweep::estimate(const TermModel& model, double x4, BoundedModelValue& result) {
  if (!slotSumsFinite_) return false;
  const ExpansionAxis& axis = model.rows[3];
  std::int32_t clampCount = fixedClamps_;
  const double u = normaliseInput(x4, axis, clampCount);
  fillBasis(u, termBasisCount(axis), axis.kind, axis.mode, termBasisSpan(basis_[3]));
  const double* b4 = basis_[3].data();
  double v = 0.0, magnitude = 0.0;
  for (std::int32_t s = 0; s < slots4_; ++s) {
    const auto k = static_cast<std::size_t>(s);
    v += b4[k] * slotSum_[k];
    magnitude += std::abs(b4[k]) * slotMagnitude_[k];
  }
  // Both sums are orderings of the same products (five roundings each), the
  // ordered chain adding at most termCount roundings and this one at most
  // termCount + slots + 2: each lies within (termCount + slots + 8) 2^-53
  // (1 + 10^-3) of the terms' magnitudes from the exact sum.
  constexpr double kUnit = 0x1p-53;
  const double error = 2.01 * (static_cast<double>(termCount_) + slots4_ + 8.0) * kUnit * magnitude;
  if (!std::isfinite(v) || !std::isfinite(error)) return false;

  // The output clamp, settled or left open.
  const ExpansionAxis& out = model.rows[6];
  bool clamped = false;
  if (out.mode != 0) {
    std::int32_t penalty = 0;
    const int below = settledBelow(v, error, out.a);
    if (below < 0) return false;
    if (below == 1) {
      v = out.a;
      penalty = 10;
      clamped = true;
    }
    const int above = clamped ? (out.b < v ? 1 : 0) : settledBelow(-v, error, -out.b);
    if (above < 0) return false;
    if (above == 1) {
      v = out.b;
      penalty += 20;
      clamped = true;
    }
    if (out.mode > 0) clampCount += penalty;
  }
  const double value = finishTermModel(out, v, 0).value;
  result.value = value;
  result.clampCount = clampCount;
  result.error = 0.0;
  if (clamped) return std::isfinite(value);  // the exact path transforms the same limit

  // The output transform: its slope times the error of v, plus the roundings
  // of the transform on both paths.
  double bound = 0.0;
  const double width = out.b - out.a;
  if (out.kind == 0) {
    const double slope = std::abs((out.hi - out.lo) / width);
    bound = 1.01 * slope * error +
            0x1p-46 * (std::abs(value) + std::abs(out.lo) + std::abs(out.hi) + slope * (std::abs(v) + std::abs(out.a)));
  } else if (out.kind < 0) {
    const double ratio = out.hi / out.lo;
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return false;
    const double logRatio = 1.01 * std::abs(logRatio_);
    const double spread = logRatio / std::abs(width) * error;  // |ln T(v_a) - ln T(v_d)|
    if (!(spread < 1e-3)) return false;
    const double t = std::abs((v - out.a) / width);
    bound = std::abs(value) * (1.01 * spread + 0x1p-48 * (4.0 * t * (1.0 + 3.0 * logRatio) + 8.0));
  } else {
    const double p = integerPowerOfTen(out.kind);
    const double d = (out.hi - out.lo) / (p - 1.0);
    const double lowEnd = std::abs(out.lo - d), highEnd = std::abs(out.hi + d);
    // The logistic's slope is at most |(hi + d) - (lo - d)| ln10 / 4.
    bound = 0.6 * std::abs((out.hi + d) - (out.lo - d)) * error + 0x1p-47 * (lowEnd + highEnd + std::abs(value));
  }
  if (!std::isfinite(value) || !std::isfinite(bound)) return false;
  result.error = bound;
  return true;
}

}  // namespace vprf
