/*
 * Checks what the HTML parser records from a page: headings, forms and elements with an id, the
 * stylesheets and scripts it loads, and the functions and classes of its inline scripts. Most
 * tests go through parse_html, which parses a string as a file below /w/proj; element_rows then
 * flattens the element records into one comparable line each. Two helpers are also tested
 * directly, the one that blanks stray angle brackets and the one that names the contents of script
 * blocks. The remaining tests cover invalid input, use from two threads and very deep nesting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "parsers/html/html_inline_script.hpp"
#include "parsers/html/html_parser.hpp"
#include "parsers/html/html_text_guard.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::html {
namespace {

using vantrel::ingest::testing::qualified_names;

ParseResult parse_html(std::string_view source, const char* path = "/w/proj/web/index.html") {
  return HtmlParser().parse_text(path, "/w/proj", source);
}

// "kind name|qualified name|parent|line-end" per element record.
std::vector<std::string> element_rows(const ParseResult& result) {
  std::vector<std::string> rows;
  for (const ParsedElement& e : result.elements) {
    // This holds for the default path of parse_html, so pages parsed under another path cannot go
    // through this function.
    EXPECT_EQ(e.file_path, "web/index.html");
    // An element without a recorded parent shows "-", and a missing end line shows 0, which no
    // real line has.
    rows.push_back(e.kind + " " + e.name + "|" + e.qualified_name + "|" + e.parent.value_or("-") + "|" +
                   std::to_string(e.line_number) + "-" + std::to_string(e.end_line.value_or(0)));
  }
  return rows;
}

struct DocumentCase {
  std::string name;
  std::string source;
  std::vector<std::string> elements;
  std::vector<std::string> imports;
};
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

class HtmlDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

// Both lists are compared in order, so the cases fix the document order of the records as well as
// their contents.
TEST_P(HtmlDocumentTest, ElementsAndImports) {
  const ParseResult result = parse_html(GetParam().source);
  EXPECT_EQ(element_rows(result), GetParam().elements);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].imports, GetParam().imports);
}

// A qualified name goes on with tag, line, column and slug after this prefix. With one-based
// positions, an h2 two spaces into the second line starts with h2:2:3.
const std::string kP = "web/index.html:";

// Some expectations are easy to misread. A form takes its slug from the action, not from its id.
// In empty_id the div fills 17 columns, so the p starts at column 18, and both names end in a
// colon because the slug is empty. In nearest_recorded_parent the div has no id and gets no
// record, so the p hangs directly under the section. Among the links just a.css counts: rel is
// matched as a whole and without regard to case, and an empty href or the self-closing form adds
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Documents, HtmlDocumentTest,
    ::testing::Values(
        DocumentCase{"heading_slug_from_id", "<h1 id=\"start\">Getting Started</h1>",
                     {"heading Getting Started|" + kP + "h1:1:1:start|-|1-1"}, {}},
        DocumentCase{"heading_slug_from_text", "\n  <h2>Getting\n   Started</h2>",
                     {"heading Getting Started|" + kP + "h2:2:3:getting-started|-|2-3"}, {}},
        DocumentCase{"inline_tags_run_together", "<h2>Hello <em>World</em></h2>",
                     {"heading HelloWorld|" + kP + "h2:1:1:helloworld|-|1-1"}, {}},
        DocumentCase{"capital_tag_kept", "<H2>Up</H2>", {"heading Up|" + kP + "H2:1:1:up|-|1-1"}, {}},
        DocumentCase{"form_with_action", "<form action=\"/login\" method=POST id=f></form>",
                     {"form /login|" + kP + "form:1:1:login|-|1-1"}, {}},
        DocumentCase{"form_without_action", "<form id=\"f\"></form>", {}, {}},
        DocumentCase{"section_by_id", "<div id=\"Main Content\"></div>",
                     {"section Main Content|" + kP + "div:1:1:main-content|-|1-1"}, {}},
        DocumentCase{"empty_id", "<div id=\"\"></div><p id></p>",
                     {"section |" + kP + "div:1:1:|-|1-1", "section |" + kP + "p:1:18:|-|1-1"}, {}},
        DocumentCase{"symbols_only_id", "<div id=\"!!-\xc3\xa9\"></div>",
                     {"section !!-\xc3\xa9|" + kP + "div:1:1:|-|1-1"}, {}},
        DocumentCase{"nearest_recorded_parent",
                     "<section id=a>\n<div>\n<p id=b><span id=c></span></p>\n</div>\n</section>\n<i id=d></i>",
                     {"section a|" + kP + "section:1:1:a|-|1-5", "section b|" + kP + "p:3:1:b|" + kP + "section:1:1:a|3-3",
                      "section c|" + kP + "span:3:9:c|" + kP + "p:3:1:b|3-3", "section d|" + kP + "i:6:1:d|-|6-6"},
                     {}},
        DocumentCase{"style_ignored", "<style>#x { }</style><style id=s></style>", {}, {}},
        DocumentCase{"stylesheet_links",
                     "<link rel=\"Stylesheet\" href=\"a.css\"><link rel=icon href=i.png>"
                     "<link rel=\"alternate stylesheet\" href=b.css><link rel=stylesheet href=\"\">"
                     "<link rel=stylesheet href=c.css />",
                     {},
                     {"a.css"}},
        DocumentCase{"script_sources", "<script src=\"app.js\">function f() {}</script><script src=\"\">g()</script>",
                     {},
                     {"app.js"}},
        // A bare `>` or a `<` that opens no tag is text: the elements after it stay, their names as written.
        DocumentCase{"bare_angle_brackets_in_text",
                     "<pre><code>(r) =></code></pre>\n<p>1 < 2</p>\n<h2 id=\"after\">a > b</h2>",
                     {"heading a > b|" + kP + "h2:3:1:after|-|3-3"}, {}}),
    [](const auto& info) { return info.param.name; });

struct GuardCase {
  std::string name;
  std::string text;
  std::optional<std::string> guarded;  // none: nothing to guard
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

// The guard puts one space in place of each stray bracket, so the text keeps its length and the
// positions of everything after it.
class StrayAngleBracketTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(StrayAngleBracketTest, OnlyTextContentIsGuarded) {
  EXPECT_EQ(guard_stray_angle_brackets(GetParam().text), GetParam().guarded);
}

// A bracket is stray when it lies in text and belongs to no tag. In "<//x>" the slash is not
// followed by a name, so both brackets are blanked, and "1 < 2 <= 3" turns into "1   2  = 3".
// Attribute values, comments, declarations and the contents of script and style are left alone; an
// unterminated comment reaches to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Guards, StrayAngleBracketTest,
    ::testing::Values(
        GuardCase{"markup_only", "<p class=\"a\">x</p><br/><!-- a > b --><!DOCTYPE html>", std::nullopt},
        GuardCase{"arrow_in_text", "<code>f = () => 1</code>", "<code>f = () =  1</code>"},
        GuardCase{"less_than_in_text", "<p>1 < 2 <= 3</p>", "<p>1   2  = 3</p>"},
        GuardCase{"quoted_attribute_holds_brackets", "<a title=\"a > b\" data-x='<'>x</a>", std::nullopt},
        GuardCase{"script_and_style_raw", "<script>if (a > b && c < d) {}</script><STYLE>a > b {}</STYLE> >",
                  "<script>if (a > b && c < d) {}</script><STYLE>a > b {}</STYLE>  "},
        GuardCase{"closing_tag_is_markup", "</div> > <//x>", "</div>    //x "},
        GuardCase{"unterminated_comment", "<!-- a > b", std::nullopt},
        GuardCase{"xml_declaration", "<?xml version=\"1.0\"?>\n<p>></p>", "<?xml version=\"1.0\"?>\n<p> </p>"}),
    [](const auto& info) { return info.param.name; });

TEST(HtmlParser, ErrorRegionsAreRecorded) {
  const ParseResult result = parse_html("<p>a</p>\n<?xml version=\"1.0\"?>\n<h1>kept</h1>\n");
  ASSERT_EQ(result.files.size(), 1u);
  ASSERT_FALSE(result.files[0].syntax_errors.empty());
  EXPECT_EQ(result.files[0].syntax_errors.front().first_line, 2u);
  EXPECT_EQ(qualified_names(result.elements), std::vector<std::string>{"web/index.html:h1:3:1:kept"});
}

TEST(HtmlParser, HeadingNameCutOnACharacterBoundary) {
  // The limit is 100 bytes. The two bytes of the accented letter are the 100th and 101st, so a cut
  // at 100 would split it; the name steps back to 99 bytes and gets an ellipsis. The second
  // heading has exactly 100 bytes and stays whole.
  const std::string long_text = std::string(99, 'a') + "\xc3\xa9" + std::string(49, 'b');
  const ParseResult result = parse_html("<h3>" + long_text + "</h3><h4>" + std::string(100, 'c') + "</h4>");
  ASSERT_EQ(result.elements.size(), 2u);
  EXPECT_EQ(result.elements[0].name, std::string(99, 'a') + "\xe2\x80\xa6");
  EXPECT_EQ(result.elements[1].name, std::string(100, 'c'));
}

TEST(HtmlParser, InlineScriptsJoinTheDocument) {
  const ParseResult result = parse_html(
      "<html>\n"                                                          // 1
      "<script>\n"                                                        // 2
      "import { x } from './dep.js';\n"                                   // 3
      "function init() { render(); }\n"                                   // 4
      "class Widget extends Base { render() { init(); } }\n"              // 5
      "</script>\n"                                                       // 6
      "<script>   \n  </script>\n"                                        // 7-8 blank: no number
      "<script>function later() {}</script>\n"                            // 9
      "</html>\n");
  ASSERT_EQ(result.files.size(), 1u);
  // An import statement inside a script does not count as an import of the page, unlike a src
  // attribute.
  EXPECT_TRUE(result.files[0].imports.empty());
  const std::string p = "web/index.html:script_";
  const std::vector<std::string> functions = qualified_names(result.functions);
  // Searched for by name instead of comparing the full list, so other entries, such as methods, do
  // not matter here.
  EXPECT_NE(std::find(functions.begin(), functions.end(), p + "1.init"), functions.end());
  EXPECT_NE(std::find(functions.begin(), functions.end(), p + "2.later"), functions.end());
  for (const ParsedFunction& f : result.functions) {
    EXPECT_EQ(f.file_path, "web/index.html");
    if (f.qualified_name == p + "1.init") {
      EXPECT_EQ(f.line_number, 4u);
      EXPECT_EQ(f.end_line, 4u);
      ASSERT_EQ(f.calls.size(), 1u);
      EXPECT_EQ(f.calls[0].target, "render");
    }
    if (f.qualified_name == p + "2.later") {
      EXPECT_EQ(f.line_number, 9u);
    }
  }
  ASSERT_EQ(qualified_names(result.classes), std::vector<std::string>{p + "1.Widget"});
  // Classes keep the line they have within the script text.
  EXPECT_EQ(result.classes[0].line_number, 4u);
  bool method_renamed = false;
  for (const TypeRelation& r : result.type_relations) {
    EXPECT_EQ(r.type_name, p + "1.Widget");
    // The target is optional. Where there is one, it gets the prefix of the block even if the
    // block does not define it, as with Base.
    if (r.target) {
      EXPECT_TRUE(r.target->starts_with(p + "1.")) << *r.target;
    }
    for (const ParsedFunction& m : r.methods) {
      // Collected over all relations, because the class can have one for its base and another for
      // its methods, and the method has to turn up in just one of them.
      method_renamed |= m.qualified_name == p + "1.Widget.render" && m.file_path == "web/index.html";
    }
  }
  EXPECT_TRUE(method_renamed);
}

// A leading "block." is replaced by the name of the script, and a name without it is appended
// whole. With nothing after "block." the result ends in a dot.
TEST(HtmlParser, BlockNames) {
  EXPECT_EQ(script_block_name("a.html:script_1", "block.init"), "a.html:script_1.init");
  EXPECT_EQ(script_block_name("a.html:script_1", "block.Widget.render"), "a.html:script_1.Widget.render");
  EXPECT_EQ(script_block_name("a.html:script_1", "Base"), "a.html:script_1.Base");
  EXPECT_EQ(script_block_name("a.html:script_1", "block."), "a.html:script_1.");
}

TEST(HtmlParser, DocumentsOnTwoThreadsKeepTheirOwnNames) {
  ParseResult first;
  ParseResult second;
  std::thread a([&] { first = parse_html("<script>function one() {}</script>", "/w/proj/web/one.html"); });
  std::thread b([&] { second = parse_html("<script>function two() {}</script>", "/w/proj/web/two.html"); });
  // Both results are read after the joins, which make the writes of the two threads visible here.
  a.join();
  b.join();
  EXPECT_EQ(qualified_names(first.functions), std::vector<std::string>{"web/one.html:script_1.one"});
  EXPECT_EQ(qualified_names(second.functions), std::vector<std::string>{"web/two.html:script_1.two"});
}

TEST(HtmlParser, FileRecord) {
  const ParseResult result = parse_html("<p>a</p>\n<p>b</p>\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].path, "web/index.html");
  EXPECT_EQ(result.files[0].filename, "index.html");
  // The module name starts with the name of the root directory and drops the file extension.
  EXPECT_EQ(result.files[0].module, "proj.web.index");
  EXPECT_EQ(result.files[0].language, "html");
  EXPECT_EQ(result.files[0].loc, 2u);
  // The byte 0xff cannot occur in UTF-8. Such a page still gets its file record, with the reason
  // for skipping it, but no elements.
  const ParseResult bad = parse_html("<h1>\xff</h1>");
  ASSERT_EQ(bad.files.size(), 1u);
  EXPECT_EQ(bad.files[0].skip_reason, "not_utf8");
  EXPECT_TRUE(bad.elements.empty());
}

// One nested call per level would need 20000 frames, more than a small stack can be expected to
// hold, so this guards against walking the tree by plain recursion.
TEST(HtmlParser, DeepNestingOnASmallStack) {
  constexpr int kDepth = 20000;
  std::string page;
  for (int i = 0; i < kDepth; ++i) page += "<div id=d>";
  page += "<h1>deep</h1>";
  for (int i = 0; i < kDepth; ++i) page += "</div>";
  std::size_t elements = 0;
  std::optional<std::string> innermost_parent;
  testing::run_on_small_stack([&] {
    // The result lives and dies inside the call, so its destruction also has to manage with the
    // small stack; just the count and one name are carried out.
    const ParseResult result = parse_html(page);
    elements = result.elements.size();
    if (!result.elements.empty()) innermost_parent = result.elements.back().parent;
  });
  EXPECT_EQ(elements, kDepth + 1u);
  EXPECT_EQ(innermost_parent, "web/index.html:div:1:" + std::to_string((kDepth - 1) * 10 + 1) + ":d");
}

}  // namespace
}  // namespace vantrel::ingest::html
