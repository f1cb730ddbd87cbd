#include "graph/dir_graph/change_records.hpp"

namespace tessel::graph::dir_graph {

std::uint8_t change_record_kind(const ChangeRecord& record) noexcept {
  return std::visit([](const auto& r) { return std::decay_t<decltype(r)>::kKind; }, record);
}

}  // namespace tessel::graph::dir_graph
