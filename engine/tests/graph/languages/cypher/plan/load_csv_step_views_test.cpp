// A kept LOAD CSV and a kept FINISH are read through their records: where the file is, the name each record is
// bound to, whether the first line names the fields, the byte that ends a field, what the step adds to the scope,
// whether the statement opens with a load the batch driver takes, what keeps the rest from running in batches,
// and the clause each stands for.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../cypher_test_support.hpp"
#include "kept_step_text.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_batches.hpp"
#include "graph/languages/cypher/parser/cypher_text.hpp"
#include "graph/languages/cypher/planner/planning.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::languages::cypher {
namespace {

std::string terminator_text(std::optional<std::uint8_t> terminator) {
  return terminator ? std::to_string(static_cast<int>(*terminator)) : "default";
}

// What the LOAD CSV and FINISH views and their readers give for the step at `at`, one a line; the scope grows
// over the steps up to it.
std::string load_views_of(const std::vector<PlanStep>& steps, std::size_t at) {
  const PlanStep& step = steps[at];
  std::string out = "kept load: ";
  if (const KeptLoadCsv load = step.kept_load_csv()) {
    const LoadCsvParts parts = *load;
    out += format_expression(parts.source) + "\nas: " + parts.variable + "\nheaders: " +
           (parts.with_headers ? "yes" : "no") + "\nterminator: " + terminator_text(parts.field_terminator);
  } else {
    out += "-";
  }
  const std::string names = testing::scope_after_text(steps, at);
  const std::string standing = testing::standing_for_text(step);
  const std::optional<std::string> blocker =
      statement::load_csv_batch_blocker(std::span<const PlanStep>(steps).subspan(at));
  return out + "\nkeeps LOAD CSV: " + (step.keeps<LoadCsvClause>() ? "yes" : "no") +
         "\nkeeps FINISH: " + (step.keeps<FinishClause>() ? "yes" : "no") +
         "\nfinish: " + (step.kept_finish() ? "yes" : "no") + "\nlabel: " + statement::clause_display_label(step) +
         "\nscope after: " + names + "\nopens with a load: " + (statement::opens_with_load_csv(steps) ? "yes" : "no") +
         "\nbatches blocked from here: " + blocker.value_or("no") + "\nstands for: " + standing;
}

using LoadCase = testing::StepViewCase;

class LoadCsvStepViews : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadCsvStepViews, ReadTheRecordAsTheStepRuns) {
  const LoadCase& c = GetParam();
  // The one parameter a row's source is given by.
  const Plan plan = testing::planned_on_an_empty_graph(c.statement, {{"path", datatypes::Value::string("f.csv")}});
  ASSERT_LT(c.step, plan.steps.size());
  EXPECT_EQ(load_views_of(plan.steps, c.step), c.views);
}

