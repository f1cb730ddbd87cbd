#include "dispatch/query_errors.hpp"

#include "graph/engine/engine.hpp"

namespace vantrel::cli {

namespace {

namespace engine = tessel::graph::engine;

constexpr std::string_view kTimeoutAdvice =
    "Hints: anchor the query with MATCH (n {id: ...}) or a pattern property matching an indexed column (e.g. "
    "MATCH (n {label: 'X'})). To allow a longer run, give a larger --timeout SECONDS (180 when it is left out, "
    "at most 1000000000).";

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
    return "Query timed out (elapsed " + std::to_string(timeout->elapsed_ms) + "ms, limit " +
           std::to_string(timeout->limit_ms) + "ms). " + std::string(kTimeoutAdvice);
  }
  return engine::with_front_end_ceiling_advice(error.message(), kCeilingAdvice);
}

}  // namespace vantrel::cli
