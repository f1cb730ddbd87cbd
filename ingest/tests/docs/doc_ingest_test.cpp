/*
 * Runs ingest_docs over small temporary trees and checks the Doc nodes, the edges and the text
 * written to standard error. A test writes its files, usually calls ingest(), which starts from a
 * graph holding one Project node and captures the messages, and then reads the result through
 * doc_nodes and edge_lines. A Doc id is the path below the root without its ending, so
 * docs/guide.rst becomes docs/guide. The symbolic link test calls find_doc_files directly.
 */
#include "docs/doc_ingest.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docs/doc_graph_fixture.hpp"
#include "docs/doc_paths.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest::docs {
namespace {

using tessel::datatypes::Value;
using tessel::graph::storage::InternedKey;
using testing::add_labelled;
using testing::DirGraph;
using testing::edge_lines;
using vantrel::ingest::testing_support::TempTree;

// Every Doc node by id, with the requested properties (Null when absent), "title" read from the node's title.
std::map<std::string, std::map<std::string, Value>> doc_nodes(const DirGraph& graph,
                                                              const std::vector<std::string>& properties) {
  std::map<std::string, std::map<std::string, Value>> nodes;
  tessel::graph::dir_graph::for_each_node_of_type(graph, "Doc", [&](auto node) {
    const auto id = tessel::graph::dir_graph::graph_node_id(graph, node);
    auto& row = nodes[id ? id->as_string() : "?"];
    row["title"] = tessel::graph::dir_graph::graph_node_title(graph, node).value_or(Value::null());
    for (const std::string& name : properties) {
      // Null stands in for an absent property, so a test can use at() on a requested name without
      // a throw.
      row[name] = tessel::graph::dir_graph::graph_node_property(graph, node, InternedKey::from_name(name)).value_or(Value::null());
    }
  });
  return nodes;
}

struct Ingested {
  DirGraph graph;
  std::string messages;
};

// With verbose on, a run that finds documents also prints the closing summary line; warnings and
// skip reasons come out even with verbose off.
Ingested ingest(const TempTree& tree, std::optional<std::string> project, bool verbose = true) {
  Ingested out{DirGraph::new_empty(), {}};
  add_labelled(out.graph, "Project", {{"demo", "demo"}});
  ::testing::internal::CaptureStderr();
  auto done = ingest_docs(out.graph, tree.root(), project, verbose);
  // googletest allows one capture of standard error at a time, and this call ends it, so it has to
  // run before the next ingest().
  out.messages = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(done.has_value()) << done.error();
  return out;
}

TEST(IngestDocs, RootWithoutDocumentsAddsNothingAndSaysNothing) {
  TempTree tree;
  // None of these is a document: .py and .markdown are not accepted endings, and .md alone has no
  // name before its ending.
  tree.write("src/a.py", "x = 1\n");
  tree.write("notes.markdown", "# no\n");
  tree.write(".md", "# hidden name only\n");
  Ingested out = ingest(tree, "demo");
  EXPECT_TRUE(doc_nodes(out.graph, {}).empty());
  EXPECT_TRUE(edge_lines(out.graph).empty());
  // verbose is on and a project is given, yet a tree without documents prints no summary.
  EXPECT_EQ(out.messages, "");
}

TEST(IngestDocs, SameIdKeepsMdxOverMdOverRstAndWarns) {
  TempTree tree;
  // Four files make two ids. Under README the .md file beats the .rst one, and under guide the
  // .mdx file beats the .md one, although only the .md file has a heading.
  tree.write("README.md", "# Read me\n");
  tree.write("README.rst", "Read me too\n===========\n");
  tree.write("guide.md", "# From md\n");
  tree.write("guide.mdx", "no heading here\n");
  Ingested out = ingest(tree, std::nullopt, false);
  const auto nodes = doc_nodes(out.graph, {"file_path"});
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes.at("README").at("file_path"), Value::string("README.md"));
  EXPECT_EQ(nodes.at("guide").at("file_path"), Value::string("guide.mdx"));
  // The mdx note falls back to its file name; the document is titled without the ending.
  EXPECT_EQ(nodes.at("guide").at("title"), Value::string("guide"));
  EXPECT_EQ(out.messages,
            "[docs] warning: README.md and README.rst both map to the doc id 'README'; keeping README.md "
            "(.mdx > .md > .rst) and ignoring README.rst\n"
            "[docs] warning: guide.mdx and guide.md both map to the doc id 'guide'; keeping guide.mdx "
            "(.mdx > .md > .rst) and ignoring guide.md\n");
}

TEST(IngestDocs, KindsFollowNamesAndDocumentationDirectories) {
  TempTree tree;
  // docs/readme is a readme, so the file name wins over the directory. License and security names
  // may carry a suffix (LICENSE-MIT, security-policy), but changes-2023 is a plain doc. A docs/ or
  // Doc/ directory gives guide, while documentation/ does not; adr counts as a directory below
  // docs or as a name prefix, not as a top directory.
  const std::map<std::string, std::string> kinds = {
      {"docs/readme", "readme"},
      {"CHANGES", "changelog"},
      {"HISTORY", "changelog"},
      {"changes-2023", "doc"},
      {"LICENSE-MIT", "license"},
      {"licence", "license"},
      {"COPYING", "license"},
      {"my-code-of-conduct", "code_of_conduct"},
      {"SECURITY", "security"},
      {"security-policy", "security"},
      {"docs/adr/0001-use-x", "adr"},
      {"adr-0001", "adr"},
      {"adr/0001", "doc"},
      {"docs/intro", "guide"},
      {"Doc/intro", "guide"},
      {"docs", "guide"},
      {"documentation/intro", "doc"},
  };
  for (const auto& [id, kind] : kinds) tree.write(id + (id == "HISTORY" ? ".rst" : ".md"), "text\n");
  // The ending is matched without regard to case: the id drops .MD, while file_path keeps it as
  // written.
  tree.write("Guide.MD", "text\n");
  Ingested out = ingest(tree, std::nullopt);
  const auto nodes = doc_nodes(out.graph, {"kind", "file_path"});
  for (const auto& [id, kind] : kinds) {
    ASSERT_TRUE(nodes.contains(id)) << id;
    EXPECT_EQ(nodes.at(id).at("kind"), Value::string(kind)) << id;
  }
  EXPECT_EQ(nodes.at("Guide").at("file_path"), Value::string("Guide.MD"));
}

TEST(IngestDocs, HeadingsFrontMatterAndSummary) {
  TempTree tree;
  std::string many;
  for (int i = 0; i < 100; ++i) many += "# h" + std::to_string(i) + "\n";
  tree.write("many.md", many);
  // "tag" needs no blank after #, the bare ## is dropped, three spaces of indent are accepted and
  // the trailing ## stays in the text. Lines inside a fence are no headings, and a fence left open
  // hides the rest of the file.
  tree.write("headings.md",
             "#tag\n##\n   # Title\n```\n# not a heading\n```\n## Usage ##\n~~~\n# hidden by an unclosed fence\n");
  tree.write("none.md", "plain text\n");
  tree.write("meta.md",
             "---\ntitle: Meta title\ntags: [a, b]\nversion: 3\nwhen: 2024-05-06\nquoted: \"42\"\n"
             "kind: ignored\n---\n# Body heading\n");
  // kg_skip leaves the file out without a message: six files are written, five nodes follow and
  // the summary counts five.
  tree.write("skipped.md", "---\nkg_skip: true\n---\n# gone\n");
  tree.write("index.rst", "Intro\n=====\n\nUsage\n-----\n");
  Ingested out = ingest(tree, "demo");
  const auto nodes = doc_nodes(out.graph, {"headings", "tags", "version", "when", "quoted", "kind", "file_path"});
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_FALSE(nodes.contains("skipped"));
  EXPECT_EQ(nodes.at("headings").at("headings"), Value::string("[\"tag\",\"Title\",\"Usage ##\"]"));
  // No headings gives Null, not an empty list in text form.
  EXPECT_EQ(nodes.at("none").at("headings"), Value::null());
  EXPECT_EQ(nodes.at("none").at("tags"), Value::null());
  EXPECT_EQ(nodes.at("index").at("headings"), Value::string("[\"Intro\",\"Usage\"]"));
  EXPECT_EQ(nodes.at("index").at("title"), Value::string("Intro"));
  // The list stops at 64 headings, so of h0 to h99 the text runs from "h0" to "h63".
  std::string first_64 = "[";
  for (int i = 0; i < 64; ++i) first_64 += (i ? ",\"h" : "\"h") + std::to_string(i) + "\"";
  EXPECT_EQ(nodes.at("many").at("headings"), Value::string(first_64 + "]"));
  const auto& meta = nodes.at("meta");
  EXPECT_EQ(meta.at("title"), Value::string("Meta title"));
  EXPECT_EQ(meta.at("tags"), Value::string("[\"a\",\"b\"]"));
  EXPECT_EQ(meta.at("version"), Value::int64(3));
  EXPECT_TRUE(meta.at("when").is(tessel::datatypes::ValueKind::DateTime));
  EXPECT_EQ(meta.at("quoted"), Value::string("42"));
  // A front-matter key that names a fixed column leaves the fixed column alone.
  EXPECT_EQ(meta.at("kind"), Value::string("doc"));
  EXPECT_EQ(meta.at("headings"), Value::string("[\"Body heading\"]"));
  EXPECT_EQ(out.messages, "[docs] ingested 5 doc(s) (4 md/mdx, 1 rst); 0 MENTIONS, 0 DOCUMENTS, 5 HAS_DOC edge(s)\n");
}

// A document without a front-matter title is titled by its first heading, whatever follows it.
TEST(IngestDocs, TitleIsTheFirstHeading) {
  TempTree tree;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"two", "# First\n\nSome text.\n\n## Second\n"},
      {"deeper_first", "### Deep\n# Top\n"},
      {"setext", "Intro\n=====\n\nmore\n\nUsage\n-----\n"},
      {"after_text", "A paragraph.\n\n## Late\n\n# Later\n"},
      {"list_between", "# One\n\n- a\n- b\n\n# Two\n\n# Three\n"},
  };
  std::string many;
  for (int i = 0; i < 100; ++i) many += "# h" + std::to_string(i) + "\n\ntext\n\n";
  tree.write("many.md", many);
  for (const auto& [name, text] : cases) tree.write(name + ".md", text);
  Ingested out = ingest(tree, "demo");
  const auto nodes = doc_nodes(out.graph, {});
  EXPECT_EQ(nodes.at("two").at("title"), Value::string("First"));
  // Position counts, not level: ### Deep comes before # Top, so it gives the title.
  EXPECT_EQ(nodes.at("deeper_first").at("title"), Value::string("Deep"));
  EXPECT_EQ(nodes.at("setext").at("title"), Value::string("Intro"));
  EXPECT_EQ(nodes.at("after_text").at("title"), Value::string("Late"));
  EXPECT_EQ(nodes.at("list_between").at("title"), Value::string("One"));
  EXPECT_EQ(nodes.at("many").at("title"), Value::string("h0"));
}

// A byte order mark opens the file, not its first line: the heading or front matter it stands before still counts.
TEST(IngestDocs, AByteOrderMarkHidesNoHeadingOrFrontMatter) {
  TempTree tree;
  // U+FEFF in UTF-8. Left in place, it would keep the first line from starting with # or ---.
  const std::string mark = "\xEF\xBB\xBF";
  tree.write("marked.md", mark + "# Marked\n\ntext\n\n## Second\n");
  tree.write("marked_front.md", mark + "---\ntitle: Given\nowner: ann\n---\n# Heading\n");
  tree.write("marked_crlf.md", mark + "---\r\ntitle: Crlf\r\n---\r\n# Heading\r\n");
  tree.write("other.rst", mark + "Rst Title\n=========\n\ntext\n");
  Ingested out = ingest(tree, "demo");
  const auto nodes = doc_nodes(out.graph, {"owner", "headings"});
  EXPECT_EQ(nodes.at("marked").at("title"), Value::string("Marked"));
  EXPECT_EQ(nodes.at("marked").at("headings"), Value::string(R"(["Marked","Second"])"));
  EXPECT_EQ(nodes.at("marked_front").at("title"), Value::string("Given"));
  EXPECT_EQ(nodes.at("marked_front").at("owner"), Value::string("ann"));
  EXPECT_EQ(nodes.at("marked_crlf").at("title"), Value::string("Crlf"));
  EXPECT_EQ(nodes.at("other").at("title"), Value::string("Rst Title"));
}

TEST(IngestDocs, HostileDocumentsAreSkippedWithTheirReason) {
  TempTree tree;
  tree.write("good.md", "# Fine\n");
  // 0xFF and 0xFE never occur in UTF-8. In the .rst file 0xC3 opens a two-byte sequence, but 0x28
  // is no continuation byte.
  tree.write("binary.md", std::string("# bad \xff\xfe bytes\n"));
  tree.write("binary.rst", std::string("Bad \xc3\x28\n=======\n"));
  // 10 << 20 is 10485760 bytes, above the ceiling of 4194304.
  tree.write("huge.md", std::string(10 << 20, 'a'));
  // Extreme nesting of quotes, brackets and emphasis in about 400 KB. The file is under the
  // ceiling and must come through as a node, so depth in the body is no reason to skip it.
  tree.write("deep.md", std::string(200000, '>') + " deep\n" + std::string(100000, '[') + "\n" +
                            std::string(50000, '*') + "x" + std::string(50000, '*') + "\n");
  std::string nested_lists;
  // Item i is indented by 2 * i blanks, giving 1000 indent steps in about 1 MB, still under the
  // ceiling.
  for (int i = 0; i < 1000; ++i) nested_lists += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- item\n";
  tree.write("lists.md", nested_lists);
  // The 100000 brackets are never closed, so this is invalid YAML; the next file's 100 are
  // balanced and fail on the limit of 64 levels instead.
  tree.write("yaml_deep.md", "---\nx: " + std::string(100000, '[') + "\n---\nbody\n");
  tree.write("yaml_nested.md", "---\nx: " + std::string(100, '[') + std::string(100, ']') + "\n---\nbody\n");
  tree.write("yaml_list.md", "---\n- a\n- b\n---\nbody\n");
  Ingested out = ingest(tree, std::nullopt, false);
  const auto nodes = doc_nodes(out.graph, {});
  EXPECT_TRUE(nodes.contains("good"));
  EXPECT_TRUE(nodes.contains("deep"));
  EXPECT_TRUE(nodes.contains("lists"));
  for (const char* left_out : {"binary", "huge", "yaml_deep", "yaml_nested", "yaml_list"}) {
    EXPECT_FALSE(nodes.contains(left_out)) << left_out;
  }
  EXPECT_NE(out.messages.find("[docs] skipped binary.md: is not valid UTF-8\n"), std::string::npos) << out.messages;
  EXPECT_NE(out.messages.find("[docs] skipped binary.rst: is not valid UTF-8\n"), std::string::npos);
  EXPECT_NE(out.messages.find("[docs] skipped huge.md: is larger than the 4194304-byte document ceiling\n"),
            std::string::npos);
  EXPECT_NE(out.messages.find("[docs] skipped yaml_deep.md: front matter is not valid YAML"), std::string::npos);
  EXPECT_NE(out.messages.find("[docs] skipped yaml_nested.md: front matter is nested deeper than 64 levels\n"),
            std::string::npos);
  EXPECT_NE(out.messages.find("[docs] skipped yaml_list.md: front matter is not a mapping\n"), std::string::npos);
}

TEST(IngestDocs, SymbolicLinksAreNotDocuments) {
  TempTree tree;
  tree.write("real.md", "# Real\n");
  std::filesystem::create_symlink(tree / "real.md", tree / "alias.md");
  const std::vector<DocFile> files = find_doc_files(tree.root());
  // Only the real file is listed: the link does not appear under its own name.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.front().path, "real.md");
}

TEST(IngestDocs, LinksMentionsAndProjectEdgesTogether) {
  TempTree tree;
  tree.write("README.md", "See [the guide](docs/guide.md) and `Engine`.\n");
  tree.write("docs/guide.rst", "Guide\n=====\n\n:class:`core.Engine` lives in :doc:`/README`.\n");
  // ingest() starts its own graph, so its steps are repeated here with a Class node added before
  // the run; the mentions need it as a target.
  Ingested out{DirGraph::new_empty(), {}};
  add_labelled(out.graph, "Project", {{"demo", "demo"}});
  add_labelled(out.graph, "Class", {{"core.Engine", "Engine"}});
  auto done = ingest_docs(out.graph, tree.root(), "demo", false);
  ASSERT_TRUE(done.has_value()) << done.error();
  // The README links to docs/guide.md, but the file is docs/guide.rst: the edge is found through
  // the id docs/guide, whatever the ending. Engine matches by name and core.Engine by id, so both
  // documents reach the one Class node.
  EXPECT_EQ(edge_lines(out.graph), (std::vector<std::string>{
                                       "DOCUMENTS README -> docs/guide",
                                       "DOCUMENTS docs/guide -> README",
                                       "HAS_DOC demo -> README",
                                       "HAS_DOC demo -> docs/guide",
                                       "MENTIONS README -> core.Engine",
                                       "MENTIONS docs/guide -> core.Engine",
                                   }));
}

}  // namespace
}  // namespace vantrel::ingest::docs
