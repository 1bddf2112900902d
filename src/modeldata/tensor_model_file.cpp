/*
 * Both loaders follow the same steps: reset the model, read the axis lines, check every axis, then
 * read all coefficients as one list request into a staging array. The coefficients are then
 * scattered into the model's fixed-stride array. The checks must come first, because they bound
 * each n so the coefficient count fits the staging buffer. Positions beyond n on any axis keep the
 * 0 from the reset.
 */
#include "modeldata/tensor_model_file.hpp"

#include <array>

#include "modeldata/model_file.hpp"
#include "textio/list_input.hpp"

namespace vprf {

namespace {

constexpr std::int32_t kThreeInputCapacity = 8;

// One request of `count` reals into the front of the staging buffer.
template <std::size_t N>
void readCoefficients(TextUnit& unit, std::array<double, N>& staging, std::size_t count) {
  std::array<ListTarget, N> targets{};
  for (std::size_t q = 0; q < count; ++q) targets[q] = &staging[q];
  readList(unit, std::span<const ListTarget>(targets.data(), count), false, false);
}

}  // namespace

void loadTensorModel(UnitTable& units, int unit, const std::string& fileName, TensorModel& model,
                     std::int32_t& loadStatus) {
  loadStatus = 0;
  ModelFile file(units, unit, fileName);
  if (!file.opened()) {
    loadStatus = 1000;
    return;
  }
  model = TensorModel{};
  TextUnit& in = file.unit();
  for (auto& axis : model.axes) readAxisRange(in, axis);
  for (auto& axis : model.axes) readList(in, {&axis.kind, &axis.mode, &axis.n}, false, false);
  for (std::size_t k = 0; k < model.axes.size(); ++k) {
    file.checkInputAxis(static_cast<int>(k) + 1, model.axes[k], TensorModel::capacity[k]);
  }

  const auto& ax = model.axes;
  // After the checks every n is at least 1 and the product is at most 5 * 5 * 7 * 3 * 3 = 1575.
  const auto count = static_cast<std::size_t>(ax[0].n * ax[1].n * ax[2].n * ax[3].n * ax[4].n);
  std::array<double, TensorModel::coefficientCount> staging{};
  readCoefficients(in, staging, count);

  // Staging holds the file's values back to back, but the model uses strides set by the
  // capacities. For example, with n1 = 2 and n2 = 2, staging[2] goes to
  // coefficientIndex(1,2,1,1,1) = 5, not to 2.
  std::size_t q = 0;
  for (int i5 = 1; i5 <= ax[4].n; ++i5)
    for (int i4 = 1; i4 <= ax[3].n; ++i4)
      for (int i3 = 1; i3 <= ax[2].n; ++i3)
        for (int i2 = 1; i2 <= ax[1].n; ++i2)
          for (int i1 = 1; i1 <= ax[0].n; ++i1)
            model.coefficients[TensorModel::coefficientIndex(i1, i2, i3, i4, i5)] = staging[q++];
}

void loadThreeInputModel(UnitTable& units, int unit, const std::string& fileName,
                         ThreeInputModel& model, std::int32_t& loadStatus) {
  loadStatus = 0;
  ModelFile file(units, unit, fileName);
  if (!file.opened()) {
    // A different code from the other loaders, marking this file.
    loadStatus = 2000;
    return;
  }
  model = ThreeInputModel{};
  TextUnit& in = file.unit();
  for (auto& axis : model.axes) readAxisRange(in, axis);
  for (std::size_t k = 0; k < model.axes.size(); ++k) {
    auto& axis = model.axes[k];
    readList(in, {&axis.kind, &axis.mode, &model.clampFlag[k], &axis.n}, false, false);
  }
  for (std::size_t k = 0; k < model.axes.size(); ++k) {
    file.checkInputAxis(static_cast<int>(k) + 1, model.axes[k], kThreeInputCapacity);
  }
  // Only axis 3's flag decides whether the limits line is present; otherwise both limits stay 0.
  if (model.clampFlag[2] > 0) {
    readList(in, {&model.outputLimits[0], &model.outputLimits[1]}, false, false);
  }

  const auto& ax = model.axes;
  const auto count = static_cast<std::size_t>(ax[0].n * ax[1].n * ax[2].n);
  std::array<double, kThreeInputCapacity * kThreeInputCapacity * kThreeInputCapacity> staging{};
  readCoefficients(in, staging, count);

  std::size_t q = 0;
  for (int i3 = 1; i3 <= ax[2].n; ++i3)
    for (int i2 = 1; i2 <= ax[1].n; ++i2)
      for (int i1 = 1; i1 <= ax[0].n; ++i1)
        model.coefficients[static_cast<std::size_t>((i1 - 1) + 8 * (i2 - 1) + 64 * (i3 - 1))] =
            staging[q++];
}

}  // namespace vprf
