#pragma once

#include "hashing/flat_hash.hpp"

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/pattern/match_context.hpp"
#include "graph/languages/cypher/pattern/property_conditions.hpp"
#include "graph/parallel/region_state.hpp"

// Which nodes can stand in for one node pattern. The cheapest complete source is chosen in a fixed order: a
// node the caller has already bound, an id anchor through the id indexes, an equality index of the label,
// the label's node list (type index and secondary labels, or a union of labels), and last a walk over every
// node. Whatever the source, the answer is the same set; candidates from an index are checked against the
// whole pattern again, so an index only narrows the walk.
namespace tessel::graph::languages::cypher::pattern {

inline constexpr std::string_view kNodeScanTimedOut =
    "Query timed out during node scan. Hint: add an index on a predicate property (create_index), anchor with "
    "MATCH (n {id: ...}), or raise timeout_ms.";

// The index through which a label's candidates were found, and on which property.
enum class IndexRoad : std::uint8_t { IdList, EqualityList, Id, Equality, Prefix, Range, GlobalEquality, GlobalPrefix };

struct IndexChoice {
  IndexRoad road = IndexRoad::Equality;
  std::string property;
  bool operator==(const IndexChoice&) const = default;
};

// "id IN", "equality IN", "id", "equality", "prefix", "range", "global equality", "global prefix".
std::string_view index_road_name(IndexRoad road);

struct IndexCandidates {
  std::vector<NodeIndex> nodes;
  // None when an empty IN list settled the answer without an index.
  std::optional<IndexChoice> index;
};

// Candidates of one label through an index, the first that serves in this order: an IN list on the id or on
// a property with an equality index, the id index for an equality on "id", an equality index on one of the
// pattern's equality keys, the persisted index of a STARTS WITH, a range index on one of its comparisons. The
// list holds every node of the label the conditions can match, ascending, each once, and maybe others; none
// when no index serves and the caller must scan. Under a row filter an id answers with its version the filter
// admits. The node scan and EXPLAIN both ask this, so the index EXPLAIN names is the one the scan uses.
std::optional<IndexCandidates> index_candidate_nodes(const dir_graph::DirGraph& graph, std::string_view label,
                                                     const ResolvedProperties& properties, const RowFilter* filter,
                                                     dir_graph::DuplicateIdCollector* duplicate_ids);

// Candidates of a pattern without a label through a disk graph's fresh global index of one of its
// properties: an equality on a text first, else a STARTS WITH, in the map's order. The list holds every node
// the conditions can match, ascending, and maybe others; none when no global index serves.
std::optional<IndexCandidates> label_free_index_candidates(const dir_graph::DirGraph& graph,
                                                           const ResolvedProperties& properties);

// Whether the node carries the labels the pattern asks for: one of `alt_labels` when present (else
// `node_type`), and every label of `extra_labels`.
bool node_has_pattern_labels(const dir_graph::DirGraph& graph, NodeIndex node, const NodePattern& pattern);

// A long list of label alternatives resolved once for the many nodes a scan or a hop tests: the keys of all
// alternatives, and those of them that are secondary labels in the graph. A node then costs one lookup of
// its primary type and a test per secondary-label alternative, whatever the length of the list.
struct ResolvedAlternatives {
  hashing::FlatHashSet<storage::InternedKey> keys;
  std::vector<storage::InternedKey> secondary;
};

// The resolved alternatives of a pattern with more than a handful of them; none otherwise.
std::shared_ptr<const ResolvedAlternatives> resolve_alternatives(const dir_graph::DirGraph& graph,
                                                                 const NodePattern& pattern);

// As above, the alternatives answered from `resolved` when given (resolved for this pattern and graph).
bool node_has_pattern_labels(const dir_graph::DirGraph& graph, NodeIndex node, const NodePattern& pattern,
                             const ResolvedAlternatives* resolved);

// The start candidates of a node pattern read a part at a time: the source list is fixed when the cursor
// opens, and the label and property checks run only over the part a caller asks for, so a scan that stops
// after a few rows never tests the rest of a large label.
struct CandidateCursor {
  // The source as runs read in turn, ascending across them: borrowed from the label's stored list when that
  // list is already in node order (valid while the graph is not changed), else views of `owned`.
  std::vector<std::span<const NodeIndex>> runs;
  std::vector<NodeIndex> owned;
  bool test_labels = false;
  std::shared_ptr<const ResolvedAlternatives> alternatives;
  std::optional<ResolvedProperties> properties;
  std::size_t run = 0;
  std::size_t position = 0;
  std::uint64_t step = 0;
  // The column filter kept from slice to slice.
  NodePropertyTester tester;
};

// `moved`: the conditions of the step's hints on the node element (`PatternHints::conditions_of`).
Outcome<CandidateCursor> open_candidates(const PatternMatcher& m, const NodePattern& pattern,
                                         std::span<const PlacedCondition> moved);

// Whether every candidate of the cursor passes as it stands: no label, property or alternative test is left.
bool cursor_tests_nothing(const CandidateCursor& cursor);

// Whether every candidate of the cursor passes for this statement: the cursor tests nothing and the statement
// has no row filter or valid-time context installed. Its runs are then the scan's answer as they stand.
bool cursor_passes_every_candidate(const PatternMatcher& m, const CandidateCursor& cursor);

// For a cursor that tests nothing: the next up to `most` candidates as a view into its source, in order,
// copying nothing; empty once the source is used up. The view stays valid while the cursor and the graph
// are unchanged.
std::span<const NodeIndex> next_untested_candidates(CandidateCursor& cursor, std::size_t most);

// The deadline, then the cancel flag, with the node scan's own timeout text.
Status check_node_scan_deadline(const PatternMatcher& m);

// The capped scan: appends up to `want` further candidates that pass to `out`, on the calling thread, under
// the region state the caller made for it (stop, then the deadline and cancel flag before the first and
// every 4096th candidate read).
Status parallel_node_scan_chunk(const PatternMatcher& m, const NodePattern& pattern, parallel::RegionState& state,
                                CandidateCursor& cursor, std::size_t want, std::vector<NodeIndex>& out);

// Appends up to `want` further candidates that pass the checks to `out`, testing the deadline before the
// first and every 4096th node read.
Status next_candidates(const PatternMatcher& m, const NodePattern& pattern, CandidateCursor& cursor, std::size_t want,
                       std::vector<NodeIndex>& out);

// The candidates of a freshly opened cursor that pass, in ascending node order, or the scan's deadline or
// cancel text.
Outcome<std::vector<NodeIndex>> matching_cursor_nodes(const PatternMatcher& m, const NodePattern& pattern,
                                                      const CandidateCursor& cursor);

// The nodes for the pattern in ascending node order (a bound node alone), or the scan's deadline or
// cancel text, the node element's moved conditions (`moved`) tested with its own map. `cap` stops the list
// once it holds that many nodes.
Outcome<std::vector<NodeIndex>> find_matching_nodes(const PatternMatcher& m, const NodePattern& pattern,
                                                    std::span<const PlacedCondition> moved,
                                                    std::optional<std::uint64_t> cap = std::nullopt);

}  // namespace tessel::graph::languages::cypher::pattern
