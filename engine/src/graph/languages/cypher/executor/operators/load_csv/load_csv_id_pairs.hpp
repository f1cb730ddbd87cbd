#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/load_csv_reader.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_lookup.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_match.hpp"
#include "graph/parallel/worker_team.hpp"

// The relationship ingest at its plainest, `LOAD CSV WITH HEADERS ... AS r MATCH (a {id: r.x}), (b {id: r.y})
// CREATE (a)-[:R]->(b)`, asks each record for two of its fields and nothing else. Its batches are answered
// from the records as read, without a row of values per record: the two fields are looked up in the id
// indexes as the id match would look up `r.x` and `r.y`, and what comes out is the pair of nodes of each
// record that finds both, in record order. Whatever the id match would hand to the general matcher (an id
// the indexes cannot answer exactly, a batch near the byte bound) is handed back here, before anything of the
// batch was written, for the batch to take the road of rows.
namespace tessel::graph::languages::cypher::statement {

// The MATCH of two nodes, each found by a column of the record: the columns' names in the MATCH's node order.
struct IdPairShape {
  const IdMatchShape* match = nullptr;
  std::array<std::string, 2> columns;
};

// The shape when `match` binds exactly two nodes, each by a column of the records `source` reads with headers.
std::optional<IdPairShape> id_pair_shape(const LoadCsvParts& source, const IdMatchShape& match);

// The ends of one record's relationship, in the MATCH's node order.
using IdPair = std::array<executor::NodeIndex, 2>;
// The pairs of a batch's records, or none when the batch needs the road of rows.
using IdPairLookup = std::optional<executor::Outcome<std::vector<IdPair>>>;

// The id indexes each side's field is looked up in, in the MATCH's node order, and for a side that asks
// several types' indexes, the union of their bases where they allow one (a side without a type finds each
// text in one probe instead of one per type; both sides without a type share it).
struct IdPairIndexes {
  std::array<IdIndexes, 2> sides;
  std::array<std::shared_ptr<const dir_graph::TextIdUnion>, 2> unions;
};

// The indexes of both sides; none when a side's cannot answer a batch exactly (an index not held, or ids held
// in other forms than plain texts, which the road of rows looks up in every form). Resolved once, before the
// statement's first write: a statement that writes relationships only changes no node's id, so they answer
// every batch of it as they would have been resolved for that batch. The unions are built on `team`.
std::optional<IdPairIndexes> id_pair_indexes(const executor::CypherExecutor& ex, const IdPairShape& shape,
                                             parallel::WorkerTeam& team);

// The pairs of `records`, with the checks the id match makes on its rows (deadline, rows). The lookups run in
// parts on `team`'s helpers and the calling thread. Of the graph it reads the indexes alone, and the nodes
// found only where the statement filters rows (valid time): without such a filter it may run beside writes
// of relationships.
IdPairLookup match_pairs_by_id(const executor::CypherExecutor& ex, const IdPairShape& shape,
                               const IdPairIndexes& indexes, const executor::LoadCsvRecords& records,
                               const executor::LoadCsvReader& reader, parallel::WorkerTeam& team);

}  // namespace tessel::graph::languages::cypher::statement
