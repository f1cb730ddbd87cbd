/*
 * Builds small graphs that hold versioned nodes and dated relationships, runs declare and
 * undeclare statements on them, and compares the yielded rows, warnings, error texts and later
 * reads with what is expected. A table of cases drives two parameterised tests: one holds the
 * in-memory answer against the table, the other replays the same call in memory and on disk and
 * compares the two. Several other tests run a chain of statements on one graph, where order
 * matters: a declaration filters only the reads that come after it, and it must be undeclared
 * before a different one for the same target is accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../features/temporal/valid_time_test_support.hpp"
#include "code_graph_fixture.hpp"
#include "graph/dir_graph/node_insertion.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/languages/cypher/write/write_statement.hpp"
#include "graph/storage/capture_event.hpp"
#include "graph/storage/capture_wrap.hpp"
#include "graph/storage/recording_backend.hpp"
#include "support/disk_write_differential.hpp"

// Declaring valid time through CALL db.temporal.declare on graphs that already hold rows: the row the call
// yields, the warnings of its audit, its refusals with their exact texts, and what the graph holds afterwards.
namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using features::temporal::testing::date;

// A node row of label Version: its id and its bounds (Null leaves a property out).
struct VersionRow {
  std::string id;
  Value vf;
  Value vt;
};

// Version nodes written one by one, so that two rows may share an id (versions of one record); a Person p1
// and a Robot r1, each with a KNOWS relationship to a Person p2 carrying since/until.
DirGraph graph_with(const std::vector<VersionRow>& versions, Value since = date(2024, 1, 1),
                    Value until = date(2024, 3, 1)) {
  // The nodes go in through graph_add_node, not through a batch load keyed by id, because repeated
  // ids must stay separate nodes here.
  DirGraph graph = DirGraph::new_empty();
  for (const VersionRow& row : versions) {
    datatypes::PropMap properties;
    if (!row.vf.is_null()) properties.insert("vf", row.vf);
    if (!row.vt.is_null()) properties.insert("vt", row.vt);
    // Each version row carries vtx, whatever its bounds are. When no row sets vt, the graph
    // records vtx but not vt, and naming vt as the to bound is refused with vtx as the suggestion,
    // being one edit away.
    properties.insert("vtx", Value::int64(1));
    dir_graph::graph_add_node(graph, Value::string(row.id), Value::string(row.id), "Version", std::move(properties));
  }
  const NodeIndex p1 = dir_graph::graph_add_node(graph, Value::string("p1"), Value::string("p1"), "Person", {});
  const NodeIndex r1 = dir_graph::graph_add_node(graph, Value::string("r1"), Value::string("r1"), "Robot", {});
  const NodeIndex p2 = dir_graph::graph_add_node(graph, Value::string("p2"), Value::string("p2"), "Person", {});
  // The nodes above were inserted directly, so the type schemas and the type index are brought up
  // to date in one pass after the last of them.
  dir_graph::rebuild_graph_type_schemas_and_index(graph);
  // Only this relationship takes the two parameters, so a test can give the Person source an
  // inverted interval and leave the Robot source alone.
  add_edge(graph, p1, p2, "KNOWS", {{"since", since}, {"until", until}});
  // Fixed bounds: it starts on 2024-03-01 and has no until, so it stays well formed whatever the
  // caller passes. With the default arguments it begins on the very day the relationship of p1
  // ends.
  add_edge(graph, r1, p2, "KNOWS", {{"since", date(2024, 3, 1)}});
  return graph;
}

struct DeclareCase {
  // Becomes part of the GoogleTest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  std::string label;
  std::vector<VersionRow> versions;
  // The whole parameter map including its braces, pasted unescaped between the parentheses of the
  // call.
  std::string arguments;
  std::string want;  // the yielded row (declared | rows | abutting_rows), or the error message
  // Compared as a complete list, so a missing warning, an extra one or another order fails the
  // case. A refused case leaves it empty, and it is not looked at then.
  std::vector<std::string> warnings;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the argument map for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const DeclareCase& c, std::ostream* out) { *out << c.arguments; }

class ValidTimeDeclare : public ::testing::TestWithParam<DeclareCase> {};

// Folds each declaration into one string. The coalesce is needed because adding null to a string
// gives null in Cypher, so a declaration without a source type would otherwise lose its whole
// text.
const std::string kDeclared = "CALL db.temporal.declarations() YIELD kind, name, source_type, convention "
                              "RETURN kind + ':' + name + '/' + coalesce(source_type, '-') + ' ' + convention AS d";

// Each case starts from a fresh graph without declarations, so what kDeclared lists afterwards can
// only come from this one call.
TEST_P(ValidTimeDeclare, AuditsTheRowsBeforeDeclaring) {
  const DeclareCase& c = GetParam();
  DirGraph graph = graph_with(c.versions);
  const auto result = write::execute_mut(graph,
                                         "CALL db.temporal.declare(" + c.arguments +
                                             ") YIELD declared, rows, abutting_rows RETURN declared, rows, abutting_rows",
                                         ExecuteOptions{}, std::nullopt);
  if (!result) {
    // The table holds the message without the general prefix of execution errors, which is added
    // here once for all refusals.
    EXPECT_EQ(result.error().message(), "Cypher execution error: " + c.want);
    // A refusal must leave nothing behind: the audit runs over the rows before the declaration is
    // recorded, so the list is still empty.
    EXPECT_TRUE(rows_of(graph, kDeclared, true).empty());
    return;
  }
  // Asserted rather than expected, since front() on an empty result would be undefined behaviour.
  ASSERT_EQ(shown_rows(*result).size(), 1u);
  EXPECT_EQ(shown_rows(*result).front(), c.want);
  EXPECT_EQ(result->warnings, c.warnings);
  EXPECT_EQ(rows_of(graph, kDeclared, true).size(), 1u);
}

// The same declaration on a disk-mode copy of the graph answers and leaves the graph as in memory, and the
// root, saved and opened again, lists the declaration as the graph in memory does.
TEST_P(ValidTimeDeclare, DeclaresOnADiskRootAsInMemory) {
  const DeclareCase& c = GetParam();
  // The expected row and warnings of the case play no part here; the graph in memory is the
  // yardstick for the one on disk. Refused cases run through the same steps, and the later reads
  // then compare two graphs that declare nothing.
  tessel::testing::DiskWriteDifferential both(graph_with(c.versions));
  both.run("CALL db.temporal.declare(" + c.arguments +
           ") YIELD declared, rows, abutting_rows RETURN declared, rows, abutting_rows");
  both.run(kDeclared);
  both.reopen();
  // The same listing is asked again after the reopen, which shows that the declaration was saved
  // with the root and not just held by the open graph.
  both.run(kDeclared);
  // Checks the effect of the declaration and not only its listing. With kTwoVersions declared,
  // 2024-02-01 falls inside the first version (from 2024-01-01 to 2024-03-01) and before the
  // second, so one node 'a' is answered beside p1, p2 and r1.
  both.run("FOR VALID_TIME AS OF date('2024-02-01') MATCH (n) RETURN n.id ORDER BY n.id");
}

// Closes both warnings about a shared day under 'closed', and is kept apart so that the two
// expected texts cannot drift from each other.
const std::string kHint = "If an end bound is its successor's start, declare the interval with convention: 'half_open'.";
const std::vector<VersionRow> kTwoVersions = {{"a", date(2024, 1, 1), date(2024, 3, 1)}, {"a", date(2024, 3, 1), Value::null()}};
// Differs from kTwoVersions only in the id of the second row. The shared day 2024-03-01 is the
// same, but it now joins two entities, so abutting_rows is 0 instead of 1 and the warning has
// another wording.
const std::vector<VersionRow> kTwoRecords = {{"a", date(2024, 1, 1), date(2024, 3, 1)}, {"b", date(2024, 3, 1), Value::null()}};
// An unfinished map on purpose: the caller adds the opening brace, the remaining keys and the
// closing brace.
const std::string kVersion = "node: 'Version', from: 'vf', to: 'vt', ";

// Renders the three yielded cells as shown_rows does. An empty abutting count stands for null, so
// yielded(false, 0, std::nullopt) is the answer to a repeated declaration, whereas a count of 0
// means that rows were audited and none abut.
std::string yielded(bool declared, std::int64_t rows, std::optional<std::int64_t> abutting) {
  return B(declared) + " | " + I(rows) + " | " + (abutting ? I(*abutting) : kNull);
}

// Some cases hold two mistakes to pin which check comes first. The unknown label 'Nowhere' with
// half_open and empty_when is refused for the option, so options are checked before the graph is
// asked; giving both kinds is refused before the misspelt 'Closed' is noticed. The bounds
// 2024-03-02 to 2024-03-01 appear twice: with empty_when they are one day apart and make an empty
// interval with a warning, without it they are inverted and refused. An unknown to property only
// warns when no recorded name is close, while an unknown from property is refused.
INSTANTIATE_TEST_SUITE_P(
    Audit, ValidTimeDeclare,
    ::testing::Values(
        DeclareCase{"versions_of_one_record_abut_under_closed", kTwoVersions, "{" + kVersion + "convention: 'closed'}",
                    yielded(true, 2, 1),
                    {"1 of 2 rows of node label 'Version' end on the day another row with the same node id begins; "
                     "under convention 'closed' both rows are valid on that day. " + kHint}},
        DeclareCase{"versions_of_one_record_are_counted_under_half_open", kTwoVersions,
                    "{" + kVersion + "convention: 'half_open'}", yielded(true, 2, 1), {}},
        DeclareCase{"rows_of_two_records_abut_as_other_entities", kTwoRecords, "{" + kVersion + "convention: 'closed'}",
                    yielded(true, 2, 0),
                    {"1 of 2 rows of node label 'Version' end on the day another row with a different node id begins; "
                     "they belong to different entities and may be unrelated, but under convention 'closed' both rows "
                     "are valid on that day. " + kHint}},
        DeclareCase{"an_empty_row_under_empty_when",
                    {{"a", date(2024, 3, 2), date(2024, 3, 1)}, {"b", date(2024, 1, 1), date(2024, 1, 5)}},
                    "{" + kVersion + "convention: 'closed', empty_when: 'to_before_from'}", yielded(true, 2, 0),
                    {"1 of 2 rows of node label 'Version' have an empty interval under convention 'closed' with "
                     "empty_when 'to_before_from' (the to bound is the day before the from bound) and are valid at no "
                     "instant; the first is node 'a'. They are stored and counted in db.temporal.declarations() as "
                     "empty_rows."}},
        DeclareCase{"an_inverted_row", {{"b", date(2024, 1, 1), Value::null()}, {"a", date(2024, 3, 2), date(2024, 3, 1)}},
                    "{" + kVersion + "convention: 'closed'}",
                    "CALL db.temporal.declare: node 'a', the from bound vf ('2024-03-02') is after the to bound vt "
                    "('2024-03-01'), an inverted interval under convention 'closed'", {}},
        DeclareCase{"a_bound_that_is_no_instant", {{"a", Value::int64(42), Value::null()}},
                    "{" + kVersion + "convention: 'closed'}",
                    "CALL db.temporal.declare: node 'a', property 'vf': the from bound 42 (INTEGER) is not a date, a "
                    "local datetime, a zoned datetime or an ISO date/datetime string (NULL leaves it open)", {}},
        DeclareCase{"no_row_carries_the_to_property", {{"a", date(2024, 1, 1), Value::null()}},
                    "{node: 'Version', from: 'vf', to: 'retired', convention: 'closed'}", yielded(true, 1, 0),
                    {"no row of node label 'Version' carries 'retired'; every row is open-ended until one is written"}},
        DeclareCase{"a_to_property_one_edit_from_a_recorded_one", {{"a", date(2024, 1, 1), Value::null()}},
                    "{node: 'Version', from: 'vf', to: 'vt', convention: 'closed'}",
                    "CALL db.temporal.declare: property 'vt' does not exist on node label 'Version'. Did you mean "
                    "'vtx'?", {}},
        DeclareCase{"a_from_property_nothing_records", {{"a", date(2024, 1, 1), Value::null()}},
                    "{node: 'Version', from: 'begins', to: 'vf', convention: 'closed'}",
                    "CALL db.temporal.declare: property 'begins' does not exist on node label 'Version'", {}},
        DeclareCase{"a_label_the_graph_lacks", kTwoVersions, "{node: 'Release', from: 'vf', to: 'vt', convention: 'closed'}",
                    "CALL db.temporal.declare: there is no node label 'Release' in the graph", {}},
        DeclareCase{"a_relationship_type_the_graph_lacks", kTwoVersions,
                    "{relationship: 'LIKES', from: 'since', to: 'until', convention: 'closed'}",
                    "CALL db.temporal.declare: there is no relationship type 'LIKES' in the graph", {}},
        DeclareCase{"a_source_type_that_never_occurs", kTwoVersions,
                    "{relationship: 'KNOWS', source_type: 'Ghost', from: 'since', to: 'until', convention: 'closed'}",
                    "CALL db.temporal.declare: relationship type 'KNOWS' has no relationships from source type "
                    "'Ghost' (its source types: Person, Robot, Version)", {}},
        DeclareCase{"relationships_from_one_source_node", kTwoVersions,
                    "{relationship: 'KNOWS', from: 'since', to: 'until', convention: 'closed'}", yielded(true, 2, 0), {}},
        DeclareCase{"half_open_with_empty_when", kTwoVersions,
                    "{node: 'Nowhere', from: 'vf', to: 'vt', convention: 'half_open', empty_when: 'to_before_from'}",
                    "CALL db.temporal.declare: empty_when 'to_before_from' applies to convention 'closed', where a to "
                    "bound before the from bound is otherwise refused; convention 'half_open' already holds an empty "
                    "interval (from equal to to) and needs no option", {}},
        DeclareCase{"both_kinds", kTwoVersions,
                    "{node: 'Version', relationship: 'KNOWS', convention: 'Closed'}",
                    "CALL db.temporal.declare: give either 'node' or 'relationship', not both", {}},
        DeclareCase{"a_convention_with_a_capital", kTwoVersions, "{" + kVersion + "convention: 'Closed'}",
                    "CALL db.temporal.declare: convention 'Closed' is not one of 'closed' (the to day is still valid) "
                    "or 'half_open' (the to day is the first day no longer valid)", {}},
        DeclareCase{"empty_when_with_hyphens", kTwoVersions,
                    "{" + kVersion + "convention: 'closed', empty_when: 'to-before-from'}",
                    "CALL db.temporal.declare: empty_when 'to-before-from' is not 'to_before_from' (under 'closed', a "
                    "to day exactly one day before the from day is an empty interval instead of a refusal)", {}},
        DeclareCase{"empty_when_null_is_absent", kTwoVersions, "{" + kVersion + "convention: 'half_open', empty_when: null}",
                    yielded(true, 2, 1), {}},
        DeclareCase{"a_missing_to", kTwoVersions, "{node: 'Version', from: 'vf', convention: 'closed'}",
                    "CALL db.temporal.declare: missing parameter 'to'", {}},
        DeclareCase{"an_unknown_key", kTwoVersions, "{" + kVersion + "convention: 'closed', rule: 1}",
                    "db.temporal.declare: unknown parameter 'rule'. Accepted: node, relationship, source_type, from, "
                    "to, convention, empty_when.", {}}),
    [](const auto& info) { return info.param.label; });

// A second declaration: the same one is no change, another one for the target is refused until undeclared.
TEST(ValidTimeDeclareAgain, IdenticalIsNoChangeAndAConflictIsRefused) {
  DirGraph graph = graph_with(kTwoVersions);
  // Returns one string for each outcome: the error message, or the yielded row with a mark when
  // there were warnings, so each step below is a single comparison.
  const auto declare = [&](const std::string& convention) {
    const auto result = write::execute_mut(graph,
                                           "CALL db.temporal.declare({" + kVersion + "convention: '" + convention +
                                               "'}) YIELD declared, rows, abutting_rows RETURN declared, rows, abutting_rows",
                                           ExecuteOptions{}, std::nullopt);
    if (!result) return result.error().message();
    return shown_rows(*result).front() + (result->warnings.empty() ? "" : " (warned)");
  };
  EXPECT_EQ(declare("closed"), yielded(true, 2, 1) + " (warned)");
  // Repeating the declaration audits nothing anew: no rows, a null abutting count, and no mark,
  // although the first call warned about the same data.
  EXPECT_EQ(declare("closed"), yielded(false, 0, std::nullopt));
  EXPECT_EQ(declare("half_open"),
            "Cypher execution error: CALL db.temporal.declare: node label 'Version' is already declared with from "
            "'vf', to 'vt', convention 'closed'. Undeclare it first to change it.");
  ASSERT_TRUE(write::execute_mut(graph, "CALL db.temporal.undeclare({node: 'Version'})", ExecuteOptions{}, std::nullopt)
                  .has_value());
  // Accepted only because of the undeclare above. The pair still counts as abutting, but there is
  // no warning, since under half_open 2024-03-01 belongs to the second version alone.
  EXPECT_EQ(declare("half_open"), yielded(true, 2, 1));
}

// What a declaration hides is what the same statement with the bounds written as predicates hides, and the
// declaration is listed with the abutting count of its audit.
TEST(ValidTimeDeclareAgain, StatementsAsOfAnInstantSeeTheNewDeclaration) {
  DirGraph graph = graph_with(kTwoVersions);
  ASSERT_TRUE(write::execute_mut(graph, "CALL db.temporal.declare({" + kVersion + "convention: 'half_open'})",
                                 ExecuteOptions{}, std::nullopt)
                  .has_value());
  ASSERT_TRUE(write::execute_mut(graph,
                                 "CALL db.temporal.declare({relationship: 'KNOWS', source_type: 'Person', from: "
                                 "'since', to: 'until', convention: 'half_open'})",
                                 ExecuteOptions{}, std::nullopt)
                  .has_value());
  // The instants sit on the edges of the intervals. The version count is 0 on 2023-12-31 and 1 on
  // the other four: the start day is included, 2024-02-29 is the last day of the first version,
  // and on 2024-03-01 only the second one counts.
  for (const char* instant : {"2023-12-31", "2024-01-01", "2024-02-29", "2024-03-01", "2030-01-01"}) {
    const std::string t = "date('" + std::string(instant) + "')";
    const std::string as_of = "FOR VALID_TIME AS OF " + t + " ";
    // A failing statement comes back as a row that starts with <error, so two statements failing
    // alike would compare equal. This check keeps such a pair from passing as agreement.
    const auto answered = [&](const std::string& text, bool ordered) {
      std::vector<std::string> rows = rows_of(graph, text, ordered);
      EXPECT_FALSE(!rows.empty() && rows.front().starts_with("<error")) << text << ": " << rows.front();
      return rows;
    };
    // The right-hand side reads under FOR VALID_TIME ALL, which turns the declared filter off and
    // leaves the written predicates as the only thing that hides rows.
    EXPECT_EQ(answered(as_of + "MATCH (v:Version) RETURN count(v) AS c", true),
              answered("FOR VALID_TIME ALL MATCH (v:Version) WHERE (v.vf IS NULL OR v.vf <= " + t + ") AND (v.vt IS NULL OR " + t +
                                 " < v.vt) RETURN count(v) AS c",
                      true))
        << instant;
    // The declaration covers Person sources only, hence the NOT a:Person branch. The relationship
    // from r1 is answered at each instant, even on 2023-12-31 before its since date; the one from
    // p1 appears on 2024-01-01 and is gone on 2024-03-01.
    EXPECT_EQ(answered(as_of + "MATCH (a)-[k:KNOWS]->(b) RETURN a.id AS a", false),
              answered("FOR VALID_TIME ALL MATCH (a)-[k:KNOWS]->(b) WHERE NOT a:Person OR ((k.since IS NULL OR k.since <= " + t +
                                 ") AND (k.until IS NULL OR " + t + " < k.until)) RETURN a.id AS a",
                      false))
        << instant;
  }
  EXPECT_EQ(rows_of(graph, "CALL db.temporal.declarations() YIELD name, abutting_rows RETURN name, abutting_rows", true),
            (std::vector<std::string>{S("Version") + " | " + I(1), S("KNOWS") + " | " + I(0)}));
}

// On a graph whose change capture is on, a declaration and its removal reach the change log as payloads.
TEST(ValidTimeDeclareAgain, DeclaringAndUndeclaringAreRecorded) {
  DirGraph graph = graph_with(kTwoVersions);
  // Wrapping comes first, because the flag set next lives on the recording layer that is reached
  // through the backend.
  storage::wrap_for_capture(graph_backend_for_write(graph));
  graph_backend_for_write(graph).recording_for_write()->capture_on = true;
  // Three statements but two expected payloads: the second undeclare finds nothing to remove,
  // succeeds and records no change. The explicit std::string is needed because a braced list in a
  // range-for must have elements of one type.
  for (const std::string& text : {"CALL db.temporal.declare({" + kVersion + "convention: 'closed'})",
                                 std::string("CALL db.temporal.undeclare({node: 'Version'})"),
                                 std::string("CALL db.temporal.undeclare({node: 'Version'})")})
    ASSERT_TRUE(write::execute_mut(graph, text, ExecuteOptions{}, std::nullopt).has_value()) << text;
  std::vector<std::string> payloads;
  // Picks out the declaration changes by variant type, so other events in the log do not matter,
  // and keeps their order.
  for (const auto& event : graph_backend(graph).recording()->capture_log)
    if (const auto* payload = std::get_if<storage::PayloadEvent>(&event))
      if (const auto* change = std::get_if<storage::TemporalDeclarationChange>(&payload->payload))
        payloads.push_back(change->declaration_json);
  // Compared as text, so key order and spacing count. A removal is the same payload with a null
  // config.
  EXPECT_EQ(payloads, (std::vector<std::string>{
                          R"({"kind":"node","name":"Version","config":{"from":"vf","to":"vt","convention":"closed",)"
                          R"("abutting_rows":1}})",
                          R"({"kind":"node","name":"Version","config":null})"}));
}

// Three versions of record 7 (the middle one stores its id as 7.0) hold consecutive years; whichever version
// the id index answers for 7, a lookup by id as of an instant finds the version valid then, typed or untyped.
TEST(ValidTimeIdLookup, FindsTheVersionValidAtTheInstant) {
  DirGraph graph = DirGraph::new_empty();
  // The record with id 8 is a decoy that is valid throughout the years asked for, so a lookup that
  // dropped the id test would answer it as well.
  const std::vector<std::pair<Value, std::int32_t>> versions = {
      {Value::int64(7), 2018}, {Value::float64(7.0), 2019}, {Value::int64(7), 2020}, {Value::int64(8), 2018}};
  for (const auto& [id, year] : versions) {
    datatypes::PropMap properties;
    properties.insert("vf", date(year, 1, 1));
    // Id 8 lasts ten years, from 2018-01-01 to 2028-01-01; the versions of 7 last one year each
    // and meet without a gap or an overlap.
    properties.insert("vt", date(year + (id == Value::int64(8) ? 10 : 1), 1, 1));
    dir_graph::graph_add_node(graph, id, Value::string("v" + std::to_string(year)), "Version", std::move(properties));
  }
  dir_graph::rebuild_graph_type_schemas_and_index(graph);
  ASSERT_TRUE(write::execute_mut(graph, "CALL db.temporal.declare({" + kVersion + "convention: 'half_open'})",
                                 ExecuteOptions{}, std::nullopt)
                  .has_value());
  // The id index answers one of the three (7 and 7.0 are one number), so the lookups below go through it and
  // two versions are never its answer.
  ASSERT_EQ(rows_of(graph, "FOR VALID_TIME ALL MATCH (v:Version {id: 7}) RETURN v.vf", true).size(), 1u);
  // Covers a typed lookup, one without a label, and one whose literal is a float, which must match
  // the integer ids too.
  for (const std::string pattern : {"(v:Version {id: 7})", "(v {id: 7})", "(v:Version {id: 7.0})"}) {
    for (const std::int32_t year : {2018, 2019, 2020}) {
      const std::string text = "FOR VALID_TIME AS OF date('" + std::to_string(year) + "-06-01') MATCH " + pattern +
                               " RETURN v.vf AS vf";
      EXPECT_EQ(rows_of(graph, text, true), (std::vector<std::string>{datatypes::value_debug(date(year, 1, 1))}))
          << text;
    }
    // On 2021-06-01 the last version of 7 has been over since 2021-01-01 and only id 8 is valid,
    // so the answer must be empty rather than the version the index holds.
    const std::string later = "FOR VALID_TIME AS OF date('2021-06-01') MATCH " + pattern + " RETURN v.vf AS vf";
    EXPECT_TRUE(rows_of(graph, later, true).empty()) << later;
  }
}

// A relationship row is named by its type and the ids of its two ends; the sourced declaration audits only the
// relationships from its source type, so the same inverted row does not stop a declaration for Robot sources.
TEST(ValidTimeDeclareAgain, AnInvertedRelationshipNamesItsEnds) {
  // Builds a new graph for each call, so no result depends on an earlier declaration. The bounds
  // passed are one day inverted, which is refused here because empty_when is not given.
  const auto declare = [](const std::string& source) {
    DirGraph graph = graph_with(kTwoVersions, date(2024, 3, 2), date(2024, 3, 1));
    const auto result = write::execute_mut(graph,
                                           "CALL db.temporal.declare({relationship: 'KNOWS'" + source +
                                               ", from: 'since', to: 'until', convention: 'closed'}) YIELD rows "
                                               "RETURN rows",
                                           ExecuteOptions{}, std::nullopt);
    return result ? shown_rows(*result).front() : result.error().message();
  };
  const std::string refusal =
      "Cypher execution error: CALL db.temporal.declare: KNOWS relationship from node 'p1' to node 'p2', the from "
      "bound since ('2024-03-02') is after the to bound until ('2024-03-01'), an inverted interval under convention "
      "'closed'";
  EXPECT_EQ(declare(""), refusal);
  EXPECT_EQ(declare(", source_type: 'Person'"), refusal);
  // Only the relationship from r1 is audited, and its interval is open-ended, so the call succeeds
  // and reports one row.
  EXPECT_EQ(declare(", source_type: 'Robot'"), I(1));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
