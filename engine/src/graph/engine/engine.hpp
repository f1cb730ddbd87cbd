#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/engine_error.hpp"
#include "graph/algorithms/procedure_timeout.hpp"
#include "graph/engine/graphs.hpp"
#include "graph/languages/cypher/executor/budget_defaults.hpp"
#include "graph/languages/cypher/executor/load_csv_access.hpp"
#include "graph/languages/cypher/executor/operators/result/cypher_result.hpp"
#include "graph/languages/cypher/parser/query_inspection.hpp"
#include "graph/languages/cypher/parser/query_output_format.hpp"
#include "graph/languages/cypher/statement/execute_options.hpp"
#include "graph/languages/cypher/statement/query_defaults.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

namespace tessel::graph::languages::cypher {
struct ParsedStatement;
}

// The engine object and what a front end (the command line, the Python module, the servers) does through
// it. Everything that outlives one statement and is shared between statements (the parse cache, the plan
// caches with their admission table, the compiled regular expressions, the query pool) belongs to an engine,
// not to the process, so a host decides how many engines it has, how long each lives and how wide its query
// pool may grow. A front end makes one engine and hands it to every statement it runs. This header names the
// caches, the pool and the statement drivers without defining them: a front end compiles the records it reads
// (a statement's options, its result, what a text is) and the texts it words, never the planner or the
// operators, so an edit of those rebuilds the engine's own units alone.
namespace tessel::graph::engine {

using QueryOptions = languages::cypher::statement::ExecuteOptions;
using languages::cypher::QueryInspection;
using QueryResult = languages::cypher::statement::CypherResult;

// The deadline of a statement whose caller names none, in milliseconds.
inline constexpr std::uint64_t kDefaultQueryTimeoutMs = languages::cypher::statement::kDefaultTimeoutMs;

// The bound on the estimated bytes of each structure a statement materialises when its caller names none.
inline constexpr std::uint64_t kDefaultIntermediateBytes = languages::cypher::executor::kDefaultMaterialisedBytes;

class Engine {
 public:
  // `query_threads`: the width of the query pool; none takes it from TESSEL_QUERY_THREADS or the available
  // parallelism when the pool first starts.
  explicit Engine(std::optional<std::uint64_t> query_threads = std::nullopt);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Runs one read statement on `graph` with this engine's caches and pool (whatever `options.engine` holds).
  std::expected<QueryResult, error::EngineError> query(const dir_graph::DirGraph& graph, std::string_view text,
                                                       QueryOptions options);

  // The syntax records and binding of `text` as this engine's parse cache keeps them (parsed now when the cache
  // lacks them), shared and never changed: a reader of a statement it is about to run reads the parse its run
  // finds, so the text is parsed once for both. A text that does not parse fails with the parser's error.
  std::expected<std::shared_ptr<const languages::cypher::ParsedStatement>, error::EngineError> parsed(
      std::string_view text);

  // What `text` is (inspect_query), read through this engine's parse cache: a front end that asks it before
  // it runs the statement parses the text once for both.
  std::expected<QueryInspection, error::EngineError> inspect(std::string_view text);

  // Whether `text` sets its own FOR context, read from its parse through this engine's parse cache: a text that
  // parses sets one when its records hold one; a text that tokenizes but does not parse sets one when its first
  // token after any EXPLAIN and PROFILE is the word FOR; any other text sets none. A front end asks this before
  // it adds a context of its own to a text it did not write.
  bool sets_own_context(std::string_view text);

  // `failure` of the statement `text` worded for that statement: a refusal whose advice does not fit it (adding
  // a LIMIT to a statement that has one) says what does. Other failures are returned as they are.
  error::EngineError worded_for_statement(std::string_view text, error::EngineError failure);

  // The parts a statement driver borrows for the length of one statement.
  languages::cypher::statement::EngineResources resources();

  // The embedder the host registers with this engine: statements run through it embed their query texts
  // with it unless their options name another; without one they use the graph's own.
  void set_embedder(std::shared_ptr<embeddings::EmbedderHolder> embedder);
  const std::shared_ptr<embeddings::EmbedderHolder>& embedder() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The result as CSV text.
std::string result_csv(const QueryResult& result);

// What LOAD CSV may read: nothing unless the front end grants a directory (or every file).
using languages::cypher::executor::LoadCsvAccess;

// Texts of the engine's refusals that a front end recognises to word them its own way.
using algorithms::kProcedureTimeoutText;
using languages::cypher::executor::kLoadCsvDisabledText;
using languages::cypher::executor::kSafetyCeilingAdvice;
using languages::cypher::statement::kLoadCsvUnsupportedText;
using languages::cypher::statement::kReadWithMutationText;

// A failure's text with the end of the safety-ceiling text, which names the work budget settings of the
// engine's own library interface, replaced by `advice`: what the front end offers instead. Other texts are
// returned as they are.
std::string with_front_end_ceiling_advice(std::string text, std::string_view advice);

// What a statement is (its literal LIMIT counts, whether it writes), told without running it.
using languages::cypher::inspect_query;
using languages::cypher::QueryOutputFormat;

}  // namespace tessel::graph::engine
