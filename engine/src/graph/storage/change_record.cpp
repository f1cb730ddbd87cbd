#include "graph/storage/change_record.hpp"

namespace tessel::graph::storage {

// Only an absent value gives a null handle; a stored Null value gets a handle of its own, so
// undoing can tell an empty cell from a Null one.
HeldCellValue held_cell_value(std::optional<datatypes::Value> value) {
  if (!value) return nullptr;
  return std::make_shared<const datatypes::Value>(std::move(*value));
}

std::uint8_t change_record_kind(const ChangeRecord& record) noexcept {
  return std::visit([](const auto& r) { return std::decay_t<decltype(r)>::kKind; }, record);
}

}  // namespace tessel::graph::storage
