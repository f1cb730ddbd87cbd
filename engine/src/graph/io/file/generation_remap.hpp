#pragma once

#include <filesystem>
#include <ostream>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// Moving a saved disk-mode graph onto the generation its save has just published. Until then the graph
// serves its node columns and its id index from what it held before the save: the files of the generation
// it was opened from, which the save may have shared into the new one, and copies in memory of what changed
// since. Afterwards it reads exactly the files a fresh open of the root reads, so those copies go, and with
// the last reader of the earlier files goes that generation's pin, which lets pruning take it.
namespace tessel::graph::io {

// Re-maps the graph, whose topology already reads `generation`, onto that generation's files: the column
// stores of the types the generation's column document lists, the type index, then the id index. The steps
// run independently; one that fails leaves its structure serving as before and writes one line to `warnings`:
//   "warning: the save was published, but re-mapping the column stores onto it failed (<error>); continuing
//   with the in-memory copies"
//   "warning: the save was published, but re-mapping the type index onto it failed (<error>); continuing with
//   the in-memory copy" (the error "the published type index differs from the live one" when the file does
//   not list the live index's types with their counts)
//   "warning: the save was published, but re-mapping the id index onto it failed (<error>); continuing with
//   the in-memory copy"
// A generation without a column document leaves the column stores as they are, one without a type index or
// id index file that index; none of these prints anything. The caller holds the graph exclusively.
void remap_onto_published_generation(dir_graph::DirGraph& graph, const std::filesystem::path& generation,
                                     std::ostream& warnings);

}  // namespace tessel::graph::io
