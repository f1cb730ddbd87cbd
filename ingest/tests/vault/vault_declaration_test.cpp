/*
 * Checks how a vault declaration is parsed, refused and applied to a build. A table of faulty
 * texts and a few accepted ones go straight to parse_vault_declaration, which works on a string.
 * One layer below, the YamlValue tests pin the typing, size limit and document handling of the
 * YAML reader. The VaultConfiguration tests write real files into temporary vaults and follow the
 * declaration from disk into the configuration of a dialect, and in two cases on into a built
 * graph or its error.
 */
#include "vault/vault_declaration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "docs/front_matter.hpp"
#include "support/temp_dir.hpp"
#include "vault/vault_build.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;
using tessel::datatypes::Value;

// Part of an expected error message, so the order counts as much as the names: a key added to the
// format has to appear here in the same place as in the parser's message.
constexpr std::string_view kAccepted =
    "tessel_vault, default_label, label_from, body, skip_dirs, folder_notes, hubs, tag_labels, heading_edges, types, "
    "indexes, text_indexes, ontology, embed, structure, edge_defaults, export";

// The name becomes the suffix of the generated test's name, so it must be unique in the table and
// hold only letters, digits or underscores.
struct RefusedCase {
  std::string name;
  std::string yaml;
  std::string message;
};
// Prints the name alone, which keeps multi-line YAML out of the test listing and failure output.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedDeclarations : public ::testing::TestWithParam<RefusedCase> {};

// Compares the whole message and not a part of it, so a change of wording in the parser needs the
// matching row changed too.
TEST_P(RefusedDeclarations, NameTheFirstRuleTheyBreak) {
  auto declared = parse_vault_declaration(GetParam().yaml);
  ASSERT_FALSE(declared.has_value());
  EXPECT_EQ(declared.error(), GetParam().message);
}

