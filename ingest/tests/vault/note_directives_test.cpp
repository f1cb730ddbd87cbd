/*
 * Checks what tessel directives, written as HTML comments in a note's body, do to the note: set a
 * property, add typed links, promote a line to a heading, or leave a message. Most tests parse a
 * small note through directive_note and turn its properties, links and messages into single
 * strings, so that a case can state its whole expected result as text. The nesting test calls the
 * block parser, the directive recogniser and the promotion step itself, in that order, because it
 * checks heading levels and paths.
 */
#include "vault/note_directives.hpp"

#include <gtest/gtest.h>

#include <string>

#include "datatypes/value_text.hpp"
#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;

// The note as the loose dialect reads it (front matter required, wiki links read, no date values).
ParsedNote directive_note(const std::string& body, const std::string& front = "a: 1\n") {
  // The closing marker is joined straight onto front, so front has to end in a newline.
  NoteResult result = parse_note_text(NoteFile{"n.md", "/vault/n.md"}, "---\n" + front + "---\n" + body,
                                      vault_build_options(VaultDialect::loose), test_support::shared_patterns());
  // ASSERT macros need a function returning void, so this records a failure and hands back an
  // empty note; the caller's own checks still run on it.
  if (!std::holds_alternative<ParsedNote>(result)) {
    ADD_FAILURE() << "no note";
    return {};
  }
  return std::get<ParsedNote>(std::move(result));
}

// The note's properties other than `a`, and its links, as one text each.
std::string properties_text(const ParsedNote& note) {
  std::string out;
  for (const auto& [name, value] : note.properties) {
    // The default front matter puts a into each note; leaving it out here spares the cases from
    // repeating it.
    if (name == "a") continue;
    // The debug form carries the type as well as the content, so the number in rating=Int64(4)
    // cannot be mistaken for the text 4.
    out += (out.empty() ? "" : "; ") + name + "=" + tessel::datatypes::value_debug(value);
  }
  return out;
}

// Links keep the order they have in the note, and a note without links gives an empty string: two
// targets under see-also read SEE_ALSO->A; SEE_ALSO->B.
std::string links_text(const ParsedNote& note) {
  std::string out;
  for (const NoteLink& link : note.links) out += (out.empty() ? "" : "; ") + link.rel_type + "->" + link.target;
  return out;
}

// Errors come first, then warnings, joined by a bar. The text does not show which of the two lists
// a message came from.
std::string messages_text(const ParsedNote& note) {
  std::string out;
  for (const auto* list : {&note.errors, &note.warnings}) {
    for (const std::string& message : *list) out += (out.empty() ? "" : " | ") + message;
  }
  return out;
}

// The last three fields are compared with the output of properties_text, links_text and
// messages_text character for character. An empty one states that the note has nothing of that
// kind.
struct DirectiveCase {
  std::string name;
  std::string body;
  std::string properties;
  std::string links;
  std::string messages;
};
void PrintTo(const DirectiveCase& c, std::ostream* os) { *os << c.name; }

class Directives : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(Directives, SetPropertiesAndLinksOfTheNote) {
  const ParsedNote note = directive_note(GetParam().body);
  EXPECT_EQ(properties_text(note), GetParam().properties);
  EXPECT_EQ(links_text(note), GetParam().links);
  EXPECT_EQ(messages_text(note), GetParam().messages);
}

// A value made of wiki links alone becomes edges, with the key turned into an edge type: see-also
// gives SEE_ALSO and _x gives X. As soon as other text stands beside the links, the value is a
// string property under the key as written. A key with a blank in it, or one of dashes only, makes
// the comment ordinary prose, so its link counts as LINKS_TO. A directive between %% marks still
// takes effect.
INSTANTIATE_TEST_SUITE_P(
    NoteDirectives, Directives,
    ::testing::Values(
        DirectiveCase{"Text", "<!-- tessel status: review -->\n", "status=String(\"review\")", "", ""},
        DirectiveCase{"Integer", "<!-- tessel rating: 4 -->\n", "rating=Int64(4)", "", ""},
        DirectiveCase{"List", "<!-- tessel tags2: [a, b] -->\n", "tags2=List([String(\"a\"), String(\"b\")])", "", ""},
        DirectiveCase{"MappingStaysText", "<!-- tessel meta: {a: 1} -->\n", "meta=String(\"{a: 1}\")", "", ""},
        DirectiveCase{"TwoWikiLinks", "<!-- tessel see-also: [[A]], [[B]] -->\n", "", "SEE_ALSO->A; SEE_ALSO->B", ""},
        // A comment that is no directive is prose like any other HTML block: its links are the body's.
        DirectiveCase{"KeyWithBlank", "<!-- tessel part of: [[Whole]] -->\n", "", "LINKS_TO->Whole", ""},
        DirectiveCase{"LinksAndTextIsText", "<!-- tessel see-also: [[A]], B -->\n", "see-also=String(\"[[A]], B\")", "", ""},
        DirectiveCase{"KeyNotAName", "<!-- tessel ---: [[A]] -->\n", "", "LINKS_TO->A", ""},
        DirectiveCase{"UnderscoreKey", "<!-- tessel _x: [[A]] -->\n", "", "X->A", ""},
        DirectiveCase{"NotTessel", "<!-- tesselx: 1 -->\n", "", "", ""},
        DirectiveCase{"Reserved", "<!-- tessel title: Other -->\n", "", "",
                      "`<!-- tessel title: … -->` names `title`, which a note or a derived node defines itself "
                      "(VAULT.md §4.1, §5.8, §7.1)"},
        DirectiveCase{"BodyColumnReserved", "<!-- tessel body: x -->\n", "", "",
                      "`<!-- tessel body: … -->` names `body`, which a note or a derived node defines itself "
                      "(VAULT.md §4.1, §5.8, §7.1)"},
        DirectiveCase{"NoValue", "<!-- tessel note -->\n", "", "",
                      "`<!-- tessel note -->` carries no value, so it states nothing (VAULT.md §5.8)"},
        DirectiveCase{"EmptyKeyWithValue", "<!-- tessel : x -->\n", "", "", ""},
        DirectiveCase{"NoKey", "<!-- tessel -->\n", "", "", "`<!-- tessel -->` names no key; nothing was recorded (VAULT.md §5.8)"},
        DirectiveCase{"InsideComment", "%%\n\n<!-- tessel status: hidden -->\n\n%%\n", "status=String(\"hidden\")", "", ""},
        // The directive's own text is no prose: its wiki link is not also a link of the body.
        DirectiveCase{"NotScannedAsProse", "<!-- tessel mood: calm [[Other]] -->\n", "mood=String(\"calm [[Other]]\")", "", ""}),
    [](const auto& info) { return info.param.name; });

// The front matter says draft and the directive says review. The expected text holds a single
// status entry, so the value is replaced, not added beside the first, and the note carries a
// message about it.
TEST(NoteDirectives, ALaterStatementReplacesTheFrontMatterValue) {
  const ParsedNote note = directive_note("<!-- tessel status: review -->\n", "a: 1\nstatus: draft\n");
  EXPECT_EQ(properties_text(note), "status=String(\"review\")");
  EXPECT_EQ(messages_text(note),
            "`status` is stated more than once on the same node; the last `<!-- tessel status: … -->` wins (VAULT.md §5.8)");
}

// Dropping the underscore from _ leaves nothing to name an edge with. The comment still counts as
// a directive, so its link does not fall back to LINKS_TO as it does for a key of dashes.
TEST(NoteDirectives, AWikiLinkWithOnlyPunctuationNamesNoEdgeType) {
  const ParsedNote note = directive_note("<!-- tessel _: [[A]] -->\n");
  EXPECT_EQ(links_text(note), "");
  EXPECT_EQ(messages_text(note),
            "`<!-- tessel _: … -->` names no edge type, so its wikilinks state nothing (VAULT.md §5.3)");
}

// The headings are the titles in document order after promotion; an empty list means that no line
// was promoted.
struct PromotionCase {
  std::string name;
  std::string body;
  std::vector<std::string> headings;
  std::string messages;
};
void PrintTo(const PromotionCase& c, std::ostream* os) { *os << c.name; }

class HeadingDirectives : public ::testing::TestWithParam<PromotionCase> {};

TEST_P(HeadingDirectives, PromoteTheLineAfterThem) {
  const ParsedNote note = directive_note(GetParam().body);
  EXPECT_EQ(note.headings, GetParam().headings);
  EXPECT_EQ(messages_text(note), GetParam().messages);
}

// TwoInARow expects this message once: the first directive is followed by another directive, not a
// paragraph, while the second one promotes its line.
constexpr const char* kNoParagraph =
    "`<!-- tessel heading -->` is not followed by a paragraph, so there is no line to promote (VAULT.md §5.8)";

// The bold marks go only when one pair encloses the whole line. "**Setup**" becomes Setup, while
// "**Setup** steps" and "**a**b**" keep their asterisks. Only the first line of the paragraph is
// promoted, so "then text" is not part of the heading.
INSTANTIATE_TEST_SUITE_P(
    NoteDirectives, HeadingDirectives,
    ::testing::Values(PromotionCase{"BoldLine", "<!-- tessel heading -->\n**Setup**\nthen text\n", {"Setup"}, ""},
                      PromotionCase{"BoldThenText", "<!-- tessel heading -->\n**Setup** steps\n", {"**Setup** steps"}, ""},
                      PromotionCase{"BoldInside", "<!-- tessel heading -->\n**a**b**\n", {"**a**b**"}, ""},
                      PromotionCase{"FollowedByList", "<!-- tessel heading -->\n- item\n", {}, kNoParagraph},
                      PromotionCase{"AtTheEnd", "text\n\n<!-- tessel heading -->\n", {}, kNoParagraph},
                      PromotionCase{"TwoInARow", "<!-- tessel heading -->\n<!-- tessel heading -->\nLine\n", {"Line"},
                                  kNoParagraph}),
    [](const auto& info) { return info.param.name; });

TEST(NoteDirectives, APromotedHeadingNestsUnderTheHeadingBeforeIt) {
  const std::string body =
      "## Two\n\n<!-- tessel heading -->\nThree\nbody\n\n###### Six\n\n<!-- tessel heading -->\nSeven\n";
  // The directives are recognised from the parsed blocks, and promotion then adds its headings to
  // that same structure, so the three calls cannot change places.
  BlockStructure structure = parse_note_blocks(body, test_support::shared_patterns());
  const auto directives = recognise_note_directives(body, structure);
  ASSERT_EQ(directives.size(), 2u);
  promote_heading_directives(body, directives, structure);
  std::vector<std::pair<std::string, int>> headings;
  for (const NoteHeading& heading : structure.headings) headings.emplace_back(heading.title, heading.level);
  // A promoted line sits one level below the heading before it: Three follows a level 2 heading
  // and gets 3. Seven follows a level 6 heading and stays at 6, the deepest level there is.
  EXPECT_EQ(headings, (std::vector<std::pair<std::string, int>>{{"Two", 2}, {"Three", 3}, {"Six", 6}, {"Seven", 6}}));
  EXPECT_EQ(structure.headings[1].path, (std::vector<std::string>{"Two", "Three"}));
  // With no heading before it, a promoted line is a first-level heading, and the note's title.
  const ParsedNote first = directive_note("<!-- tessel heading -->\nTop\n");
  EXPECT_EQ(first.title, "Top");
}

}  // namespace
}  // namespace vantrel::ingest::vault
