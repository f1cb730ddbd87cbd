// affected_tests: the test files that reach changed files through imports.
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/languages/cypher/executor/list_args.hpp"
#include "graph/languages/cypher/procedures/analysis_support.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::procedures::analysis {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// Applies when `max_depth` is absent or is neither an integer nor a float.
constexpr std::uint64_t kDefaultMaxDepth = 10;

// Items that are not strings are dropped without an error, so `['a.py', 3]` leaves just `a.py`,
// and a list with no strings at all ends as an empty list of paths.
void append_texts(const Value::List& items, std::vector<std::string>& out) {
  for (const Value& item : items)
    if (item.is(ValueKind::String)) out.push_back(item.as_string());
}

// Accepts a list, a list written out as text, or one bare path. An absent `files` or a value of
// another kind is an error, whereas an empty list is a valid result that the caller answers with
// no rows.
executor::Outcome<std::vector<std::string>> changed_paths(std::string_view name, const ProcedureArgs& args) {
  const Value* files = argument(args, "files");
  if (files == nullptr)
    return executor::fail(call_prefix(name) + "missing required parameter 'files'. Use map syntax \u2014 e.g. CALL " +
                          std::string(name) + "({files: ['src/foo.py'], max_depth: 5}).");
  std::vector<std::string> paths;
  if (files->is(ValueKind::String)) {
    // The first character decides the case: `['a.py', 'b.py']` passed as text goes to the list
    // parser, while `src/a.py` is taken whole as one path. A path that itself begins with `[`
    // would therefore be read as list text.
    if (files->as_string().starts_with("[")) {
      append_texts(executor::parse_list_literal_text(*files), paths);
    } else {
      paths.push_back(files->as_string());
    }
  } else if (files->is(ValueKind::List)) {
    append_texts(files->as_list(), paths);
  } else {
    return executor::fail(call_prefix(name) + "parameter 'files' must be a list of file paths (got " +
                          datatypes::value_debug(*files) + ").");
  }
  return paths;
}

// Turns the argument into an unsigned hop limit without ever failing. Integers below 1 become 0,
// and 0 stops the search before its first hop, so the call then has no rows.
std::uint64_t max_depth(const ProcedureArgs& args) {
  const Value* value = argument(args, "max_depth");
  if (value == nullptr) return kDefaultMaxDepth;
  if (value->is(ValueKind::Int64)) return value->as_int64() < 1 ? 0 : static_cast<std::uint64_t>(value->as_int64());
  if (value->is(ValueKind::Float64)) {
    // Fractions are cut toward zero before the range checks: 2.9 gives 2 and 0.5 gives 0. NaN and
    // values outside the unsigned range must be caught before the cast below, because converting
    // them is undefined behaviour.
    const double d = std::trunc(value->as_float64());
    if (std::isnan(d) || d <= 0) return 0;
    // 2^64 is the first double past the unsigned range.
    if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(d);
  }
  return kDefaultMaxDepth;
}

}  // namespace

// Walks import edges backwards from the changed files, then keeps the reached nodes that are
// tests.
ProcedureRows affected_tests(const executor::CypherExecutor& ex, std::string_view name, const ProcedureArgs& args,
                             const std::vector<YieldItem>& items) {
  auto paths = changed_paths(name, args);
  if (!paths) return executor::fail(std::move(paths.error()));
  // Returns before the YIELD names are looked at, so an empty change list gives no rows even when
  // neither `test_file` nor `depth` is yielded.
  if (paths->empty()) return std::vector<executor::ResultRow>{};
  const std::uint64_t depth_limit = max_depth(args);
  const auto file_name = executor::yield_output_name(items, "test_file");
  const auto depth_name = executor::yield_output_name(items, "depth");
  if (!file_name && !depth_name)
    return executor::fail(call_prefix(name) + "must YIELD at least one of 'test_file', 'depth'.");
  const dir_graph::DirGraph& graph = *ex.graph;
  const storage::GraphBackend& backend = graph_backend(graph);
  const std::vector<std::uint32_t> files = nodes_of_type(graph, "File");
  if (files.empty()) return std::vector<executor::ResultRow>{};

  // Maps a node's id text to its node, so that the given paths can be matched by exact text. If
  // two File nodes share an id, the later one in the scan wins.
  hashing::FlatHashMap<std::string, std::uint32_t> file_by_path;
  // Counts on through both loops below, so the periodic deadline check sees one rising sequence
  // rather than starting again at zero for the search.
  std::uint64_t steps = 0;
  for (const std::uint32_t node : files) {
    if (auto ok = executor::check_deadline_periodic(ex, steps++); !ok) return executor::fail(std::move(ok.error()));
    if (const auto view = storage::storage_node_view(backend, node))
      if (auto id = node_id_string(*view)) file_by_path.insert_or_assign(std::move(*id), node);
  }

  // Breadth first, so that every node is recorded at its smallest depth and expanded once.
  hashing::FlatHashMap<std::uint32_t, std::uint64_t> depth_of;
  // Holds nodes still to be expanded, each with the depth already recorded for it in `depth_of`.
  std::deque<std::pair<std::uint32_t, std::uint64_t>> queue;
  for (const std::string& path : *paths) {
    const auto found = file_by_path.find(path);
    // Paths that match no File node are skipped silently. A path given twice is queued once,
    // because the second `emplace` reports that the node is already present.
    if (found == file_by_path.end() || !depth_of.emplace(found->second, 0).second) continue;
    queue.emplace_back(found->second, 0);
  }
  while (!queue.empty()) {
    const auto [node, depth] = queue.front();
    queue.pop_front();
    if (auto ok = executor::check_deadline_periodic(ex, steps++); !ok) return executor::fail(std::move(ok.error()));
    // A node at the limit stays in the result but is not expanded. With `max_depth` 1, a changed
    // file at 0 is expanded, its importers are recorded at 1, and their own importers are never
    // visited.
    if (depth >= depth_limit) continue;
    storage::NodeEdges edges = storage::storage_node_edges(backend, node, storage::Direction::Incoming);
    while (const auto edge = edges.next()) {
      if (edge->connection_type != kImportsKey) continue;
      // The first recorded depth stands, and a node already present is not queued again, which
      // also ends the walk when files import each other in a cycle.
      if (depth_of.emplace(edge->source, depth + 1).second) queue.emplace_back(edge->source, depth + 1);
    }
  }

  std::vector<std::pair<std::string, std::uint64_t>> tests;
  for (const auto& [node, depth] : depth_of) {
    // Depth 0 marks the changed files themselves; they are left out even when they are tests.
    if (depth == 0) continue;
    const auto view = storage::storage_node_view(backend, node);
    if (!view || !is_test_node(*view)) continue;
    if (auto id = node_id_string(*view)) tests.emplace_back(std::move(*id), depth);
  }
  // The hash map has no useful order, so sorting by path, then depth, is what makes the row order
  // repeatable.
  std::sort(tests.begin(), tests.end());
  std::vector<executor::ResultRow> rows;
  rows.reserve(tests.size());
  for (const auto& [path, depth] : tests) {
    executor::ResultRow& row = rows.emplace_back();
    if (file_name) row.bind_value(*file_name, Value::string(path));
    if (depth_name) row.bind_value(*depth_name, Value::int64(static_cast<std::int64_t>(depth)));
  }
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures::analysis
