// Long lists of label alternatives: resolved once per scan, they must admit exactly the nodes that testing each
// alternative in turn admits, for primary types and secondary labels alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "item_graph_fixture.hpp"

namespace tessel::graph::languages::cypher::pattern::testing {
namespace {

using storage::InternedKey;

// Item nodes i0..i4 (primary type Item); i1 also carries the secondary label Tagged, i3 Extra.
dir_graph::SharedGraph labelled_item_graph() {
  dir_graph::SharedGraph graph_handle = item_graph();
  DirGraph& graph = *graph_handle;
  // InternedKey::from_name works from the name alone, without the graph, so both names are
  // interned in the graph before their keys are attached to nodes.
  graph_intern(graph, "Tagged");
  graph_intern(graph, "Extra");
  // A label that is not added stops the test here, before the expected ids could be compared
  // against a graph without it.
  if (!dir_graph::add_node_label(graph, item(graph, "i1"), InternedKey::from_name("Tagged")) ||
      !dir_graph::add_node_label(graph, item(graph, "i3"), InternedKey::from_name("Extra")))
    throw std::runtime_error("labels were not added");
  return graph_handle;
}

struct AlternativesCase {
  const char* name;
  std::vector<std::string> written;  // the alternatives besides twelve labels no node has
  std::vector<std::string> expected;  // ids of the admitted nodes, in node order
};

void PrintTo(const AlternativesCase& c, std::ostream* os) { *os << c.name; }

class LabelAlternatives : public ::testing::TestWithParam<AlternativesCase> {};

// Puts the written alternatives in the middle of the missing ones, so a match is neither first nor
// last in the list. For {"Tagged"} the list is Missing0 to Missing5, Tagged, Missing6 to
// Missing11: 13 labels.
NodePattern pattern_of(const std::vector<std::string>& written) {
  std::vector<std::string> labels;
  for (int k = 0; k < 12; ++k) labels.push_back("Missing" + std::to_string(k));
  labels.insert(labels.begin() + 6, written.begin(), written.end());
  NodePattern pattern;
  pattern.variable = "n";
  // The first label is always Missing0, which no node has, so a test of node_type alone would
  // admit nothing.
  pattern.node_type = labels.front();
  pattern.alt_labels = labels;
  return pattern;
}

TEST_P(LabelAlternatives, ResolvedListAdmitsWhatEachAlternativeAdmits) {
  const dir_graph::SharedGraph graph_handle = labelled_item_graph();
  const DirGraph& graph = *graph_handle;
  const NodePattern pattern = pattern_of(GetParam().written);
  const auto resolved = resolve_alternatives(graph, pattern);
  // A resolved list is required even for none_present, where no alternative matches a node.
  ASSERT_NE(resolved, nullptr);
  std::vector<std::string> admitted;
  for (const std::string id : {"i0", "i1", "i2", "i3", "i4"}) {
    const NodeIndex node = item(graph, id);
    const bool one_by_one = node_has_pattern_labels(graph, node, pattern);
    EXPECT_EQ(node_has_pattern_labels(graph, node, pattern, resolved.get()), one_by_one) << id;
    if (one_by_one) admitted.push_back(id);
  }
  // The two ways agreeing is not enough, as both could be wrong alike; the ids written in the case
  // settle it.
  EXPECT_EQ(admitted, GetParam().expected);
}

TEST_P(LabelAlternatives, StatementFindsTheAdmittedNodes) {
  const dir_graph::SharedGraph graph_handle = labelled_item_graph();
  const DirGraph& graph = *graph_handle;
  std::string text = "MATCH (n:";
  const NodePattern pattern = pattern_of(GetParam().written);
  for (std::size_t k = 0; k < pattern.alt_labels->size(); ++k) text += (k ? "|" : "") + (*pattern.alt_labels)[k];
  // Sorting by id makes the row order independent of the scan; for i0 to i4 it is also the node
  // order of the expected ids.
  text += ") RETURN n.id ORDER BY n.id";
  std::vector<std::string> expected;
  // Matches the form statement_row_texts gives a row of one cell: i1 becomes String("i1") followed
  // by the cell separator.
  for (const std::string& id : GetParam().expected) expected.push_back("String(\"" + id + "\") | ");
  EXPECT_EQ(statement_row_texts(graph, text), expected);
}

// In repeated_alternatives Tagged is written twice and Missing3 joins the one pattern_of adds, yet
// i1 must come back once. In primary_and_secondary i1 qualifies by both its type and its label,
// and again counts once.
INSTANTIATE_TEST_SUITE_P(
    Cypher, LabelAlternatives,
    ::testing::Values(AlternativesCase{"none_present", {}, {}},
                      AlternativesCase{"primary_type", {"Item"}, {"i0", "i1", "i2", "i3", "i4"}},
                      AlternativesCase{"one_secondary_label", {"Tagged"}, {"i1"}},
                      AlternativesCase{"two_secondary_labels", {"Extra", "Tagged"}, {"i1", "i3"}},
                      AlternativesCase{"repeated_alternatives", {"Tagged", "Missing3", "Tagged"}, {"i1"}},
                      AlternativesCase{"primary_and_secondary", {"Tagged", "Item"}, {"i0", "i1", "i2", "i3", "i4"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessel::graph::languages::cypher::pattern::testing
