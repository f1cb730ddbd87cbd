#include "graph/languages/cypher/executor/operators/match/match_clause.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <variant>

#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/bound_node_value.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/expression/scan_block.hpp"
#include "graph/languages/cypher/executor/expression/scan_eval.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/operators/match/element_id_anchor_binding.hpp"
#include "graph/languages/cypher/executor/operators/match/match_row_writer.hpp"
#include "graph/languages/cypher/executor/operators/match/match_stream.hpp"
#include "graph/languages/cypher/pattern/indexed_join.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/pattern_matcher.hpp"
#include "graph/languages/cypher/pattern/sliced_matches.hpp"
#include "graph/languages/cypher/semantic/match_names_store.hpp"
#include "graph/storage/column_reads.hpp"
#include "graph/languages/cypher/executor/operators/match/shortest_path_match.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::EdgeBinding;
using executor::EdgeIndex;
using executor::NodeIndex;
using executor::PathBinding;
using executor::ResultRow;
using executor::Status;
using executor::expression::IdentityTracker;
using pattern::PatternMatch;

namespace {

// One row of the join under construction, with the relationships this MATCH used so far and the walk of
// each pattern joined (path variables are built from them at the end).
struct Partial {
  ResultRow row;
  std::vector<EdgeIndex> used;
  std::vector<std::pair<NodeIndex, std::vector<pattern::PathHop>>> walks;
};

// The estimated bytes of a partial row: its row plus the relationships and walks it carries.
std::uint64_t partial_bytes(const Partial& p) {
  std::uint64_t total = executor::estimated_row_bytes(p.row) - sizeof(ResultRow) + sizeof(Partial);
  total += p.used.capacity() * sizeof(EdgeIndex) + 16;
  total += p.walks.capacity() * sizeof(p.walks.front()) + 16;
  for (const auto& walk : p.walks) total += walk.second.capacity() * sizeof(pattern::PathHop) + 16;
  return total;
}

// Whether a list value holds exactly the relationships of a variable-length match, in its order.
bool list_names_walk(const datatypes::Value& list, const pattern::VarLengthPath& path) {
  if (!list.is(datatypes::ValueKind::List) || list.as_list().size() != path.steps.size()) return false;
  for (std::size_t i = 0; i < path.steps.size(); ++i) {
    const datatypes::Value& item = list.as_list()[i];
    if (!item.is(datatypes::ValueKind::Relationship) || item.as_relationship().id != path.steps[i].edge) return false;
  }
  return true;
}

// What a row already binds under one relationship variable of a pattern: a relationship, a path (a
// variable-length relationship) or a value (a list of relationships collected, unwound, passed through an
// aggregating WITH), each null where the row holds none. Read once per row, not once per match.
struct HeldRelationship {
  MatchSlot slot = 0;  // where the pattern's matches bind the variable
  const EdgeBinding* edge = nullptr;
  const PathBinding* path = nullptr;
  const datatypes::Value* value = nullptr;
};
using HeldRelationships = absl::InlinedVector<HeldRelationship, 2>;

// The relationship variables of `p` that the row already binds, read through `reads` (pattern_reads), or
// by name where there are none; empty for a row that binds none of them, whose every match then agrees.
void held_relationships(const Pattern& p, const MatchNames& names,
                        std::span<const executor::expression::LearntName> reads, const ResultRow& row,
                        HeldRelationships& held) {
  held.clear();
  for (std::size_t i = 0; i < p.elements.size(); ++i) {
    const auto* edge = std::get_if<EdgePattern>(&p.elements[i].v);
    if (edge == nullptr || !edge->variable) continue;
    const std::string_view name = *edge->variable;
    HeldRelationship h{names.slot_of_element(i)};
    if (!edge->var_length) {
      h.edge = reads.empty() ? row.edge(name) : reads[i].edge(row);
      if (h.edge == nullptr) continue;
    } else {
      h.path = reads.empty() ? row.path(name) : reads[i].path(row);
      if (h.path == nullptr) h.value = reads.empty() ? row.value(name) : reads[i].value(row);
      if (h.path == nullptr && h.value == nullptr) continue;
    }
    held.push_back(h);
  }
}

// Whether the match agrees with what the row already binds (`held`, held_relationships of the row): a
// relationship or path variable bound before must meet the same relationship or path (node variables were
// fixed for the matcher already), and a variable-length variable that the row holds as a list of
// relationships must walk exactly that list.
bool consistent_with_row(const PatternMatch& match, std::span<const HeldRelationship> held,
                         const IdentityTracker* tracker) {
  for (const auto& [slot, value] : match.bindings) {
    if (std::holds_alternative<NodeIndex>(value)) continue;
    const auto bound = std::find_if(held.begin(), held.end(), [&](const HeldRelationship& h) { return h.slot == slot; });
    if (bound == held.end()) continue;
    if (const auto* rel = std::get_if<pattern::HopRelationship>(&value)) {
      if (bound->edge != nullptr && bound->edge->edge != rel->edge) return false;
    } else if (const auto* path = std::get_if<pattern::VarLengthPath>(&value)) {
      if (bound->path != nullptr) {
        if (*bound->path != relationship_list(*path, tracker)) return false;
      } else if (bound->value != nullptr && !list_names_walk(*bound->value, *path)) {
        return false;
      }
    }
  }
  return true;
}

// A pattern variable that the row holds as a plain value (null from an OPTIONAL MATCH, a number from WITH)
// stands for no node, so the pattern cannot match on that row; nor can a single relationship held as a value
// that named no relationship of the graph (bind_node_values made a binding of every one that did).
// The variables are read through `reads`, one per element of the pattern (pattern_reads), or by name where
// there are none.
bool pattern_blocked_by_row(const Pattern& p, std::span<const executor::expression::LearntName> reads,
                            const ResultRow& row) {
  for (std::size_t i = 0; i < p.elements.size(); ++i) {
    const PatternElement& element = p.elements[i];
    if (const auto* edge = std::get_if<EdgePattern>(&element.v)) {
      if (!edge->variable || edge->var_length) continue;
      const bool blocked = reads.empty() ? !row.edge(*edge->variable) && row.value(*edge->variable) != nullptr
                                         : !reads[i].edge(row) && reads[i].value(row) != nullptr;
      if (blocked) return true;
      continue;
    }
    const auto* node = std::get_if<NodePattern>(&element.v);
    if (node == nullptr || !node->variable) continue;
    const bool blocked = reads.empty() ? !row.node(*node->variable) && row.value(*node->variable) != nullptr
                                       : !reads[i].node(row) && reads[i].value(row) != nullptr;
    if (blocked) return true;
  }
  return false;
}

// The variable of each element of `p`, read on every row the pattern joins; an element without one has none.
// None at all for a pattern that joins a single row, which a learnt slot would not repay.
using PatternReads = absl::InlinedVector<executor::expression::LearntName, 6>;
PatternReads pattern_reads(const Pattern& p, std::size_t rows) {
  PatternReads reads;
  if (rows <= 1) return reads;
  reads.reserve(p.elements.size());
  for (const PatternElement& element : p.elements) {
    const std::optional<std::string>* variable = nullptr;
    if (const auto* edge = std::get_if<EdgePattern>(&element.v)) variable = &edge->variable;
    else if (const auto* node = std::get_if<NodePattern>(&element.v)) variable = &node->variable;
    if (variable != nullptr && *variable) reads.emplace_back(**variable);
    else reads.emplace_back();
  }
  return reads;
}

// The relationship a Relationship value names while its slot still holds it: the same ends and, under a
// writing statement, a stamp that is still current.
std::optional<EdgeBinding> graph_edge_of_value(const executor::CypherExecutor& ex, const datatypes::Value& value) {
  if (!value.is(datatypes::ValueKind::Relationship)) return std::nullopt;
  const datatypes::RelValue& rel = value.as_relationship();
  const auto ends = storage::storage_edge_endpoints(graph_backend(*ex.graph), rel.id);
  if (!ends || ends->first != rel.start_id || ends->second != rel.end_id) return std::nullopt;
  if (!executor::expression::edge_binding_incarnation_current(ex.identity_tracker, rel.incarnation, rel.id))
    return std::nullopt;
  return EdgeBinding{rel.incarnation, rel.start_id, rel.end_id, rel.id};
}

// A single-node match, as the matcher reports one: the node under the slot of its variable.
PatternMatch node_match(MatchSlot slot, NodeIndex node) {
  PatternMatch match;
  match.bindings.emplace_back(slot, node);
  match.start = node;
  return match;
}

// The WHERE of a single-node pattern compiled for a scan of that node's candidates, so that a candidate is
// tested on its stored cells before any row is made for it.
struct ScanWhere {
  const NodePattern* node = nullptr;
  executor::ScanPredicate predicate;
  executor::ScanSlotTable slots;
  // No fallback leaf: the working row is never read, and the node need not be bound in it.
  bool columnar = false;
  // Every leaf reads one stored cell and cannot fail: candidates are tested a block at a time.
  bool blockwise = false;
};

// None when the pattern is not a single named node, or when no compiled part of the WHERE reads the node's
// stored cells (the general evaluator would do all the work anyway).
std::optional<ScanWhere> compile_scan_where(const executor::CypherExecutor& ex, const Pattern& p,
                                            executor::expression::StepWhere where) {
  if (!where || p.elements.size() != 1) return std::nullopt;
  const auto* node = std::get_if<NodePattern>(&p.elements.front().v);
  if (node == nullptr || !node->variable) return std::nullopt;
  executor::ScanCompiler compiler = executor::make_scan_compiler(ex, *node->variable);
  executor::ScanPredicate predicate = executor::compile_scan_condition(compiler, where);
  if (compiler.property_names.empty()) return std::nullopt;
  const bool columnar = executor::scan_predicate_is_columnar(predicate);
  const bool blockwise = executor::scan_predicate_is_blockwise(predicate);
  return ScanWhere{node, std::move(predicate), executor::make_scan_slot_table(std::move(compiler)), columnar,
                   blockwise};
}

// What a MATCH call keeps of one of its patterns from row to row: the matcher, which carries what the planner
// found of the pattern and is aimed at each partial row in turn, the writer of the rows made from its matches,
// and the join table when one was built. Kept in place while the call runs: the matcher and the writer point at
// the names.
struct PatternJoin {
  pattern::PatternMatcher matcher;
  std::optional<pattern::IndexedJoinTable> table;
  PatternReads reads;  // pattern_reads of the pattern
  // The names of the pattern's slots: those the plan keeps with the step, or made here into `own_names`.
  const MatchNames* names = nullptr;
  std::optional<MatchNames> own_names;
  MatchRowWriter writer;
  // The slot of the join table's variable in the pattern's matches; none without a table.
  MatchSlot table_slot = 0;
};

// Extends every partial row by the matches of one pattern. With a cap the pattern is expanded a slice of
// start candidates at a time and the work stops once the new working set holds `cap` rows; `where`, when
// given, drops rows before they count against the cap. With a join table, a row the table answers takes its
// nodes from the table, in the matcher's order, and every other row goes to the matcher.
Outcome<std::vector<Partial>> join_pattern(const executor::CypherExecutor& ex, const Pattern& p, PatternJoin& join,
                                           std::vector<Partial> working, bool unique_across_patterns,
                                           std::optional<std::uint64_t> cap, executor::expression::StepWhere where) {
  const pattern::IndexedJoinTable* table = join.table ? &*join.table : nullptr;
  pattern::PatternMatcher& m = join.matcher;
  std::vector<Partial> next;
  next.reserve(cap ? std::min<std::uint64_t>(working.size(), *cap) : working.size());
  std::uint64_t step = 0;
  std::uint64_t bytes = 0;
  const auto full = [&] { return cap && next.size() >= *cap; };
  const auto too_many = [&](std::size_t n) -> executor::Status {
    if (ex.budget.max_work_units && n > *ex.budget.max_work_units) {
      return executor::fail("Query produced " + std::to_string(n) +
                            " work units while executing MATCH join, exceeding the max_work_units budget of " +
                            std::to_string(*ex.budget.max_work_units) +
                            ". Add a LIMIT clause or raise max_work_units.");
    }
    return {};
  };
  std::optional<ScanWhere> scan_where = compile_scan_where(ex, p, where);
  // The single node's candidates in the slices the matcher would hand out, each tested on its stored cells
  // before a row is made for it; a candidate that passes goes to `take_match` with the WHERE answered.
  const auto scan_candidates = [&](const pattern::PatternMatcher& m, const ResultRow& row,
                                   const auto& take_match) -> executor::Status {
    const NodePattern& node = *scan_where->node;
    const std::string& variable = *node.variable;
    // Fallback leaves of the predicate read the incoming row with the node bound, as the row-by-row test does.
    ResultRow probe = row;
    const auto test_and_take = [&](NodeIndex candidate) -> executor::Status {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return ok;
      if (m.release != nullptr) m.release->at_release_point();
      if (!scan_where->columnar) probe.bind_node(variable, candidate);
      const executor::ScanNodeHandle handle = executor::scan_node_handle(scan_where->slots, *ex.graph, candidate);
      auto truth = executor::eval_scan_predicate(scan_where->predicate, ex, scan_where->slots, handle, probe);
      if (!truth) return executor::fail(std::move(truth.error()));
      if (*truth != true) return {};
      return take_match(node_match(0, candidate), true);
    };
    // A blockwise WHERE reads no row and cannot fail, so testing a whole block of candidates, some beyond
    // the cap, answers the same; the deadline is read once per block.
    executor::ScanBlockScratch scratch;
    std::vector<std::uint32_t> passing;
    const auto test_block_and_take = [&](std::span<const NodeIndex> block) -> executor::Status {
      if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return ok;
      step += block.size();
      if (auto ok = executor::filter_scan_block(scan_where->predicate, ex, scan_where->slots, block, scratch, passing);
          !ok)
        return ok;
      for (const std::uint32_t position : passing) {
        if (full()) break;
        if (auto ok = take_match(node_match(0, block[position]), true); !ok) return ok;
      }
      return {};
    };
    if (!cap) {
      auto nodes = pattern::find_matching_nodes(m, node, m.pattern_hints.conditions_of(0));
      if (!nodes) return executor::fail(std::move(nodes.error()));
      if (auto ok = too_many(nodes->size()); !ok) return ok;
      if (scan_where->blockwise) {
        const std::span<const NodeIndex> all(*nodes);
        for (std::size_t at = 0; at < all.size(); at += executor::kScanBlockNodes) {
          if (auto ok = test_block_and_take(all.subspan(at, std::min(executor::kScanBlockNodes, all.size() - at))); !ok)
            return ok;
        }
        return {};
      }
      for (const NodeIndex candidate : *nodes)
        if (auto ok = test_and_take(candidate); !ok) return ok;
      return {};
    }
    auto cursor = pattern::open_candidates(m, node, m.pattern_hints.conditions_of(0));
    if (!cursor) return executor::fail(std::move(cursor.error()));
    std::vector<NodeIndex> slice;
    // Blocks are not bounded by the rows still wanted. They are taken only from a source that tests nothing
    // itself (a block then reads a fixed number of nodes) and without a work-unit budget (which counts the
    // candidates of each slice); otherwise the slices keep their usual sizes.
    if (scan_where->blockwise && pattern::cursor_tests_nothing(*cursor) && !ex.budget.max_work_units) {
      while (!full()) {
        const std::span<const NodeIndex> block = pattern::next_untested_candidates(*cursor, executor::kScanBlockNodes);
        if (block.empty()) break;
        if (auto ok = test_block_and_take(block); !ok) return ok;
      }
      return {};
    }
    std::size_t slice_size = 1;
    while (!full()) {
      const auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(slice_size, std::max<std::uint64_t>(1, *cap - next.size())));
      slice.clear();
      if (auto ok = pattern::next_candidates(m, node, *cursor, want, slice); !ok) return ok;
      if (slice.empty()) break;
      if (auto ok = too_many(slice.size()); !ok) return ok;
      for (const NodeIndex candidate : slice) {
        if (full()) break;
        if (auto ok = test_and_take(candidate); !ok) return ok;
      }
      slice_size = pattern::next_slice_size(slice.size(), slice.size());
    }
    return {};
  };
  HeldRelationships held;
  for (Partial& w : working) {
    if (full()) break;
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    if (pattern_blocked_by_row(p, join.reads, w.row)) continue;
    pattern::aim_matcher_at_row(m, w.row);
    held_relationships(p, *join.names, join.reads, w.row, held);
    join.writer.aim(w.row);
    // Each match is taken once: its walk moves into the row made from it.
    const auto take = [&](PatternMatch&& match, bool where_tested = false) -> executor::Status {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return ok;
      if (m.release != nullptr) m.release->at_release_point();
      if (!held.empty() && !consistent_with_row(match, held, ex.identity_tracker)) return {};
      if (unique_across_patterns &&
          std::any_of(match.walk.begin(), match.walk.end(), [&](const pattern::PathHop& hop) {
            return std::find(w.used.begin(), w.used.end(), hop.edge) != w.used.end();
          }))
        return {};
      // The row is made in its place among the output; one the WHERE rejects is taken back out.
      const std::size_t kept = next.size();
      Partial& extended = next.emplace_back();
      extended.row = w.row;
      join.writer.write(match, extended.row, ex.identity_tracker);
      if (where && !where_tested) {
        auto truth = executor::expression::evaluate_where(ex, where, extended.row);
        if (!truth) return executor::fail(std::move(truth.error()));
        if (*truth != true) {
          next.pop_back();
          return {};
        }
      }
      extended.used = w.used;
      if (unique_across_patterns)
        for (const pattern::PathHop& hop : match.walk) extended.used.push_back(hop.edge);
      extended.walks = w.walks;
      extended.walks.emplace_back(match.start, std::move(match.walk));
      if (auto ok = executor::check_row_budget(ex.budget, kept, 1, "rows", "MATCH join"); !ok) return ok;
      bytes += partial_bytes(extended);
      // Beside the matches the rows are made from, which the matcher holds until the last is taken.
      if (auto ok = executor::check_materialised_bytes(ex.budget, bytes + m.held_bytes->load(std::memory_order_relaxed),
                                                       "MATCH join");
          !ok)
        return ok;
      return {};
    };
    if (table != nullptr) {
      auto answer = pattern::indexed_join_candidates(*table, m);
      if (!answer) return executor::fail(std::move(answer.error()));
      if (const auto* nodes = std::get_if<std::span<const NodeIndex>>(&*answer)) {
        const std::size_t wanted =
            cap ? static_cast<std::size_t>(std::min<std::uint64_t>(nodes->size(), *cap - next.size())) : nodes->size();
        if (auto ok = too_many(wanted); !ok) return executor::fail(std::move(ok.error()));
        for (const NodeIndex node : *nodes) {
          if (full()) break;
          if (auto ok = take(node_match(join.table_slot, node)); !ok) return executor::fail(std::move(ok.error()));
        }
        continue;
      }
    }
    if (scan_where) {
      if (auto ok = scan_candidates(m, w.row, take); !ok) return executor::fail(std::move(ok.error()));
      continue;
    }
    if (!cap) {
      auto matches = pattern::find_pattern_matches(m, p);
      if (!matches) return executor::fail(std::move(matches.error()));
      if (auto ok = too_many(matches->size()); !ok) return executor::fail(std::move(ok.error()));
      // The matches live on while the rows are made from them: the two are held against the bound together.
      std::uint64_t matches_bytes = 0;
      for (const PatternMatch& match : *matches) matches_bytes += pattern::estimated_match_bytes(match);
      pattern::HeldBytes holding(m);
      if (auto ok = holding.charge(m, matches_bytes); !ok) return executor::fail(std::move(ok.error()));
      storage::reserve_ahead(next, next.size() + matches->size());
      for (PatternMatch& match : *matches)
        if (auto ok = take(std::move(match)); !ok) return executor::fail(std::move(ok.error()));
      continue;
    }
    pattern::SlicedMatches slices(m, p);
    std::vector<PatternMatch> slice;
    while (!full()) {
      auto more = slices.next_slice(slice, static_cast<std::size_t>(std::min<std::uint64_t>(*cap - next.size(), SIZE_MAX)));
      if (!more) return executor::fail(std::move(more.error()));
      if (!*more) break;
      if (auto ok = too_many(slice.size()); !ok) return executor::fail(std::move(ok.error()));
      for (PatternMatch& match : slice) {
        if (full()) break;
        if (auto ok = take(std::move(match)); !ok) return executor::fail(std::move(ok.error()));
      }
    }
  }
  return next;
}

