/*
 * Pins how a `structure` declaration is read from YAML: which texts are refused and with which
 * exact message, and what an accepted text turns into. Refusals run as a table of cases through
 * one parameterised test, while accepted declarations are checked field by field, defaults
 * included. Apart from one null value built directly, the input goes through a helper that parses
 * the YAML and hands the result to `read_structure_section`. The tests share no state. Messages
 * are compared whole, so rewording one in the reader means editing its case here.
 */
#include "vault/structure_declaration.hpp"

#include <gtest/gtest.h>

#include <string>

#include "docs/front_matter.hpp"

namespace vantrel::ingest::vault {
namespace {

// Parse errors and declaration errors leave through the same string, so a case whose YAML is
// itself malformed does not pass as a refusal by accident: its text differs from the expected
// message and the comparison fails.
std::expected<StructureSection, std::string> read_yaml(const std::string& yaml) {
  auto value = docs::parse_yaml_value(yaml);
  if (!value) return std::unexpected(value.error());
  return read_structure_section(*value);
}

// One refused declaration. `name` becomes the suffix of the generated test name, so it must be
// unique in the table and hold only letters, digits and underscores; `message` is the complete
// expected error, not a fragment.
struct StructureRefusal {
  std::string name;
  std::string yaml;
  std::string message;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `StructureRefusal`. Without it a failing case would be printed as raw bytes instead of its
// name.
void PrintTo(const StructureRefusal& c, std::ostream* os) { *os << c.name; }

class RefusedStructures : public ::testing::TestWithParam<StructureRefusal> {};

// The fatal assertion comes first because `error()` may only be read when the result holds no
// value; a declaration accepted by mistake stops there.
TEST_P(RefusedStructures, NameTheKeyPathAtFault) {
  auto section = read_yaml(GetParam().yaml);
  ASSERT_FALSE(section.has_value());
  EXPECT_EQ(section.error(), GetParam().message);
}

// Some cases pin a choice between readings. `{title: a, heading: b}` holds two unknown keys and
// the message names `heading`, so the written order does not decide. `650.0` is refused although
// it is a whole number. A null `tables`, `inherit` or `embed_text` is an error, while a null
// `sections` takes defaults; a null `key_from_heading` fails just as an empty one does, since
// `under_label` has no default. The endings `missing ]: [` and `invalid escape sequence: \1` are
// RE2's own wording and would change with that library.
INSTANTIATE_TEST_SUITE_P(
    StructureDeclaration, RefusedStructures,
    ::testing::Values(
        StructureRefusal{"NotAMapping", "[a]", "`structure` must be a mapping, not a list"},
        StructureRefusal{"UnknownTopKey", "{sections: ~, pages: 1}",
                         "unknown key `structure.pages`; this build accepts sections, chunks, callouts, code_fences, "
                         "ordered_lists, tables, key_from_heading, inherit, embed_text"},
        StructureRefusal{"FirstUnknownGroupKey", "{sections: {title: a, heading: b}}",
                         "unknown key `structure.sections.heading`; accepts label, edge, parent, next"},
        StructureRefusal{"GroupNotMapping", "{callouts: 3}", "`structure.callouts` must be a mapping, not an integer"},
        StructureRefusal{"ZeroLimit", "{chunks: {max_words: 0}}",
                         "`structure.chunks.max_words: 0` must be a positive integer; a limit of zero would make every "
                         "block its own chunk"},
        StructureRefusal{"NegativeMinItems", "{ordered_lists: {min_items: -2}}",
                         "`structure.ordered_lists.min_items: -2` must be a positive integer; a limit of zero would "
                         "make every block its own chunk"},
        StructureRefusal{"FloatLimit", "{chunks: {max_words: 650.0}}", "`structure.chunks.max_words` must be an integer, not a float"},
        StructureRefusal{"EmptyText", "{sections: {label: ''}}", "`structure.sections.label` must not be empty"},
        StructureRefusal{"TextOfList", "{ordered_lists: {container: [a]}}",
                         "`structure.ordered_lists.container` must be a string, not a list"},
        StructureRefusal{"LangsOfString", "{code_fences: {langs: sql}}",
                         "`structure.code_fences.langs` must be a list of strings, not a string"},
        StructureRefusal{"LangsOfInteger", "{code_fences: {langs: [sql, 1]}}",
                         "`structure.code_fences.langs` must be a list of strings, not an integer"},
        StructureRefusal{"BadRegex", "{ordered_lists: {under_heading: '['}}",
                         "`structure.ordered_lists.under_heading` is not a regular expression: missing ]: ["},
        // Declared expressions are compiled by a matcher that never backtracks, which has no backreferences.
        StructureRefusal{"BackreferenceRegex", "{ordered_lists: {under_heading: '(a)\\1'}}",
                         "`structure.ordered_lists.under_heading` is not a regular expression: invalid escape "
                         "sequence: \\1"},
        StructureRefusal{"RegexNotText", "{ordered_lists: {under_heading: 3}}",
                         "`structure.ordered_lists.under_heading` must be a string, not an integer"},
        StructureRefusal{"TablesNotList", "{tables: ~}", "`structure.tables` must be a list of rules, not nothing"},
        StructureRefusal{"TableRuleNotMapping", "{tables: [a]}", "`structure.tables` must be a list of rules, not a list of a string"},
        StructureRefusal{"TableUnknownKey", "{tables: [{under_heading: P, kind: x}]}",
                         "unknown key `structure.tables.kind`; accepts under_heading, label, key_column, edge, edges"},
        StructureRefusal{"TableEdgesNotBool", "{tables: [{under_heading: P, edges: 'yes'}]}",
                         "`structure.tables.edges` must be true or false, not a string"},
        StructureRefusal{"TableWithoutHeading", "{tables: [{label: Param}]}",
                         "`structure.tables` needs an `under_heading:` naming the heading its tables sit under"},
        StructureRefusal{"TableEmptyLabel", "{tables: [{under_heading: P, label: ''}]}", "`structure.tables.label` must not be empty"},
        StructureRefusal{"TableLabelOnEdgeTable", "{tables: [{under_heading: P, label: A, edges: true, edge: CITES}]}",
                         "`structure.tables.label` cannot be set with `edges: true`: a row of an edge table states an "
                         "edge, not a node"},
        StructureRefusal{"TableEdgeWithoutEdges", "{tables: [{under_heading: P, edge: CITES}]}",
                         "`structure.tables` needs a `label:` for the row nodes, or `edges: true` and an `edge:`"},
        StructureRefusal{"TableEdgeOfNumber", "{tables: [{under_heading: P, label: A, edge: 3}]}",
                         "`structure.tables.edge` must be a string, not an integer"},
        StructureRefusal{"KeyFromHeadingWithoutLabel", "{key_from_heading: {}}",
                         "`structure.key_from_heading` needs an `under_label:`: the shape of a symbol name is cheap to "
                         "match by accident, so the rule is restricted to the notes that hold symbols"},
        StructureRefusal{"KeyFromHeadingNull", "{key_from_heading: ~}",
                         "`structure.key_from_heading` needs an `under_label:`: the shape of a symbol name is cheap to "
                         "match by accident, so the rule is restricted to the notes that hold symbols"},
        StructureRefusal{"InheritDerived", "{inherit: [status, title]}",
                         "`structure.inherit: [title]` names a property a derived node defines itself; inheriting it "
                         "would overwrite the structure the note was read from"},
        StructureRefusal{"InheritReserved", "{inherit: [id]}",
                         "`structure.inherit: [id]` names a reserved frontmatter key (VAULT.md §4.1)"},
        StructureRefusal{"InheritNull", "{inherit: ~}", "`structure.inherit` must be a list of strings, not nothing"},
        StructureRefusal{"EmbedTextNull", "{embed_text: ~}", "`structure.embed_text` must be a string, not nothing"},
        StructureRefusal{"EmbedTextPlaceholder", "{embed_text: '{title} {summary}'}",
                         "`structure.embed_text` uses `{summary}`, which is not a placeholder this format names; use "
                         "{title}, {section_title}, {heading_path}, {text}, {id}"},
        // Groups are read in a fixed order: `sections` is judged before `chunks`.
        StructureRefusal{"GroupOrder", "{chunks: {max_words: 0}, sections: {label: ''}}",
                         "`structure.sections.label` must not be empty"}),
    [](const auto& info) { return info.param.name; });

TEST(StructureDeclaration, NullDeclaresNothingAndANullGroupTakesItsDefaults) {
  // A null value for the whole declaration is accepted and means that nothing is declared, in
  // contrast to a list, which the table above refuses.
  auto nothing = read_structure_section(tessel::datatypes::Value::null());
  ASSERT_TRUE(nothing.has_value());
  // An undeclared group stays an empty optional, whereas `tables` and `inherit` are plain lists
  // whose empty state already says that nothing was declared.
  EXPECT_FALSE(nothing->sections || nothing->chunks || nothing->callouts || nothing->code_fences ||
               nothing->ordered_lists || nothing->key_from_heading || nothing->embed_text);
  EXPECT_TRUE(nothing->tables.empty() && nothing->inherit.empty());

  // One text mixes three situations: a group given as null, groups with only some of their keys
  // set, and a group left out altogether.
  auto section = read_yaml("{sections: ~, chunks: {max_chars: 100}, code_fences: {langs: [SQL, Bash]}, "
                           "callouts: {label: Callout}}");
  // The streamed `error()` is evaluated only when the assertion fails, which is what makes it
  // valid to write here: on success there is no error to read.
  ASSERT_TRUE(section.has_value()) << section.error();
  // `sections: ~` switches the group on with its default names. Writing the key is what counts, so
  // null here differs from leaving the group out.
  ASSERT_TRUE(section->sections.has_value());
  EXPECT_EQ(section->sections->label, "Section");
  EXPECT_EQ(section->sections->edge, "HAS_SECTION");
  EXPECT_EQ(section->sections->parent, "PARENT_SECTION");
  EXPECT_EQ(section->sections->next, "NEXT_SECTION");
  // Defaults apply key by key: `max_chars: 100` is taken from the text while the unset `max_words`
  // still becomes 650.
  EXPECT_EQ(section->chunks->max_words, 650);
  EXPECT_EQ(section->chunks->max_chars, 100);
  // Languages are stored in lower case, so `SQL` and `Bash` come out as `sql` and `bash`, in the
  // order they were written.
  EXPECT_EQ(section->code_fences->langs, (std::vector<std::string>{"sql", "bash"}));
  EXPECT_EQ(section->callouts->label, "Callout");
  EXPECT_EQ(section->callouts->edge, "HAS_NOTE");
  // `ordered_lists` does not appear in the text, so it stays empty even though other groups were
  // declared beside it.
  EXPECT_FALSE(section->ordered_lists.has_value());
}

TEST(StructureDeclaration, TableRulesAreNodeOrEdgeTables) {
  // The first two rules give a `label` and so describe node tables; the third sets `edges: true`
  // and names its `edge`, with no label.
  auto section = read_yaml("{tables: [{under_heading: Parameters, label: Param}, {under_heading: Params, label: Api row},"
                           " {under_heading: Links, edges: true, edge: CITES, key_column: Name}]}");
  ASSERT_TRUE(section.has_value()) << section.error();
  ASSERT_EQ(section->tables.size(), 3u);
  // With no `edge:` given, the edge name is derived from the label: `HAS_` plus the label in upper
  // case with spaces turned into underscores. `Param` gives `HAS_PARAM`, and `Api row` below gives
  // `HAS_API_ROW`.
  EXPECT_EQ(section->tables[0].edge, "HAS_PARAM");
  EXPECT_FALSE(section->tables[0].edges);
  EXPECT_FALSE(section->tables[0].key_column.has_value());
  EXPECT_EQ(section->tables[1].edge, "HAS_API_ROW");
  // An edge table has no row nodes to label, so the label stays empty and the edge name is the
  // declared one, unchanged.
  EXPECT_FALSE(section->tables[2].label.has_value());
  EXPECT_TRUE(section->tables[2].edges);
  EXPECT_EQ(section->tables[2].edge, "CITES");
  EXPECT_EQ(section->tables[2].key_column, "Name");
  // `under_heading` is an expression and is stored compiled; a plain word such as `Parameters` is
  // simply an expression that matches itself.
  EXPECT_TRUE(RE2::PartialMatch("Parameters", *section->tables[0].under_heading.compiled));
}

TEST(StructureDeclaration, TheDefaultSymbolPatternMatchesQualifiedNamesOnly) {
  auto section = read_yaml("{key_from_heading: {under_label: Module}}");
  ASSERT_TRUE(section.has_value()) << section.error();
  const KeyFromHeadingRule& rule = *section->key_from_heading;
  EXPECT_EQ(rule.label, "ApiSymbol");
  EXPECT_EQ(rule.property, "qualified_name");
  EXPECT_EQ(rule.under_label, "Module");
  // The whole heading has to match, not a part of it. `a.b` passes because of its dot, the first
  // heading passes with its argument list and return type still attached, and `plain` fails
  // because it has no qualifier.
  for (const auto& [heading, matches] : std::vector<std::pair<std::string, bool>>{
           {"pkg.mod.func(x) → str", true}, {"a.b", true}, {"plain", false}}) {
    EXPECT_EQ(RE2::FullMatch(heading, *rule.when_matches.compiled), matches) << heading;
  }
}

TEST(StructureDeclaration, InheritAndEmbedTextKeepWhatTheyMayHold) {
  // `inherit` refuses `title` but accepts `Title`, so the comparison with the derived names is
  // case-sensitive. The `embed_text` mixes two real placeholders with two brace groups that are
  // not shaped like names.
  auto section = read_yaml("{inherit: [status, owner, Title, status, ''], embed_text: '{title}: {text} { title } {1a}'}");
  ASSERT_TRUE(section.has_value()) << section.error();
  // The list is kept as written: the second `status` is not removed and the empty string is not
  // refused, unlike an empty `label`.
  EXPECT_EQ(section->inherit, (std::vector<std::string>{"status", "owner", "Title", "status", ""}));
  // `{ title }` has spaces and `{1a}` starts with a digit, so both stay as literal text.
  // `{summary}`, which does look like a name, is refused in the table above.
  EXPECT_EQ(section->embed_text, "{title}: {text} { title } {1a}");
}

}  // namespace
}  // namespace vantrel::ingest::vault
