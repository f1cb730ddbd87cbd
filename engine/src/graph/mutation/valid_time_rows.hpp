#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/mutation/batch_columns.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/schema/build_records.hpp"

namespace tessel::graph::mutation {

enum class IntervalConvention : std::uint8_t { HalfOpen, Closed };

// A valid-time declaration of a node label: which properties bound a node's interval, and how.
struct ValidTimeDeclaration {
  std::string from_property;
  std::string to_property;
  IntervalConvention convention = IntervalConvention::HalfOpen;
  // Under "closed", a to bound one day before a date from bound marks an empty interval, not an inverted one.
  bool empty_when_to_before_from = false;
};

// Label (node type) -> its declaration.
using ValidTimeDeclarations = std::map<std::string, ValidTimeDeclaration, std::less<>>;

// The valid-time declarations of a graph. The graph keeps no valid-time registry yet, so there are none:
// batches check against this lookup and gain the checks when declarations exist.
const ValidTimeDeclarations& graph_valid_time_declarations(const dir_graph::DirGraph& graph);

// The rows of a batch whose checked intervals are empty (valid at no instant).
struct EmptyIntervalSummary {
  std::uint64_t empty_rows = 0;
  std::uint64_t rows_checked = 0;
  std::string convention;  // that of the first empty pair: "half_open" or "closed with empty_when 'to_before_from'"
  std::string first_row;   // "row {} (0-based) of the load"
};

// "{empty} of {checked} rows written have an empty interval ({convention}) and are valid at no instant; the
// first is {row}. ..." (kind "empty_interval_rows", group data_quality).
schema::RecordedDiagnostic empty_interval_rows_diagnostic(const EmptyIntervalSummary& summary);

// Whether the interval is empty; an inverted interval is refused with "the from bound {} ('{}') is after the
// to bound {} ('{}'), an inverted interval under convention '{}'". A missing bound is open-ended.
std::expected<bool, std::string> validate_valid_time_interval(const std::optional<datatypes::Value>& from,
                                                              const std::optional<datatypes::Value>& to,
                                                              const ValidTimeDeclaration& declaration);

// Checks each row's interval under the declaration of the node type, judging an existing node by the bounds
// the mode leaves on it. A refusal reads "row {} (0-based) of the load, {reason}".
std::expected<std::optional<EmptyIntervalSummary>, std::string> check_valid_time_rows(
    const dir_graph::DirGraph& graph, std::string_view node_type, const datatypes::DataFrame& frame,
    ConflictHandling mode, const BatchColumns& columns, const ValidTimeDeclarations& declarations);

}  // namespace tessel::graph::mutation
