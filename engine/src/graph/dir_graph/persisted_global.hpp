#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "error/io_error.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/storage/scan/shared_property_index.hpp"

// The global property indexes of a disk graph: per property, the text each live node of any type holds under
// it (as a statement reads the property, aliases and the title fallback of "name" included), in a persisted
// bundle. A save ensures those of "title" and "nid" and writes every stale one again; between saves an index
// answers only while the freshness tracker shows no write that could change it, so that label-free lookups
// such as `MATCH (n {title: 'x'})` read the index and fall back to the walk over all nodes otherwise.
//
// The empty text is never a key, so lookups of it (an equality on '' or an empty prefix) are not answered
// here. A bundle read from the generation is taken only when every node it names is a live slot of the graph.
namespace tessel::graph::dir_graph {

inline constexpr std::string_view kGlobalTitleIndex = "title";
inline constexpr std::string_view kGlobalNidIndex = "nid";

// The property's global index as cached, else as read from the graph's generation (remembered either way);
// none when there is none or the bundle was refused. Freshness is not asked.
std::optional<storage::disk::SharedPropertyIndex> load_global_index(const DirGraph& graph, std::string_view property);

// The property's global index when it still describes the nodes; none when it is pending, absent or stale.
std::optional<storage::disk::SharedPropertyIndex> global_property_index(const DirGraph& graph, std::string_view property);

// Writes the property's global index from the nodes into the graph's working directory and serves it; the
// entries written. On a failure the property stays pending: no earlier bundle of it is served until a
// build succeeds.
std::expected<std::uint64_t, error::IoError> build_global_index(DirGraph& graph, const std::string& property);

// Builds the property's global index when it is pending or none can be loaded; true when it built one. An
// index that loads is kept even when stale (the save's refresh writes it again).
std::expected<bool, error::IoError> ensure_global_index(DirGraph& graph, const std::string& property);

// Builds again every global index the graph knows of (cached, or in its generation directory) that is not
// fresh or is pending, in ascending order of property. The count rebuilt, or the first build's failure. A
// directory that cannot be scanned adds nothing.
std::expected<std::uint64_t, error::IoError> refresh_global_indexes(DirGraph& graph);

// The nodes whose property may equal `value`, ascending, from the fresh global index: every node whose value
// equals it is among them. None when there is no fresh index or the value is not a non-empty text that only
// texts can equal (a text spelling a date equals stored dates too).
std::optional<NodeList> global_equality_lookup(const DirGraph& graph, std::string_view property,
                                               const datatypes::Value& value);

// The nodes whose property is a text starting with `prefix`, ascending, from the fresh global index; none
// without one or for the empty prefix.
std::optional<NodeList> global_prefix_lookup(const DirGraph& graph, std::string_view property, std::string_view prefix);

}  // namespace tessel::graph::dir_graph
