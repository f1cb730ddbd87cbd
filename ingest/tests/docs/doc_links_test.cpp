/*
 * Checks how links in documents become edges: resolve_doc_link turns a link target into a path
 * below the root, link_doc_files makes DOCUMENTS edges to documents and files, and
 * link_project_docs makes HAS_DOC edges. The edge tests build their records with doc(), put
 * matching Doc nodes and a fixed set of File nodes into a graph with linked_graph(), and compare
 * the count and edge_lines with what they expect.
 */
#include "docs/doc_links.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "docs/doc_graph_fixture.hpp"

namespace vantrel::ingest::docs {
namespace {

using testing::add_labelled;
using testing::DirGraph;
using testing::edge_lines;

// One link as written, the directory of the document holding it and the expected path; nullopt
// means the link names nothing inside the tree.
struct ResolveCase {
  const char* name;
  const char* target;
  const char* directory;
  std::optional<std::string> resolved;
};
// googletest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolveDocLink : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveDocLink, NormalisesAgainstTheDocumentDirectory) {
  EXPECT_EQ(resolve_doc_link(GetParam().target, GetParam().directory), GetParam().resolved);
}

// install.md#setup in docs loses its anchor and becomes docs/install.md. A leading / starts from
// the root, so docs is ignored. From docs, ../../../etc/passwd uses one .. to reach the root; the
// other two have nothing left to remove, which gives etc/passwd. A lone .. from docs leaves an
// empty path, hence nullopt. The names become test names, so they have to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveDocLink,
                         ::testing::Values(ResolveCase{"parent", "../src/main.rs", "docs", "src/main.rs"},
                                           ResolveCase{"anchor_dropped", "install.md#setup", "docs", "docs/install.md"},
                                           ResolveCase{"query_dropped", "a.md?x=1", "", "a.md"},
                                           ResolveCase{"root_relative", "/README.md", "docs", "README.md"},
                                           ResolveCase{"pure_anchor", "#top", "docs", std::nullopt},
                                           ResolveCase{"web", "https://example.org/a.md", "", std::nullopt},
                                           ResolveCase{"web_anywhere", "x://y", "", std::nullopt},
                                           ResolveCase{"mail", "mailto:a@b", "", std::nullopt},
                                           ResolveCase{"cannot_climb_above_root", "../../../etc/passwd", "docs",
                                                       "etc/passwd"},
                                           ResolveCase{"dots_and_empties", "./a//./b", "d", "d/a/b"},
                                           ResolveCase{"nothing_left", "..", "docs", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

DocRecord doc(std::string id, std::string text, DocFormat format = DocFormat::Markdown) {
  DocRecord record;
  // The path is built from id before the next line moves it away.
  record.path = id + (format == DocFormat::Rst ? ".rst" : ".md");
  record.id = std::move(id);
  record.text = std::move(text);
  record.format = format;
  return record;
}

// A small tree: three documents and four files, two of them sharing the name util.py.
DirGraph linked_graph(const std::vector<DocRecord>& documents) {
  DirGraph graph = DirGraph::new_empty();
  add_labelled(graph, "File",
               {{"src/main.rs", "main.rs"},
                {"a/util.py", "util.py"},
                {"b/util.py", "util.py"},
                {"LICENSE", "LICENSE"},
                {"docs/api.rst", "api.rst"}});
  // Edges need a Doc node at their source, so each record gets one, with its id as title too.
  std::vector<std::pair<std::string, std::string>> docs;
  for (const DocRecord& record : documents) docs.emplace_back(record.id, record.id);
  add_labelled(graph, "Doc", docs);
  return graph;
}

TEST(LinkDocFiles, MarkdownLinksReachUniqueFilesAndKnownDocuments) {
  const std::vector<DocRecord> documents = {
      doc("README", ""),
      doc("docs/guide",
          "[main](../src/main.rs) [twice](../src/main.rs) [util](../a/util.py)\n"
          "[install](install.md#setup) [self](./guide.md) [root](/README.md)\n"
          "![image](../LICENSE) [licence](../LICENSE \"the licence\")\n"
          "[web](https://x.org/README.md) [mail](mailto:a@b) [anchor](#top) [blank](a b.md)\n"
          "[rst as file](api.rst) [broken\n"
          "](../LICENSE)\n"
          "```\n[fenced](../src/main.rs)\n~~~\n"),
      doc("docs/install", "[first](guide.md) at the start of a line"),
  };
  DirGraph graph = linked_graph(documents);
  auto linked = link_doc_files(graph, documents);
  ASSERT_TRUE(linked.has_value()) << linked.error();
  // docs/guide: Doc targets first (README, docs/install), then File (LICENSE, docs/api.rst, src/main.rs).
  EXPECT_EQ(*linked, 6u);
  // Repeated links to src/main.rs and LICENSE give one edge each. a/util.py gets none although the
  // path fits, because b/util.py shares its name, and docs/guide gets none to itself. docs/api.rst
  // is reached as a File, as no record has the id docs/api.
  EXPECT_EQ(edge_lines(graph), (std::vector<std::string>{
                                   "DOCUMENTS docs/guide -> LICENSE",
                                   "DOCUMENTS docs/guide -> README",
                                   "DOCUMENTS docs/guide -> docs/api.rst",
                                   "DOCUMENTS docs/guide -> docs/install",
                                   "DOCUMENTS docs/guide -> src/main.rs",
                                   "DOCUMENTS docs/install -> docs/guide",
                               }));
}

TEST(LinkDocFiles, RstDocRolesNameDocumentsWithoutEnding) {
  const std::vector<DocRecord> documents = {
      doc("api", ""),
      doc("docs/api", ""),
      doc("docs/index", ":doc:`api` :doc:`../api` :doc:`/api` :doc:`api.rst` :doc:`Install <install>`", DocFormat::Rst),
      doc("docs/install", ""),
  };
  DirGraph graph = linked_graph(documents);
  auto linked = link_doc_files(graph, documents);
  ASSERT_TRUE(linked.has_value()) << linked.error();
  EXPECT_EQ(*linked, 3u);
  // Seen from docs/index, api is docs/api, while ../api and /api are both the root's api. Install
  // <install> goes by the part in angle brackets. api.rst adds no edge of its own, not even to the
  // File docs/api.rst, which leaves three.
  EXPECT_EQ(edge_lines(graph),
            (std::vector<std::string>{"DOCUMENTS docs/index -> api", "DOCUMENTS docs/index -> docs/api",
                                      "DOCUMENTS docs/index -> docs/install"}));
}

TEST(LinkProjectDocs, OneEdgePerDocumentAndNoneWithoutDocuments) {
  const std::vector<DocRecord> documents = {doc("README", ""), doc("docs/guide", "")};
  DirGraph graph = linked_graph(documents);
  add_labelled(graph, "Project", {{"demo", "demo"}});
  auto linked = link_project_docs(graph, "demo", documents);
  ASSERT_TRUE(linked.has_value()) << linked.error();
  EXPECT_EQ(*linked, 2u);
  EXPECT_EQ(edge_lines(graph), (std::vector<std::string>{"HAS_DOC demo -> README", "HAS_DOC demo -> docs/guide"}));
  // An empty list of documents is a success that counts 0, although the project exists.
  auto none = link_project_docs(graph, "demo", {});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, 0u);
}

}  // namespace
}  // namespace vantrel::ingest::docs