// A pattern node whose variable the row holds as the Node value of a node of the graph, whatever expression
// gave it (an aggregate, a subscript, a CASE), is that node, as a carried variable is. A value that names no
// node of the graph (a deleted node's, one a procedure drew) stays a value, and the pattern matches nothing.
// A single relationship held as the value of a relationship of the graph is that relationship likewise.
void bind_node_values(const executor::CypherExecutor& ex, const MatchParts& clause, ResultRow& row) {
  // Only a projected value can name a node this way.
  if (row.projected.empty()) return;
  for (const Pattern& p : clause.patterns) {
    for (const PatternElement& element : p.elements) {
      if (const auto* node = std::get_if<NodePattern>(&element.v); node != nullptr && node->variable) {
        executor::expression::bind_node_of_value(ex, row, *node->variable);
      } else if (const auto* edge = std::get_if<EdgePattern>(&element.v);
                 edge != nullptr && edge->variable && !edge->var_length && row.edge(*edge->variable) == nullptr) {
        if (const datatypes::Value* held = row.value(*edge->variable))
          if (auto bound = graph_edge_of_value(ex, *held)) row.bind_edge(*edge->variable, *bound);
      }
    }
  }
}

bool opens_from_nothing(const ResultSet& input) {
  if (input.rows.empty()) return true;
  if (input.rows.size() != 1) return false;
  const ResultRow& row = input.rows.front();
  return row.node_bindings.empty() && row.edge_bindings.empty() && row.path_bindings.empty() && row.projected.empty();
}

// A MATCH of one pattern that opens the statement, with a SKIP taken in: its rows are pulled one at a time, the
// skipped ones counted and let go, so only the page is held.
Outcome<ResultSet> skipped_match_page(const executor::CypherExecutor& ex, const MatchParts& clause,
                                      const MatchHints& hints, ResultSet input, executor::expression::StepWhere where,
                                      const MatchListNames* planned_names) {
  MatchRowStream stream(ex, clause.patterns.front(), where, pattern_hints_of(hints, 0),
                        planned_names != nullptr ? &planned_names->of(0) : nullptr);
  ResultSet out;
  out.columns = std::move(input.columns);
  const std::uint64_t wanted = hints.limit ? *hints.limit - std::min(*hints.limit, hints.skip) : UINT64_MAX;
  std::uint64_t seen = 0;
  std::uint64_t bytes = 0;
  while (out.rows.size() < wanted) {
    auto next = stream.next();
    if (!next) return executor::fail(std::move(next.error()));
    if (*next == nullptr) break;
    if (seen++ < hints.skip) continue;
    if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 1, "rows", "MATCH"); !ok)
      return executor::fail(std::move(ok.error()));
    bytes += executor::estimated_row_bytes(**next);
    if (auto ok = executor::check_materialised_bytes(ex.budget, bytes, "MATCH"); !ok)
      return executor::fail(std::move(ok.error()));
    out.rows.push_back(**next);
  }
  return out;
}