INSTANTIATE_TEST_SUITE_P(
    Plan, LoadCsvStepViews,
    ::testing::Values(
        LoadCase{"WithHeaders", "LOAD CSV WITH HEADERS FROM 'calls.csv' AS row RETURN row.src", 0,
                 "kept load: 'calls.csv'\nas: row\nheaders: yes\nterminator: default\nkeeps LOAD CSV: yes\n"
                 "keeps FINISH: no\nfinish: no\nlabel: LoadCsv (with headers)\nscope after: row\n"
                 "opens with a load: yes\nbatches blocked from here: LOAD CSV cannot appear twice\n"
                 "stands for: LOAD CSV WITH HEADERS FROM 'calls.csv' AS row"},
        LoadCase{"WithoutHeadersFromAParameter", "LOAD CSV FROM $path AS r RETURN r[0]", 0,
                 "kept load: $path\nas: r\nheaders: no\nterminator: default\nkeeps LOAD CSV: yes\n"
                 "keeps FINISH: no\nfinish: no\nlabel: LoadCsv\nscope after: r\nopens with a load: yes\n"
                 "batches blocked from here: LOAD CSV cannot appear twice\nstands for: LOAD CSV FROM $path AS r"},
        LoadCase{"FieldTerminator", "LOAD CSV WITH HEADERS FROM 'f.csv' AS r FIELDTERMINATOR ';' RETURN r", 0,
                 "kept load: 'f.csv'\nas: r\nheaders: yes\nterminator: 59\nkeeps LOAD CSV: yes\nkeeps FINISH: no\n"
                 "finish: no\nlabel: LoadCsv (with headers)\nscope after: r\nopens with a load: yes\n"
                 "batches blocked from here: LOAD CSV cannot appear twice\n"
                 "stands for: LOAD CSV WITH HEADERS FROM 'f.csv' AS r FIELDTERMINATOR ';'"},
        LoadCase{"TabTerminatorWithoutHeaders", "LOAD CSV FROM 'f.tsv' AS r FIELDTERMINATOR '\\t' RETURN r[1]", 0,
                 "kept load: 'f.tsv'\nas: r\nheaders: no\nterminator: 9\nkeeps LOAD CSV: yes\nkeeps FINISH: no\n"
                 "finish: no\nlabel: LoadCsv\nscope after: r\nopens with a load: yes\n"
                 "batches blocked from here: LOAD CSV cannot appear twice\n"
                 "stands for: LOAD CSV FROM 'f.tsv' AS r FIELDTERMINATOR '\\t'"},
        // The steps after the load are what the batch check reads.
        LoadCase{"RowsAfterTheLoad", "LOAD CSV FROM 'f.csv' AS r CREATE (:N {x: r[0]})", 1,
                 "kept load: -\nkeeps LOAD CSV: no\nkeeps FINISH: no\nfinish: no\nlabel: Create\nscope after: r\n"
                 "opens with a load: yes\nbatches blocked from here: no\nstands for: CREATE (:N {x: r[0]})"},
        LoadCase{"FinishAfterAWrite", "MATCH (n:N) SET n.x = 1 FINISH", 2,
                 "kept load: -\nkeeps LOAD CSV: no\nkeeps FINISH: yes\nfinish: yes\nlabel: Finish\nscope after: n\n"
                 "opens with a load: no\nbatches blocked from here: no\nstands for: FINISH"},
        LoadCase{"FinishAfterALoad", "LOAD CSV FROM 'f.csv' AS r CREATE (:N {x: r[0]}) FINISH", 2,
                 "kept load: -\nkeeps LOAD CSV: no\nkeeps FINISH: yes\nfinish: yes\nlabel: Finish\nscope after: r\n"
                 "opens with a load: yes\nbatches blocked from here: no\nstands for: FINISH"},
        LoadCase{"OtherStep", "UNWIND [1, 2] AS x RETURN x", 0,
                 "kept load: -\nkeeps LOAD CSV: no\nkeeps FINISH: no\nfinish: no\nlabel: Unwind\nscope after: x\n"
                 "opens with a load: no\nbatches blocked from here: no\nstands for: UNWIND [1, 2] AS x"}),
    [](const auto& info) { return std::string(info.param.label); });

// A load compares by what it reads: each of the source, the name, the headers and the terminator tells two
// loads apart, and the same text planned twice compares equal.
using LoadPair = testing::StepPairCase;

class LoadCsvStepEquality : public ::testing::TestWithParam<LoadPair> {};

TEST_P(LoadCsvStepEquality, ComparesByWhatItReads) {
  const LoadPair& c = GetParam();
  const Plan left = testing::plan_ok(c.left);
  const Plan right = testing::plan_ok(c.right);
  ASSERT_TRUE(left.steps.front().kept_load_csv());
  EXPECT_EQ(left.steps.front() == right.steps.front(), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Plan, LoadCsvStepEquality,
    ::testing::Values(
        LoadPair{"SameText", "LOAD CSV WITH HEADERS FROM 'a.csv' AS r FIELDTERMINATOR ';' RETURN r",
                 "LOAD CSV WITH HEADERS FROM 'a.csv' AS r FIELDTERMINATOR ';' RETURN r", true},
        LoadPair{"OtherSource", "LOAD CSV FROM 'a.csv' AS r RETURN r", "LOAD CSV FROM 'b.csv' AS r RETURN r", false},
        LoadPair{"OtherName", "LOAD CSV FROM 'a.csv' AS r RETURN 1", "LOAD CSV FROM 'a.csv' AS s RETURN 1", false},
        LoadPair{"HeadersOrNot", "LOAD CSV FROM 'a.csv' AS r RETURN 1",
                 "LOAD CSV WITH HEADERS FROM 'a.csv' AS r RETURN 1", false},
        LoadPair{"OtherTerminator", "LOAD CSV FROM 'a.csv' AS r FIELDTERMINATOR ';' RETURN 1",
                 "LOAD CSV FROM 'a.csv' AS r FIELDTERMINATOR '|' RETURN 1", false},
        LoadPair{"TerminatorOrNone", "LOAD CSV FROM 'a.csv' AS r RETURN 1",
                 "LOAD CSV FROM 'a.csv' AS r FIELDTERMINATOR ',' RETURN 1", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher
