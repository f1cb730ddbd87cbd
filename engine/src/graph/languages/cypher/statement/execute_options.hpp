#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "graph/languages/cypher/executor/load_csv_access.hpp"
#include "param/query_params.hpp"

namespace tessel::graph::parallel {
class QueryPool;
}
namespace tessel::graph::embeddings {
class EmbedderHolder;
}
namespace tessel::graph::languages::cypher {
class ParseCache;
}
namespace tessel::graph::languages::cypher::planner {
class PlanCaches;
}
namespace tessel::graph::languages::cypher::executor::expression {
class RegexCache;
}

// What the caller of a statement chooses for its run: the engine's parts it borrows, its bounds, its deadline
// and cancel flag, its parameters and what LOAD CSV may read; and the texts of the refusals that come before
// anything runs. It names the engine's parts without defining them, so that a caller sets up a run without
// compiling the planner or the operators.
namespace tessel::graph::languages::cypher::statement {

// What a statement borrows from the engine that runs it: the parse and plan caches, the compiled regular
// expressions and the query pool. A driver called without them parses and plans every statement afresh,
// compiles each pattern for its one use and runs its parallel regions on the data-parallel library's default
// pool.
struct EngineResources {
  ParseCache* parse_cache = nullptr;
  planner::PlanCaches* plan_caches = nullptr;
  parallel::QueryPool* query_pool = nullptr;
  executor::expression::RegexCache* regex_cache = nullptr;
};

struct ExecuteOptions {
  EngineResources engine;
  std::optional<std::uint64_t> max_work_units;
  // The bound on the estimated bytes of each structure the statement materialises; none: the default.
  std::optional<std::uint64_t> max_materialised_bytes;
  // The bound on the estimated bytes one write statement adds to the graph (nodes, relationships and the
  // property values it creates or sets); none: the default, 512 MiB. Reads ignore it.
  std::optional<std::uint64_t> max_write_bytes;
  // For tests of what a write leaves behind when it fails part way: called with the ordinal (from 1) of each
  // charge against the write's byte bound (one per node, relationship, property value or label, before it is
  // written). A test throws std::bad_alloc from it to stand for a failed allocation, or sets the cancel flag.
  std::function<void(std::uint64_t)> write_charge_hook;
  std::optional<std::uint64_t> row_limit;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The instant the deadline was computed from; the timeout error reports elapsed and limit against it.
  std::optional<std::chrono::steady_clock::time_point> started_at;
  const param::QueryParams* params = nullptr;
  std::shared_ptr<const std::atomic<std::uint8_t>> cancel;
  bool parallel = false;
  // Runs the statement clause by clause, as planned with no fused operator: the baseline the fused
  // operators are compared against.
  bool fusions_off = false;
  // Optimizer passes switched off by name for this statement (never served from or put in the plan cache):
  // a statement with one fusion off is the baseline that fusion is compared against.
  std::set<std::string> skip_passes;
  // Runs without the statement's node-geometry cache: the baseline the cache is measured against.
  bool node_geometry_cache_off = false;
  // The files LOAD CSV may read and the size of one record. Statements may come from outside, so no file is
  // readable unless the embedding program grants access (an import directory, or every file).
  executor::LoadCsvSettings load_csv;
  // The embedder that turns query texts into vectors; none: the one registered with the graph.
  std::shared_ptr<embeddings::EmbedderHolder> embedder;
  // Set when the statement was planned once already and its planner warnings went to standard error then.
  bool planner_warnings_printed = false;
};

inline constexpr std::string_view kReadWithMutationText =
    "execute_read called with a mutation query (CREATE/SET/DELETE/REMOVE/MERGE, CREATE INDEX/DROP INDEX) \u2014 use "
    "execute_mut against a mutable graph view";

// LOAD CSV runs only at the head of a statement, where the batch driver takes it; a statement holding one
// anywhere else (a UNION arm, a CALL { } body) is refused before anything runs.
inline constexpr std::string_view kLoadCsvUnsupportedText =
    "LOAD CSV is not supported by this engine build's read path";

}  // namespace tessel::graph::languages::cypher::statement
