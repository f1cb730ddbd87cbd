#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_match.hpp"
#include "graph/parallel/worker_team.hpp"

// The id lookups a LOAD CSV batch makes in the types' id indexes, shared by the readings of a batch as rows
// and as records: which forms of an id to look up, which one node they find, and the parts a batch is
// looked up in on the lookup team.
namespace tessel::graph::dir_graph {
class IdIndex;
class TextIdUnion;
}

namespace tessel::graph::languages::cypher::statement {

using IdIndexes = std::vector<std::shared_ptr<const dir_graph::IdIndex>>;

// The forms under which an index may hold a value equal to `id`: none for a null id (nothing equals it) or a
// missing parameter; cleared `exact` when the answer would need the general matcher: an id of another kind
// than text, whose equal forms the indexes do not tell apart from it, or one that cannot be looked up.
// When the indexes asked hold plain texts only, a plain text is looked up as itself alone: its other forms
// (its list text, the dates it spells) are not plain texts, so none of them could find a node.
std::vector<datatypes::Value> lookup_keys(const std::optional<datatypes::Value>& id, bool plain_texts_only,
                                          bool& exact);

// The one node of the indexes whose id is the text itself (the first key), or none; `exact` is cleared when
// another form finds a node (a text equals the stored dates and list texts it spells too, which only the
// general matcher tells apart) or when two types hold the id (the general matcher binds each in turn).
std::optional<executor::NodeIndex> node_under_keys(std::span<const std::shared_ptr<const dir_graph::IdIndex>> indexes,
                                                   std::span<const datatypes::Value> keys, bool& exact);

// The id indexes a node of the MATCH is answered from: its type's, or every type's for a node without a type;
// none when one of them is not held.
std::optional<IdIndexes> indexes_for(const executor::CypherExecutor& ex, const IdMatchedNode& node);

// Every text of `texts` looked up in every index of `indexes`: hits[i] counts the indexes that hold texts[i]
// (at most 255) and nodes[i] is the last one's node, or none. Indexes that hold nothing but a base over their
// type's column are asked at once, each text hashed once for all of them.
void find_texts_in_all(const IdIndexes& indexes, std::span<const std::string_view> texts, std::span<std::uint8_t> hits,
                       std::span<std::optional<executor::NodeIndex>> nodes);

// One table over the bases of `indexes` that answers find_texts_in_all as they do, where there are several,
// each holds nothing but its base, and its slots stay within `max_bytes`; null otherwise. Built on `team`.
std::shared_ptr<const dir_graph::TextIdUnion> union_of_bases(const IdIndexes& indexes, std::uint64_t max_bytes,
                                                             parallel::WorkerTeam& team);

// Whether every index of `indexes` holds plain texts only.
bool hold_only_plain_texts(const IdIndexes& indexes);

// Records a part of a batch holds at least: below this a part's hand-over costs more than its lookups.
inline constexpr std::size_t kRowsPerPart = 128;

// How many parts a batch of `rows` records is looked up in on `team`.
std::size_t lookup_parts(const parallel::WorkerTeam& team, std::size_t rows);

// Runs `part(i)` for every i below `parts`, the team's helpers and the calling thread each taking the next
// part not yet taken.
void run_parts(parallel::WorkerTeam& team, std::size_t parts, const std::function<void(std::size_t)>& part);

}  // namespace tessel::graph::languages::cypher::statement