Outcome<ResultSet> execute_match_rows(const executor::CypherExecutor& ex, const MatchParts& clause,
                                      const MatchHints& hints, ResultSet input,
                                      executor::expression::StepWhere given_where, RowJoin row_join,
                                      const MatchListNames* planned_names);

}  // namespace

Outcome<ResultSet> execute_match(const executor::CypherExecutor& ex, const MatchParts& clause, const MatchHints& hints,
                                 ResultSet input, executor::expression::StepWhere given_where, RowJoin row_join,
                                 const MatchListNames* planned_names) {
  if (hints.skip == 0)
    return execute_match_rows(ex, clause, hints, std::move(input), given_where, row_join, planned_names);
  executor::expression::StepWhere where = given_where;
  if (clause.where != nullptr && given_where.written != clause.where)
    where = executor::expression::StepWhere(*clause.where);
  if (clause.patterns.size() == 1 && clause.path_assignments.empty() && hints.node_anchors.empty() &&
      !hints.distinct_node && opens_from_nothing(input)) {
    return skipped_match_page(ex, clause, hints, std::move(input), where, planned_names);
  }
  // Any other shape makes the skipped rows too and drops them here.
  auto rows = execute_match_rows(ex, clause, hints, std::move(input), given_where, row_join, planned_names);
  if (!rows) return rows;
  const auto dropped = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(hints.skip, rows->rows.size()));
  rows->rows.erase(rows->rows.begin(), rows->rows.begin() + dropped);
  return rows;
}

namespace {

Outcome<ResultSet> execute_match_rows(const executor::CypherExecutor& ex, const MatchParts& clause,
                                      const MatchHints& hints, ResultSet input,
                                      executor::expression::StepWhere given_where, RowJoin row_join,
                                      const MatchListNames* planned_names) {
  // The clause's own WHERE runs; a caller that gave it without its prepared test has it run as written.
  executor::expression::StepWhere where = given_where;
  if (clause.where != nullptr && given_where.written != clause.where)
    where = executor::expression::StepWhere(*clause.where);
  for (const PathAssignment& assignment : clause.path_assignments)
    if (assignment.is_shortest_path) return execute_shortest_path_match(ex, clause, assignment, std::move(input), where);
  // The WHERE reads every row the clause makes, inside the joins and after them, through one binding.
  const executor::expression::BoundReads bound_where =
      where ? executor::expression::bind_where(ex, where) : executor::expression::BoundReads();
  const executor::expression::BoundReadScope where_scope(&bound_where);
  const auto with_relationships = std::count_if(clause.patterns.begin(), clause.patterns.end(),
                                                [](const Pattern& p) { return p.elements.size() >= 2; });
  const bool unique_across_patterns = with_relationships >= 2;

  // A limit hint caps the rows of the whole clause. The pushed WHERE is applied while the single pattern is
  // matched, so the rows counted against the cap are rows the WHERE kept; with path variables the WHERE may
  // read paths that are only bound below, and the cap then waits for the WHERE. A single node is always
  // tested while it is matched: its candidates are then tested on their stored cells, before any row is made.
  const std::optional<std::uint64_t> limit = hints.limit;
  const bool one_pattern = clause.patterns.size() == 1 && clause.path_assignments.empty();
  const bool single_node = one_pattern && clause.patterns.front().elements.size() == 1;
  const executor::expression::StepWhere inner_where =
      (limit || single_node) && one_pattern ? where : executor::expression::StepWhere();
  const bool cap_in_join = limit && (!where || inner_where);
  const auto reached_limit = [&](const ResultSet& rows) { return limit && rows.rows.size() >= *limit; };

  std::vector<ResultRow> incoming = std::move(input.rows);
  if (incoming.empty()) incoming.emplace_back();
  // Built once for the whole call and dropped with it: the graph does not change while a MATCH reads it.
  std::vector<PatternJoin> joins;
  joins.reserve(clause.patterns.size());
  const bool indexed = row_join == RowJoin::Indexed && incoming.size() >= pattern::kIndexedJoinMinRows;
  for (std::size_t j = 0; j < clause.patterns.size(); ++j) {
    // A later pattern joins the rows the earlier ones made, however few rows came in.
    PatternJoin& join = joins.emplace_back();
    join.matcher = pattern::statement_matcher(ex, "MATCH expansion");
    join.reads = pattern_reads(clause.patterns[j], j == 0 ? incoming.size() : 2);
    // `joins` is reserved: the join and its own names stay put.
    if (planned_names != nullptr) {
      join.names = &planned_names->of(j);
      join.writer.write_names_of(*join.names, MatchRowWriter::Names::KeptByThePlan);
    } else {
      join.names = &join.own_names.emplace(clause.patterns[j]);
      join.writer.write_names_of(*join.names, MatchRowWriter::Names::OfTheCall);
    }
    join.matcher.element_slots = join.names->slots();
    // The working rows, the matches and the rows made from them hold node and edge numbers and owned values:
    // between two matches nothing here refers into a record. An expression that runs this clause's work
    // for its own pattern holds the statement's release meanwhile.
    join.matcher.release = ex.record_release;
    join.matcher.pattern_hints = pattern_hints_of(hints, j);
    if (indexed)
      join.table = pattern::build_indexed_join_table(*ex.graph, clause.patterns[j], incoming.size(),
                                                     ex.budget.max_materialised_bytes);
    if (join.table) join.table_slot = join.names->slot_of(join.table->variable).value_or(0);
  }
  ResultSet out;
  out.columns = std::move(input.columns);
  std::uint64_t step = 0;
  std::uint64_t bytes = 0;
  // With the planner's distinct-node hint only the first row of each node of that variable is kept: the
  // projection reads nothing else and ignores repeats. Rows are dropped only after the WHERE tested them.
  const DistinctNodeHint* distinct_hint = hints.distinct_node ? &*hints.distinct_node : nullptr;
  const executor::expression::LearntName distinct_read(distinct_hint != nullptr ? std::string_view(distinct_hint->var)
                                                                                : std::string_view());
  hashing::FlatHashSet<NodeIndex> distinct_seen;
  for (ResultRow& row : incoming) {
    if (reached_limit(out)) break;
    std::vector<Partial> working(1);
    working.front().row = std::move(row);
    bind_element_id_anchors(*ex.graph, hints, working.front().row);
    bind_node_values(ex, clause, working.front().row);
    const std::optional<std::uint64_t> cap =
        cap_in_join ? std::optional<std::uint64_t>(*limit - out.rows.size()) : std::nullopt;
    // Only the last pattern's join is capped: a partial row of an earlier pattern may find no match in a later
    // one, so cutting an earlier working set could lose rows the limit still wants.
    for (std::size_t j = 0; j < clause.patterns.size(); ++j) {
      const Pattern& p = clause.patterns[j];
      const bool last = j + 1 == clause.patterns.size();
      auto joined = join_pattern(ex, p, joins[j], std::move(working), unique_across_patterns,
                                 last ? cap : std::nullopt, last ? inner_where : executor::expression::StepWhere());
      if (!joined) return executor::fail(std::move(joined.error()));
      working = std::move(*joined);
      if (working.empty()) break;
    }
    storage::reserve_ahead(out.rows, out.rows.size() + working.size());
    for (Partial& partial : working) {
      if (reached_limit(out)) break;
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (ex.record_release != nullptr) ex.record_release->at_release_point();
      for (const PathAssignment& assignment : clause.path_assignments) {
        if (assignment.pattern_index < partial.walks.size()) {
          const auto& [start, walk] = partial.walks[assignment.pattern_index];
          partial.row.bind_path(assignment.variable, walk_path(start, walk, ex.identity_tracker));
        }
      }
      if (where && !inner_where) {
        auto truth = executor::expression::evaluate_where(ex, where, partial.row);
        if (!truth) return executor::fail(std::move(truth.error()));
        if (*truth != true) continue;
      }
      if (distinct_hint != nullptr) {
        const executor::NodeBinding* node = distinct_read.node(partial.row);
        if (node != nullptr && !distinct_seen.insert(node->node).second) continue;
      }
      if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 1, "rows", "MATCH"); !ok)
        return executor::fail(std::move(ok.error()));
      bytes += executor::estimated_row_bytes(partial.row);
      if (auto ok = executor::check_materialised_bytes(ex.budget, bytes, "MATCH"); !ok)
        return executor::fail(std::move(ok.error()));
      out.rows.push_back(std::move(partial.row));
    }
  }
  return out;
}

}  // namespace

