#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/graph_config.hpp"

namespace tessel::graph::dir_graph {

// Where the saved graph came from (`provenance.hpp`).
struct Provenance;

// Where the saved graph came from and what wrote it, as the savers, the loaders, the description and the change
// stream read and set it: the whole record, the change-capture hand-off point, the writers' versions a save
// stamps and the advisories a load finds. Each runs once per save, load or statement; a unit that needs nothing
// else of the graph includes this header and knows the graph as `dir_graph_fwd.hpp` declares it, and one that
// reads the record's fields includes `provenance.hpp`.

const Provenance& graph_provenance(const DirGraph& graph) noexcept;

// The change-capture hand-off point restored from a saved graph; none when the graph carries none.
const std::optional<CdcHandoff>& graph_cdc_handoff(const DirGraph& graph) noexcept;
void set_graph_cdc_handoff(DirGraph& graph, std::optional<CdcHandoff> handoff) noexcept;

// A save stamps this library as the last writer and keeps the oldest writer the file has had.
void stamp_graph_writer_versions(DirGraph& graph, std::string oldest_writer);
// Replaces the advisories whole (a load finds them anew).
void set_graph_data_advisories(DirGraph& graph, std::vector<DataAdvisory> advisories);

}  // namespace tessel::graph::dir_graph
