/*
 * Pins the text the query command prints for engine errors. Each test builds an EngineError by
 * hand, passes it to query_error_text and compares the whole string, so no query is run. Advice
 * that fits only the engine's own interface is replaced by advice about command-line options,
 * while other errors keep the engine's message. Where a rewrite depends on engine wording, the
 * input is built from the engine's own constants, so a change there reaches these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "dispatch/query_errors.hpp"
#include "graph/algorithms/algorithm_scope.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/statement/execute.hpp"

namespace vantrel::cli {
namespace {

namespace executor = tessel::graph::languages::cypher::executor;
namespace variant = tessel::error::variant;
using tessel::error::EngineError;

TEST(QueryErrors, TimeoutNamesTheCommandLinesOwnOption) {
  // The first number is the elapsed time and the second the limit, both in milliseconds.
  const EngineError error(variant::CypherTimeout{2004, 2000, std::string(executor::kQueryTimedOutText)});
  const std::string text = query_error_text(error);
  EXPECT_EQ(text,
            "Query timed out (elapsed 2004ms, limit 2000ms). Hints: anchor the query with MATCH (n {id: ...}) or a "
            "pattern property matching an indexed column (e.g. MATCH (n {label: 'X'})). To allow a longer run, give "
            "a larger --timeout SECONDS (180 when it is left out, at most 1000000000).");
}

// A procedure's timeout keeps its scoping hint and any hint of its own, and names this command's deadline option.
TEST(QueryErrors, ProcedureTimeoutKeepsItsOwnHints) {
  // The deadline advice goes between the timing sentence and the scoping hint, and anything after
  // that hint, such as the sampling sentence, must survive unchanged.
  const std::string procedure(tessel::graph::algorithms::kProcedureTimeoutText);
  const std::string advice =
      "CALL procedure timed out (elapsed 310ms, limit 300ms). To allow a longer run, give a larger --timeout SECONDS "
      "(180 when it is left out, at most 1000000000). Scope to a subgraph with {node_type: '...', where: '...'} to "
      "run on fewer nodes.";
  EXPECT_EQ(query_error_text(EngineError(variant::CypherTimeout{310, 300, procedure})), advice);
  const std::string sampling = " Or pass {sample_size: N} to estimate the scores from N source nodes.";
  EXPECT_EQ(query_error_text(EngineError(variant::CypherTimeout{310, 300, procedure + sampling})), advice + sampling);
}

TEST(QueryErrors, RowCeilingAdviceNamesNoSettingTheCommandLineLacks) {
  const std::string ceiling =
      "Query materialized 10000001 rows while executing UNWIND, exceeding the safety ceiling of 10000000 rows";
  // The count and the ceiling stay in the message, but the clause about max_work_units and the
  // engine's closing advice are both dropped, as neither names something a user of the command can
  // set.
  const EngineError error(variant::CypherExecution{
      ceiling + " that applies when no max_work_units is set. " + std::string(executor::kSafetyCeilingAdvice),
      std::nullopt});
  EXPECT_EQ(query_error_text(error),
            "Cypher execution error: " + ceiling +
                ". Add a LIMIT clause or narrow the pattern; the command line has no option that raises this ceiling.");
}

TEST(QueryErrors, OtherFailuresKeepTheEngineText) {
  const EngineError error(variant::CypherExecution{"Missing parameter: $a", std::nullopt});
  EXPECT_EQ(query_error_text(error), "Cypher execution error: Missing parameter: $a");
}

// The error is what the engine reports, and the text is the full output expected for it, including
// any prefix.
struct FailureCase {
  const char* name;
  tessel::error::EngineError error;
  std::string text;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class QueryFailureText : public ::testing::TestWithParam<FailureCase> {};

TEST_P(QueryFailureText, SpeaksOfTheCommandNotTheEngineEntryPoints) {
  EXPECT_EQ(query_error_text(GetParam().error), GetParam().text);
}

namespace statement = tessel::graph::languages::cypher::statement;

// The two refusals come as different variants, an argument error and an execution error, yet both
// must end as the same read-only text, without the "Cypher execution error: " prefix. The two
// cases after them use the same variants with other messages, which shows that the rewrite depends
// on the message and not on the variant alone.
const FailureCase kFailureCases[] = {
    {"write_refusal", variant::Argument{std::string(statement::kReadWithMutationText)}, std::string(kQueryReadOnlyText)},
    {"load_csv_refusal", variant::CypherExecution{std::string(statement::kLoadCsvUnsupportedText), std::nullopt},
     std::string(kQueryReadOnlyText)},
    {"other_argument_keeps_its_text", variant::Argument{"bad"}, tessel::error::EngineError(variant::Argument{"bad"}).message()},
    {"other_execution_error_keeps_its_text", variant::CypherExecution{"Unknown function: f", std::nullopt},
     "Cypher execution error: Unknown function: f"},
};

// The case name becomes part of the test name, so it must be unique within the table and free of
// blanks and punctuation other than underscores.
INSTANTIATE_TEST_SUITE_P(Query, QueryFailureText, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::cli
