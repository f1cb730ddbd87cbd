#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// The node half of an ingest, `LOAD CSV ... CREATE (:T {k: <expression>, ...})`: every record makes one node
// of one type with the same property names. A batch of records is written as one run into the type's store
// (its names interned, its schema extended and the store's undo record written once a batch) instead of
// node by node through the general CREATE. Each record is still evaluated, settled (id, title), charged and
// written in record order, with the deadline read every 256 records, so the nodes, their ids, the counters
// and the first failure are those of the general road; a failure leaves the statement to its rollback.
//
// The run only serves a type on which a created node needs no check of its own: no locked schema, no
// declared property types, no uniqueness key, required field or primary key, no audit stamps, no valid-time
// declaration, no write scope that refuses it and no abstract ontology class. Any other batch takes the
// general CREATE, which makes those checks.
namespace tessel::graph::languages::cypher::write {

struct BulkNodeShape {
  const CreateNodePattern* node = nullptr;
  // The property names in text order, and for each the position of its expression in the pattern.
  std::vector<std::string> names;
  std::vector<std::size_t> expression_of;
};

// The shape when `clauses` is exactly one CREATE of one unnamed node with one label, no other label and
// properties each named once; none otherwise.
std::optional<BulkNodeShape> bulk_node_shape(std::span<const PlanStep> clauses);

// Creates one node per row of `rows` as a run; none (nothing evaluated, nothing written) when the graph's
// state asks for the general CREATE.
std::optional<Status> create_nodes_in_bulk(const WriteClauseContext& ctx, const BulkNodeShape& shape,
                                           const ResultSet& rows);

// As `create_nodes_in_bulk`, one node per record of a batch of `count` records whose properties were
// evaluated beforehand: `values` holds record after record, each record's in the pattern's order. The run
// takes each value by swapping it for one it no longer needs, so that the values are freed with `values` on
// the thread that made them; what `values` holds afterwards is no record's value. `records_ahead`: about how
// many records follow the batch, so that the type's store makes room for them ahead.
std::optional<Status> create_nodes_from_records(const WriteClauseContext& ctx, const BulkNodeShape& shape,
                                                std::size_t count, std::span<executor::EvalResult> values,
                                                std::uint64_t records_ahead);

}  // namespace tessel::graph::languages::cypher::write
