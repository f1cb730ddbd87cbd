#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "../executor/executor_test_support.hpp"
#include "../statement/code_graph_fixture.hpp"
#include "graph/languages/cypher/executor/retrieval_report.hpp"
#include "graph/languages/cypher/pattern/row_filter_installation.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "support/valid_time_declarations.hpp"

// The statement's row filter and instant installed once, the filter retrieval reads, the constant trailing
// arguments of scoring calls and the retrieval report.
namespace tessel::graph::languages::cypher::pattern {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using executor::testing::expr_of;
using executor::testing::query_of;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using features::temporal::testing::day;
using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;

dir_graph::SharedGraph declared_graph() {
  dir_graph::SharedGraph graph_handle = statement::testing::shared_code_graph();
  DirGraph& graph = *graph_handle;
  declare_node_valid_time(graph, "Function",
                          TemporalConfig{"vf", "vt", ValidityConvention::HalfOpen, std::nullopt, std::nullopt});
  declare_relationship_valid_time(graph, "CALLS",
                                  TemporalConfig{"since", "until", ValidityConvention::Closed, "File", std::nullopt});
  return graph_handle;
}

executor::CypherExecutor executor_over(const DirGraph& graph) {
  static const param::QueryParams kNoParams;
  executor::CypherExecutor ex;
  ex.graph = &graph;
  ex.params = &kNoParams;
  ex.functions = &executor::scalar_functions::engine_scalar_functions();
  return ex;
}

std::optional<StatementContext> context_of(std::string_view text) { return query_of(text).context; }

// Sets the endpoint-index cap for one test; a cap of 0 declines every index, so every declaration stays a guard.
class IndexCapScope {
 public:
  explicit IndexCapScope(const char* cap) { ::setenv(kVariable, cap, 1); }
  ~IndexCapScope() { ::unsetenv(kVariable); }
  IndexCapScope(const IndexCapScope&) = delete;
  IndexCapScope& operator=(const IndexCapScope&) = delete;

