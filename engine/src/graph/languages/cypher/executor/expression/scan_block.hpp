#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/languages/cypher/executor/expression/scan_eval.hpp"

// A compiled WHERE tested on a block of candidate nodes at once. The block's nodes are resolved to their
// column rows once; then each leaf walks the typed column of its property over the rows still in play,
// reading the cells in place, and narrows that selection before the next leaf runs. Only predicates whose
// every leaf reads one stored cell and cannot fail are taken this way, so the order in which leaves see the
// nodes changes no answer and raises no error the row-by-row test would not raise.
namespace tessel::graph::languages::cypher::executor {

// The number of candidates a block scan hands to `filter_scan_block` at a time.
inline constexpr std::size_t kScanBlockNodes = 1024;

// Whether the predicate is a conjunction of leaves that each compare one slot with an integer constant or
// test one slot's text against a constant text: such a predicate is answered a block at a time.
bool scan_predicate_is_blockwise(const ScanPredicate& p);

// Working space of one block scan, kept between blocks so that a scan allocates only for its first block.
struct ScanBlockScratch {
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> selection;
};

// Positions in `nodes` (ascending) of the nodes for which the blockwise predicate `p` is true; the answers
// are those of `eval_scan_predicate` node by node. Cells the typed column cannot answer in place (rows of a
// continuation segment, null or absent rows, cells of another kind, nodes without a column row) take the
// node-by-node evaluation.
Status filter_scan_block(const ScanPredicate& p, const CypherExecutor& ex, ScanSlotTable& table,
                         std::span<const NodeIndex> nodes, ScanBlockScratch& scratch,
                         std::vector<std::uint32_t>& passing);

}  // namespace tessel::graph::languages::cypher::executor
