/*
 * Checks what the CSS parser records for a sheet: selectors, custom properties, imports and the
 * file record. Sheets are parsed from memory under one fixed path and root, which is why expected
 * names start with css/site.css. The table cases flatten a result into strings through
 * selector_rows and compare whole lists, so order and count matter too. The remaining tests look
 * at single fields or call the quote helper directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/css/css_parser.hpp"
#include "parsers/css/css_walk.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::css {
namespace {

ParseResult parse_css(std::string_view source) { return CssParser().parse_text("/w/proj/css/site.css", "/w/proj", source); }

// "line-end_line qualified_name|name" per selector.
std::vector<std::string> selector_rows(const ParseResult& result) {
  std::vector<std::string> rows;
  for (const ParsedSelector& s : result.selectors) {
    // Non-fatal checks: a wrong kind or path fails the test, but the rows are still built and
    // compared.
    EXPECT_EQ(s.kind, "rule");
    EXPECT_EQ(s.file_path, "css/site.css");
    // A missing end line prints as 0, which no expected row contains, so it shows up as a
    // mismatch.
    rows.push_back(std::to_string(s.line_number) + "-" + std::to_string(s.end_line.value_or(0)) + " " +
                   s.qualified_name + "|" + s.name);
  }
  return rows;
}

struct SheetCase {
  std::string name;
  std::string source;
  std::vector<std::string> selectors;
};
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

class CssSelectorTest : public ::testing::TestWithParam<SheetCase> {};

TEST_P(CssSelectorTest, Selectors) { EXPECT_EQ(selector_rows(parse_css(GetParam().source)), GetParam().selectors); }

// Qualified names read path:line:column:slug, with lines and columns counted from 1. The slug is
// lowercased, keeps underscores, turns each run of other characters into one hyphen and has none
// at its ends: ".nav > li a:hover, #Main_Header" gives nav-li-a-hover-main_header, and "*" gives
// nothing. The column keeps equal selectors on one line apart, as in 1:1:p and 1:5:p.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CssSelectorTest,
    ::testing::Values(
        SheetCase{"list_on_third_line", "/* a */\n\na, b:hover { color: red }\n",
                  {"3-3 css/site.css:3:1:a-b-hover|a, b:hover"}},
        SheetCase{"list_over_lines", ".nav >\n  li   a:hover,\n#Main_Header {\n}\n",
                  {"1-4 css/site.css:1:1:nav-li-a-hover-main_header|.nav > li a:hover, #Main_Header"}},
        SheetCase{"universal_has_empty_slug", "* { margin: 0 }", {"1-1 css/site.css:1:1:|*"}},
        SheetCase{"media_entered", "@media (max-width: 600px) {\n  .x { top: 0 }\n}\n",
                  {"2-2 css/site.css:2:3:x|.x"}},
        SheetCase{"media_in_media", "@media screen { @media print { .y {} } }", {"1-1 css/site.css:1:32:y|.y"}},
        SheetCase{"supports_not_entered", "@supports (display: grid) { .x { top: 0 } }", {}},
        SheetCase{"keyframes_not_entered", "@keyframes spin { from { top: 0 } to { top: 1px } }", {}},
        SheetCase{"nested_rule_not_visited", ".a { color: red; .b { color: blue } }", {"1-1 css/site.css:1:1:a|.a"}},
        SheetCase{"same_line_differs_by_column", "p{} p{}", {"1-1 css/site.css:1:1:p|p", "1-1 css/site.css:1:5:p|p"}},
        SheetCase{"non_ascii_separates", ".caf\xc3\xa9-x {}", {"1-1 css/site.css:1:1:caf-x|.caf\xc3\xa9-x"}}),
    [](const auto& info) { return info.param.name; });

TEST(CssParser, SlugLooksAtTheFirstEightyCharacters) {
  // The selector is 200 characters long. Its first 80 are the dot and 79 letters, and the dot then
  // drops out of the slug, leaving 79; the name stays uncut.
  const std::string selector = "." + std::string(199, 'a');
  const ParseResult result = parse_css(selector + " {}");
  ASSERT_EQ(result.selectors.size(), 1u);
  EXPECT_EQ(result.selectors[0].qualified_name, "css/site.css:1:1:" + std::string(79, 'a'));
  EXPECT_EQ(result.selectors[0].name, selector);
}

TEST(CssParser, CustomProperties) {
  // 129 characters in all, so the preview of 100 ends after the 92nd x, without the semicolon.
  const std::string long_value = "--long: " + std::string(120, 'x') + ";";
  const ParseResult result = parse_css(":root {\n  --brand: #06c; color: red;\n  " + long_value + "\n}\n");
  ASSERT_EQ(result.selectors.size(), 1u);
  ASSERT_EQ(result.constants.size(), 2u);
  const ParsedConstant& brand = result.constants[0];
  EXPECT_EQ(brand.name, "--brand");
  EXPECT_EQ(brand.qualified_name, "css/site.css:custom_property:--brand");
  EXPECT_EQ(brand.kind, "css_custom_property");
  EXPECT_EQ(brand.value_preview, "--brand: #06c;");
  EXPECT_EQ(brand.line_number, 2u);
  EXPECT_EQ(brand.visibility, "public");
  EXPECT_EQ(result.constants[1].value_preview, long_value.substr(0, 100));
}

TEST(CssParser, Imports) {
  const ParseResult result = parse_css(
      "@import \"base.css\";\n@import url(theme.css);\n@import url('x.css') screen;\n@import url(\"q.css\");\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].imports, (std::vector<std::string>{"base.css", "theme.css", "x.css", "q.css"}));
}

TEST(CssParser, FileRecord) {
  const ParseResult empty = parse_css("");
  ASSERT_EQ(empty.files.size(), 1u);
  EXPECT_EQ(empty.files[0].loc, 0u);
  EXPECT_EQ(empty.files[0].language, "css");
  EXPECT_EQ(empty.files[0].module, "proj.css.site");
  EXPECT_TRUE(empty.selectors.empty());
  // The byte 0xff never occurs in UTF-8. The file still gets its record, with a reason, but yields
  // no selectors.
  const ParseResult bad = parse_css("a { content: \"\xff\" }");
  ASSERT_EQ(bad.files.size(), 1u);
  EXPECT_EQ(bad.files[0].skip_reason, "not_utf8");
  EXPECT_TRUE(bad.selectors.empty());
}

TEST(CssParser, QuotesStripped) {
  EXPECT_EQ(strip_css_quotes("  'a.css' "), "a.css");
  EXPECT_EQ(strip_css_quotes("\"a.css'"), "\"a.css'");
  EXPECT_EQ(strip_css_quotes("\"\""), "");
  // A lone quote is both first and last character, yet it is not a pair and must stay.
  EXPECT_EQ(strip_css_quotes("'"), "'");
}

TEST(CssParser, DeepAtRuleNestingOnASmallStack) {
  constexpr int kDepth = 20000;
  std::string sheet;
  for (int i = 0; i < kDepth; ++i) sheet += "@media screen {";
  sheet += ".deep { color: red }";
  for (int i = 0; i < kDepth; ++i) sheet += "}";
  std::size_t selectors = 0;
  // Only the count leaves the lambda, so the result is also destroyed on the small stack. Parsing
  // or cleanup that recursed once per nested block could overflow here.
  testing::run_on_small_stack([&] { selectors = parse_css(sheet).selectors.size(); });
  EXPECT_EQ(selectors, 1u);
}

}  // namespace
}  // namespace vantrel::ingest::css