Outcome<ResultSet> execute_optional_match(const executor::CypherExecutor& ex, const MatchParts& clause,
                                          const MatchHints& hints, ResultSet input, const WhereTest* prepared_where,
                                          const MatchListNames* planned_names) {
  std::vector<ResultRow> incoming = std::move(input.rows);
  if (incoming.empty()) incoming.emplace_back();
  ResultSet out;
  out.columns = input.columns;
  std::uint64_t bytes = 0;
  const auto keep = [&](ResultRow r) -> executor::Status {
    if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), 1, "rows", "OPTIONAL MATCH"); !ok) return ok;
    bytes += executor::estimated_row_bytes(r);
    if (auto ok = executor::check_materialised_bytes(ex.budget, bytes, "OPTIONAL MATCH"); !ok) return ok;
    out.rows.push_back(std::move(r));
    return {};
  };
  for (ResultRow& row : incoming) {
    ResultSet one;
    one.rows.push_back(row);
    auto matched = execute_match(ex, clause, hints, std::move(one), own_where(clause, prepared_where),
                                 RowJoin::Indexed, planned_names);
    if (!matched) return executor::fail(std::move(matched.error()));
    if (!matched->rows.empty()) {
      for (ResultRow& r : matched->rows)
        if (auto ok = keep(std::move(r)); !ok) return executor::fail(std::move(ok.error()));
      continue;
    }
    // No match: the row survives once, every variable the clause would have introduced reading as null.
    const auto bind_null = [&row](const std::optional<std::string>& name) {
      if (name && !row.node(*name) && !row.edge(*name) && !row.path(*name) && row.value(*name) == nullptr)
        row.bind_value(*name, datatypes::Value::null());
    };
    for (const Pattern& p : clause.patterns) {
      for (const PatternElement& element : p.elements) {
        if (const auto* node = std::get_if<NodePattern>(&element.v)) bind_null(node->variable);
        else bind_null(std::get<EdgePattern>(element.v).variable);
      }
    }
    for (const PathAssignment& assignment : clause.path_assignments) bind_null(assignment.variable);
    if (auto ok = keep(std::move(row)); !ok) return executor::fail(std::move(ok.error()));
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement
