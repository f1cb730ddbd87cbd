#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/connection_batch.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/mutation/connection_batch_report.hpp"
#include "graph/mutation/connection_type_record.hpp"
#include "graph/mutation/duplicate_rows.hpp"
#include "graph/mutation/endpoint_resolution.hpp"
#include "graph/mutation/row_value_form.hpp"
#include "graph/mutation/valid_time_rows.hpp"

namespace tessel::graph::mutation {

// Whether every row of a connection batch becomes a new edge without looking for an existing one; `Decide`
// answers yes when the graph has recorded no edge of the type from the source type yet.
enum class FirstLoad : std::uint8_t { No = 0, Yes = 1, Decide = 2 };

// A batch's frame as the relationship write gate reads it.
class FrameCellReader final : public dir_graph::CellReader {
 public:
  explicit FrameCellReader(const datatypes::DataFrame& frame) : frame_(frame) {}
  std::optional<datatypes::Value> cell(std::uint64_t row, std::size_t column) const override;

 private:
  const datatypes::DataFrame& frame_;
};

// Whether a load of the connection type from the source type is a first load: yes when the type has no
// recorded entry, or its entry lists source types without this one.
bool decide_first_load(const dir_graph::DirGraph& graph, std::string_view connection_type,
                       std::string_view source_type);

// Every column but the two id columns and the title columns, in frame order.
std::vector<EdgePropertyColumn> connection_property_columns(const datatypes::DataFrame& frame,
                                                            std::string_view source_id_field,
                                                            std::string_view target_id_field,
                                                            std::optional<std::string_view> source_title_field,
                                                            std::optional<std::string_view> target_title_field);

// The row's (key, value) pairs of the property columns, in column order, empty and Null cells left out; a
// column marked for the write form gives its cells in that form.
EdgeProperties row_property_values(const std::vector<EdgePropertyColumn>& columns, const datatypes::DataFrame& frame,
                                   std::size_t row);

// Writes one table of relationships of one connection type. Each row names its source and target node by
// id (looked up among the nodes of the source and target types, unless `known` holds the row's two nodes);
// the other columns become the edge's
// properties. An id that its type does not hold makes a provisional node of that type. On a type with a
// validity interval rows become versions (see `EdgeRowWriter`) and the conflict mode is not consulted.
//
// All or nothing: every check, including the conflict mode's merge of each row into the edge it meets,
// runs before the first write, so a failed batch leaves the graph as it was (only interned names, loaded id
// indexes and the last-violation slot may have changed). `row_values` says how property cells are stored;
// the id columns are read as given either way.
std::expected<ConnectionBatchReport, std::string> add_connections_batch(
    dir_graph::DirGraph& graph, datatypes::DataFrame frame, const ConnectionNames& names,
    std::optional<std::string_view> conflict_handling, FirstLoad first_load, DuplicateRowTracker& tracker,
    const KnownEndpoints& known = {}, dir_graph::DuplicateIdCollector* duplicate_ids = nullptr,
    UnauditedDeclarations unaudited = {}, RowValues row_values = RowValues::AsGiven);

}  // namespace tessel::graph::mutation
