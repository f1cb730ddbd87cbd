#include "dispatch/query_errors.hpp"

#include "graph/engine/engine.hpp"

namespace vantrel::cli {

namespace {

namespace engine = tessel::graph::engine;

constexpr std::string_view kTimeoutAdvice =
    "Hints: anchor the query with MATCH (n {id: ...}) or a pattern property matching an indexed column (e.g. "
    "MATCH (n {label: 'X'})). To allow a longer run, give a larger --timeout SECONDS (180 when it is left out, "
    "at most 1000000000).";

// The procedure's own hints after the engine's deadline text, which names the library's deadline options.
constexpr std::string_view kProcedureTimeoutAdvice =
    "To allow a longer run, give a larger --timeout SECONDS (180 when it is left out, at most 1000000000). Scope to "
    "a subgraph with {node_type: '...', where: '...'} to run on fewer nodes.";

constexpr std::string_view kCeilingAdvice =
    "Add a LIMIT clause or narrow the pattern; the command line has no option that raises this ceiling.";

}  // namespace

std::string query_error_text(const tessel::error::EngineError& error) {
  namespace variant = tessel::error::variant;
  if (const auto* argument = error.get_if<variant::Argument>(); argument && argument->text == engine::kReadWithMutationText)
    return std::string(kQueryReadOnlyText);
  if (const auto* execution = error.get_if<variant::CypherExecution>();
      execution && execution->message == engine::kLoadCsvUnsupportedText)
    return std::string(kQueryReadOnlyText);
  if (const auto* execution = error.get_if<variant::CypherExecution>();
      execution && execution->message == engine::kLoadCsvDisabledText)
    return std::string(kQueryLoadCsvOffText);
  if (const auto* timeout = error.get_if<tessel::error::variant::CypherTimeout>()) {
    const std::string elapsed = " (elapsed " + std::to_string(timeout->elapsed_ms) + "ms, limit " +
                                std::to_string(timeout->limit_ms) + "ms). ";
    const std::string_view message = timeout->message;
    if (message.starts_with(engine::kProcedureTimeoutText))
      return "CALL procedure timed out" + elapsed + std::string(kProcedureTimeoutAdvice) +
             std::string(message.substr(engine::kProcedureTimeoutText.size()));
    return "Query timed out" + elapsed + std::string(kTimeoutAdvice);
  }
  return engine::with_front_end_ceiling_advice(error.message(), kCeilingAdvice);
}

}  // namespace vantrel::cli
