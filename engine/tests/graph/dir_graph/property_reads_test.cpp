/*
 * Checks how node_property_by_name turns a name into a value: from the node's stored properties,
 * its type's id and title aliases, virtual names such as type or label, or a point put together
 * from other properties. The fixture tests write aliases or a spatial configuration straight into
 * the graph through DirGraphBuilder, add nodes and read them back by name. The last test needs no
 * graph: it checks that clear_result_incarnations reaches relationships nested in a result row and
 * leaves a map copied from that row as it was.
 */
#include <gtest/gtest.h>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph_builder.hpp"

namespace tessel::graph::dir_graph {
namespace {

using datatypes::Value;
using testing::add_node;

class PropertyReads : public ::testing::Test {
 protected:
  Value read(NodeIndex node, std::string_view name) {
    return node_property_by_name(g, *storage::storage_node_view(graph_backend(g), node), name);
  }
  DirGraph g = DirGraph::new_empty();
};

TEST_F(PropertyReads, AliasesReadTheNodesOwnFields) {
  (*DirGraphBuilder::store(g).id_field_aliases)["Item"] = "code";
  (*DirGraphBuilder::store(g).title_field_aliases)["Item"] = "label_text";
  const NodeIndex n = add_node(g, "Item", Value::string("X-1"), Value::string("Widget"));
  EXPECT_EQ(read(n, "code"), Value::string("X-1"));
  EXPECT_EQ(read(n, "label_text"), Value::string("Widget"));
  EXPECT_EQ(read(n, "id"), Value::string("X-1"));
}

TEST_F(PropertyReads, AnIdAliasNamedTitleIsIgnored) {
  (*DirGraphBuilder::store(g).id_field_aliases)["Item"] = "title";
  const NodeIndex n = add_node(g, "Item", Value::string("X-1"), Value::string("Widget"));
  // Were the alias honoured, this read would give the id, X-1, and the node's title could no
  // longer be reached by its usual name.
  EXPECT_EQ(read(n, "title"), Value::string("Widget"));
}

TEST_F(PropertyReads, StoredPropertiesWinOverVirtualNames) {
  const NodeIndex plain = add_node(g, "Doc", Value::int64(1), Value::string("Readme"));
  // Unlike the first node, this one stores properties called type and name, so the same names must
  // give markdown and n here, but Doc and Readme on the first.
  const NodeIndex typed = add_node(g, "Doc", Value::int64(2), Value::string("T"),
                                   {{"type", Value::string("markdown")}, {"name", Value::string("n")}});
  for (const char* name : {"type", "label", "node_type"}) EXPECT_EQ(read(plain, name), Value::string("Doc")) << name;
  EXPECT_EQ(read(typed, "type"), Value::string("markdown"));
  EXPECT_EQ(read(plain, "name"), Value::string("Readme"));
  EXPECT_EQ(read(typed, "name"), Value::string("n"));
  EXPECT_TRUE(read(plain, "missing").is_null());
}

TEST_F(PropertyReads, SpatialNamesAssemblePointsFromNumericProperties) {
  SpatialConfig config;
  config.location = {"lat", "lon"};
  config.points["home"] = {"hlat", "hlon"};
  config.shapes["area"] = "wkt";
  config.geometry = "geom";
  DirGraphBuilder::catalog(g).spatial_configs["Place"] = config;
  // The coordinates mix numeric kinds on purpose: integer 10, float 2.5 and unique id 3 must all
  // come out as doubles. No wkt property is stored, so the shape named area reads as null.
  const NodeIndex full = add_node(g, "Place", Value::int64(1), Value::null(),
                                  {{"lat", Value::int64(10)}, {"lon", Value::float64(2.5)},
                                   {"hlat", Value::unique_id(3)}, {"hlon", Value::int64(4)},
                                   {"geom", Value::string("POINT(1 2)")}});
  // Each point lacks one usable half: location has no lon, and home has text for its latitude.
  // Both must read as null, never as a point with a made-up coordinate.
  const NodeIndex partial = add_node(g, "Place", Value::int64(2), Value::null(),
                                     {{"lat", Value::int64(10)}, {"hlat", Value::string("north")}, {"hlon", Value::int64(1)}});
  const Value location = read(full, "location");
  ASSERT_TRUE(location.is(datatypes::ValueKind::Point));
  EXPECT_EQ(location.as_point().lat, 10.0);
  EXPECT_EQ(location.as_point().lon, 2.5);
  EXPECT_EQ(read(full, "home").as_point().lat, 3.0);
  EXPECT_EQ(read(full, "geometry"), Value::string("POINT(1 2)"));
  EXPECT_TRUE(read(full, "area").is_null());
  EXPECT_TRUE(read(partial, "location").is_null());
  EXPECT_TRUE(read(partial, "home").is_null());
}

TEST_F(PropertyReads, UnknownTypeKeyIsAnInternalFault) {
  const NodeIndex n = add_node(g, "T", Value::int64(1), Value::null());
  // An empty interner leaves the node's type key without a name. The read must then throw, since a
  // null would look like a property that is merely missing.
  graph_install_interner(g, storage::StringInterner());
  EXPECT_THROW(read(n, "x"), error::InternalFault);
}

TEST(ResultIncarnations, AreClearedAtEveryDepth) {
  datatypes::RelValue rel;
  rel.rel_type = "R";
  rel.incarnation = datatypes::RelIncarnation{9};
  datatypes::PathValue path;
  path.rels = {rel, rel};
  Value row = Value::list({Value::path(path), Value::map(datatypes::PropMap::from_entries({{"r", Value::relationship(rel)}}))});
  // Taken before the clearing, so the checks below can tell whether the row's map received entries
  // of its own or was changed in place under this copy.
  const Value map_before = row.as_list()[1];

  clear_result_incarnations(row);
  for (const datatypes::RelValue& r : row.as_list()[0].as_path().rels) EXPECT_FALSE(r.incarnation);
  const Value& map = row.as_list()[1];
  EXPECT_FALSE(map.as_map().get("r")->as_relationship().incarnation);
  EXPECT_FALSE(map.as_map().shares_entries_with(map_before.as_map()));
  EXPECT_TRUE(map_before.as_map().get("r")->as_relationship().incarnation);
}

}  // namespace
}  // namespace tessel::graph::dir_graph
