#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::mutation {

// The dtype name a batch records for a column kind ("UniqueId", "Int64", ... "ZonedDateTime").
std::string_view frame_kind_dtype_name(datatypes::FrameColumnKind kind) noexcept;

// The dtype a recorded name and an incoming one settle on, or none when the recorded one stands: none for an
// incoming "Null" or "Unknown", for names equal ignoring ASCII case and for a recorded "mixed"; the incoming
// name over a recorded "Unknown" or "Null"; "mixed" otherwise.
std::optional<std::string> reconcile_type_names(std::string_view existing, std::string_view incoming);

// Records the dtypes of the batch's columns in the type's metadata (an empty column never overwrites a
// recorded dtype), appends a warning per column whose kind conflicts with the recorded one, and records the
// id column and (when `title_explicit`) the title column as the type's id and title aliases.
void record_batch_property_types(dir_graph::DirGraph& graph, std::string_view node_type,
                                 const datatypes::DataFrame& frame, std::string_view id_field,
                                 std::string_view title_field, bool title_explicit, std::vector<std::string>& warnings);

}  // namespace tessel::graph::mutation
