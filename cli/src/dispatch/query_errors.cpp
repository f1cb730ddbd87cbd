/*
 * Rewrites an engine failure into text that fits this command. Refusals of writes and LOAD CSV are
 * recognised first, then timeouts, and whatever remains goes through the ceiling advice.
 * Recognition compares against the engine's own text constants, not copies of them.
 */
#include "dispatch/query_errors.hpp"

#include "graph/engine/engine.hpp"

namespace vantrel::cli {

namespace {

namespace engine = tessel::graph::engine;

// How this command lifts its deadline, in place of the library's deadline options the engine's texts name.
constexpr std::string_view kLongerRunAdvice =
    "To allow a longer run, give a larger --timeout SECONDS (180 when it is left out, at most 1000000000).";

constexpr std::string_view kAnchorAdvice =
    "Hints: anchor the query with MATCH (n {id: ...}) or a pattern property matching an indexed column (e.g. "
    "MATCH (n {label: 'X'})). ";

// Where a procedure's timeout text ends its deadline sentence; its own hints (scoping, sampling) follow.
constexpr std::string_view kProcedureDeadlineSentenceEnd = "0 means no deadline. ";
// Guarantees that the search in the timeout branch succeeds; without a match, npos plus the length
// would wrap to a wrong offset.
static_assert(engine::kProcedureTimeoutText.find(kProcedureDeadlineSentenceEnd) != std::string_view::npos);

constexpr std::string_view kCeilingAdvice =
    "Add a LIMIT clause or narrow the pattern; the command line has no option that raises this ceiling.";

}  // namespace

std::string query_error_text(const tessel::error::EngineError& error) {
  namespace variant = tessel::error::variant;
  // The whole text must match, since the same error kind also carries unrelated failures, which
  // fall through to the end.
  if (const auto* argument = error.get_if<variant::Argument>(); argument && argument->text == engine::kReadWithMutationText)
    return std::string(kQueryReadOnlyText);
  if (const auto* execution = error.get_if<variant::CypherExecution>();
      execution && execution->message == engine::kLoadCsvUnsupportedText)
    return std::string(kQueryReadOnlyText);
  if (const auto* execution = error.get_if<variant::CypherExecution>();
      execution && execution->message == engine::kLoadCsvDisabledText)
    return std::string(kQueryLoadCsvOffText);
  if (const auto* timeout = error.get_if<tessel::error::variant::CypherTimeout>()) {
    // An elapsed 5003 with a limit of 5000 reads " (elapsed 5003ms, limit 5000ms). ", spaced to
    // sit between the opening words and the advice.
    const std::string elapsed = " (elapsed " + std::to_string(timeout->elapsed_ms) + "ms, limit " +
                                std::to_string(timeout->limit_ms) + "ms). ";
    const std::string_view message = timeout->message;
    if (message.starts_with(engine::kProcedureTimeoutText)) {
      // The message begins with the asserted text, so the first match lies inside that prefix.
      // Cutting after it drops the engine's deadline sentence and keeps the procedure's own hints.
      const std::size_t hints = message.find(kProcedureDeadlineSentenceEnd) + kProcedureDeadlineSentenceEnd.size();
      return "CALL procedure timed out" + elapsed + std::string(kLongerRunAdvice) + " " +
             std::string(message.substr(hints));
    }
    return "Query timed out" + elapsed + std::string(kAnchorAdvice) + std::string(kLongerRunAdvice);
  }
  return engine::with_front_end_ceiling_advice(error.message(), kCeilingAdvice);
}

}  // namespace vantrel::cli
