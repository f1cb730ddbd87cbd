/*
 * Merges one graph into another with extend and checks the outcome by comparing text renderings of
 * whole graphs. Two loaders build a target and a source that overlap on node type Fn and
 * relationship CALLS; loading both into one graph directly gives the state a merge should reach.
 * full_state renders a graph for comparison, and data_state is the same text without the dtype
 * lines. The refusal cases start from the same tables, spoil one thing, and require both an error
 * and an unchanged target. The last cases follow valid-time declarations that travel with the
 * rows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edge_fixture.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/ontology_gates.hpp"
#include "graph/dir_graph/spatial_declaration.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/mutation/graph_extension.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "support/valid_time_declarations.hpp"

namespace tessel::graph::mutation {
namespace {

using features::temporal::TemporalConfig;
using features::temporal::ValidityConvention;
using tessel::testing::declare_node_valid_time;
using testing::frame;
using testing::i;
using testing::Row;
using testing::s;

// The half-open convention is quoted in the warning that ConflictingDeclarationIsNotCopied
// expects, so changing it here changes that text too.
TemporalConfig interval(const char* from, const char* to) {
  return TemporalConfig{from, to, ValidityConvention::HalfOpen, std::nullopt, std::nullopt};
}

// Throws because an ASSERT macro only returns from the function it stands in; an exception ends
// the test from a helper at any depth.
void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// Passes the error text on and drops the value, so a test that needs the report has to check the
// result itself.
template <typename R>
void must(const std::expected<R, std::string>& result) {
  if (!result) throw std::runtime_error(result.error());
}

// The node must already be loaded. The name is interned in the same graph because labels are added
// by interned key.
void label(DirGraph& g, const char* type, const Value& id, const char* name) {
  const auto node = testing::node_by_id(g, type, id);
  must(node.has_value(), "no node to label");
  dir_graph::add_node_label(g, *node, graph_intern(g, name));
}

// The target's own tables: functions 1 and 2 keyed by "code", a module, 1 CALLS 2.
void load_target_tables(DirGraph& g) {
  // The id and title columns are deliberately not called "id" and "title", which lets the tests
  // see whether a merge keeps a type's own field names.
  must(add_nodes(g, frame({"code", "name", "size"}, {Row{i(1), s("one"), i(10)}, Row{i(2), s("two"), i(20)}}), "Fn",
                 "code", "name"));
  // The source has no Mod, so this node has to come through a merge untouched.
  must(add_nodes(g, frame({"id"}, {Row{s("m")}}), "Mod", "id"));
  // The source holds the same pair with w = 5, which makes this the one relationship that a merge
  // updates.
  must(add_connections(g, frame({"a", "b", "w"}, {Row{i(1), i(2), i(1)}}), "CALLS", "Fn", "a", "Fn", "b"));
  // The source has Fn 1 without this label, so a merge must not drop labels that only the target
  // carries.
  label(g, "Fn", i(1), "Entry");
}

// The source's tables, in the order a merge writes them: node types by name, labels, spatial
// configurations, then relationship types by (type, source type, target type).
void load_source_tables(DirGraph& g, bool as_merge) {
  // A merge writes a type the target already holds under the plain names "id" and "title".
  const char* id = as_merge ? "id" : "code";
  const char* title = as_merge ? "title" : "name";
  // Against the target, row 1 repeats the stored values, row 2 changes the title to "TWO" and the
  // size from 20 to 22, and row 3 is new with a null size.
  must(add_nodes(g,
                 frame({id, title, "size"},
                       {Row{i(1), s("one"), i(10)}, Row{i(2), s("TWO"), i(22)}, Row{i(3), s("three"), Value::null()}}),
                 "Fn", id, title));
  // Place uses the plain names in both variants, because the target does not hold that type.
  must(add_nodes(g, frame({"id", "title", "lat", "lon"}, {Row{s("p"), s("Park"), Value::float64(1.5), Value::float64(2.5)}}),
                 "Place", "id", "title"));
  // One label on two node types: a merge has to add it twice, once to Fn 3 and once to Place p.
  label(g, "Fn", i(3), "Hot");
  label(g, "Place", s("p"), "Hot");
  dir_graph::SpatialConfig spatial;
  spatial.location = std::pair<std::string, std::string>{"lat", "lon"};
  dir_graph::merge_spatial_config(g, "Place", spatial);
  // Seen from the target, 2 to 3 is new and 1 to 2 already exists with w = 1. The Fn rows have to
  // be loaded first, since these rows refer to them by id.
  must(add_connections(g, frame({"src_id", "tgt_id", "w"}, {Row{i(2), i(3), i(2)}, Row{i(1), i(2), i(5)}}), "CALLS",
                       "Fn", "src_id", "Fn", "tgt_id"));
  // This relationship carries no properties, which the refusal case that requires "since" on IN
  // depends on.
  must(add_connections(g, frame({"src_id", "tgt_id"}, {Row{i(3), s("p")}}), "IN", "Fn", "src_id", "Place", "tgt_id"));
  // No Event node is loaded, so the declaration travels without rows and Event does not count
  // among the merged node types.
  declare_node_valid_time(g, "Event", interval("vf", "vt"));
}

// Without the recorded dtypes: a merge writes a title column for every type, so it records a "title" dtype
// that a load without titles does not.
std::string data_state(const DirGraph& g);

// Spatial lines are collected and sorted first, so the iteration order of the catalogue cannot
// make two equal graphs differ. A declaration is rendered by its two bounds only.
std::string full_state(const DirGraph& g) {
  std::string out = testing::graph_state_with_edges(g);
  std::vector<std::string> spatial;
  for (const auto& [type, config] : graph_catalogue(g).spatial_configs()) {
    // Place renders as "spatial Place:lat,lon"; a configuration without a location leaves nothing
    // after the colon.
    spatial.push_back("spatial " + type + ":" + (config.location ? config.location->first + "," + config.location->second : ""));
  }
  std::sort(spatial.begin(), spatial.end());
  for (const auto& line : spatial) out += line + "\n";
  for (const auto& [name, config] : graph_catalogue(g).valid_time_registry().nodes) {
    out += "declared " + name + ":" + config.valid_from + ".." + config.valid_to + "\n";
  }
  return out;
}

TEST(GraphExtension, EqualsLoadingTheUnionDirectly) {
  DirGraph target = DirGraph::new_empty();
  load_target_tables(target);
  DirGraph source = DirGraph::new_empty();
  load_source_tables(source, false);

  DirGraph direct = DirGraph::new_empty();
  load_target_tables(direct);
  // The graph already holds Fn when these rows arrive, just as the target does in a merge, hence
  // the plain column names.
  load_source_tables(direct, true);

  // steady_clock never runs backwards, so a change of the system time during the call cannot
  // shorten this measurement.
  const auto started = std::chrono::steady_clock::now();
  const auto report = extend(target, source);
  const double measured_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // Has to be a fatal check: using -> on an expected that holds an error is undefined.
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(full_state(target), full_state(direct));
  EXPECT_EQ(report->nodes_created, 2u);  // Fn 3 and Place p
  EXPECT_EQ(report->nodes_updated, 2u);  // Fn 1 (unchanged values) and Fn 2
  // CALLS from 2 to 3 and IN from 3 to p are created; CALLS from 1 to 2 is updated, its w going
  // from 1 to 5.
  EXPECT_EQ(report->connections_created, 2u);
  EXPECT_EQ(report->connections_updated, 1u);
  EXPECT_EQ(report->node_types, 2u);
  EXPECT_EQ(report->connection_types, 2u);
  EXPECT_EQ(report->labels_added, 2u);
  // The time the report states lies within the time the call took, as a clock read around it sees it.
  EXPECT_GT(report->elapsed_ms, 0.0);
  EXPECT_LE(report->elapsed_ms, measured_ms);
}

// Walks the text line by line and relies on it ending in a newline. After the last line, at then
// equals state.size() and the loop stops; without that newline end would be npos and end + 1 would
// wrap to 0.
std::string data_state(const DirGraph& g) {
  std::string out;
  std::string state = full_state(g);
  std::size_t at = 0;
  while (at < state.size()) {
    const std::size_t end = state.find('\n', at);
    const std::string line = state.substr(at, end - at);
    if (line.rfind("dtypes ", 0) != 0) out += line + "\n";
    at = end + 1;
  }
  return out;
}

// The target has no Fn yet, so the source's "code" becomes the id field there. data_state is
// compared because Mod was loaded without titles, and its recorded dtypes would differ after a
// merge.
TEST(GraphExtension, IntoAnEmptyGraphKeepsTheSourcesIdFields) {
  DirGraph source = DirGraph::new_empty();
  load_target_tables(source);
  DirGraph target = DirGraph::new_empty();
  const auto report = extend(target, source);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(data_state(target), data_state(source));
  EXPECT_EQ(graph_id_field_aliases(target)->at("Fn"), "code");
  // A second merge of the same graph adds nothing new: labels are not counted again.
  const auto again = extend(target, source);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->labels_added, 0u);
  EXPECT_EQ(again->nodes_created, 0u);
  EXPECT_EQ(again->connections_created, 0u);
  EXPECT_EQ(data_state(target), data_state(source));
}

TEST(GraphExtension, EmptySourceReportsNothing) {
  DirGraph target = DirGraph::new_empty();
  load_target_tables(target);
  const std::string before = full_state(target);
  const auto report = extend(target, DirGraph::new_empty());
  ASSERT_TRUE(report.has_value()) << report.error();
  // The counts are unsigned, so one sum of zero covers all four.
  EXPECT_EQ(report->node_types + report->connection_types + report->nodes_created + report->connections_created, 0u);
  EXPECT_TRUE(report->warnings.empty());
  EXPECT_TRUE(report->diagnostic_messages.empty());
  EXPECT_EQ(full_state(target), before);
}

// A clash over Event does not fail the merge: the target's declaration stands, the source's is
// reported as a warning, and Other, declared in the source alone, is still copied.
TEST(GraphExtension, ConflictingDeclarationIsNotCopied) {
  DirGraph target = DirGraph::new_empty();
  declare_node_valid_time(target, "Event", interval("start", "end"));
  DirGraph source = DirGraph::new_empty();
  declare_node_valid_time(source, "Event", interval("vf", "vt"));
  declare_node_valid_time(source, "Other", interval("a", "b"));
  const auto report = extend(target, source);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(report->warnings,
            std::vector<std::string>{"the temporal declaration of node label 'Event' was not copied: node label "
                                     "'Event' is already declared with from 'start', to 'end', convention "
                                     "'half_open'. Undeclare it first to change it."});
  EXPECT_EQ(graph_catalogue(target).valid_time_registry().nodes.at("Event"), interval("start", "end"));
  EXPECT_EQ(graph_catalogue(target).valid_time_registry().nodes.at("Other"), interval("a", "b"));
}

// prepare gets both graphs already loaded and may change either. message_start is only a prefix,
// which leaves room for messages whose tail is long or not fixed.
struct ExtendRefusal {
  std::string name;
  std::function<void(DirGraph& target, DirGraph& source)> prepare;
  std::optional<std::string> mode;
  std::string message_start;
};

// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ExtendRefusal& c, std::ostream* out) { *out << c.name; }

class ExtensionRefusal : public ::testing::TestWithParam<ExtendRefusal> {};

// The source's other batches (types before and after the refused one, relationships, labels, spatial
// configurations, a new declaration) would all be written by a merge that wrote as it checked.
TEST_P(ExtensionRefusal, WritesNothing) {
  const ExtendRefusal& c = GetParam();
  DirGraph target = DirGraph::new_empty();
  load_target_tables(target);
  DirGraph source = DirGraph::new_empty();
  load_source_tables(source, false);
  c.prepare(target, source);
  // Taken after prepare, so that what prepare wrote to the target counts as the state to preserve.
  const std::string before = full_state(target);
  const auto result = extend(target, source, c.mode);
  ASSERT_FALSE(result.has_value());
  // substr stops at the end of a shorter error, so such a message fails the comparison and does
  // not throw.
  EXPECT_EQ(result.error().substr(0, c.message_start.size()), c.message_start) << result.error();
  EXPECT_EQ(full_state(target), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionRefusal,
    ::testing::Values(
        ExtendRefusal{"UnknownMode", [](DirGraph&, DirGraph&) {}, "merge", "Unknown conflict handling mode: 'merge'."},
        ExtendRefusal{"AbstractType",
                      [](DirGraph& t, DirGraph&) {
                        // Place comes after Fn in name order, so a merge that checked and wrote
                        // type by type would already have changed Fn 2 and created Fn 3 here.
                        ontology::OntologyStore store;
                        store.classes["Place"].abstract = true;
                        dir_graph::install_graph_ontology(
                            t, std::make_shared<const ontology::OntologyStore>(std::move(store)));
                      },
                      std::nullopt, "add_nodes: node type 'Place' is an abstract ontology class"},
        ExtendRefusal{"UniqueKeyTakenInTheTarget",
                      [](DirGraph& t, DirGraph&) {
                        // Node q takes lat 1.5 before the merge, and the source's p has the same
                        // lat under another id, so p would be a second holder of the key and not
                        // an update of q.
                        ASSERT_TRUE(schema::install_unique_index(t, "Place", std::vector<std::string>{"lat"}));
                        must(add_nodes(t, frame({"id", "lat"}, {Row{s("q"), Value::float64(1.5)}}), "Place", "id"));
                      },
                      std::nullopt, "a node with label 'Place' and property 'lat' = 1.50 already exists"},
        // Both ends of the relationship are nodes the merge has yet to write.
        ExtendRefusal{
            "RelationshipNotNullOnNodesTheMergeCreates",
            [](DirGraph& t, DirGraph&) { dir_graph::graph_catalogue_for_write(t).declare_rel_not_null_constraint("IN", "since"); },
            std::nullopt, "a relationship of type 'IN' must have the property 'since'"},
        ExtendRefusal{"NameCollision",
                      [](DirGraph& t, DirGraph&) {
                        // Puts another name on the key that "lat" hashes to, so bringing over the
                        // source's "lat" finds the key taken by a different text.
                        ASSERT_TRUE(graph_try_intern(t, storage::InternedKey::from_name("lat"), "impostor"));
                      },
                      std::nullopt, "InternedKey hash collision at "},
        ExtendRefusal{"InvertedIntervalOfADeclaredLabel",
                      [](DirGraph& t, DirGraph& src) {
                        // Fn 3 gets its Hot label only from the source, so the target's
                        // declaration has to be applied to labels that arrive with the merge. The
                        // expected message is about the kind of the bound 9, an integer.
                        declare_node_valid_time(t, "Hot", interval("lat", "lon"));
                        // Place p gains Hot with lat 1.5 and lon 2.5: fine; make Fn 3 carry an inverted pair.
                        must(add_nodes(src, frame({"code", "lat", "lon"}, {Row{i(3), i(9), i(4)}}), "Fn", "code"));
                      },
                      std::nullopt,
                      "extend: node '3', property 'lat': the from bound 9 (INTEGER) is not a date, a local datetime, "
                      "a zoned datetime or an ISO date/datetime string (NULL leaves it open)"}),
    [](const ::testing::TestParamInfo<ExtendRefusal>& info) { return info.param.name; });

// The other graph's declarations come along unaudited while the rows merge, then are declared anew over the
// merged rows: a declaration that passes keeps its audit's abutting count; one the audit refuses (a bound that
// is no instant, which the row checks let through) is taken out again with a note, and the merge stands.
struct MergedDeclarationCase {
  std::string name;
  // Start bound of both Person rows; the cases differ in whether it can be read as an instant.
  Value from;
  std::vector<std::string> warnings;
  bool declared = false;
};

void PrintTo(const MergedDeclarationCase& c, std::ostream* out) { *out << c.name; }

class MergedDeclaration : public ::testing::TestWithParam<MergedDeclarationCase> {};

TEST_P(MergedDeclaration, IsDeclaredAnewOverTheMergedRows) {
  const MergedDeclarationCase& c = GetParam();
  DirGraph target = DirGraph::new_empty();
  load_target_tables(target);
  DirGraph source = DirGraph::new_empty();
  // Row 1 ends on this day and row 2 stays open. Their ids differ, so no record has two versions
  // that could meet, which is why the abutting count below is 0.
  const Value day = Value::date(*datatypes::date_from_ymd(2024, 3, 1));
  must(add_nodes(source, frame({"id", "vf", "vt"}, {Row{i(1), c.from, day}, Row{i(2), c.from, Value::null()}}), "Person", "id"));
  TemporalConfig closed{"vf", "vt", ValidityConvention::Closed, std::nullopt, std::nullopt};
  declare_node_valid_time(source, "Person", closed);
  const auto report = extend(target, source);
  ASSERT_TRUE(report.has_value()) << report.error();
  // Holds in both cases: dropping the declaration does not take the rows back.
  EXPECT_EQ(report->nodes_created, 2u);
  EXPECT_EQ(report->warnings, c.warnings);
  const auto& registry = graph_catalogue(target).valid_time_registry();
  EXPECT_EQ(registry.nodes.contains("Person"), c.declared);
  // The audit ran and found no record whose versions meet.
  EXPECT_EQ(registry.abutting_rows.contains("Person"), c.declared);
  // at throws for a missing key, so the count is read only where the declaration is expected to
  // have stayed.
  if (c.declared) {
    EXPECT_EQ(registry.abutting_rows.at("Person"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MergedDeclaration,
    ::testing::Values(
        MergedDeclarationCase{"ConsistentRows", Value::date(*datatypes::date_from_ymd(2024, 1, 1)), {}, true},
        MergedDeclarationCase{
            "ABoundThatIsNoInstant",
            i(42),
            {"the temporal declaration of node label 'Person' was not copied: node '1', property 'vf': the from bound "
             "42 (INTEGER) is not a date, a local datetime, a zoned datetime or an ISO date/datetime string (NULL "
             "leaves it open)"},
            false}),
    [](const ::testing::TestParamInfo<MergedDeclarationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::mutation