// Where a text breaks several rules, the expected message shows which one wins. `zeta` and `alpha`
// are both unknown, and alpha is named although it stands second, because unknown keys are judged
// in byte order. A null value is reported as "nothing", and is refused for `skip_dirs` and for an
// edge default. A tag label that is missing and one that is empty give the same message. Names
// with a fixed spelling are matched by case, so `Type` and `Int` are refused.
INSTANTIATE_TEST_SUITE_P(
    VaultDeclaration, RefusedDeclarations,
    ::testing::Values(
        RefusedCase{"Empty", "", "empty document; `tessel_vault: 1` is required"},
        RefusedCase{"OnlyComments", "# nothing here\n", "empty document; `tessel_vault: 1` is required"},
        RefusedCase{"TopLevelList", "- a\n- b\n", "must be a YAML mapping, not a list"},
        RefusedCase{"NoVersion", "default_label: Note\n", "`tessel_vault: 1` is required"},
        RefusedCase{"OtherVersion", "tessel_vault: 2\n",
                    "`tessel_vault: 2` is not a format version this build reads; the supported version is 1"},
        RefusedCase{"QuotedVersion", "tessel_vault: '1'\n", "`tessel_vault` must be the integer 1, not a string"},
        RefusedCase{"FirstUnknownKeyInByteOrder", "tessel_vault: 1\nzeta: 1\nalpha: 2\n",
                    "unknown key `alpha`; this format accepts " + std::string(kAccepted)},
        RefusedCase{"RungsAreCaseSensitive", "tessel_vault: 1\nlabel_from: Type\n",
                    "`label_from: Type` is not a rung; use `type` or `folder`"},
        RefusedCase{"NullSkipDirs", "tessel_vault: 1\nskip_dirs: ~\n", "`skip_dirs` must be a list of strings, not nothing"},
        RefusedCase{"SkipDirOfNumber", "tessel_vault: 1\nskip_dirs: [a, 3]\n", "`skip_dirs` must be a string, not an integer"},
        RefusedCase{"FolderNotesKey", "tessel_vault: 1\nfolder_notes: {edge: X, kind: y}\n",
                    "unknown key `folder_notes.kind`; accepts `edge` and `direction`"},
        RefusedCase{"FolderNotesDirection", "tessel_vault: 1\nfolder_notes: {direction: up}\n",
                    "`folder_notes.direction: up`; use `child_to_parent` or `parent_to_child`"},
        RefusedCase{"HubKey", "tessel_vault: 1\nhubs: {topics: {colour: red}}\n",
                    "unknown key `hubs.topics.colour`; accepts `label`, `edge`, `case_insensitive`"},
        RefusedCase{"HubFold", "tessel_vault: 1\nhubs: {topics: {case_insensitive: 'yes'}}\n",
                    "`hubs.topics.case_insensitive` must be a boolean, not a string"},
        RefusedCase{"HubLabelNumber", "tessel_vault: 1\nhubs: {topics: {label: 3}}\n", "`label` must be a string, not an integer"},
        RefusedCase{"TagPatternBare", "tessel_vault: 1\ntag_labels: {'/*': {label: A, edge: B}}\n",
                    "`tag_labels./*` is not a tag prefix pattern; a pattern is `<prefix>/*`, as `intent/*` is"},
        RefusedCase{"TagPatternNoStar", "tessel_vault: 1\ntag_labels: {intent: {label: A, edge: B}}\n",
                    "`tag_labels.intent` is not a tag prefix pattern; a pattern is `<prefix>/*`, as `intent/*` is"},
        RefusedCase{"TagPatternInnerStar", "tessel_vault: 1\ntag_labels: {'a*b/*': {label: A, edge: B}}\n",
                    "`tag_labels.a*b/*` is not a tag prefix pattern; a pattern is `<prefix>/*`, as `intent/*` is"},
        RefusedCase{"TagEdgeNotUpperSnake", "tessel_vault: 1\ntag_labels: {'intent/*': {label: Intent, edge: has_intent}}\n",
                    "`tag_labels.intent/*.edge` is not an edge type; edge types are UPPER_SNAKE, as `HAS_INTENT` is"},
        RefusedCase{"TagLabelMissing", "tessel_vault: 1\ntag_labels: {'intent/*': {edge: HAS_INTENT}}\n",
                    "`tag_labels.intent/*.label` is required"},
        RefusedCase{"TagLabelEmpty", "tessel_vault: 1\ntag_labels: {'intent/*': {label: '', edge: HAS_INTENT}}\n",
                    "`tag_labels.intent/*.label` is required"},
        RefusedCase{"TagLabelList", "tessel_vault: 1\ntag_labels: {'intent/*': {label: [a], edge: HAS_INTENT}}\n",
                    "`label` must be a string, not a list"},
        RefusedCase{"HeadingEdgeNotText", "tessel_vault: 1\nheading_edges: {See also: 3}\n",
                    "`heading_edges.See also` must be a string, not an integer"},
        RefusedCase{"EdgeDefaultList", "tessel_vault: 1\nedge_defaults: {CITES: {weight: [1]}}\n",
                    "`edge_defaults.CITES.weight` must be a scalar, not a list"},
        RefusedCase{"EdgeDefaultNull", "tessel_vault: 1\nedge_defaults: {CITES: {weight: ~}}\n",
                    "`edge_defaults.CITES.weight` must be a scalar, not nothing"},
        RefusedCase{"ExportKey", "tessel_vault: 1\nexport: {tables: {}}\n", "unknown key `export.tables`; accepts `edge_tables`"},
        RefusedCase{"ExportEdgeType", "tessel_vault: 1\nexport: {edge_tables: {worked_on: People}}\n",
                    "`export.edge_tables.worked_on` is not an edge type; edge types are UPPER_SNAKE, as `WORKED_ON_BY` is"},
        RefusedCase{"ExportBlankHeading", "tessel_vault: 1\nexport: {edge_tables: {WORKED_ON: '   '}}\n",
                    "`export.edge_tables.WORKED_ON` names no heading; it is the heading the type's edges are written under"},
        RefusedCase{"TypeNameCase", "tessel_vault: 1\ntypes: {Person: {age: Int}}\n",
                    "`types.Person.age: Int` is not a declared type; use one of string, int, float, bool, date, datetime, list"},
        RefusedCase{"TypesLabelNotMapping", "tessel_vault: 1\ntypes: {Person: [age]}\n",
                    "`types.Person` must be a mapping, not a list"},
        RefusedCase{"IndexesNotList", "tessel_vault: 1\nindexes: {Person: name}\n",
                    "`indexes.Person` must be a list of index declarations, not a string"},
        RefusedCase{"CompositeOfOne", "tessel_vault: 1\nindexes: {Person: [{composite: [city]}]}\n",
                    "`indexes.Person.composite` needs at least two properties; one property is the plain equality index"},
        RefusedCase{"IndexMapOfTwoKeys", "tessel_vault: 1\nindexes: {Person: [{range: age, composite: [a, b]}]}\n",
                    "`indexes.Person` entry must be a single-key map: `{range: <prop>}` or `{composite: [<prop>, …]}`"},
        RefusedCase{"UnknownIndexKind", "tessel_vault: 1\nindexes: {Person: [{hash: age}]}\n",
                    "unknown index kind `hash` in `indexes.Person`; use a bare property name, `range` or `composite`"},
        RefusedCase{"IndexOfNumber", "tessel_vault: 1\nindexes: {Person: [42]}\n",
                    "`indexes.Person` entry must be a property name or a single-key map, not an integer"},
        RefusedCase{"RangeOfList", "tessel_vault: 1\nindexes: {Person: [{range: [a]}]}\n",
                    "`indexes.Person.range` must be a string, not a list"},
        RefusedCase{"TextIndexNotList", "tessel_vault: 1\ntext_indexes: {Note: body}\n",
                    "`text_indexes.Note` must be a list of strings, not a string"},
        RefusedCase{"EmbedNotText", "tessel_vault: 1\nembed: {Note: [a]}\n", "`embed.Note` must be a string, not a list"},
        // Sections are read in a fixed order: `hubs` is judged before `types` whatever the file's order.
        RefusedCase{"HubsBeforeTypes", "tessel_vault: 1\ntypes: {P: {a: Int}}\nhubs: 3\n", "`hubs` must be a mapping, not an integer"},
        RefusedCase{"StructureErrorPassesThrough", "tessel_vault: 1\nstructure: [a]\n", "`structure` must be a mapping, not a list"}),
    [](const auto& info) { return info.param.name; });

TEST(VaultDeclaration, InvalidYamlIsReportedAsSuch) {
  auto declared = parse_vault_declaration("tessel_vault: [1\n");
  ASSERT_FALSE(declared.has_value());
  // Only the prefix is compared, because what follows describes the particular syntax error.
  EXPECT_TRUE(declared.error().starts_with("invalid YAML: ")) << declared.error();
}

TEST(VaultDeclaration, AnOntologyTheOntologyReaderRefusesIsNamed) {
  auto declared = parse_vault_declaration("tessel_vault: 1\nontology: [a]\n");
  ASSERT_FALSE(declared.has_value());
  EXPECT_TRUE(declared.error().starts_with("`ontology`: ")) << declared.error();
  // The prefix alone would satisfy the check above. This one makes sure that a reason from the
  // ontology reader follows it.
  EXPECT_GT(declared.error().size(), std::string("`ontology`: ").size());
}

TEST(VaultDeclaration, AVersionAloneDeclaresNothing) {
  auto declared = parse_vault_declaration("tessel_vault: 1\n");
  ASSERT_TRUE(declared.has_value()) << declared.error();
  // Sections left out stay empty optionals or empty containers instead of taking defaults here, so
  // a caller can tell "not declared" from "declared with the default value".
  EXPECT_FALSE(declared->default_label || declared->label_from || declared->body || declared->skip_dirs ||
               declared->folder_note_edge || declared->folder_note_direction || declared->ontology ||
               declared->structure);
  EXPECT_TRUE(declared->hubs.empty() && declared->tag_labels.empty() && declared->heading_edges.empty() &&
              declared->types.empty() && declared->indexes.empty() && declared->text_indexes.empty() &&
              declared->embed.empty() && declared->edge_defaults.empty() && declared->export_edge_tables.empty());
}

TEST(VaultDeclaration, EverySectionIsReadAsWritten) {
  // Uses each accepted key except `ontology` and `structure`, and writes several maps out of
  // alphabetical order so that the checks below also show the order in which entries come back.
  auto declared = parse_vault_declaration(
      "tessel_vault: 1\n"
      "default_label: ~\n"
      "label_from: folder\n"
      "body: content\n"
      "skip_dirs: [drafts]\n"
      "folder_notes: {edge: IN_FOLDER, direction: parent_to_child}\n"
      "hubs: {topics: {}, tags: {label: Topic}}\n"
      "tag_labels: {'intent/*': {label: Intent, edge: HAS_INTENT}}\n"
      "heading_edges: {See also: SEE_ALSO}\n"
      "types: {Person: {age: int, born: date}, Empty: {}}\n"
      "indexes: {Person: [name, {range: age}, {composite: [city, zip]}]}\n"
      "text_indexes: {Note: []}\n"
      "embed: {Note: summary, Concept: body}\n"
      "edge_defaults: {CITES: {weight: 1.5, strong: true, source: manual}}\n"
      "export: {edge_tables: {WORKED_ON: ' People '}}\n");
  ASSERT_TRUE(declared.has_value()) << declared.error();
  // A null here counts as not declared and raises no error, unlike a null `skip_dirs`, which the
  // table above expects to be refused.
  EXPECT_FALSE(declared->default_label.has_value());
  EXPECT_EQ(declared->label_from, LabelRung::folder);
  EXPECT_EQ(declared->body, "content");
  EXPECT_EQ(declared->skip_dirs, std::vector<std::string>{"drafts"});
  EXPECT_EQ(declared->folder_note_edge, "IN_FOLDER");
  EXPECT_EQ(declared->folder_note_direction, FolderNoteDirection::parent_to_child);
  // A hub takes the defaults; only `tags` folds case unless told otherwise.
  EXPECT_EQ(declared->hubs, (std::map<std::string, HubSpec>{{"tags", {"Topic", "TAGGED", true}},
                                                            {"topics", {"Tag", "TAGGED", false}}}));
  EXPECT_EQ(declared->tag_labels, (std::map<std::string, TagLabelRule>{{"intent/*", {"intent/", "Intent", "HAS_INTENT"}}}));
  EXPECT_EQ(declared->heading_edges, (std::map<std::string, std::string>{{"See also", "SEE_ALSO"}}));
  // A label declared with no properties is kept as an empty entry and not dropped.
  EXPECT_EQ(declared->types, (std::map<std::string, std::map<std::string, std::string>>{
                                 {"Empty", {}}, {"Person", {{"age", "int"}, {"born", "date"}}}}));
  // The three ways to write an index, in the order of the list: a bare name is an equality index,
  // and the single-key maps give a range or a composite one. Unlike map entries, list items keep
  // their written order.
  EXPECT_EQ(declared->indexes.at("Person"),
            (std::vector<IndexDecl>{{IndexDecl::Kind::equality, {"name"}},
                                    {IndexDecl::Kind::range, {"age"}},
                                    {IndexDecl::Kind::composite, {"city", "zip"}}}));
  EXPECT_EQ(declared->text_indexes, (std::map<std::string, std::vector<std::string>>{{"Note", {}}}));
  // Ordered by label, so Concept comes before Note although the text has them the other way round.
  EXPECT_EQ(declared->embed, (std::vector<EmbedDecl>{{"Concept", "body"}, {"Note", "summary"}}));
  const auto& defaults = declared->edge_defaults.at("CITES");
  // An assertion and not an expectation, because the lines below index up to 2. The text gives
  // weight, strong, source, and the pairs come back sorted by key as source, strong, weight.
  ASSERT_EQ(defaults.size(), 3u);
  EXPECT_EQ(defaults[0].first, "source");
  EXPECT_EQ(defaults[0].second, Value::string("manual"));
  EXPECT_EQ(defaults[1].first, "strong");
  EXPECT_EQ(defaults[1].second, Value::boolean(true));
  EXPECT_EQ(defaults[2].first, "weight");
  EXPECT_EQ(defaults[2].second, Value::float64(1.5));
  // The spaces around the heading are kept as written. Only a heading made of nothing but blanks
  // is refused, as the table above shows.
  EXPECT_EQ(declared->export_edge_tables, (std::map<std::string, std::string>{{"WORKED_ON", " People "}}));
}

TEST(YamlValue, AliasesThatMultiplyAreRefusedNotExpanded) {
  // Nine levels of ten aliases each name a billion values.
  std::string yaml = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each level is a list of ten aliases to the level before, so the count grows tenfold while the
  // text grows by one short line. a0 names 10 scalars, a1 names 100 and a5 names 1000000, which
  // together with the earlier levels is already past the limit.
  for (int level = 1; level <= 9; ++level) {
    const std::string prev = "*a" + std::to_string(level - 1);
    yaml += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    // The separator goes before each item but the first, so level 1 reads `a1: &a1 [*a0, *a0,
    // ...]` with ten aliases.
    for (int i = 0; i < 10; ++i) yaml += (i ? ", " : "") + prev;
    yaml += "]\n";
  }
  auto value = docs::parse_yaml_value(yaml);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), "invalid YAML: the YAML text holds more than 1000000 values (aliases count once per use)");
  // The same text through the front matter reader must meet the same limit, though its message has
  // its own wording and no "invalid YAML" prefix.
  auto front = docs::parse_front_matter(yaml);
  ASSERT_FALSE(front.has_value());
  EXPECT_EQ(front.error(), "front matter holds more than 1000000 values (aliases count once per use)");
}

TEST(YamlValue, TextAfterTheFirstValueIsRefusedNotLeftHanging) {
  // The YAML library alone reads "[a], b" as [a], and asked for more documents it never ends.
  for (const char* text : {"[a], b", "{a: 1}, b", "tessel_vault: 1\n[x], y\n"}) {
    auto value = docs::parse_yaml_value(text);
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_TRUE(value.error().starts_with("invalid YAML: ")) << value.error();
  }
  // A `---` line is a proper end of the first document, unlike the stray text above. The second
  // document has an unclosed list and the call still succeeds, so a fault after the marker does
  // not spoil the first document.
  auto documents = docs::parse_yaml_value("# first\na: 1\n---\nb: [unclosed\n");
  ASSERT_TRUE(documents.has_value()) << documents.error();
  EXPECT_NE(documents->as_map().get("a"), nullptr);
}

TEST(YamlValue, ScalarsAreTypedAndDatesStayTexts) {
  // One key for each scalar form. 0x1F is 16 + 15 = 31 and 0o17 is 8 + 7 = 15. 1e3 becomes a float
  // although its value is whole. `.inf`, the date and the quoted 12 remain strings, and `~` is
  // null.
  auto value = docs::parse_yaml_value("i: 0x1F\no: 0o17\nf: 1e3\ninf: .inf\nd: 2024-01-05\nq: '12'\nn: ~\n---\nlater: 1\n");
  ASSERT_TRUE(value.has_value()) << value.error();
  const auto& map = value->as_map();
  EXPECT_EQ(*map.get("i"), Value::int64(31));
  EXPECT_EQ(*map.get("o"), Value::int64(15));
  EXPECT_EQ(*map.get("f"), Value::float64(1000.0));
  EXPECT_EQ(*map.get("inf"), Value::string(".inf"));
  EXPECT_EQ(*map.get("d"), Value::string("2024-01-05"));
  EXPECT_EQ(*map.get("q"), Value::string("12"));
  EXPECT_TRUE(map.get("n")->is_null());
  EXPECT_EQ(map.get("later"), nullptr);  // only the first document
  // Blank text is a null value at this level and not an error. It is the declaration parser that
  // refuses an empty document.
  EXPECT_TRUE(docs::parse_yaml_value(" \n\t")->is_null());
}

// Creates the parents first, so writing a declaration also makes the `.tessel` directory that
// holds it. An existing file is replaced.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(VaultConfiguration, OtherDialectsWarnOnceAndKeepTheirProfile) {
  tessel::testing::TempDir vault;
  // Broken YAML on purpose: the loads below succeed, which shows that these dialects do not judge
  // the file's content and only notice that it is there.
  write_file(vault / ".tessel" / "vault.yaml", "not: [valid\n");
  for (VaultDialect dialect : {VaultDialect::okf, VaultDialect::loose}) {
    // A new list for each dialect, so comparing it with a single entry proves that one load adds
    // exactly one warning.
    std::vector<std::string> warnings;
    auto config = load_vault_config_for_dialect(vault.path(), vault_build_options(dialect), warnings);
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(warnings, std::vector<std::string>{"`.tessel/vault.yaml` is a vault declaration and is ignored under the `" +
                                                 std::string(vault_dialect_name(dialect)) +
                                                 "` dialect; build with dialect=\"obsidian\" to apply it"});
    // A null pointer here means that no declaration was applied; the obsidian test below expects
    // it to be set.
    EXPECT_EQ(config->declaration, nullptr);
  }
  // A directory in the declaration's place is no declaration.
  tessel::testing::TempDir other;
  fs::create_directories(other / ".tessel" / "vault.yaml");
  std::vector<std::string> warnings;
  ASSERT_TRUE(load_vault_config_for_dialect(other.path(), vault_build_options(VaultDialect::loose), warnings));
  EXPECT_TRUE(warnings.empty());
}

TEST(VaultConfiguration, ObsidianAppliesTheDeclarationOverItsProfile) {
  tessel::testing::TempDir vault;
  std::vector<std::string> warnings;
  VaultConfig options = vault_build_options(VaultDialect::obsidian);
  // Set by the caller and not by the declaration. It is there to show that a declared `skip_dirs`
  // does not overwrite it.
  options.extra_skip_dirs = {"build"};
  // Loaded before the file exists, so this is the bare profile. Having no declaration is neither
  // an error nor, for the hubs, a change from the defaults.
  auto plain = load_vault_config_for_dialect(vault.path(), options, warnings);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->hubs, default_vault_hubs(true));

  write_file(vault / ".tessel" / "vault.yaml",
        "tessel_vault: 1\ndefault_label: Page\nskip_dirs: [drafts]\nhubs: {topics: {edge: ABOUT}}\n"
        "folder_notes: {direction: parent_to_child}\nlabel_from: folder\nstructure: {sections: ~}\n");
  // Starts again from the same `options`, not from the result of the first load, so any difference
  // comes from the declaration.
  auto config = load_vault_config_for_dialect(vault.path(), options, warnings);
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(config->default_label, "Page");
  EXPECT_EQ(config->skip_dirs, std::vector<std::string>{"drafts"});
  EXPECT_EQ(config->extra_skip_dirs, std::vector<std::string>{"build"});
  // The declaration sets only the edge of `topics`. Its label falls back to `Tag`, and `tags`,
  // which the declaration does not mention, keeps its default entry instead of vanishing.
  EXPECT_EQ(config->hubs, (std::map<std::string, HubSpec>{{"tags", {"Tag", "TAGGED", true}},
                                                          {"topics", {"Tag", "ABOUT", false}}}));
  EXPECT_TRUE(config->parent_to_child);
  EXPECT_TRUE(config->label_from_folder);
  ASSERT_TRUE(config->structure.has_value());
  // `sections: ~` is null in the file and yet yields a section setting with the label `Section`,
  // so a null there means "with defaults" and not "off".
  EXPECT_EQ(config->structure->sections->label, "Section");
  // Must not be null before the next line reads through it. The parsed declaration stays available
  // beside the merged fields.
  ASSERT_NE(config->declaration, nullptr);
  EXPECT_EQ(config->declaration->default_label, "Page");
}

TEST(VaultConfiguration, AFaultyDeclarationEndsTheBuildNamingTheFile) {
  tessel::testing::TempDir vault;
  write_file(vault / "a.md", "# A\n");
  write_file(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nlabel_from: Type\n");
  // Goes through the whole build and not just the loader, to show that a faulty declaration stops
  // it even though a.md itself could be read.
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::obsidian), 1);
  ASSERT_FALSE(build.has_value());
  // The parser knows only the text, so its message has no file name. The path is put in front on
  // the way out, followed by the same message as in the table of refused texts.
  EXPECT_EQ(build.error(), (vault / ".tessel" / "vault.yaml").string() +
                               ": `label_from: Type` is not a rung; use `type` or `folder`");
}

TEST(VaultConfiguration, ALinkInTheDeclarationsPlaceIsNotFollowed) {
  tessel::testing::TempDir vault;
  tessel::testing::TempDir outside;
  // A valid declaration on purpose. If the link were followed, the result would hold a value and
  // the last check would fail; a faulty file would blur that with a parse error.
  write_file(outside / "vault.yaml", "tessel_vault: 1\ndefault_label: Stolen\n");
  fs::create_directories(vault / ".tessel");
  fs::create_symlink(outside / "vault.yaml", vault / ".tessel" / "vault.yaml");
  auto declared = read_vault_declaration(vault.path());
  ASSERT_TRUE(declared.has_value()) << declared.error();
  // Two layers: the outer result says that reading raised no error, the inner optional that there
  // is no declaration. A link is thus treated like an absent file.
  EXPECT_FALSE(declared->has_value());
}

TEST(VaultConfiguration, TheDeclaredDefaultLabelLabelsTheNotes) {
  tessel::testing::TempDir vault;
  // The note has no front matter and so names no type of its own, which leaves its label to the
  // default.
  write_file(vault / "a.md", "# A\n");
  write_file(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\ndefault_label: Page\n");
  auto build = build_vault_graph(vault.path(), vault_build_options(VaultDialect::obsidian), 1);
  ASSERT_TRUE(build.has_value()) << build.error();
  EXPECT_EQ(build->report.nodes.count("Page"), 1u);
  // The declared label replaces the built-in `Note` and is not added beside it.
  EXPECT_EQ(build->report.nodes.count("Note"), 0u);
}

}  // namespace
}  // namespace vantrel::ingest::vault
