#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code_graph_fixture.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/mapped_graph.hpp"
#include "support/cypher_write.hpp"
#include "support/mapped_mode_graph.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

using cypher::testing::case_name;

// Nodes whose `name` reads in each way a statement reads it: stored, as the title of a node without one, as a
// number, as a date, and through a type's alias.
dir_graph::SharedGraph named_things_graph() {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  tessel::testing::run_writes(graph, {
      "CREATE (:Function {id: 'f1', name: 'parse'}), (:Function {id: 'f2', name: 'parse_all'}), "
      "(:Function {id: 'f3', name: 'write'})",
      "CREATE (:Module {id: 'm1', title: 'parse'}), (:Module {id: 'm2', title: 'parser', name: 'other'})",
      "CREATE (:Odd {id: 'o1', name: 7, title: 'parse'})",
      "CREATE (:Dated {id: 'd1', name: date('2024-01-01')})",
  });
  return graph_handle;
}

struct LookupCase {
  std::string label;
  std::string text;
  std::vector<std::string> rows;
  bool indexed = true;  // a text only texts can equal, or a prefix: the index answers
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.text; }

class MappedTextLookups : public ::testing::TestWithParam<LookupCase> {
 protected:
  static void SetUpTestSuite() {
    memory_ = named_things_graph();
    mapped_ = std::make_unique<tessel::testing::MappedModeGraph>(tessel::testing::mapped_mode_graph(*memory_));
  }
  static void TearDownTestSuite() {
    mapped_.reset();
    memory_.reset();
  }
  inline static dir_graph::SharedGraph memory_;
  inline static std::unique_ptr<tessel::testing::MappedModeGraph> mapped_;
};

// The mapped graph answers from its index of the property's texts, the in-memory graph by a scan: the rows
// must be the same, and the ones a reader expects.
TEST_P(MappedTextLookups, AnswerAsTheScanOfTheInMemoryGraph) {
  const DirGraph& mapped = *mapped_->graph;
  ASSERT_NE(graph_backend(mapped).mapped(), nullptr);
  EXPECT_EQ(rows_of(*memory_, GetParam().text, true), GetParam().rows);
  EXPECT_EQ(rows_of(mapped, GetParam().text, true), GetParam().rows);
  if (GetParam().indexed) {
    EXPECT_TRUE(graph_backend(mapped).mapped()->string_indexes_by_property.size() > 0)
        << "the lookup did not reach the mapped graph's text index";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, MappedTextLookups,
    ::testing::Values(
        LookupCase{"equality over every type", "MATCH (n {name: 'parse'}) RETURN n.id ORDER BY n.id",
                   {S("f1"), S("m1")}},
        LookupCase{"equality under a label", "MATCH (n:Module {name: 'parse'}) RETURN n.id ORDER BY n.id", {S("m1")}},
        LookupCase{"equality in where", "MATCH (n:Function) WHERE n.name = 'write' RETURN n.id", {S("f3")}},
        LookupCase{"prefix over every type", "MATCH (n) WHERE n.name STARTS WITH 'par' RETURN n.id ORDER BY n.id",
                   {S("f1"), S("f2"), S("m1")}},
        LookupCase{"prefix of the title", "MATCH (n) WHERE n.title STARTS WITH 'parse' RETURN n.id ORDER BY n.id",
                   {S("f1"), S("f2"), S("m1"), S("m2"), S("o1")}},
        LookupCase{"a text that no text holds", "MATCH (n {name: 'nothing'}) RETURN n.id", {}},
        LookupCase{"a text spelling a date", "MATCH (n {name: '2024-01-01'}) RETURN n.id ORDER BY n.id",
                   {S("d1")}, false}),
    [](const auto& info) { return case_name(info.param.label); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
