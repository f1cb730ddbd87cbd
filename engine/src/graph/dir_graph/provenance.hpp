#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/schema/graph_config.hpp"
#include "graph/schema/build_records.hpp"

namespace tessel::graph::dir_graph {

// Where a saved graph came from and what wrote it: the source tree it was built from, the build's record,
// the writers' versions, the log positions it covers and the advisories its last load found. Read from the
// file on load and written back on save, which stamps this library as the writer.
struct Provenance {
  WriterVersions writer_versions;                                                   // owned
  std::optional<std::string> source_root;                                           // owned
  std::optional<std::uint64_t> source_fingerprint;                                  // plain
  std::optional<std::string> source_dialect;                                        // owned
  std::optional<std::string> source_build_version;                                  // owned
  std::optional<std::string> source_options;                                        // owned
  std::optional<schema::BuildInfo> build_info;                                      // owned, persisted
  std::uint32_t user_schema_version = 0;                                            // plain
  std::uint64_t checkpoint_lsn = 0;                                                 // plain
  std::optional<CdcHandoff> cdc_handoff;                                            // plain
  // Replaced by every load of a file or directory; empty when nothing applies.
  std::vector<DataAdvisory> data_advisories;                                        // owned
};

}  // namespace tessel::graph::dir_graph
