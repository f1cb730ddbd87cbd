/*
 * Runs a subquery body for the incoming rows one after another and widens those rows with the
 * body's columns. Names are checked first, so an unbound import or a column collision visible in
 * the body's text fails before any row runs. Then the seed names, the steps and the scope are
 * prepared once. In the loop a row becomes a seed, the seed starts the body, and the resulting
 * table is joined back to the row. The first table settles the column names used for all later
 * ones.
 */
#include "graph/languages/cypher/executor/operators/nested/call_subquery.hpp"

#include <algorithm>

#include "graph/languages/cypher/parser/output_columns.hpp"
#include "graph/languages/cypher/plan/pipeline_decisions.hpp"
#include "graph/languages/cypher/executor/operators/result/result_table.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_scoped(const SubqueryImport& import) {
  return import.kind == SubqueryImport::Kind::Named || import.kind == SubqueryImport::Kind::All;
}

// Legacy and Named take the names the clause lists, All takes the whole outer scope, and Empty
// yields none. Duplicates stay in the list.
std::vector<std::string> import_names(const SubqueryImport& import, const std::vector<std::string>& outer_scope) {
  std::vector<std::string> names;
  switch (import.kind) {
    case SubqueryImport::Kind::Legacy:
    case SubqueryImport::Kind::Named: names = import.names; break;
    case SubqueryImport::Kind::All: names = outer_scope; break;
    case SubqueryImport::Kind::Empty: break;
  }
  // Sorting makes the order independent of how the clause lists the names, so with several unbound
  // imports the error names the alphabetically first one.
  std::sort(names.begin(), names.end());
  return names;
}

// The legacy imports of the body's first arm and of every set-operation arm after it.
void collect_arm_imports(const CypherQuery& body, std::vector<std::string>& out) {
  // An empty body passes a null first clause. The recursion below reaches later arms because a set
  // operation's query holds the rest of the statement.
  const Clause* first = body.clauses.empty() ? nullptr : &body.clauses.front();
  for (const std::string& name : subquery_imported_variables(first, true)) push_unique_name(out, name);
  for (const Clause& clause : body.clauses)
    if (const auto* arm = clause.as<UnionClause>()) collect_arm_imports(*arm->query, out);
}

bool has_set_operation(const CypherQuery& body) {
  return std::any_of(body.clauses.begin(), body.clauses.end(), [](const Clause& c) { return c.as<UnionClause>(); });
}

// `after_run` is false for a collision found in the body's text and true for one found in the
// columns of a table the body returned.
std::string collision_text(const std::string& column, bool after_run) {
  std::string text = "CALL { } subquery returns a column `" + column +
                     "` that already exists in the outer scope; rename the subquery's RETURN alias";
  if (after_run) text += " (re-returning an imported variable under the same name is a collision in Neo4j)";
  return text;
}

}  // namespace

void bind_seed_names(const ResultRow& from, std::span<const executor::expression::LearntName> names,
                     ResultRow& into) {
  // The kinds are tried in the order node, relationship, path, value, and the first match wins, so
  // a name gets exactly one binding in `into`.
  for (const executor::expression::LearntName& read : names) {
    const std::string_view name = read.name();
    if (const executor::NodeBinding* node = read.node(from)) {
      into.bind_node(name, *node);
    } else if (const auto* edge = read.edge(from)) {
      into.bind_edge(name, *edge);
    } else if (const auto* path = read.path(from)) {
      into.bind_path(name, *path);
    } else if (const auto* value = read.value(from); value != nullptr && !value->is_null()) {
      into.bind_value(name, *value);
    } else {
      into.bind_value(name, datatypes::Value::null());
    }
  }
}

void bind_seed_names(const ResultRow& from, const std::vector<std::string>& names, ResultRow& into) {
  // The reads are built anew on each call, which suits a single row; a loop over many rows should
  // build them once and call the other overload.
  const std::vector<executor::expression::LearntName> reads(names.begin(), names.end());
  bind_seed_names(from, reads, into);
}