 private:
  static constexpr const char* kVariable = "TESSEL_TEMPORAL_INDEX_MAX_BYTES";
};

TEST(RowFilterInstallation, InstallsTheDeclaredGuardsAndTheInstantOnce) {
  const IndexCapScope no_index("0");
  const dir_graph::SharedGraph graph_handle = declared_graph();
  const DirGraph& graph = *graph_handle;
  const executor::CypherExecutor ex = executor_over(graph);
  ASSERT_TRUE(resolve_valid_time_context(ex, context_of("FOR VALID_TIME AS OF date('2020-06-01') RETURN 1")));
  const RowFilter* installed = ex.valid_time->filter();
  ASSERT_NE(installed, nullptr);
  ASSERT_EQ(installed->node_guards.size(), 1u);
  EXPECT_EQ(installed->node_guards.front().label, storage::InternedKey::from_name("Function"));
  EXPECT_EQ(installed->node_guards.front().bounds.convention, ValidityConvention::HalfOpen);
  // No CALLS relationship starts at a File, so that declaration's index holds no row and fits any cap: it
  // answers for the declaration, which leaves no relationship guard to test.
  EXPECT_TRUE(installed->edge_guard_groups.empty());
  EXPECT_TRUE(installed->mask_from_declarations);
  ASSERT_TRUE(ex.valid_time->instant().has_value());
  EXPECT_EQ(ex.valid_time->instant()->at.date, day(2020, 6, 1));
  EXPECT_TRUE(ex.valid_time->instant()->is_date);

  // A second installation keeps the first filter and instant; a copy of the executor sees the same cells.
  ASSERT_TRUE(resolve_valid_time_context(ex, context_of("FOR VALID_TIME AS OF '2030-01-01T10:00:00' RETURN 1")));
  const executor::CypherExecutor copy = ex;
  EXPECT_EQ(copy.valid_time->filter(), installed);
  EXPECT_EQ(copy.valid_time->instant()->at.date, day(2020, 6, 1));

  // On a graph held in memory retrieval reads the installed filter itself.
  auto mask = retrieval_valid_time_mask(ex);
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(mask->get(), installed);
}

// With endpoint indexes every declaration is answered from them: no guard is left to test row by row, and the
// node declaration is kept for the counts that read its index. An instant at which the indexes hide nothing
// installs no filter at all, so the statement runs as it would without the context.
TEST(RowFilterInstallation, DeclarationsWithIndexesMoveOutOfTheGuards) {
  const dir_graph::SharedGraph graph_handle = declared_graph();
  DirGraph& graph = *graph_handle;
  const std::string at = "FOR VALID_TIME AS OF date('2020-06-01') RETURN 1";
  {
    const executor::CypherExecutor ex = executor_over(graph);
    ASSERT_TRUE(resolve_valid_time_context(ex, context_of(at)));
    EXPECT_EQ(ex.valid_time->filter(), nullptr);
    EXPECT_TRUE(ex.valid_time->instant().has_value());
  }
  // One function starts after the instant.
  const auto set = write::execute_mut(graph, "MATCH (f:Function) WITH f LIMIT 1 SET f.vf = date('2030-01-01')",
                                      statement::ExecuteOptions{}, std::nullopt);
  ASSERT_TRUE(set) << set.error().message();
  const executor::CypherExecutor ex = executor_over(graph);
  ASSERT_TRUE(resolve_valid_time_context(ex, context_of(at)));
  const RowFilter* installed = ex.valid_time->filter();
  ASSERT_NE(installed, nullptr);
  EXPECT_TRUE(installed->mask_from_declarations);
  EXPECT_TRUE(installed->node_guards.empty());
  ASSERT_EQ(installed->masked_node_guards.size(), 1u);
  EXPECT_EQ(installed->masked_node_guards.front().label, storage::InternedKey::from_name("Function"));
  EXPECT_TRUE(installed->edge_guard_groups.empty());
  ASSERT_NE(installed->admitted_nodes, nullptr);
}

TEST(RowFilterInstallation, InstallsNothingWithoutAnInstant) {
  const dir_graph::SharedGraph graph_handle = declared_graph();
  const DirGraph& graph = *graph_handle;
  struct Case {
    std::string label;
    std::string text;
    std::string want;  // "" for success
  };
  const std::vector<Case> cases = {
      {"no context", "RETURN 1", ""},
      {"all", "FOR VALID_TIME ALL RETURN 1", ""},
      {"axis", "FOR SYSTEM_TIME AS OF '2020-01-01' RETURN 1",
       "axis SYSTEM_TIME is not supported on this graph; the supported axis is VALID_TIME"},
      {"no instant", "FOR VALID_TIME AS OF $missing RETURN 1", "<evaluator>"},
      {"text that is no instant", "FOR VALID_TIME AS OF 'later' RETURN 1",
       "FOR VALID_TIME AS OF: 'later' (STRING) is not a date, a local datetime, a zoned datetime or an ISO "
       "date/datetime string"},
  };
  for (const Case& c : cases) {
    const executor::CypherExecutor ex = executor_over(graph);
    const auto done = resolve_valid_time_context(ex, context_of(c.text));
    if (c.want.empty()) {
      EXPECT_TRUE(done.has_value()) << c.label << ": " << (done ? "" : done.error());
    } else if (c.want == "<evaluator>") {
      EXPECT_FALSE(done.has_value()) << c.label;
    } else {
      EXPECT_EQ(done ? std::string("<installed>") : std::string(done.error()), c.want) << c.label;
    }
    // A failed or empty resolution installs nothing.
    EXPECT_EQ(ex.valid_time->filter(), nullptr) << c.label;
    EXPECT_FALSE(ex.valid_time->instant().has_value()) << c.label;
    EXPECT_EQ(retrieval_valid_time_mask(ex).value_or(nullptr), nullptr) << c.label;
  }
}

TEST(RetrievalSupport, ConstantTrailingArguments) {
  struct Case {
    std::string label;
    std::string call;
    std::string want;  // the values' debug forms joined by "; ", or "none"
  };
  const std::vector<Case> cases = {
      {"one argument", "f(n)", ""},
      {"literals", "f(n, 'cosine', 3)", "String(\"cosine\"); Int64(3)"},
      {"a list of literals", "f(n, [1, 2])", "List([Int64(1), Int64(2)])"},
      {"a row variable first", "f(n, m, 'cosine')", "none"},
      {"a parameter", "f(n, $metric)", "none"},
      {"a later row variable", "f(n, 'cosine', m.k)", "none"},
  };
  for (const Case& c : cases) {
    const Expression call = expr_of(c.call);
    const auto* f = call.as<expr::FunctionCall>();
    ASSERT_NE(f, nullptr) << c.label;
    const auto values = executor::constant_trailing_arguments(f->args);
    std::string got = "none";
    if (values) {
      got.clear();
      for (const Value& v : *values) got += (got.empty() ? "" : "; ") + datatypes::value_debug(v);
    }
    EXPECT_EQ(got, c.want) << c.label;
  }
}

TEST(RetrievalSupport, ReportsNameTheMethodAndReason) {
  const executor::RetrievalReport exact = executor::exact_retrieval_report("no_index");
  EXPECT_EQ(exact.requested, "auto");
  EXPECT_EQ(exact.chosen, "exact");
  EXPECT_EQ(exact.reason, "no_index");
  const executor::RetrievalReport replaced = executor::retrieval_report_with_reason(exact, "stale_index");
  EXPECT_EQ(replaced.requested, "auto");
  EXPECT_EQ(replaced.chosen, "exact");
  EXPECT_EQ(replaced.reason, "stale_index");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern
