/*
 * Checks how a note's path, front matter and body become a ParsedNote, and how the dialect changes
 * the outcome. Most tests hand the text to parse_note_text through parse_text or note_of; the byte
 * order mark test writes a real file and goes through parse_note. The front matter tests cover id,
 * label, title, typed links, dates and messages, and the body tests cover which parts of the text
 * may hold tags, links and headings. The last tests call front_matter_text and match_tag_label
 * directly.
 */
#include "vault/note_parser.hpp"

#include <gtest/gtest.h>

#include <string>

#include "datatypes/civil_date.hpp"
#include "support/param_names.hpp"
#include "support/temp_tree.hpp"
#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;

using test_support::shared_patterns;

// The text is passed in, so the path under /vault need not exist. The relative path still matters,
// because ids and labels are derived from it.
NoteResult parse_text(const std::string& path, const std::string& text, const VaultConfig& config) {
  return parse_note_text(NoteFile{path, "/vault/" + path}, text, config, shared_patterns());
}

// For tests that expect a note. When there is none, it records a failure and returns an empty
// note; tests that expect NoNote use parse_text instead.
ParsedNote note_of(const std::string& path, const std::string& text, VaultDialect dialect) {
  NoteResult result = parse_text(path, text, vault_build_options(dialect));
  if (!std::holds_alternative<ParsedNote>(result)) {
    ADD_FAILURE() << path << " is no note";
    return {};
  }
  return std::get<ParsedNote>(std::move(result));
}

// The pointer leads into the note's own list, so the note has to outlive it; do not pass a
// temporary and keep the result. A missing key gives null, which a test should rule out before it
// dereferences.
const Value* property(const ParsedNote& note, std::string_view key) {
  for (const auto& [name, value] : note.properties) {
    if (name == key) return &value;
  }
  return nullptr;
}

// The same kind of text is no note under loose but a full one under obsidian: the id comes from
// the file name, the label from the folder, and the title from the first heading or, without one,
// from the file name.
TEST(NoteParser, WithoutFrontMatterLooseHasNoNoteAndObsidianLabelsByFolder) {
  EXPECT_TRUE(std::holds_alternative<NoNote>(parse_text("Notes/Idea.md", "# Big idea\n", vault_build_options(VaultDialect::loose))));
  const ParsedNote idea = note_of("Notes/Idea.md", "\n# Big idea\ntext\n", VaultDialect::obsidian);
  EXPECT_EQ(idea.id, "Idea");
  EXPECT_EQ(idea.title, "Big idea");
  EXPECT_EQ(idea.label, "Notes");
  const ParsedNote bare = note_of("Notes/Idea.md", "text\n", VaultDialect::obsidian);
  EXPECT_EQ(bare.title, "Idea");
}

// A note saved with a byte order mark keeps its front matter: under a dialect that needs front matter it would
// otherwise be no note at all and leave the vault without a word.
TEST(NoteParser, AByteOrderMarkBeforeTheFrontMatterKeepsTheNote) {
  // A real file is used so that reading from disk is part of the test. Its lines end in CRLF as
  // well, so the front matter markers have to be found with both the mark and the carriage returns
  // in place.
  testing_support::TempTree tree;
  tree.write("Topics/Marked.md", "\xEF\xBB\xBF---\r\ntitle: Marked\r\nstatus: open\r\n---\r\n# Heading\r\n");
  for (const VaultDialect dialect : {VaultDialect::okf, VaultDialect::loose, VaultDialect::obsidian}) {
    NoteResult result = parse_note(NoteFile{"Topics/Marked.md", tree / "Topics/Marked.md"},
                                   vault_build_options(dialect), shared_patterns());
    ASSERT_TRUE(std::holds_alternative<ParsedNote>(result)) << static_cast<int>(dialect);
    const ParsedNote& note = std::get<ParsedNote>(result);
    // The heading in the body says Heading, so the title Marked can only have come from the front
    // matter.
    EXPECT_EQ(note.title, "Marked");
    ASSERT_NE(property(note, "status"), nullptr);
    EXPECT_EQ(*property(note, "status"), Value::string("open"));
    EXPECT_TRUE(note.errors.empty());
  }
}

struct IdCase {
  const char* path;
  const char* dialect;
  const char* id;
  const char* label;
};
void PrintTo(const IdCase& c, std::ostream* os) { *os << c.dialect; }
class NoteIdAndLabel : public ::testing::TestWithParam<IdCase> {};
TEST_P(NoteIdAndLabel, FollowTheDialectsLadder) {
  // The dialect name is looked up and dereferenced at once, so a case has to use a name that
  // vault_dialect_from_name knows.
  const ParsedNote note = note_of(GetParam().path, "---\na: 1\n---\n", *vault_dialect_from_name(GetParam().dialect));
  EXPECT_EQ(note.id, GetParam().id);
  EXPECT_EQ(note.label, GetParam().label);
}
// Under loose the id is the path without .md, while the ending .markdown stays. Under obsidian it
// is the file name alone, and the label comes from the folder. A note named like its folder takes
// the label from one level up: Alpha/Alpha.md gets Note, as a file at the root does, and
// Projects/Alpha/Alpha.md gets Projects.
INSTANTIATE_TEST_SUITE_P(Cases, NoteIdAndLabel,
                         ::testing::Values(IdCase{"docs/a/b.md", "loose", "docs/a/b", "Concept"},
                                           IdCase{"readme.markdown", "loose", "readme.markdown", "Concept"},
                                           IdCase{"root.md", "obsidian", "root", "Note"},
                                           IdCase{"Alpha/Alpha.md", "obsidian", "Alpha", "Note"},
                                           IdCase{"Projects/Alpha/Alpha.md", "obsidian", "Alpha", "Projects"}),
                         [](const auto& info) {
                           // Paths contain slashes and dots, which GoogleTest does not accept in
                           // test names, so the name is passed through gtest_name first.
                           return tessel::test_support::gtest_name(std::string(info.param.dialect) + "_" + info.param.path);
                         });

// The front text has to end in a newline, because the closing marker is joined directly to it. An
// empty list of errors states that the note has none.
struct MessageCase {
  const char* front;
  const char* dialect;
  std::vector<std::string> errors;
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.dialect; }
class NoteMessages : public ::testing::TestWithParam<MessageCase> {};
// note_of fails when there is no note, so each case also proves that a bad value does not drop the
// note.
TEST_P(NoteMessages, AreRecordedAndTheNoteIsKept) {
  const ParsedNote note = note_of("n.md", std::string("---\n") + GetParam().front + "---\nbody\n",
                                  *vault_dialect_from_name(GetParam().dialect));
  EXPECT_EQ(note.errors, GetParam().errors);
}
// The value id: 42 appears under both dialects: obsidian reserves the key and reports it, loose
// does not. The quoted "true" is a string, so kg_skip is reported and the note stays. The parent
// link starts from a note at the root, so going up two folders leaves the vault. The index in the
// test name keeps names apart when dialect and front text look alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteMessages,
    ::testing::Values(
        MessageCase{"kg_skip: \"true\"\n", "obsidian", {"reserved key `kg_skip:` must be a boolean, not String"}},
        MessageCase{"id: 42\n", "obsidian", {"reserved key `id:` must be a string, not Int64"}},
        MessageCase{"tags: one\naliases: x\n", "obsidian",
                    {"reserved key `tags:` must be a list, not String", "reserved key `aliases:` must be a list, not String"}},
        MessageCase{"id: 42\n", "loose", {}},
        MessageCase{"[a, b]\n", "loose", {"frontmatter must be a YAML mapping"}},
        MessageCase{"parent: \"[[../../Up]]\"\n", "obsidian", {"`../../Up` escapes the vault root"}}),
    [](const auto& info) { return tessel::test_support::gtest_name("c" + std::to_string(info.index) + "_" + info.param.dialect + "_" + info.param.front); });

TEST(NoteParser, InvalidYamlIsAnErrorOfAKeptNote) {
  const ParsedNote note = note_of("n.md", "---\na: [\n---\nbody\n", VaultDialect::loose);
  // Has to be fatal, since the next line reads the first error. Only the fixed beginning of the
  // message is compared there; the rest depends on the YAML reader.
  ASSERT_EQ(note.errors.size(), 1u);
  EXPECT_TRUE(note.errors[0].starts_with("invalid YAML in frontmatter: ")) << note.errors[0];
}

// A boolean true drops the note altogether, unlike the quoted "true" among the message cases, even
// though the id beside it is a number.
TEST(NoteParser, KgSkipTrueDropsTheNote) {
  EXPECT_TRUE(std::holds_alternative<NoNote>(parse_text("n.md", "---\nkg_skip: true\nid: 5\n---\n", vault_build_options(VaultDialect::obsidian))));
}

TEST(NoteParser, FrontMatterIdAndTypeRungs) {
  // The number is still used as the id, in text form, although obsidian also records an error for
  // it.
  EXPECT_EQ(note_of("n.md", "---\nid: 42\n---\n", VaultDialect::obsidian).id, "42");
  // A type nested under metadata serves as the label too, and the nested key is kept as a property
  // under its dotted name.
  const ParsedNote person = note_of("p.md", "---\nmetadata:\n  type: Person\n---\n", VaultDialect::loose);
  EXPECT_EQ(person.label, "Person");
  ASSERT_NE(property(person, "metadata.type"), nullptr);
  // A type that is not a string is turned into text for the label: 4.0 loses its fraction and
  // gives 4, while 2.5 and false read as written.
  for (const auto& [type, label] : std::vector<std::pair<std::string, std::string>>{
           {"4.0", "4"}, {"2.5", "2.5"}, {"false", "false"}, {"Person", "Person"}}) {
    EXPECT_EQ(note_of("t.md", "---\ntype: " + type + "\n---\n", VaultDialect::loose).label, label) << type;
  }
  VaultConfig by_folder = vault_build_options(VaultDialect::obsidian);
  // With this switch the folder wins over the type in the front matter, so Ann is labelled People;
  // the plain obsidian options below give Person for the same note.
  by_folder.label_from_folder = true;
  const auto ann = parse_text("People/Ann.md", "---\ntype: Person\n---\n", by_folder);
  EXPECT_EQ(std::get<ParsedNote>(ann).label, "People");
  EXPECT_EQ(note_of("People/Ann.md", "---\ntype: Person\n---\n", VaultDialect::obsidian).label, "Person");
}

TEST(NoteParser, TitlesFallThroughEmptyTextsButNotNull) {
  // A key with no value is null in YAML, and null has the text Null, which is not empty and so
  // counts as a title. An empty string does not, and the search moves on to name and then to the
  // headings.
  EXPECT_EQ(note_of("n.md", "---\ntitle:\n---\n# Head\n", VaultDialect::loose).title, "Null");
  EXPECT_EQ(note_of("n.md", "---\ntitle: \"\"\nname: Named\n---\n# Head\n", VaultDialect::loose).title, "Named");
  // In "# ###" the trailing marks are a closing sequence, so that heading has no text and is
  // passed over for the next one.
  EXPECT_EQ(note_of("n.md", "---\ntitle: \"\"\n---\n# ###\n## Second\n", VaultDialect::loose).title, "Second");
}

TEST(NoteParser, FrontMatterLinksBecomeTypedLinksAndLeaveTheProperties) {
  const ParsedNote note = note_of(
      "n.md",
      "---\nparent: \"[[Folder Note]]\"\nsee_also: [\"[[A]]\", \"[[B.md]]\"]\nmixed: [\"[[A]]\", plain]\n"
      "tags: [\"[[T]]\"]\n---\nSee [[A]] and [[Folder Note]].\n",
      VaultDialect::obsidian);
  std::vector<std::string> links;
  for (const NoteLink& link : note.links) links.push_back(link.target + " " + link.rel_type + (link.reversed ? " reversed" : ""));
  // The links of the body come first, then those of the front matter in the order of its keys. The
  // list under mixed holds plain text beside its link, so it adds no link and remains a property.
  // The ending .md is taken off the target B.md.
  EXPECT_EQ(links, (std::vector<std::string>{"A LINKS_TO", "Folder Note LINKS_TO", "Folder Note CHILD_OF", "A SEE_ALSO",
                                             "B SEE_ALSO", "T TAGS"}));
  EXPECT_EQ(property(note, "parent"), nullptr);
  EXPECT_EQ(property(note, "see_also"), nullptr);
  EXPECT_NE(property(note, "mixed"), nullptr);
  EXPECT_EQ(note.hub_link_keys, (std::vector<std::string>{"tags"}));
  // With parent_to_child the parent link is marked reversed; by default, as in the list above, it
  // is a plain CHILD_OF.
  VaultConfig downward = vault_build_options(VaultDialect::obsidian);
  downward.parent_to_child = true;
  const auto child = std::get<ParsedNote>(parse_text("c.md", "---\nparent: \"[[Up]]\"\n---\n", downward));
  ASSERT_EQ(child.links.size(), 1u);
  EXPECT_TRUE(child.links[0].reversed);
  // A parent value that is no link does not become a property either.
  EXPECT_TRUE(note_of("c.md", "---\nparent: plain\n---\n", VaultDialect::obsidian).properties.empty());
}

// The same text is read under two dialects. Obsidian turns d into a date and even the quoted ts
// into a timestamp, while bad stays text because February has no 30th day. Loose keeps them as
// strings.
TEST(NoteParser, DateValuesOnlyWhereTheDialectAsksForThem) {
  const std::string text = "---\nd: 2024-05-01\nbad: 2024-02-30\nts: \"2024-05-01T10:20:30\"\n---\n";
  const ParsedNote obsidian = note_of("n.md", text, VaultDialect::obsidian);
  EXPECT_EQ(*property(obsidian, "d"), Value::date(*tessel::datatypes::parse_date_dashed("2024-05-01")));
  EXPECT_EQ(*property(obsidian, "bad"), Value::string("2024-02-30"));
  EXPECT_TRUE(property(obsidian, "ts")->is(tessel::datatypes::ValueKind::Timestamp));
  const ParsedNote loose = note_of("n.md", text, VaultDialect::loose);
  EXPECT_EQ(*property(loose, "d"), Value::string("2024-05-01"));
  EXPECT_EQ(*property(loose, "ts"), Value::string("2024-05-01T10:20:30"));
}

TEST(NoteBody, CommentsCodeAndSectionsShapeTagsAndLinks) {
  // The first line gathers tags and near misses: a#b has a letter before the mark, #123 has digits
  // only, ##x has a doubled mark, and #code is in a code span. The %% block hides a heading, a
  // link and a tag, and the link in the fence is code. The last %% has no partner and does not
  // hide the link before it.
  const std::string body =
      "#project/alpha a#b #123 ##x #über `#code [[InCode]]`\n\n"
      "%%\n# Hidden\n[[Secret]] #secret\n%%\n\n"
      "```\n%% [[Fenced]] %%\n```\n\n"
      "## References and related work\n[[Cited]]\n\n"
      "## Dependencies\n- [[Needed]]\n\n"
      "## See Also\n[[Other]] %% lone\n";
  VaultConfig config = vault_build_options(VaultDialect::obsidian);
  // The key is in lower case and still matches the heading See Also. The other two sections get
  // REFERENCES and DEPENDS_ON without an entry set here, the first from a heading that merely
  // begins with the word References.
  config.heading_edges["see also"] = "SEE_ALSO";
  const auto note = std::get<ParsedNote>(parse_text("n.md", body, config));
  EXPECT_EQ(note.inline_tags, (std::vector<std::string>{"project/alpha", "über"}));
  std::vector<std::string> links;
  for (const NoteLink& link : note.links) links.push_back(link.target + " " + link.rel_type);
  EXPECT_EQ(links, (std::vector<std::string>{"Cited REFERENCES", "Needed DEPENDS_ON", "Other SEE_ALSO"}));
  EXPECT_EQ(note.headings, (std::vector<std::string>{"References and related work", "Dependencies", "See Also"}));
}

// Code in a paragraph right above a table (no blank line between them) is code: its links are no links.
TEST(NoteBody, CodeInAParagraphRightAboveATableHoldsNoLinks) {
  const ParsedNote note =
      note_of("n.md", "See `[[InCode]]` and [[Real]]\nthen `[c](c.md)` [d](d.md)\n| a |\n|---|\n| [[Cell]] |\n",
              VaultDialect::obsidian);
  std::vector<std::string> links;
  for (const NoteLink& link : note.links) links.push_back(link.target);
  // Both lines of the paragraph hold a code span next to a real link, so code has to be recognised
  // on each of them. The table cell is still read, and d.md loses its ending.
  EXPECT_EQ(links, (std::vector<std::string>{"Real", "d", "Cell"}));
}

// A link reference definition is no text of the note: its "#anchor" is a link destination, as in
// "[x](#anchor)", whether the definition stands alone, opens a paragraph or sits in a quotation or list item.
// The text after definitions that open a paragraph is the paragraph's, and keeps its tags.
struct TagPlaceCase {
  // The expected tags are listed without their # and in the order of the text; an empty list means
  // the body holds none.
  const char* name;
  const char* body;
  std::vector<std::string> tags;
};
void PrintTo(const TagPlaceCase& c, std::ostream* os) { *os << c.name; }
class InlineTagPlaces : public ::testing::TestWithParam<TagPlaceCase> {};
TEST_P(InlineTagPlaces, AreTextOnly) {
  const ParsedNote note = note_of("n.md", GetParam().body, VaultDialect::obsidian);
  EXPECT_EQ(note.inline_tags, GetParam().tags);
}
// A definition may put its destination on the next line, as [y] does with #two, and a title such
// as "Title #t" belongs to it as well. A definition cannot interrupt a paragraph, so after "Some
// text" the same form is plain text and its #tag counts. Headings, table cells and quotations are
// text too.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineTagPlaces,
    ::testing::Values(
        TagPlaceCase{"DefinitionAlone", "Text #kept\n\n[x]: #anchor\n\nMore #also\n", {"kept", "also"}},
        TagPlaceCase{"DefinitionWithTitle", "[x]: #anchor \"Title #t\"\n", {}},
        TagPlaceCase{"DefinitionsOpeningAParagraph", "[x]: #one\n[y]:\n  #two\nreal #tag\n#next line\n",
                     {"tag", "next"}},
        TagPlaceCase{"DefinitionInAQuotation", "> [x]: #anchor\n> quoted #q\n", {"q"}},
        TagPlaceCase{"DefinitionInAListItem", "- [x]: #anchor\n- item #i\n", {"i"}},
        TagPlaceCase{"DefinitionAboveASetextHeading", "[x]: #anchor\nTitle #h\n===\n", {"h"}},
        TagPlaceCase{"NoDefinitionMidParagraph", "Some text\n[x]: #tag\n", {"tag"}},
        TagPlaceCase{"HeadingTableAndQuote", "# Title #h\n\n| a |\n|---|\n| #cell |\n\n> #quoted\n",
                     {"h", "cell", "quoted"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteParser, FrontMatterTextForms) {
  // Whole floats are written without a fraction. The value 1e20 is beyond the range of a 64-bit
  // integer, so this form cannot be made by converting to one.
  EXPECT_EQ(front_matter_text(Value::float64(3.0)), "3");
  EXPECT_EQ(front_matter_text(Value::float64(2.5)), "2.5");
  EXPECT_EQ(front_matter_text(Value::float64(1e20)), "100000000000000000000");
  EXPECT_EQ(front_matter_text(Value::int64(-7)), "-7");
  EXPECT_EQ(front_matter_text(Value::null()), "Null");
}

TEST(NoteParser, TagLabelsMatchTheLongestPrefixWithoutCase) {
  // Each rule holds its prefix, a label and an edge type; the result is the key of the rule and
  // what remains of the tag. PROJ/Alpha/x fits both proj/ and proj/alpha/, and the longer one wins
  // and leaves x. The entry p/ does not fit proj/beta, because the slash is part of the prefix.
  const std::map<std::string, TagLabelRule> table{{"proj/*", {"proj/", "Project", "HAS_PROJECT"}},
                                                  {"proj/alpha/*", {"proj/alpha/", "Alpha", "HAS_ALPHA"}},
                                                  {"p/*", {"p/", "P", "HAS_P"}}};
  EXPECT_EQ(match_tag_label(table, "PROJ/Alpha/x"), std::pair(std::string("proj/alpha/*"), std::string("x")));
  EXPECT_EQ(match_tag_label(table, "proj/beta"), std::pair(std::string("proj/*"), std::string("beta")));
  EXPECT_FALSE(match_tag_label(table, "other").has_value());
  EXPECT_FALSE(match_tag_label({}, "proj/x").has_value());
  // Nothing after the prefix is no match; a shorter tag is none either.
  EXPECT_FALSE(match_tag_label(table, "proj/").has_value());
  EXPECT_FALSE(match_tag_label(table, "pro").has_value());
  // Letters beyond ASCII compare by their lower case; the rest keeps its own case.
  const std::map<std::string, TagLabelRule> accented{{"\u00e9t\u00e9/*", {"\u00e9t\u00e9/", "Summer", "IN_SUMMER"}}};
  // The remainder is cut from the tag as it was written, which is why Juin keeps its capital
  // although the prefix was compared without case.
  EXPECT_EQ(match_tag_label(accented, "\u00c9T\u00c9/Juin"),
            std::pair(std::string("\u00e9t\u00e9/*"), std::string("Juin")));
}

}  // namespace
}  // namespace vantrel::ingest::vault
