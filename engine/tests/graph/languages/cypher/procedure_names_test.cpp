// The catalogue names the parser uses: YIELD * expansion and the write-procedure test.
#include <gtest/gtest.h>

#include <algorithm>

#include "cypher_test_support.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/procedure_catalogue.hpp"
#include "graph/languages/cypher/parser/query_inspection.hpp"
#include "graph/languages/cypher/parser/statement.hpp"

namespace tessel::graph::languages::cypher {
namespace {

struct YieldCase {
  const char* text;
  // The statement as format_query prints it after parsing, with the star replaced if the procedure
  // is known.
  const char* written;
};

void PrintTo(const YieldCase& c, std::ostream* os) { *os << c.text; }

class YieldStarTest : public ::testing::TestWithParam<YieldCase> {};

// Parsing alone does the expansion, so no graph or planner is needed.
TEST_P(YieldStarTest, ExpandsToTheCatalogueColumns) {
  EXPECT_EQ(format_query(testing::parse_ok(GetParam().text)), GetParam().written);
}

// The name is matched in any letter case but printed as written: `PageRank` keeps its capitals and
// still gets node and score. The `tessel.` form expands as well. For a name the catalogue does not
// know, and for a bare `tessel`, the star stays and parsing still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cypher, YieldStarTest,
    ::testing::Values(YieldCase{"CALL pagerank() YIELD *", "CALL pagerank() YIELD node, score"},
                      YieldCase{"CALL PageRank() YIELD *", "CALL PageRank() YIELD node, score"},
                      YieldCase{"CALL tessel.louvain_communities() YIELD * RETURN *",
                                "CALL tessel.louvain_communities() YIELD node, community, level RETURN *"},
                      YieldCase{"CALL db.cdc.current() YIELD *", "CALL db.cdc.current() YIELD id"},
                      YieldCase{"CALL no.such.proc() YIELD *", "CALL no.such.proc() YIELD *"},
                      YieldCase{"CALL tessel() YIELD *", "CALL tessel() YIELD *"}),
    [](const auto& info) { return testing::case_name(info.param.text); });

// Names and aliases go into one list, since a lookup accepts either and a clash between them would
// make its answer ambiguous.
TEST(ProcedureCatalogue, NamesAndAliasesAreDistinctUnderCaseFolding) {
  std::vector<std::string> seen;
  for (const auto& entry : procedure_catalogue()) {
    // Lowered first because lookups ignore case: two names differing only in capitals would
    // otherwise pass as distinct.
    seen.push_back(ascii_lowered(entry.name));
    for (const auto alias : entry.aliases) seen.push_back(ascii_lowered(alias));
    EXPECT_FALSE(entry.yield_columns.empty()) << entry.name;
  }
  // 108 entries and 118 names in all leave 10 aliases. A new procedure changes both numbers, a new
  // alias only the second.
  EXPECT_EQ(procedure_catalogue().size(), 108u);
  EXPECT_EQ(seen.size(), 118u);
  // adjacent_find sees only neighbours, so equal names have to be sorted next to each other first.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(ProcedureCatalogue, LookupFindsAnEntryByNameOrAlias) {
  // Checked before the pointer is followed, as a failed lookup gives null.
  ASSERT_NE(lookup_procedure("CORENESS"), nullptr);
  // An alias leads to the entry's main name, so callers can compare that one spelling whatever was
  // asked for.
  EXPECT_EQ(lookup_procedure("CORENESS")->name, "k_core");
  EXPECT_EQ(lookup_procedure("db.relationshiptypes")->name, "db.relationshipTypes");
  // The lookup itself does not strip the `tessel.` prefix here, nor the trailing space in the next
  // check.
  EXPECT_EQ(lookup_procedure("tessel.pagerank"), nullptr);
  EXPECT_EQ(lookup_procedure("pagerank "), nullptr);
}

struct ProcedureWriteCase {
  const char* text;
  bool writes;
};

void PrintTo(const ProcedureWriteCase& c, std::ostream* os) { *os << c.text; }

class WriteProcedureTest : public ::testing::TestWithParam<ProcedureWriteCase> {};

// Inspection works from the text alone, and an unknown procedure counts as not writing instead of
// failing.
TEST_P(WriteProcedureTest, InspectionKnowsWriteProcedures) {
  const auto inspection = inspect_query(GetParam().text);
  ASSERT_TRUE(inspection.has_value());
  EXPECT_EQ(inspection->writes, GetParam().writes);
}

// The write test looks names up as written: the prefixed form is not recognised as a write.
INSTANTIATE_TEST_SUITE_P(Cypher, WriteProcedureTest,
                         ::testing::Values(ProcedureWriteCase{"CALL db.cdc.enable()", true},
                                           ProcedureWriteCase{"CALL DB.Temporal.Declare({})", true},
                                           ProcedureWriteCase{"CALL tessel.db.cdc.enable()", false},
                                           ProcedureWriteCase{"CALL db.cdc.status()", false},
                                           ProcedureWriteCase{"CALL transitivity()", false},
                                           ProcedureWriteCase{"CALL unknown.proc()", false}),
                         [](const auto& info) { return testing::case_name(info.param.text); });

struct SwitchCase {
  const char* text;
  // True for a call that enables or disables capture; reading its status or querying it is false.
  bool switches;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.text; }

class CdcSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

// Statements are parsed and not run, so no capture setting is changed by these cases.
TEST_P(CdcSwitchTest, FindsACallOfACaptureSwitchAnywhereInTheStatement) {
  const auto query = parse_statement(GetParam().text);
  ASSERT_TRUE(query.has_value()) << query.error().message();
  // any_of visits only the top-level clauses. The `db.cdc.disable()` inside `CALL { ... }` is
  // found because calls_cdc_switch looks into the clause it is given.
  EXPECT_EQ(std::any_of(query->clauses.begin(), query->clauses.end(), calls_cdc_switch), GetParam().switches);
}

// The prefix is compared as written; the rest of the name is found in the catalogue in any letter case.
INSTANTIATE_TEST_SUITE_P(Cypher, CdcSwitchTest,
                         ::testing::Values(SwitchCase{"CALL db.cdc.enable()", true},
                                           SwitchCase{"CALL db.cdc.DISABLE()", true},
                                           SwitchCase{"CALL DB.CDC.ENABLE()", false},
                                           SwitchCase{"CALL db.cdc.status()", false},
                                           SwitchCase{"CALL db.cdc.query()", false},
                                           SwitchCase{"CALL table.upsert({})", false},
                                           SwitchCase{"MATCH (n) CALL { CALL db.cdc.disable() YIELD enabled "
                                                      "RETURN enabled } RETURN n",
                                                      true},
                                           SwitchCase{"RETURN 1 AS x UNION CALL db.cdc.enable() YIELD enabled "
                                                      "RETURN enabled AS x",
                                                      true},
                                           SwitchCase{"CREATE (:A)", false}),
                         [](const auto& info) { return testing::case_name(info.param.text); });

}  // namespace
}  // namespace tessel::graph::languages::cypher
