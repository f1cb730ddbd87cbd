/*
 * Checks which node types a label lookup can be split into when an ontology keeps the label up to
 * date. A helper builds a small class hierarchy with nodes and indexes, and the cases vary the
 * label, the keys, one index and whether Animal stays closed. The last test looks for the probe in
 * the rows of EXPLAIN.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../statement/code_graph_fixture.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/ontology_materialisation.hpp"
#include "graph/dir_graph/single_property_index.hpp"
#include "graph/languages/cypher/planner/closure_probe.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "support/cypher_write.hpp"

namespace tessel::graph::languages::cypher::statement::testing {
namespace {

// Animal <- Mammal <- Dog, and Puppy below Dog without nodes. Dog and Mammal hold nodes and, unless a case
// says otherwise, an index on `name`; materialising makes Animal and Mammal closed managed labels.
dir_graph::SharedGraph ontology_graph(bool index_mammal, bool open_animal) {
  dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  DirGraph& graph = *graph_handle;
  auto store = std::make_shared<ontology::OntologyStore>();
  store->classes["Animal"] = {};
  store->classes["Mammal"].is_a = "Animal";
  store->classes["Dog"].is_a = "Mammal";
  store->classes["Puppy"].is_a = "Dog";
  install_graph_ontology(graph, store);
  // Each type gets a single node named "rex". Person stands outside the ontology, so it serves as
  // the unmanaged label.
  for (const char* type : {"Dog", "Mammal", "Person"}) {
    auto added = mutation::add_nodes_batch(
        graph, frame_of({"id", "name"}, {{Value::string(std::string(type) + "1"), Value::string("rex")}}), type, "id",
        "name", std::nullopt);
    if (!added) throw std::runtime_error(added.error());
  }
  if (!dir_graph::create_single_property_index(graph, "Dog", "name")) throw std::runtime_error("index");
  // Without this index Mammal still holds nodes but cannot answer `name`, and the case built that
  // way expects no probe at all rather than one over Dog alone.
  if (index_mammal && !dir_graph::create_single_property_index(graph, "Mammal", "name"))
    throw std::runtime_error("index");
  if (!dir_graph::materialize_ontology(graph, false)) throw std::runtime_error("materialize");
  // A Person is no Animal by the ontology, so labelling one by hand leaves Animal managed Open.
  if (open_animal) tessel::testing::run_write(graph, "MATCH (p:Person) SET p:Animal");
  return graph_handle;
}

struct ProbeCase {
  std::string label;
  std::string node_label;
  std::vector<std::string> keys;
  bool index_mammal;
  bool open_animal;
  // An empty optional means that no probe is possible, which differs from a probe with an empty
  // member list.
  std::optional<std::vector<std::string>> members;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.label; }

class ClosureProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ClosureProbe, ListsTheMembersThatCanAnswerEveryKey) {
  const ProbeCase& c = GetParam();
  const dir_graph::SharedGraph graph_handle = ontology_graph(c.index_mammal, c.open_animal);
  const DirGraph& graph = *graph_handle;
  // The comparison covers the order of the members as well, so Dog must come before Mammal.
  EXPECT_EQ(planner::closure_probe_member_types(graph, c.node_label, c.keys), c.members);
}

using Names = std::vector<std::string>;

// One member or one key without an index rules out the whole probe: with `name` and `age`, the
// index on `name` does not help. A member without nodes is merely left out, as Puppy is. For `id`
// no created index is needed, so that case passes with Mammal unindexed.
INSTANTIATE_TEST_SUITE_P(
    Labels, ClosureProbe,
    ::testing::Values(
        // Puppy holds no nodes and Animal is no node type, so neither is probed.
        ProbeCase{"indexed members of a closed label", "Animal", {"name"}, true, false, Names{"Dog", "Mammal"}},
        ProbeCase{"the label itself when it holds nodes", "Mammal", {"name"}, true, false, Names{"Dog", "Mammal"}},
        ProbeCase{"id is answered by the id index", "Animal", {"id"}, false, false, Names{"Dog", "Mammal"}},
        ProbeCase{"no keys", "Animal", {}, true, false, std::nullopt},
        ProbeCase{"unmanaged label", "Person", {"name"}, true, false, std::nullopt},
        ProbeCase{"open label", "Animal", {"name"}, true, true, std::nullopt},
        ProbeCase{"unindexed member", "Animal", {"name"}, false, false, std::nullopt},
        ProbeCase{"one key unindexed", "Animal", {"name", "age"}, true, false, std::nullopt}),
    [](const auto& info) { return cypher::testing::case_name(info.param.label); });

TEST(ClosureProbeExplain, ShowsAProbeOnlyForLiteralKeys) {
  const dir_graph::SharedGraph graph_handle = ontology_graph(true, false);
  const DirGraph& graph = *graph_handle;
  // The options hold only a pointer to these parameters, so they must outlive both statements.
  // They supply "rex" for $n, the same value as the literal, so the two statements differ only in
  // how the key is written.
  const param::QueryParams params{{"n", Value::string("rex")}};
  ExecuteOptions options;
  options.params = &params;
  const auto literal = execute_read(graph, "EXPLAIN MATCH (a:Animal {name: 'rex'}) RETURN a.name", options);
  ASSERT_TRUE(literal.has_value()) << literal.error().message();
  const std::vector<std::string> rows = shown_rows(*literal);
  // Stops the test before rows[1] is read from a result that is too short.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], cells({I(2), S("ClosureProbe :Animal (Dog, Mammal)"), "Null"}));
  const auto parameter = execute_read(graph, "EXPLAIN MATCH (a:Animal {name: $n}) RETURN a.name", options);
  ASSERT_TRUE(parameter.has_value()) << parameter.error().message();
  // The probe must be missing from every row, not just the second, even though the parameter's
  // value is available when the statement is explained.
  for (const std::string& row : shown_rows(*parameter)) EXPECT_EQ(row.find("ClosureProbe"), std::string::npos) << row;
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::statement::testing
