/*
 * Checks that writing the type tables of a copied DirGraph leaves the original's tables unchanged,
 * and that installing secondary labels keeps their flag in step with the map. Each parameterized
 * case applies one write to a copy of a fixture graph, and tables_of turns both graphs into text
 * for comparison. The expected strings follow that text format exactly, so changing the format
 * means changing the cases too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/store_writes.hpp"

namespace tessel::graph::dir_graph {
namespace {

// A loaded graph whose type tables each hold one entry, as a saved graph's do.
DirGraph graph_with_tables() {
  DirGraph g = DirGraph::new_empty();
  graph_install_type_tables(g, StoreTypeTables{
      .node_type_metadata = {{"Person", {{"age", "Int64"}}}},
      .connection_type_metadata = {},
      .id_field_aliases = {{"Person", "ssn"}},
      .title_field_aliases = {{"Person", "name"}},
      .parent_types = {{"Helper", "Function"}},
  });
  return g;
}

// Flattens four of the tables into one line. The fixture gives "id Person=ssn;title
// Person=name;parents Helper=Function;nodes Person:1". Entries come out in the maps' own iteration
// order, and the expected strings rely on City coming before Person.
std::string tables_of(const DirGraph& g) {
  std::string out;
  const auto show = [&](const char* name, const TypeNameMapping& map) {
    out += name;
    // An empty table still prints its name, so a title table with no entries reads "title;".
    for (const auto& [type, value] : map) out += " " + type + "=" + value;
    out += ";";
  };
  show("id", *graph_id_field_aliases(g));
  show("title", *graph_title_field_aliases(g));
  show("parents", *graph_parent_types(g));
  out += "nodes";
  for (const auto& [type, properties] : *graph_node_type_metadata(g)) {
    // Only the number of properties is shown: Person with its single age property reads Person:1.
    out += " " + type + ":" + std::to_string(properties.size());
  }
  return out;
}

struct StoreWriteCase {
  const char* name;
  std::function<void(DirGraph&)> write;
  const char* written;  // the tables of the copy that was written
};

class StoreWritesOnACopy : public ::testing::TestWithParam<StoreWriteCase> {};

// A copy shares the type tables with its original; a write gives the copy its own tables and leaves the
// original's (a running statement's before-image, another session's graph) as they were.
TEST_P(StoreWritesOnACopy, LeaveTheOriginalsTablesAsTheyWere) {
  const DirGraph original = graph_with_tables();
  // Taken as text before the copy is made, so a write that reached shared tables could not alter
  // the expected value as well.
  const std::string before = tables_of(original);
  DirGraph copy(original);
  GetParam().write(copy);
  EXPECT_EQ(tables_of(copy), GetParam().written);
  EXPECT_EQ(tables_of(original), before);
}

// In the second case name replaces ssn as Person's id alias, and the title entry holding that same
// name disappears. The first and third differ in the last argument: with false the title field
// leaves no entry for City, with true label is recorded. An id field called "id" adds no id alias.
INSTANTIATE_TEST_SUITE_P(
    Writes, StoreWritesOnACopy,
    ::testing::Values(
        StoreWriteCase{"id_alias_recorded",
                       [](DirGraph& g) { graph_record_identity_aliases(g, "City", "code", "title", false); },
                       "id City=code Person=ssn;title Person=name;parents Helper=Function;nodes Person:1"},
        StoreWriteCase{"title_alias_taken_by_the_id",
                       [](DirGraph& g) { graph_record_identity_aliases(g, "Person", "name", "title", false); },
                       "id Person=name;title;parents Helper=Function;nodes Person:1"},
        StoreWriteCase{"explicit_title_alias_recorded",
                       [](DirGraph& g) { graph_record_identity_aliases(g, "City", "id", "label", true); },
                       "id Person=ssn;title City=label Person=name;parents Helper=Function;nodes Person:1"},
        StoreWriteCase{"tables_installed_whole",
                       [](DirGraph& g) {
                         // Installing replaces the tables rather than merging into them: the
                         // Person and Helper entries are gone afterwards. Types without properties
                         // still count, as City:0 and Town:0.
                         graph_install_type_tables(g, StoreTypeTables{.node_type_metadata = {{"City", {}}, {"Town", {}}},
                                                               .connection_type_metadata = {},
                                                               .id_field_aliases = {},
                                                               .title_field_aliases = {{"City", "label"}},
                                                               .parent_types = {}});
                       },
                       "id;title City=label;parents;nodes City:0 Town:0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreWrites, InstalledSecondaryLabelsSetTheFlagOnlyWhenThereAreAny) {
  DirGraph g = DirGraph::new_empty();
  graph_install_secondary_labels(g, {{InternedKey::from_name("Hot"), {0, 2}}});
  EXPECT_TRUE(graph_has_secondary_labels(g));
  EXPECT_EQ(graph_secondary_labels(g).at(InternedKey::from_name("Hot")), (NodeList{0, 2}));
  // Installing an empty map over a filled one must drop the Hot entry and also clear the flag; a
  // new graph alone would not show the clearing.
  graph_install_secondary_labels(g, {});
  EXPECT_FALSE(graph_has_secondary_labels(g));
  EXPECT_TRUE(graph_secondary_labels(g).empty());
}

}  // namespace
}  // namespace tessel::graph::dir_graph
