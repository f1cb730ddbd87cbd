#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

// The small writers of particular lines and attributes of the description: the data advisories and the
// valid-time default of the header, the valid-time attributes of a type line, the text-index lines of a type,
// the embedding and text-index attributes of a relationship type and the capability hint lines. Every text
// taken from the graph is escaped; every line ends in one line feed.
namespace tessel::graph::description {

// Row counts of one valid-time declaration: the abutting rows when they were recorded, and the empty and
// unreadable rows of its endpoint index.
struct TemporalDeclarationStats {
  bool has_abutting = false;
  std::uint64_t abutting = 0;
  std::uint64_t empty = 0;
  std::uint64_t unreadable = 0;
};

// (type, text column) of one text index.
using TextIndexColumn = std::pair<std::string, std::string>;

void write_valid_time_and_advisories(std::string& out, const dir_graph::DirGraph& graph);
std::string temporal_attributes(const features::temporal::TemporalConfig& declaration,
                                const TemporalDeclarationStats& stats);
std::vector<std::string> text_index_columns_of_type(std::span<const TextIndexColumn> indexes, std::string_view type);
void describe_text_index_tag(std::string& out, std::string_view indent, std::span<const TextIndexColumn> indexes,
                             std::string_view type);

struct RelationshipEmbeddingStoreInfo {
  std::string column;  // the store name without its "_emb" ending
  std::uint64_t dimension = 0;
  std::uint64_t count = 0;
  bool indexed = false;

  friend bool operator==(const RelationshipEmbeddingStoreInfo&, const RelationshipEmbeddingStoreInfo&) = default;
};
std::vector<RelationshipEmbeddingStoreInfo> relationship_embedding_stores_of_type(const dir_graph::DirGraph& graph,
                                                                                  std::string_view type);
// ` embeddings="col(dim=384,count=1200,hnsw)"` and ` text_index="body"`, each only when there is something to say.
std::string relationship_type_index_attributes(const dir_graph::DirGraph& graph,
                                               std::span<const TextIndexColumn> relationship_text_indexes,
                                               std::string_view type);
// `    <tag hint="first; second"/>` from the hints present; none when neither is. The hints are fixed texts.
std::optional<std::string> capability_hint_line(std::string_view tag, std::optional<std::string_view> first,
                                                std::optional<std::string_view> second);

}  // namespace tessel::graph::description
