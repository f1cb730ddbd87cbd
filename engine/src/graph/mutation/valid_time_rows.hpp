#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/batch_columns.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/schema/build_records.hpp"

namespace tessel::graph::mutation {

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

// Declarations the row checks leave to the declaration audit: those a graph merge copied in, which are
// declared anew over the merged rows once the merge has written them.
using UnauditedDeclarations = std::span<const features::temporal::DeclarationTarget>;

// Checks each row's interval under every valid-time declaration of the graph that governs it: the node
// type's, those of the managed labels the type's nodes carry, and, for a node the row updates, those of the
// secondary labels it holds. An existing node is judged by the bounds the mode leaves on it (under "skip" it
// keeps what it holds and is not judged). A refusal reads "row {} (0-based) of the load, {reason}".
std::expected<std::optional<EmptyIntervalSummary>, std::string> check_valid_time_rows(
    const dir_graph::DirGraph& graph, std::string_view node_type, const datatypes::DataFrame& frame,
    ConflictHandling mode, const BatchColumns& columns, UnauditedDeclarations unaudited = {});

// Whether the property is a validity bound of a declaration a node batch of the type is judged under (the
// type's own, or one of its managed labels').
bool is_node_batch_bound(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property);

// Whether the property is a validity bound of any declaration of the connection type.
bool is_connection_bound(const dir_graph::DirGraph& graph, std::string_view connection_type,
                         std::string_view property);

// Whether the schema declares the property of the node type with the field type "timestamp" (any case).
bool schema_field_is_timestamp(const dir_graph::DirGraph& graph, std::string_view node_type,
                               std::string_view property);

// A column of bound texts becomes a column of instants: dates, or timestamps (a date at midnight) when any
// text gives a time of day or `timestamp_required`. A column of another kind, a missing one, or one holding a
// text that reads as no instant stays as it is, for the interval check to judge.
void coerce_bound_column(datatypes::DataFrame& frame, std::string_view column, bool timestamp_required);

// Coerces the bound columns of every declaration that governs a node batch of the type (its own, then its
// managed labels'), requiring timestamps where the schema says so.
void coerce_batch_bound_columns(const dir_graph::DirGraph& graph, std::string_view node_type,
                                datatypes::DataFrame& frame);

// The checks of a relationship batch's intervals under the declarations of the type for the source type (the
// sourced one, else the unsourced ones). Text bound columns are coerced first. A refusal reads "row {}
// (0-based) of the load, {reason}"; rows with an empty interval are written and summarised.
std::expected<std::optional<EmptyIntervalSummary>, std::string> check_connection_intervals(
    const dir_graph::DirGraph& graph, std::string_view connection_type, std::string_view source_type,
    datatypes::DataFrame& frame, UnauditedDeclarations unaudited = {});

}  // namespace tessel::graph::mutation