Outcome<ResultSet> execute_call_subquery(const executor::CypherExecutor& ex, const CallSubqueryParts& subquery,
                                         const PlannedBodies* planned, ResultSet input, const std::vector<std::string>& outer_scope,
                                         StepRangeRun run) {
  if (auto ok = executor::check_deadline_now(ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  const CypherQuery& body = subquery.body;
  const bool scoped = is_scoped(subquery.import);
  const std::vector<std::string> imports = import_names(subquery.import, outer_scope);
  // This check comes before the test for empty input, so a wrong import fails even when there is
  // no row to run.
  for (const std::string& name : imports)
    if (!contains(outer_scope, name))
      return executor::fail("CALL { } subquery imports variable `" + name + "`, but `" + name +
                            "` is not bound in the outer scope at the CALL");
  static const std::vector<std::string> kNone;
  // These columns serve three times: for the collision check below, as the result's columns when
  // there are no input rows, and as the joined names when the first table is empty.
  auto static_columns = union_output_columns(body.clauses, scoped ? imports : kNone, scoped ? imports : kNone);
  if (!static_columns) return executor::fail(std::move(static_columns.error()));
  for (const std::string& column : *static_columns)
    if (contains(outer_scope, column)) return executor::fail(collision_text(column, false));

  // Reads `input.columns` when called, including after the loop, so only the rows of `input` may
  // be moved from before then.
  const auto output_columns = [&](const std::vector<std::string>& joined) {
    std::vector<std::string> columns = input.columns;
    for (const std::string& name : joined) push_unique_name(columns, name);
    return columns;
  };
  // No rows come out, yet later clauses still see the outer columns followed by the subquery's.
  if (input.rows.empty()) return ResultSet{{}, output_columns(*static_columns)};

  std::vector<std::string> seed_names = imports;
  // In an unscoped body, later arms may import names the first one does not, so the seed has to
  // carry the names of all arms.
  if (!scoped && has_set_operation(body)) {
    seed_names.clear();
    collect_arm_imports(body, seed_names);
  }
  // The body runs as the planner optimised it; a body it did not plan keeps each of its clauses. Either plan
  // is made once and run for every row.
  std::vector<PlanStep> unplanned;
  // Index 0 is the body of this clause. `unplanned` is filled only without a plan, and must
  // outlive the loop because `body_steps` may refer to it.
  const std::vector<PlanStep>* planned_steps = planned_body(planned, 0);
  if (planned_steps == nullptr) unplanned = steps_as_written(body.clauses);
  const std::vector<PlanStep>& body_steps = planned_steps != nullptr ? *planned_steps : unplanned;
  // Each input row hands the body its own bindings of the seed names, read where the last row held them.
  const std::vector<executor::expression::LearntName> seed_reads(seed_names.begin(), seed_names.end());
  SubqueryScope scope;
  if (scoped) {
    scope.initial_names = imports;
    scope.kept_across_with = imports;
  }

  ResultSet out;
  std::optional<std::vector<std::string>> joined;
  std::uint64_t step = 0;
  for (ResultRow& row : input.rows) {
    if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
    ResultRow seed;
    bind_seed_names(row, seed_reads, seed);
    // Set operations inside the body start their arms from this same seed. It lives for one pass
    // only, so the pointer is renewed before each run, and `start` takes a copy of the seed.
    scope.seed = &seed;
    ResultSet start;
    start.rows.push_back(seed);
    auto rows = run(ex, body_steps, 0, body_steps.size(), std::move(start), &scope, true, false);
    if (!rows) return executor::fail(std::move(rows.error()));
    auto table = rows_to_table_checked(ex, std::move(*rows));
    if (!table) return executor::fail(std::move(table.error()));
    // Done once, on the first row. If that row yields no table rows, the static columns stand in,
    // and tables of later rows are then bound to these names by position.
    if (!joined) {
      joined = table->rows.empty() ? *static_columns : table->columns;
      for (const std::string& column : *joined)
        if (contains(outer_scope, column)) return executor::fail(collision_text(column, true));
    }
    // Skipping comes after the names are settled, so `joined` is set even if no input row yields
    // anything.
    if (table->rows.empty()) continue;
    // The whole table is charged against the rows already joined before any is copied: with 10
    // rows out and 5 in the table, the check covers 10 plus 5.
    if (auto ok = executor::check_row_budget(ex.budget, out.rows.size(), table->rows.size(), "rows",
                                             "CALL subquery row join");
        !ok)
      return executor::fail(std::move(ok.error()));
    for (std::size_t r = 0; r < table->rows.size(); ++r) {
      if (auto ok = executor::check_deadline_periodic(ex, r); !ok) return executor::fail(std::move(ok.error()));
      // The last body row takes the incoming row itself: a body answering one row per input copies nothing.
      ResultRow joined_row = r + 1 == table->rows.size() ? std::move(row) : row;
      std::vector<datatypes::Value>& values = table->rows[r];
      // Values and names are paired by position up to the shorter list: three names and two values
      // bind the first two names.
      const std::size_t width = std::min(values.size(), joined->size());
      for (std::size_t c = 0; c < width; ++c) joined_row.bind_value((*joined)[c], std::move(values[c]));
      out.rows.push_back(std::move(joined_row));
    }
  }
  // `joined` holds a value here, since the input had at least one row and its pass either set the
  // names or returned an error.
  out.columns = output_columns(*joined);
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement
