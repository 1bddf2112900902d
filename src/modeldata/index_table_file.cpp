#include "modeldata/index_table_file.hpp"

#include <algorithm>
#include <array>

#include "modeldata/model_file.hpp"
#include "textio/list_input.hpp"

namespace vprf {

void loadIndexTable(UnitTable& units, int unit, const std::string& fileName, IndexTable& table,
                    std::int32_t& recordCount, std::int32_t& loadStatus) {
  table.clear();
  loadStatus = 0;
  ModelFile file(units, unit, fileName);
  if (!file.opened()) {
    loadStatus = 1000;
    return;
  }

  // One buffer for all records: a record cut short keeps the previous
  // record's values in the items it does not reach.
  std::array<std::int32_t, 12> items{};
  std::array<ListTarget, 12> targets{};
  std::transform(items.begin(), items.end(), targets.begin(),
                 [](std::int32_t& item) { return ListTarget(&item); });

  std::int32_t stored = 0;
  while (readList(file.unit(), targets, true, true).ok()) {
    std::array<std::int32_t, 9> planes{};
    std::copy(items.begin() + 3, items.end(), planes.begin());
    if (table.store(items[0], items[1], items[2], planes)) ++stored;
  }
  recordCount = stored;
}

}  // namespace vprf
