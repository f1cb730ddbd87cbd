/*
 * Checks the connections section that the overview writes from ready-made summaries. Small helpers
 * build a summary, a graph with parent types and the section's text, so most tests can compare
 * whole output strings. They cover how supporting types leave the endpoint lists, how long lists
 * are cut, how recorded property types and valid-time declarations show on a line, and how names
 * are escaped. The valid-time test changes one graph step by step, so its order matters.
 */
#include "graph/description/connections_section.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "support/type_tables.hpp"
#include "support/valid_time_declarations.hpp"

namespace tessel::graph::description {
namespace {

using dir_graph::DirGraph;

// The count comes second here but near the end of the struct, and the recorded property types stay
// empty.
ConnectionTypeSummary summary(std::string name, std::uint64_t count, std::vector<std::string> sources,
                              std::vector<std::string> targets, std::vector<std::string> properties = {}) {
  return ConnectionTypeSummary{std::move(name), std::move(sources), std::move(targets), std::move(properties), count, {}};
}

DirGraph graph_with_parents(dir_graph::TypeNameMapping parents) {
  DirGraph graph = DirGraph::new_empty();
  tessel::testing::install_parent_types(graph, std::move(parents));
  return graph;
}

// Returns only what the writer appends, starting from an empty string. No text indexes are passed,
// so no line carries that attribute.
std::string section(const DirGraph& graph, const std::vector<ConnectionTypeSummary>& summaries,
                    HintSyntax syntax = HintSyntax::Python) {
  std::string out;
  write_connections_section(out, graph, summaries, {}, syntax);
  return out;
}

TEST(ConnectionsSection, FoldsSupportingTypesIntoTheirParents) {
  const DirGraph folded = graph_with_parents({{"C", "P"}, {"D", "P"}});
  // C has the parent P, so it leaves the source list. That list is then empty, and with no line
  // left the section shrinks to the empty element.
  EXPECT_EQ(section(folded, {summary("OWNS", 4, {"C"}, {"P"})}), "  <connections/>\n");
  // C and D are both dropped in favour of what remains: X is the only source and P is named once
  // as target.
  EXPECT_EQ(section(folded, {summary("OWNS", 4, {"C", "X"}, {"P", "D"})}),
            "  <connections>\n    <conn type=\"OWNS\" count=\"4\" from=\"X\" to=\"P\"/>\n  </connections>\n");
  // Without parent types the same summary is written unchanged, which shows that the parents
  // caused the difference.
  const DirGraph plain = graph_with_parents({});
  EXPECT_EQ(section(plain, {summary("OWNS", 4, {"C"}, {"P"})}),
            "  <connections>\n    <conn type=\"OWNS\" count=\"4\" from=\"C\" to=\"P\"/>\n  </connections>\n");
}

TEST(ConnectionsSection, BoundsTypesAndEndpointLists) {
  const DirGraph graph = graph_with_parents({});
  std::vector<std::string> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back("T" + std::to_string(i));
  // Ten names are written out and the rest is replaced by the full number, so twelve sources end
  // in "... (12 total)".
  EXPECT_EQ(section(graph, {summary("R", 1, twelve, {"A"})}),
            "  <connections>\n    <conn type=\"R\" count=\"1\" from=\"T0,T1,T2,T3,T4,T5,T6,T7,T8,T9,... (12 total)\" "
            "to=\"A\"/>\n  </connections>\n");

  std::vector<ConnectionTypeSummary> fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back(summary("R" + std::to_string(i), i, {"A"}, {"B"}));
  const std::string all = section(graph, fifty);
  EXPECT_TRUE(all.starts_with("  <connections>\n    <conn type=\"R0\""));
  // Fifty lines plus the opening and the closing line: at the limit nothing is cut, and the
  // summaries keep the order they came in, R0 first.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 52);

  fifty.push_back(summary("R50", 50, {"A"}, {"B"}));
  const std::string bounded = section(graph, fifty, HintSyntax::CommandLine);
  // The fifty-first type switches the section to its bounded form, which puts the largest count
  // first. R50 with count 50 leads, and R0 with count 0 is the one left out.
  EXPECT_TRUE(bounded.starts_with("  <connections total=\"51\" shown=\"50\">\n    <conn type=\"R50\" count=\"50\""));
  EXPECT_EQ(bounded.find("type=\"R0\""), std::string::npos);
  EXPECT_TRUE(bounded.ends_with(
      "    <more count=\"1\" hint=\"tessel describe GRAPH --connections for every connection type\"/>\n"
      "  </connections>\n"));
  EXPECT_EQ(hint_call(HintSyntax::Python, "connections=True", "--connections"), "describe(connections=True)");
  EXPECT_EQ(hint_call(HintSyntax::Mcp, "connections=True", "--connections"), "graph_overview(connections=True)");
}

TEST(ConnectionsSection, NamesRecordedPropertyTypesAndValidTime) {
  DirGraph graph = graph_with_parents({});
  dir_graph::record_graph_connection_endpoint_types(graph, "CALLS", "F", "F", {{"line", "Int64"}});
  // A property with a recorded type is written as name:type; note has none recorded and appears as
  // its bare name.
  EXPECT_EQ(connection_properties_attr(graph, summary("CALLS", 1, {"F"}, {"F"}, {"line", "note"})),
            " properties=\"line:Int64,note\"");
  EXPECT_EQ(connection_properties_attr(graph, summary("CALLS", 1, {"F"}, {"F"})), "");

  auto declaration = [](std::optional<std::string> source) {
    features::temporal::TemporalConfig config;
    config.valid_from = "from";
    config.valid_to = "to";
    config.source_type = std::move(source);
    return config;
  };
  // The saved form keeps one abutting count per type name, so the last declaration's count stands for all.
  tessel::testing::declare_relationship_valid_time(graph, "HELD", declaration("B"));
  tessel::testing::declare_relationship_valid_time(graph, "HELD", declaration(std::nullopt));
  tessel::testing::declare_relationship_valid_time(graph, "HELD", declaration("A"), 2);
  const std::string line = section(graph, {summary("HELD", 3, {"A", "B"}, {"X"})});
  // The sources are listed in name order and the declaration without a source comes last, although
  // B was declared first. All three show abutting=2 from the last call.
  EXPECT_NE(line.find(" temporal=\"A: from..to abutting=2; B: from..to abutting=2; other sources: from..to abutting=2\""),
            std::string::npos)
      << line;
  EXPECT_EQ(line.find("temporal_ambiguous"), std::string::npos);
  // Declaring the relationship again without a source leaves two such declarations, and that makes
  // the line ambiguous.
  tessel::testing::declare_relationship_valid_time(graph, "HELD", declaration(std::nullopt), 2);
  EXPECT_NE(section(graph, {summary("HELD", 3, {"A"}, {"X"})}).find(" temporal_ambiguous=\"true\""), std::string::npos);
  // Removes the declarations of all three sources, so that the next one stands alone. A single
  // declaration is written as separate attributes instead of the joined list.
  for (const auto& source :
       {std::optional<std::string>("A"), std::optional<std::string>("B"), std::optional<std::string>()}) {
    dir_graph::remove_valid_time_declaration(graph,
                                             {features::temporal::DeclarationKind::Relationship, "HELD", source});
  }
  tessel::testing::declare_relationship_valid_time(graph, "HELD", declaration("A"), 2);
  EXPECT_NE(section(graph, {summary("HELD", 3, {"A"}, {"X"})})
                .find(" temporal_from=\"from\" temporal_to=\"to\" temporal_source=\"A\" temporal_abutting=\"2\"/>"),
            std::string::npos);
}

// Names from the graph that would break out of an attribute or a line stay escaped in every attribute.
TEST(ConnectionsSection, EscapesHostileNames) {
  const std::vector<std::string> hostile{"a\"b", "<conn type=\"x\"/>", "x & y", "line\nbreak", std::string(10'240, '>')};
  const DirGraph graph = graph_with_parents({});
  std::vector<ConnectionTypeSummary> summaries;
  // Each name serves as type, source, target and property at once, so one line tests the escaping
  // of all four attributes.
  for (const auto& name : hostile) summaries.push_back(summary(name, 1, {name}, {name}, {name}));
  const std::string out = section(graph, summaries);
  // Five lines plus the opening and closing tag make seven line breaks, and seven of each angle
  // bracket. One unescaped character from a name would raise a count.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(hostile.size() + 2));
  EXPECT_EQ(std::count(out.begin(), out.end(), '<'), static_cast<long>(hostile.size() + 2));
  EXPECT_EQ(std::count(out.begin(), out.end(), '>'), static_cast<long>(hostile.size() + 2));
  // type, count, from, to and properties: five quoted attributes per line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '"'), static_cast<long>(10 * hostile.size()));
}

}  // namespace
}  // namespace tessel::graph::description
