/*
 * Sends a fixed row through node loads, edge loads and a graph merge, then compares what was
 * stored as text that shows kind as well as value. Each road case writes the row and reads it back
 * in one callback, starting from a fresh graph with two nodes. The later suites put the same cell
 * in a declared property 'p' and an undeclared one 'other', so a single load shows both outcomes.
 * Setup helpers throw on failure, which GoogleTest reports as a failed test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "edge_fixture.hpp"
#include "graph/dir_graph/define_schema.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/features/temporal/comparison_form.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/mutation/connection_batch.hpp"
#include "graph/mutation/graph_extension.hpp"
#include "graph/schema/schema_definition.hpp"
#include "support/valid_time_declarations.hpp"

// What the roads into a graph store for a row's cells: the batch loads store each property in its write
// form, a graph merge copies the stored values as they are, and a property whose kind something declares
// keeps the value the declaration's checks judged.
namespace tessel::graph::mutation {
namespace {

using datatypes::LocalDateTime;
using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using tessel::testing::declare_node_valid_time;
using tessel::testing::declare_relationship_valid_time;
using testing::frame;
using testing::i;
using testing::Row;
using testing::s;

// These three share one day and differ in kind or time: a timestamp at second 0, a timestamp at
// second 28800 (8 * 3600) and a plain date. The first and the last must stay distinct kinds, since
// turning one into the other is what the tests look for.
Value midnight() { return Value::timestamp(LocalDateTime{*datatypes::date_from_ymd(2024, 3, 1), 0, 0}); }
Value eight_oclock() { return Value::timestamp(LocalDateTime{*datatypes::date_from_ymd(2024, 3, 1), 8 * 3600, 0}); }
Value march_first() { return Value::date(*datatypes::date_from_ymd(2024, 3, 1)); }

// Throws because ASSERT macros work in void functions alone, and this is called from helpers and
// lambdas that return a value.
template <typename R>
void must(const std::expected<R, std::string>& result) {
  if (!result) throw std::runtime_error(result.error());
}

// Installs the schema as define_schema() does.
void declare_schema(DirGraph& g, schema::SchemaDefinition declared) {
  // The error here is an object with a message() and not a string, so must() cannot take it.
  const auto defined = schema::define_schema(g, std::move(declared), true);
  if (!defined) throw std::runtime_error(defined.error().message());
}

// Two nodes N:1 and N:2, loaded as given.
DirGraph endpoints() {
  DirGraph g = DirGraph::new_empty();
  // add_nodes_batch() stores values without changing their kind, unlike add_nodes(), which the
  // roads below go through.
  must(add_nodes_batch(g, frame({"id"}, {Row{i(1)}, Row{i(2)}}), "N", "id", std::nullopt, std::nullopt));
  return g;
}

// The stored properties of a node or of the one edge, as "name=value;" sorted by name.
std::string node_properties(const DirGraph& g, std::int64_t id) {
  const auto node = testing::node_by_id(g, "N", i(id));
  if (!node) return "(no node)";
  const std::string text = testing::node_text(g, *node);
  // The text reads id|title|properties, so everything after the second bar is kept. Bars inside a
  // property value do no harm, but one inside the id or title would shift the cut.
  return text.substr(text.find('|', text.find('|') + 1) + 1);
}

// Expects exactly one edge; with another number it returns the count in brackets, which matches no
// expected text and shows up in the failure.
std::string edge_properties(const DirGraph& g) {
  const auto lines = testing::edge_lines(g);
  if (lines.size() != 1) return "(" + std::to_string(lines.size()) + " edges)";
  const std::string& line = lines.front();
  // Takes what lies between the first '{' and the closing '}' at the end of the line. For
  // 'E{p=1;}' the brace is at 1 and the size is 7, so 7 - 1 - 2 = 4 characters are taken from
  // position 2: 'p=1;'.
  return line.substr(line.find('{') + 1, line.size() - line.find('{') - 2);
}

// Does not sort, so callers must list the properties by name, in the order the stored text has
// them.
std::string expected(const std::vector<std::pair<std::string, Value>>& properties) {
  std::string out;
  for (const auto& [name, value] : properties) out += name + "=" + datatypes::value_debug(value) + ";";
  return out;
}

// The row every road writes: a whole float, a unique id, a date-time text at 08:00 and a midnight date-time.
const std::vector<std::string> kCells{"f", "u", "d", "t"};
// Values are matched to kCells by position, so a change to one list needs the same change in the
// other.
Row cells() { return Row{Value::float64(3.0), Value::unique_id(7), s("2024-03-01T08:00:00"), midnight()}; }
// Puts the key columns first and the shared cells after them. The head here and the one given to
// with_names() must have the same length, or every value lands under the wrong name.
Row with_cells(Row head) {
  for (Value& cell : cells()) head.push_back(std::move(cell));
  return head;
}
std::vector<std::string> with_names(std::vector<std::string> head) {
  head.insert(head.end(), kCells.begin(), kCells.end());
  return head;
}

// All four cells change kind on the way in: the text becomes a timestamp, 3.0 becomes the integer
// 3, the midnight timestamp becomes a date and the unique id 7 becomes the integer 7. The text is
// built on first use and kept, so the returned reference stays valid.
const std::string& write_form() {
  static const std::string form =
      expected({{"d", eight_oclock()}, {"f", i(3)}, {"t", march_first()}, {"u", i(7)}});
  return form;
}
// The same four cells with their kinds untouched, listed in the same name order.
const std::string& as_given() {
  static const std::string form = expected(
      {{"d", s("2024-03-01T08:00:00")}, {"f", Value::float64(3.0)}, {"t", midnight()}, {"u", Value::unique_id(7)}});
  return form;
}

struct RoadCase {
  std::string name;
  std::function<std::string(DirGraph&)> load;  // writes the row, answers what was stored
  // A function and not a string, so the expected text is built when the test runs and not when the
  // cases are listed.
  std::function<const std::string&()> stored;
};

void PrintTo(const RoadCase& c, std::ostream* out) { *out << c.name; }

class BatchRoad : public ::testing::TestWithParam<RoadCase> {};

TEST_P(BatchRoad, StoresTheRowValuesInTheKindsOfItsRoad) {
  DirGraph g = endpoints();
  EXPECT_EQ(GetParam().load(g), GetParam().stored());
}

INSTANTIATE_TEST_SUITE_P(
    Roads, BatchRoad,
    ::testing::Values(
        RoadCase{"NodeLoad",
                 [](DirGraph& g) {
                   must(add_nodes(g, frame(with_names({"id"}), {with_cells({i(9)})}), "N", "id"));
                   return node_properties(g, 9);
                 },
                 write_form},
        RoadCase{"NodeLoadUpdatingANode",
                 [](DirGraph& g) {
                   // Id 1 already exists in endpoints(), so this row updates a node instead of
                   // creating one.
                   must(add_nodes(g, frame(with_names({"id"}), {with_cells({i(1)})}), "N", "id"));
                   return node_properties(g, 1);
                 },
                 write_form},
        RoadCase{"ConnectionLoad",
                 [](DirGraph& g) {
                   // The endpoint columns pick the nodes and must not appear among the edge's
                   // properties; the expected text would differ if they did.
                   must(add_connections(g, frame(with_names({"src", "dst"}), {with_cells({i(1), i(2)})}), "E", "N",
                                        "src", "N", "dst"));
                   return edge_properties(g);
                 },
                 write_form},
        RoadCase{"ConnectionLoadBetweenKnownNodes",
                 [](DirGraph& g) {
                   // The endpoints are looked up beforehand and passed by row: entry 0 of each
                   // list belongs to row 0 of the frame. The frame still carries the src and dst
                   // columns.
                   const std::vector<dir_graph::NodeIndex> sources{*testing::node_by_id(g, "N", i(1))};
                   const std::vector<dir_graph::NodeIndex> targets{*testing::node_by_id(g, "N", i(2))};
                   must(add_connections_between(g, frame(with_names({"src", "dst"}), {with_cells({i(1), i(2)})}),
                                                "E", "N", "src", "N", "dst", KnownEndpoints{sources, targets}));
                   return edge_properties(g);
                 },
                 write_form},
        RoadCase{"GraphMergeCopiesStoredValues",
                 [](DirGraph& g) {
                   DirGraph source = DirGraph::new_empty();
                   // The source is filled through the batch call that keeps kinds, so it really
                   // holds 3.0 and a midnight timestamp. Had the merge applied the write form,
                   // node 9 would come out with 3 and a date.
                   must(add_nodes_batch(source, frame(with_names({"id"}), {with_cells({i(9)})}), "N", "id",
                                        std::nullopt, std::nullopt));
                   must(extend(g, source));
                   return node_properties(g, 9);
                 },
                 as_given}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return info.param.name; });

TEST(BatchRoad, IdsAndTitlesAreStoredAsGiven) {
  // A text id that reads as a date must still find its node as text, and an edge row must find it by it.
  DirGraph g = DirGraph::new_empty();
  // The text '20240301' is given twice, as id and as 'opened'. The id stays text while the
  // ordinary property becomes a date, which shows that the role of the column decides and not its
  // content. The title keeps its text too.
  must(add_nodes(g, frame({"code", "name", "opened"}, {Row{s("20240301"), s("2024-03-01"), s("20240301")}}), "Shop",
                 "code", "name"));
  must(add_nodes(g, frame({"code"}, {Row{s("20240302")}}), "Shop", "code"));
  // The edge row names its endpoints by the same texts. Were the ids stored as dates, this lookup
  // would have nothing to match.
  must(add_connections(g, frame({"a", "b"}, {Row{s("20240301"), s("20240302")}}), "NEXT", "Shop", "a", "Shop", "b"));
  const auto node = testing::node_by_id(g, "Shop", s("20240301"));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(testing::node_text(g, *node),
            datatypes::value_debug(s("20240301")) + "|" + datatypes::value_debug(s("2024-03-01")) + "|" +
                expected({{"opened", march_first()}}));
  EXPECT_EQ(testing::edge_lines(g).size(), 1u);
}

// A property whose kind is declared keeps its value as given; an undeclared one beside it takes the form.
struct DeclaredCase {
  std::string name;
  std::function<void(DirGraph&)> declare;
  // Must be a value that the write form changes, as 3.0 becomes 3. Otherwise 'p' and 'other' would
  // be stored alike and the test would prove nothing.
  Value cell;
};

void PrintTo(const DeclaredCase& c, std::ostream* out) { *out << c.name; }

class DeclaredKind : public ::testing::TestWithParam<DeclaredCase> {};

TEST_P(DeclaredKind, KeepsANodePropertyAsGiven) {
  const DeclaredCase& c = GetParam();
  DirGraph g = endpoints();
  // The declaration has to be in place before the load, since the load looks at it to decide which
  // properties to leave alone.
  c.declare(g);
  auto loaded = add_nodes(g, frame({"id", "p", "other"}, {Row{i(9), c.cell, c.cell}}), "N", "id");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  // 'other' shows that the declaration protects its own property and not the whole row.
  EXPECT_EQ(node_properties(g, 9),
            expected({{"other", features::temporal::normalise_write_value(c.cell)}, {"p", c.cell}}));
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclaredKind,
    ::testing::Values(
        DeclaredCase{"SchemaFieldTypeString",
                     [](DirGraph& g) {
                       schema::SchemaDefinition declared;
                       // Without this the text '20240301' would be stored as a date, which is no
                       // longer a string.
                       declared.node_schemas["N"].field_types["p"] = "string";
                       declare_schema(g, std::move(declared));
                     },
                     s("20240301")},
        DeclaredCase{"PropertyTypeConstraintFloat",
                     [](DirGraph& g) {
                       // A whole float such as 3.0 would otherwise become the integer 3 and leave
                       // the declared kind.
                       g.catalogue_for_write().declare_property_type_constraint("N", "p", schema::PropertyType::Float);
                     },
                     Value::float64(3.0)},
        DeclaredCase{"UniquenessKey",
                     [](DirGraph& g) {
                       schema::SchemaDefinition declared;
                       // A list of keys, each a list of properties: here one key made of 'p'
                       // alone.
                       declared.node_schemas["N"].unique = std::vector<std::vector<std::string>>{{"p"}};
                       declare_schema(g, std::move(declared));
                     },
                     Value::float64(3.0)},
        // Under a closed convention a to bound at midnight ends at that instant; as a date it covers the day.
        DeclaredCase{"ValidityBound",
                     [](DirGraph& g) {
                       // 'p' is the to bound. The loaded row has no 'from' column, so the interval
                       // is open at its start and the bound itself is the one thing under test.
                       declare_node_valid_time(
                           g, "N", TemporalConfig{"from", "p", ValidityConvention::Closed, std::nullopt, std::nullopt});
                     },
                     midnight()}),
    [](const ::testing::TestParamInfo<DeclaredCase>& info) { return info.param.name; });

class DeclaredEdgeKind : public ::testing::TestWithParam<DeclaredCase> {};

// The relationship counterpart of the node test. It loads a single edge from N:1 to N:2, which
// edge_properties() relies on.
TEST_P(DeclaredEdgeKind, KeepsARelationshipPropertyAsGiven) {
  const DeclaredCase& c = GetParam();
  DirGraph g = endpoints();
  c.declare(g);
  auto loaded = add_connections(g, frame({"src", "dst", "p", "other"}, {Row{i(1), i(2), c.cell, c.cell}}), "E", "N",
                                "src", "N", "dst");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(edge_properties(g), expected({{"other", features::temporal::normalise_write_value(c.cell)}, {"p", c.cell}}));
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclaredEdgeKind,
    ::testing::Values(
        DeclaredCase{"SchemaPropertyTypeString",
                     [](DirGraph& g) {
                       schema::SchemaDefinition declared;
                       // Connection schemas hold their types in property_types, where node schemas
                       // use field_types.
                       declared.connection_schemas["E"].property_types["p"] = "string";
                       declare_schema(g, std::move(declared));
                     },
                     s("2024-03-01")},
        DeclaredCase{"PropertyTypeConstraintFloat",
                     [](DirGraph& g) {
                       // Relationship constraints are declared by a call of their own, keyed by
                       // connection type and property.
                       g.catalogue_for_write().declare_rel_property_type_constraint(
                           "E", "p", schema::PropertyType::Float);
                     },
                     Value::float64(3.0)},
        DeclaredCase{"ValidityBound",
                     [](DirGraph& g) {
                       declare_relationship_valid_time(
                           g, "E", TemporalConfig{"from", "p", ValidityConvention::Closed, std::nullopt, std::nullopt});
                     },
                     midnight()}),
    [](const ::testing::TestParamInfo<DeclaredCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
