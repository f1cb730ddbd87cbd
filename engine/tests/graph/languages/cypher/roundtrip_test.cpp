// Every statement of the table parses, and its Cypher text reads back to an equal statement whose text is the
// same again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cypher_test_support.hpp"
#include "source_paths.hpp"

namespace tessel::graph::languages::cypher {
namespace {

struct Statement {
  // One-based position in the table file, which becomes part of the test name.
  std::size_t line = 0;
  std::string text;
};

void PrintTo(const Statement& s, std::ostream* os) { *os << s.text; }

// If the file cannot be opened, the loop never runs and the list is empty; the clause coverage
// test then fails.
std::vector<Statement> load_statements() {
  std::ifstream in(VANTREL_SOURCE_DIR "/engine/tests/graph/languages/cypher/statements_handwritten.txt");
  std::vector<Statement> out;
  std::string line;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    // Counted before the blank check, so reported numbers match the file even after empty lines.
    ++n;
    if (!line.empty()) out.push_back(Statement{n, line});
  }
  return out;
}

class RoundTripTest : public ::testing::TestWithParam<Statement> {};

TEST_P(RoundTripTest, TextReadsBackToAnEqualStatement) {
  const std::string& text = GetParam().text;
  const auto first = parse_statement(text);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  const std::string written = format_query(*first);
  const auto second = parse_statement(written);
  ASSERT_TRUE(second.has_value()) << written << "\n" << second.error().message();
  // The rendering is compared first because its mismatch prints a readable difference, where ==
  // yields just true or false.
  EXPECT_EQ(render_query(*second), render_query(*first)) << written;
  EXPECT_TRUE(*second == *first) << written;
  EXPECT_EQ(format_query(*second), written);
  // A copy is an equal, independent statement.
  CypherQuery copy = *first;
  EXPECT_TRUE(copy == *first);
}

TEST(CypherStatementTable, CoversEveryClauseKind) {
  std::vector<bool> seen(std::variant_size_v<Clause::Variant>, false);
  // A std::function, since the lambda has to call itself by name for nested clauses.
  const std::function<void(const std::vector<Clause>&)> mark = [&](const std::vector<Clause>& clauses) {
    for (const auto& c : clauses) {
      // Guards the index below. ASSERT_LT returns from this lambda only, not from the whole test.
      ASSERT_LT(c.v.index(), seen.size()) << render_clause(c);
      seen[c.v.index()] = true;
      // Clauses inside UNION, CALL { } and FOREACH count too, so a kind may be covered by a nested
      // use alone.
      if (const auto* u = c.as<UnionClause>()) mark(u->query->clauses);
      if (const auto* s = c.as<CallSubqueryClause>()) mark(s->body->clauses);
      if (const auto* f = c.as<ForeachClause>()) mark(f->body);
    }
  };
  for (const auto& s : load_statements()) {
    const auto q = parse_statement(s.text);
    // Statements that fail to parse are skipped here; the round-trip test reports them.
    if (q) mark(q->clauses);
  }
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_TRUE(seen[k]) << "clause variant " << k << " never parsed";
}

INSTANTIATE_TEST_SUITE_P(Cypher, RoundTripTest, ::testing::ValuesIn(load_statements()),
                         [](const auto& info) {
                           // The line number keeps names unique even when two texts share their
                           // first 48 characters.
                           return "line" + std::to_string(info.param.line) + "_" +
                                  testing::case_name(info.param.text).substr(0, 48);
                         });

}  // namespace
}  // namespace tessel::graph::languages::cypher
