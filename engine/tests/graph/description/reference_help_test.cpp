/*
 * Pins the text of the Cypher and fluent reference help, byte for byte in places and by counts
 * elsewhere. Small helpers run a writer into a fresh string. The tests then scan that string by
 * its indentation, where two spaces mark an entry and four spaces mark its children, so layout is
 * part of what is checked. Topic lookup, refusal messages, closing hints and XML nesting are
 * covered for the writers directly, and describe() is checked to pass the same results through.
 * Tables of cases drive the lookups; adding a topic, method or example to the help means updating
 * the matching count here.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "graph/description/cypher_help.hpp"
#include "graph/description/cypher_help_texts.hpp"
#include "graph/description/describe.hpp"
#include "graph/description/fluent_help.hpp"
#include "support/shared_graphs.hpp"

namespace tessel::graph::description {
namespace {

// Matches may overlap, because the search resumes one character after the last hit: "aa" occurs
// twice in "aaa". The needle must not be empty, since an empty one matches at each position and
// gives text.size() + 1.
std::size_t help_occurrences(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The first problem that keeps `text` from being a sequence of well-formed XML elements: an unbalanced or
// misnested tag, a bare "&" or "<", an unquoted attribute. Empty when there is none.
std::string xml_problem(std::string_view text) {
  // Names of the elements opened and not yet closed, innermost last. A closing tag may match only
  // the last one.
  std::vector<std::string> open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      // Just these four entities are accepted. Another one, such as &apos; or a numeric reference,
      // is reported as a bare ampersand.
      const auto rest = text.substr(i);
      if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;") &&
          !rest.starts_with("&quot;")) {
        return "bare & at " + std::to_string(i);
      }
      continue;
    }
    if (c != '<') continue;
    // The tag ends at the first '>', even one inside a quoted value. For <a b="x>y"> the tag is
    // cut to a b="x, which holds one quote and is reported by the odd-quotes check below.
    const auto end = text.find('>', i);
    if (end == std::string_view::npos) return "unclosed tag at " + std::to_string(i);
    std::string_view tag = text.substr(i + 1, end - i - 1);
    // This is how a stray '<' in running text shows up: in "a < b <c>" the supposed tag is " b
    // <c", which contains a second '<'.
    if (tag.find('<') != std::string_view::npos) return "< inside a tag at " + std::to_string(i);
    if (std::count(tag.begin(), tag.end(), '"') % 2 != 0) return "odd quotes in tag at " + std::to_string(i);
    // Moves to the '>' so that the loop's increment continues with the first character after the
    // tag.
    i = end;
    if (tag.starts_with("/")) {
      // A closing tag must match exactly, with no space or attribute after the name. The empty
      // check comes first because back() on an empty vector is undefined.
      const std::string name(tag.substr(1));
      if (open.empty() || open.back() != name) return "misnested </" + name + ">";
      open.pop_back();
      continue;
    }
    // A self-closing element has no closing tag to wait for, so it must not be pushed.
    if (tag.ends_with("/")) continue;
    // Keeps the name without its attributes: topic name="ontology" is stored as topic, which
    // </topic> then matches. Without a space, find returns npos and substr takes the whole tag.
    open.emplace_back(tag.substr(0, tag.find(' ')));
  }
  // Reports the innermost element still open: "<a><b></b>" gives "unclosed <a>".
  return open.empty() ? std::string() : "unclosed <" + open.back() + ">";
}

std::string cypher_topics_text(const std::vector<std::string>& topics, HintSyntax syntax = HintSyntax::Python) {
  std::string out;
  auto written = write_cypher_topics(out, topics, syntax);
  // EXPECT is used because gtest's ASSERT macros need a function returning void. After a refusal
  // the caller still gets whatever was written before it, along with a recorded failure.
  EXPECT_TRUE(written) << written.error();
  return out;
}

std::string cypher_overview_text(HintSyntax syntax) {
  std::string out;
  write_cypher_overview(out, syntax);
  return out;
}

// ---- Cypher reference ----

struct CypherTopicCase {
  // Becomes the suffix of the generated test name, so it has to be unique within the suite and
  // made of letters, digits and underscores.
  const char* name;
  std::vector<std::string> topics;
  std::vector<std::string> openings;  // the entry start lines, in order
};
// Found by gtest through argument-dependent lookup, so a failure prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const CypherTopicCase& c, std::ostream* os) { *os << c.name; }
class CypherTopicLookup : public ::testing::TestWithParam<CypherTopicCase> {};
TEST_P(CypherTopicLookup, SelectsTheEntriesInOrder) {
  const std::string text = cypher_topics_text(GetParam().topics);
  ASSERT_TRUE(text.starts_with("<cypher>\n")) << text;
  ASSERT_TRUE(text.ends_with("</cypher>\n")) << text;
  std::vector<std::string> openings;
  // The newline, two spaces and '<' match entry lines alone. The enclosing <cypher> tags have no
  // indent, and deeper lines have another space where '<' is expected.
  for (std::size_t at = text.find("\n  <"); at != std::string::npos; at = text.find("\n  <", at + 1)) {
    // The match starts at the newline, so '<' is at at + 3 and the character after it at at + 4. A
    // slash there means the entry's closing line.
    if (text[at + 4] == '/') continue;
    // Takes the whole line from '<' up to the newline, attributes included, so that entries
    // sharing the element topic are told apart by their name attribute.
    openings.push_back(text.substr(at + 3, text.find('\n', at + 1) - at - 3));
  }
  EXPECT_EQ(openings, GetParam().openings);
}
// Several spellings of one topic sit in one case, and the result repeats the entry once per
// request, in request order. The long s literal is split in two because a hex escape takes as many
// hex digits as follow, and the e of "elf" would be read as part of \xBF.
INSTANTIATE_TEST_SUITE_P(
    Names, CypherTopicLookup,
    ::testing::Values(
        CypherTopicCase{"case_folded", {"match", "Match", "MATCH"}, {"<MATCH>", "<MATCH>", "<MATCH>"}},
        CypherTopicCase{"order_by_names",
                        {"order by", "orderby", "order_by", "offset"},
                        {"<ORDER_BY>", "<ORDER_BY>", "<ORDER_BY>", "<ORDER_BY>"}},
        CypherTopicCase{"call_subquery", {"call {}", "call { }", "callsubquery"},
                        {"<CALL_SUBQUERY>", "<CALL_SUBQUERY>", "<CALL_SUBQUERY>"}},
        CypherTopicCase{"delete_names",
                        {"remove", "NODETACH DELETE", "nodetach_delete"},
                        {"<DELETE>", "<DELETE>", "<DELETE>"}},
        CypherTopicCase{"procedure_aliases",
                        {"coreness", "kcore", "LabelPropagation", "connectedcomponents", "clusteringcoefficient"},
                        {"<k_core>", "<k_core>", "<label_propagation>", "<connected_components>",
                         "<clustering_coefficient>"}},
        CypherTopicCase{"concepts", {"ontology", "node_semantic", "Relationship_Semantic"},
                        {"<topic name=\"ontology\">", "<topic name=\"node_semantic\">",
                         "<topic name=\"relationship_semantic\">"}},
        CypherTopicCase{"twice_not_merged", {"set", "Set"}, {"<SET>", "<SET>"}},
        // U+017F (long s) upper-cases to "S" only under the full mapping.
        CypherTopicCase{"full_unicode_upper_case", {"\xC5\xBF" "elf_loop"}, {"<self_loop>"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CypherTopicLookupRefusal, FailsAtTheFirstUnknownNameAndNamesEveryTopic) {
  // The topics requested, the name the message must quote, and whether the SET entry was written
  // before the refusal.
  struct Refusal {
    std::vector<std::string> topics;
    std::string shown;
    bool wrote_set;
  };
  // Entries are written as the list is read, so in {"set", "nope", "with"} the SET entry is
  // already in the output when "nope" is refused, and WITH is never reached. The other cases show
  // that names are matched without trimming or loose spacing: " match" and "call{}" are refused
  // although "match" and "call {}" are topics.
  for (const Refusal& refusal :
       {Refusal{{"set", "nope", "with"}, "nope", true}, Refusal{{""}, "", false}, Refusal{{" match"}, " match", false},
        Refusal{{"call{}"}, "call{}", false}, Refusal{{"detach delete"}, "detach delete", false},
        Refusal{{"local_clustering_coefficient"}, "local_clustering_coefficient", false},
        Refusal{{"\xC3\xB6rphan_node"}, "\xC3\xB6rphan_node", false}}) {
    std::string out;
    const auto written = write_cypher_topics(out, refusal.topics, HintSyntax::Python);
    ASSERT_FALSE(written) << refusal.shown;
    // The message quotes the name exactly as it was passed, without folding its case or trimming
    // it, and then lists the available topics.
    EXPECT_EQ(written.error(), "Unknown Cypher topic '" + refusal.shown + "'. Available: " +
                                   std::string(kCypherAvailableTopics));
    EXPECT_EQ(out.find("<WITH>") == std::string::npos, true) << "a later topic was written";
    EXPECT_EQ(out.find("<SET>") != std::string::npos, refusal.wrote_set);
  }
  EXPECT_TRUE(std::string(kCypherAvailableTopics).starts_with("MATCH, WHERE, FILTER, RETURN, FINISH, WITH, HAVING"));
  // Names are joined by ", ", so the number of names is the number of separators plus one: 54
  // separators give 55.
  EXPECT_EQ(help_occurrences(kCypherAvailableTopics, ", ") + 1, 55u);
}

// Every name of the available-topics list is a topic, and together they reach every entry.
TEST(CypherTopicList, EveryListedNameSelectsAnEntryAndEveryEntryIsListed) {
  std::vector<std::string> names;
  std::string_view rest = kCypherAvailableTopics;
  while (!rest.empty()) {
    // For the last name there is no separator left: substr(0, npos) takes all that remains, and
    // rest is then emptied to end the loop. "A, B" gives "A", leaves "B", then gives "B".
    const auto comma = rest.find(", ");
    names.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
  }
  ASSERT_EQ(names.size(), 55u);
  // Looks up all the names in one call. A listed name that is no topic would be refused and fail
  // the expectation inside the helper.
  const std::string text = cypher_topics_text(names);
  // Walks the entry table rather than the names, so an entry that no listed name reaches is found
  // as well.
  for (const CypherHelpEntry& entry : cypher_help_entries()) {
    EXPECT_NE(text.find("  <" + std::string(entry.element) + ">\n"), std::string::npos) << entry.element;
  }
  // Fewer than the 55 listed names, because different names may select the same entry.
  EXPECT_EQ(cypher_help_entries().size(), 52u);
}

TEST(CypherHelpTexts, OverviewAndEveryEntryAreWellFormed) {
  // The closing hint differs between syntaxes, so the overview is checked in each of them.
  for (const HintSyntax syntax : {HintSyntax::Python, HintSyntax::CommandLine, HintSyntax::Mcp}) {
    const std::string overview = cypher_overview_text(syntax);
    EXPECT_EQ(xml_problem(overview), "") << overview;
  }
  for (const CypherHelpEntry& entry : cypher_help_entries()) {
    EXPECT_EQ(xml_problem(entry.text), "") << entry.element;
    // The two-space indent and the newline right after the start tag are what the lookup test
    // above relies on to find entries.
    EXPECT_TRUE(entry.text.starts_with("  <" + std::string(entry.element) + ">\n")) << entry.element;
    // The element may carry attributes, which a closing tag does not repeat: topic name="ontology"
    // has to end in </topic>, so the text is cut at the first space.
    EXPECT_TRUE(entry.text.ends_with("</" + std::string(entry.element.substr(0, entry.element.find(' '))) + ">\n"))
        << entry.element;
  }
}

TEST(CypherHelpTexts, OverviewRowsAndSharedSummaries) {
  const std::string overview = cypher_overview_text(HintSyntax::Python);
  EXPECT_TRUE(overview.starts_with("<cypher>\n  <clauses>\n    <clause name=\"MATCH\">Pattern-match nodes and "
                                   "relationships. OPTIONAL MATCH for left-join semantics.</clause>\n"));
  EXPECT_TRUE(overview.ends_with("\"Unweighted variable-length paths (*1..3) are supported\"/>\n  </limitations>\n"
                                 "  <hint>Use describe(cypher=['MATCH','cluster','spatial',...]) for detailed docs "
                                 "with examples.</hint>\n</cypher>\n"));
  // Each needle is an opening tag with its attribute, so closing tags are not counted. A row added
  // to or removed from the overview changes one of these four numbers.
  EXPECT_EQ(help_occurrences(overview, "    <clause name="), 26u);
  EXPECT_EQ(help_occurrences(overview, "    <proc name="), 16u);
  EXPECT_EQ(help_occurrences(overview, "    <group name="), 15u);
  EXPECT_EQ(help_occurrences(overview, "    <item feature="), 5u);
  EXPECT_NE(overview.find("    <proc name=\"db.cdc.*\" yields=\"id, seq, operation, elementType, nodeType, nodeId, "
                          "relationshipType, srcType, srcId, tgtType, tgtId, state\">"),
            std::string::npos);
  // The semantic summaries appear in two places: as a group of the functions entry and as the
  // summary of their own topic. Comparing both with the same source string catches one copy being
  // changed without the other.
  const std::string semantic = cypher_topics_text({"functions", "node_semantic", "relationship_semantic"});
  const std::string node_summary(help_texts::node_semantic_summary());
  const std::string relationship_summary(help_texts::relationship_semantic_summary());
  EXPECT_TRUE(node_summary.starts_with("text_score(n, 'col', 'query'|[0.1,0.2,...] [, metric] [, {exact:true}])"));
  EXPECT_TRUE(relationship_summary.starts_with("vector_score(r, 'col_emb', $v), text_score(r, 'col', "
                                               "'query'|[...] [, metric]) and embedding_norm(r, 'col_emb') score a "
                                               "bound relationship"));
  EXPECT_NE(semantic.find("<group name=\"semantic\">" + node_summary + "</group>"), std::string::npos);
  EXPECT_NE(semantic.find("<summary>" + node_summary + "</summary>"), std::string::npos);
  EXPECT_NE(semantic.find("<group name=\"relationship_semantic\">" + relationship_summary + "</group>"),
            std::string::npos);
  EXPECT_NE(semantic.find("<summary>" + relationship_summary + "</summary>"), std::string::npos);
}

// A hint syntax and the call the overview's closing hint names in it.
struct HelpHintCase {
  // The cases serve both the Cypher and the fluent hint tests, each with its own calls.
  HintSyntax syntax;
  const char* call;
};
void PrintTo(const HelpHintCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.call); }
class CypherOverviewHint : public ::testing::TestWithParam<HelpHintCase> {};
TEST_P(CypherOverviewHint, OnlyTheHintLineFollowsTheSyntax) {
  const std::string overview = cypher_overview_text(GetParam().syntax);
  const std::string hint = "  <hint>Use " + std::string(GetParam().call) + " for detailed docs with examples.</hint>\n";
  ASSERT_TRUE(overview.ends_with(hint + "</cypher>\n")) << overview.substr(overview.size() - 200);
  const std::string python = cypher_overview_text(HintSyntax::Python);
  // Drops the tail to compare the rest: the hint line plus 10 characters, the length of
  // "</cypher>" and its newline. What remains must equal the Python overview up to its own hint
  // line.
  EXPECT_EQ(overview.substr(0, overview.size() - hint.size() - 10),
            python.substr(0, python.rfind("  <hint>")));
  // An empty topic list is no error; it produces the overview.
  EXPECT_EQ(cypher_topics_text({}, GetParam().syntax), overview);
  // Topic entries carry no such hint, so for pagerank the text is the same in each syntax.
  EXPECT_EQ(cypher_topics_text({"pagerank"}, GetParam().syntax), cypher_topics_text({"pagerank"}));
}
// No name generator is given, because the calls hold spaces and brackets that a test name cannot
// contain. The cases are numbered instead, and PrintTo shows the call.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, CypherOverviewHint,
    ::testing::Values(HelpHintCase{HintSyntax::Python, "describe(cypher=['MATCH','cluster','spatial',...])"},
                      HelpHintCase{HintSyntax::CommandLine,
                                     "tessel describe GRAPH --cypher-topics MATCH,cluster,spatial"},
                      HelpHintCase{HintSyntax::Mcp, "graph_overview(cypher=['MATCH','cluster','spatial',...])"}));

// The entry families keep their children in the documented order.
struct EntryChildrenCase {
  const char* topic;
  std::vector<std::string> children;
};
void PrintTo(const EntryChildrenCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.topic); }
class CypherEntryChildren : public ::testing::TestWithParam<EntryChildrenCase> {};
TEST_P(CypherEntryChildren, InTheirOrder) {
  const std::string text = cypher_topics_text({GetParam().topic});
  std::vector<std::string> children;
  // Four spaces select the direct children of the entry. Lines nested deeper, such as the <ex>
  // rows inside <examples>, have a space where '<' is expected and are passed over.
  for (std::size_t at = text.find("\n    <"); at != std::string::npos; at = text.find("\n    <", at + 1)) {
    if (text[at + 6] == '/') continue;
    // The name ends at a space when the tag has attributes and at '>' otherwise, so <ex
    // desc="..."> is recorded as ex.
    const auto end = text.find_first_of(" >", at + 6);
    children.push_back(text.substr(at + 6, end - at - 6));
  }
  EXPECT_EQ(children, GetParam().children) << text;
}
// Repeated children are listed as often as they occur: node_semantic has two ex elements directly
// under it, while most families wrap theirs in examples. Sections an entry lacks are simply
// absent, as syntax is for WHERE.
INSTANTIATE_TEST_SUITE_P(
    Families, CypherEntryChildren,
    ::testing::Values(
        EntryChildrenCase{"MATCH", {"desc", "syntax", "examples", "pitfall"}},
        EntryChildrenCase{"WHERE", {"desc", "examples"}},
        EntryChildrenCase{"PROFILE", {"desc", "syntax", "profile_columns", "examples", "notes"}},
        EntryChildrenCase{"k_core", {"desc", "syntax", "aliases", "examples"}},
        EntryChildrenCase{"cluster", {"desc", "syntax", "modes", "params", "yields", "examples"}},
        EntryChildrenCase{"null_property", {"desc", "syntax", "examples"}},
        EntryChildrenCase{"type_range_violation", {"desc", "syntax"}},
        EntryChildrenCase{"node_semantic", {"summary", "usage", "caveat", "ex", "ex"}},
        EntryChildrenCase{"ontology", {"summary", "usage", "caveat", "caveat"}},
        EntryChildrenCase{"spatial", {"desc", "setup", "note", "functions", "examples"}}));

// The orphan_node entry is compared whole, which fixes indentation, line breaks and the closing
// tags. The parameter rows below show both forms: weight_property is marked optional="true",
// connection_types has no such attribute.
TEST(CypherHelpTexts, FixedEntriesReadAsWritten) {
  EXPECT_EQ(cypher_topics_text({"orphan_node"}),
            "<cypher>\n  <orphan_node>\n    <desc>Yields nodes of {type} that have zero edges in any direction. Almost "
            "always ingest artifacts.</desc>\n    <syntax>CALL orphan_node({type: 'Site'}) YIELD node</syntax>\n    "
            "<yield>node — bound to the orphaned NodeIndex (use node.id, node.title, etc.)</yield>\n    "
            "<examples>\n      <ex desc=\"count orphans\">CALL orphan_node({type: 'Initiative'}) YIELD node RETURN "
            "count(node) AS c</ex>\n      <ex desc=\"top-5 orphan ids\">CALL orphan_node({type: 'Site'}) YIELD node "
            "RETURN node.id, node.title LIMIT 5</ex>\n    </examples>\n  </orphan_node>\n</cypher>\n");
  const std::string louvain = cypher_topics_text({"louvain"});
  EXPECT_NE(louvain.find("    <syntax>CALL louvain({params}) YIELD node, community [, level]</syntax>\n"),
            std::string::npos);
  EXPECT_NE(louvain.find("      <param name=\"weight_property\" type=\"string\" optional=\"true\">Edge property to "
                         "use as weight.</param>\n"),
            std::string::npos);
  EXPECT_NE(cypher_topics_text({"betweenness"}).find("      <param name=\"connection_types\" type=\"string|list\">"
                                                     "Filter to specific relationship types.</param>\n"),
            std::string::npos);
}

TEST(DescribeCypherHelp, NamesFailTheWholeDocumentAndAllIsTheOverview) {
  // The handle stays in a named variable for as long as the reference taken from it is used.
  const dir_graph::SharedGraph graph_handle = tessel::testing::new_empty_graph();
  const dir_graph::DirGraph& graph = *graph_handle;
  DescribeOptions options;
  options.cypher = SectionNames{{"set", "nope", "with"}};
  const auto refused = describe(graph, options);
  // Unlike the writer, which leaves the entries before the bad name in its output, describe()
  // returns just the error, with no partial document.
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Unknown Cypher topic 'nope'. Available: MATCH, WHERE")) << refused.error();
  options.cypher = SectionAll{};
  options.hint_syntax = HintSyntax::Mcp;
  const auto overview = describe(graph, options);
  ASSERT_TRUE(overview);
  // Exact equality also shows that nothing about the graph itself is added to the help.
  EXPECT_EQ(*overview, cypher_overview_text(HintSyntax::Mcp));
  // The same options are used again with both sections set. The Cypher part must come first,
  // directly followed by the fluent part.
  options.cypher = SectionNames{{"MATCH"}};
  options.fluent = SectionNames{{"transactions"}};
  const auto both = describe(graph, options);
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->starts_with("<cypher>\n  <MATCH>\n")) << *both;
  EXPECT_NE(both->find("</cypher>\n<fluent_api>\n  <transactions>\n"), std::string::npos) << *both;
}

// ---- Python interface reference ----

std::string fluent_topics_text(const std::vector<std::string>& topics, HintSyntax syntax = HintSyntax::Python) {
  std::string out;
  // Entries are appended to out as they are looked up, so a refusal still returns the blocks
  // before it, together with a recorded failure.
  auto written = write_fluent_topics(out, topics, syntax);
  EXPECT_TRUE(written) << written.error();
  return out;
}

TEST(FluentHelp, OverviewGroupsMethodsAndSize) {
  std::string overview;
  write_fluent_overview(overview, HintSyntax::Python);
  EXPECT_EQ(xml_problem(overview), "");
  EXPECT_TRUE(overview.starts_with("<fluent_api>\n  <note>Selection model: most methods return a new KnowledgeGraph "
                                   "with updated selection. Data is materialised only on retrieval (collect, to_df, "
                                   "etc.).</note>\n  <group name=\"selection\">\n"));
  // Group and method rows are counted with their newline and indent, so the same text at another
  // depth would not count.
  EXPECT_EQ(help_occurrences(overview, "\n  <group name="), 17u);
  EXPECT_EQ(help_occurrences(overview, "\n    <method sig="), 86u);
  EXPECT_NE(overview.find("    <method sig=\"where({prop: value})\">Filter by property: exact, comparison "
                          "(&gt;,&lt;,&gt;=,&lt;=), string (contains, starts_with, ends_with, regex), in, is_null, "
                          "is_not_null, negated variants.</method>\n"),
            std::string::npos);
  EXPECT_NE(overview.find("  <group name=\"transactions\">\n    <method sig=\"begin()\">"), std::string::npos);
}

// A separate fixture is needed because the Cypher one is instantiated with Cypher calls, and the
// expected calls differ here.
class FluentOverviewHint : public ::testing::TestWithParam<HelpHintCase> {};
TEST_P(FluentOverviewHint, NamesTheCallOfTheSyntax) {
  const std::string overview = fluent_topics_text({}, GetParam().syntax);
  EXPECT_TRUE(overview.ends_with("  <hint>Use " + std::string(GetParam().call) +
                                 " for detailed docs with examples.</hint>\n</fluent_api>\n"))
      << overview.substr(overview.size() - 150);
}
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, FluentOverviewHint,
    ::testing::Values(HelpHintCase{HintSyntax::Python, "describe(fluent=['traverse','where','spatial',...])"},
                      HelpHintCase{HintSyntax::CommandLine,
                                     "tessel describe GRAPH --fluent-topics traverse,where,spatial"},
                      HelpHintCase{HintSyntax::Mcp, "graph_overview(fluent=['traverse','where','spatial',...])"}));

TEST(FluentHelp, EveryBlockOnceWithItsCounts) {
  // Each block is requested once so that the totals below count it once. The topic "where" is left
  // out on purpose: it selects the same block as "select" and would add its methods and examples a
  // second time.
  const std::string text = fluent_topics_text({"select", "traverse", "compare", "spatial", "temporal", "retrieval",
                                               "statistics", "algorithms", "vectors", "timeseries", "mutation",
                                               "loading", "export", "indexes", "set_ops", "subgraph", "schema",
                                               "transactions"});
  EXPECT_EQ(xml_problem(text), "");
  EXPECT_EQ(help_occurrences(text, "\n      <m sig="), 113u);
  EXPECT_EQ(help_occurrences(text, "\n      <ex desc="), 77u);
  EXPECT_EQ(help_occurrences(text, "\n      <rule>"), 4u);
  EXPECT_NE(text.find("\n      <rule>An explicit filter on the context's default: select() already keeps only "
                      "today's nodes of a declared type, so pass temporal=False (or date('all')) before "
                      "valid_at()/valid_during() to test every version.</rule>\n"),
            std::string::npos);
  // Transactions is requested last, so its block can be compared together with the closing
  // </fluent_api> tag.
  EXPECT_NE(text.find("  <transactions>\n    <desc>Transactional access with automatic rollback on error.</desc>\n"
                      "    <methods>\n      <m sig=\"begin()\">Read-write transaction. Use as context manager.</m>\n"
                      "      <m sig=\"begin_read()\">Read-only transaction (O(1) cost, no copy). Use as context "
                      "manager.</m>\n      <m sig=\"tx.cypher(query, git_sha=None, modified_by=None)\">Execute in a "
                      "transaction; provenance applies to opted-in writes.</m>\n    </methods>\n    <examples>\n"
                      "      <ex desc=\"read-write\">with graph.begin() as tx: tx.select('Person').update({'verified': "
                      "True})</ex>\n      <ex desc=\"read-only\">with graph.begin_read() as ro: count = "
                      "ro.select('Person').len()</ex>\n    </examples>\n  </transactions>\n</fluent_api>\n"),
            std::string::npos);
}

struct FluentTopicCase {
  const char* name;
  std::vector<std::string> topics;
  std::vector<std::string> blocks;
};
void PrintTo(const FluentTopicCase& c, std::ostream* os) { *os << c.name; }
class FluentTopicLookup : public ::testing::TestWithParam<FluentTopicCase> {};
TEST_P(FluentTopicLookup, SelectsTheBlocks) {
  const std::string text = fluent_topics_text(GetParam().topics);
  std::vector<std::string> blocks;
  for (std::size_t at = text.find("\n  <"); at != std::string::npos; at = text.find("\n  <", at + 1)) {
    // Unlike the Cypher lookup, this keeps just the element name, from after '<' up to '>'.
    if (text[at + 4] != '/') blocks.push_back(text.substr(at + 4, text.find('>', at) - at - 4));
  }
  EXPECT_EQ(blocks, GetParam().blocks);
}
// A topic need not share its block's name: "persistence" selects export, and "search" and
// "vectors" both select vectors. Two topics for one block write it twice, as duplicates are not
// merged.
INSTANTIATE_TEST_SUITE_P(
    Names, FluentTopicLookup,
    ::testing::Values(
        FluentTopicCase{"selection_names",
                        {"Select", "where", "selection", "FILTERING"},
                        {"selection", "selection", "selection", "selection"}},
        FluentTopicCase{"vectors_twice", {"search", "vectors"}, {"vectors", "vectors"}},
        FluentTopicCase{"persistence", {"persistence"}, {"export"}},
        FluentTopicCase{"aliases", {"comparison", "collect", "calculate", "graph_algorithms", "update", "data_loading"},
                        {"compare", "retrieval", "statistics", "algorithms", "mutation", "loading"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FluentTopicRefusal, SkillsAndRecipesAreNoTopics) {
  // "Selection " fails only for its trailing space, as "selection" is accepted. That name is not
  // in the message's list either, so the list does not hold every accepted spelling.
  for (const std::string name : {"skills", "recipes", "", "Selection "}) {
    std::string out;
    const auto written = write_fluent_topics(out, {"select", name, "where"}, HintSyntax::Python);
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error(), "Unknown fluent API topic '" + name +
                                   "'. Available: select, where, traverse, compare, spatial, temporal, retrieval, "
                                   "statistics, algorithms, vectors, timeseries, mutation, loading, export, indexes, "
                                   "set_ops, subgraph, schema, transactions");
    // Both "select" and "where" write the selection block, so one occurrence proves that writing
    // stopped at the unknown name; two would mean that "where" was still handled.
    EXPECT_EQ(help_occurrences(out, "  <selection>\n"), 1u) << "the topic after the unknown one was written";
  }
  DescribeOptions options;
  options.fluent = SectionNames{{"skills"}};
  EXPECT_FALSE(describe(*tessel::testing::new_empty_graph(), options));
}

}  // namespace
}  // namespace tessel::graph::description
