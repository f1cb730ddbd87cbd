/*
 * Tests how the declaration in a vault's `.tessel` folder, and the skill and recipe documents
 * beside it, shape the graph built from the notes. A table-driven test feeds single rows straight
 * to apply_declared_types. The other tests write notes into a temporary vault, build it, and
 * compare the report's counts and full warning lists before querying the graph. Many go through
 * build_and_reload, so their queries also prove that the result survives saving and loading. The
 * warning lists are compared whole, so the wording, number and order of the warnings are all part
 * of what is fixed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "datatypes/civil_date.hpp"
#include "datatypes/value_text.hpp"
#include "graph/engine/engine.hpp"
#include "support/temp_dir.hpp"
#include "vault/vault_build.hpp"
#include "vault/vault_cache.hpp"
#include "vault/vault_types.hpp"
#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

namespace fs = std::filesystem;
using tessel::datatypes::LocalDateTime;
using tessel::datatypes::Value;
using test_support::build_and_reload;
using test_support::put_note;
using test_support::query_rows;
using test_support::SavedVault;


// The result of date_from_ymd is dereferenced unchecked, so pass only dates that exist in the
// calendar.
Value day(int year, unsigned month, unsigned d) {
  return Value::date(*tessel::datatypes::date_from_ymd(year, month, d));
}

Value at(int year, unsigned month, unsigned d, unsigned h, unsigned m, unsigned s = 0) {
  // The time of day is given as seconds since midnight: 10:30 becomes 10 * 3600 + 30 * 60 = 37800.
  // The same precondition on the date applies as in day().
  return Value::timestamp(LocalDateTime{*tessel::datatypes::date_from_ymd(year, month, d), h * 3600 + m * 60 + s, 0});
}

// One value under one declared type: what it becomes, or none when it stays and is warned about.
struct RetypeCase {
  std::string name;
  std::string type;
  Value value;
  // An empty optional is not the same as a null Value. Empty demands a warning and an unchanged
  // cell, while Value::null() demands a null cell and no warning, as in the NullStaysUnderAnyType
  // case.
  std::optional<Value> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RetypeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RetypeCase& c, std::ostream* os) { *os << c.name; }

class DeclaredTypes : public ::testing::TestWithParam<RetypeCase> {};

TEST_P(DeclaredTypes, ConvertWhatFitsAndWarnAboutTheRest) {
  const RetypeCase& c = GetParam();
  std::vector<Value> row{Value::string("id"), c.value, Value::string("untouched")};
  // Columns and row cells are matched by position, so both must have the same length and order.
  // The cell under test sits between two undeclared neighbours, and the checks below look at the
  // last one for damage.
  const std::vector<std::string> columns{"concept_id", "p", "other"};
  VaultBuildReport report;
  apply_declared_types(row, columns, {{"p", c.type}}, "Note", "projects/alpha.md", report);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[2], Value::string("untouched"));
  if (c.expected) {
    // The streamed message is evaluated only when the expectation fails, which is when warnings is
    // not empty, so front() is never called on an empty vector.
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    EXPECT_EQ(row[1].kind(), c.expected->kind()) << tessel::datatypes::value_to_text(row[1]);
    // NaN compares unequal to itself, so the FloatFromNaNText case would fail under plain equality
    // and needs isnan on both sides.
    if (c.expected->is(tessel::datatypes::ValueKind::Float64) && std::isnan(c.expected->as_float64())) {
      EXPECT_TRUE(std::isnan(row[1].as_float64()));
    } else {
      EXPECT_EQ(row[1], *c.expected) << tessel::datatypes::value_to_text(row[1]);
    }
  } else {
    // Kind and text are checked together because text alone can't tell the integer 42 from the
    // string "42".
    EXPECT_EQ(row[1].kind(), c.value.kind());
    EXPECT_EQ(tessel::datatypes::value_to_text(row[1]), tessel::datatypes::value_to_text(c.value));
    // Comparing the whole list also proves that one misfit gives exactly one warning. For
    // DateFromWordStays it reads that Note.p is declared `date` but holds soon.
    EXPECT_EQ(report.warnings,
              (std::vector<std::string>{"`projects/alpha.md`: Note.p is declared `" + c.type + "` but holds " +
                                        tessel::datatypes::value_to_text(c.value) + " \u2014 left as written"}));
  }
}

// The last argument turns each case name into a test name, so names must be unique and made of
// letters and digits. The rows fix some easily missed borders: a whole float beyond the int64
// range is clamped (1e300 gives INT64_MAX) while infinity is left alone; the text "0" becomes
// false but the integer 1 is no bool; offsets are folded into UTC, so 01:00 at +02:00 on 1 May
// becomes 23:00 on 30 April. ListStays expects a value because a list already fits `list` and
// earns no warning.
INSTANTIATE_TEST_SUITE_P(
    Table, DeclaredTypes,
    ::testing::Values(
        RetypeCase{"IntFromPaddedText", "int", Value::string(" 42 "), Value::int64(42)},
        RetypeCase{"IntFromWholeFloat", "int", Value::float64(3.0), Value::int64(3)},
        RetypeCase{"IntFromFractionStays", "int", Value::float64(3.5), std::nullopt},
        RetypeCase{"IntFromInfinityStays", "int", Value::float64(INFINITY), std::nullopt},
        RetypeCase{"IntSaturates", "int", Value::float64(1e300), Value::int64(INT64_MAX)},
        RetypeCase{"IntSaturatesBelow", "int", Value::float64(-1e300), Value::int64(INT64_MIN)},
        RetypeCase{"IntFromBooleanStays", "int", Value::boolean(true), std::nullopt},
        RetypeCase{"FloatFromInt", "float", Value::int64(7), Value::float64(7.0)},
        RetypeCase{"FloatFromExponent", "float", Value::string("2.5e3"), Value::float64(2500.0)},
        RetypeCase{"FloatFromNaNText", "float", Value::string("NaN"), Value::float64(NAN)},
        RetypeCase{"FloatFromCommaStays", "float", Value::string("1,5"), std::nullopt},
        RetypeCase{"FloatFromHexStays", "float", Value::string("0x10"), std::nullopt},
        RetypeCase{"BoolFromYes", "bool", Value::string("Yes"), Value::boolean(true)},
        RetypeCase{"BoolFromZero", "bool", Value::string("0"), Value::boolean(false)},
        RetypeCase{"BoolFromIntegerStays", "bool", Value::int64(1), std::nullopt},
        RetypeCase{"BoolFromForeignWordStays", "bool", Value::string("ja"), std::nullopt},
        RetypeCase{"DateFromTimestamp", "date", at(2024, 5, 1, 10, 30), day(2024, 5, 1)},
        RetypeCase{"DateFromText", "date", Value::string("2024-05-01"), day(2024, 5, 1)},
        RetypeCase{"DateFromWordStays", "date", Value::string("soon"), std::nullopt},
        RetypeCase{"DateFromEmptyStays", "date", Value::string(""), std::nullopt},
        RetypeCase{"DateTimeWithBlank", "datetime", Value::string("2024-05-01 10:30:00"), at(2024, 5, 1, 10, 30)},
        RetypeCase{"DateTimeWithT", "datetime", Value::string("2024-05-01T10:30:00"), at(2024, 5, 1, 10, 30)},
        RetypeCase{"DateTimeWithoutSeconds", "datetime", Value::string("2024-05-01T10:30"), at(2024, 5, 1, 10, 30)},
        RetypeCase{"DateTimeFromDateText", "datetime", Value::string("2024-05-01"), at(2024, 5, 1, 0, 0)},
        RetypeCase{"DateTimeUtc", "datetime", Value::string("2024-05-01T10:30:00Z"), at(2024, 5, 1, 10, 30)},
        RetypeCase{"DateTimeOffsetToUtc", "datetime", Value::string("2024-05-01T10:30:00-01:00"), at(2024, 5, 1, 11, 30)},
        RetypeCase{"DateTimeOffsetAcrossMidnight", "datetime", Value::string("2024-05-01T01:00:00+02:00"),
                   at(2024, 4, 30, 23, 0)},
        RetypeCase{"DateTimeFractionWithoutOffsetStays", "datetime", Value::string("2024-05-01T10:30:00.5"),
                   std::nullopt},
        RetypeCase{"DateTimeFromDate", "datetime", day(2024, 5, 1), at(2024, 5, 1, 0, 0)},
        RetypeCase{"StringFromInt", "string", Value::int64(42), Value::string("42")},
        RetypeCase{"StringFromDate", "string", day(2024, 5, 1), Value::string("2024-05-01")},
        RetypeCase{"ListStays", "list", Value::list({Value::string("a")}), Value::list({Value::string("a")})},
        RetypeCase{"ListFromCommaTextStays", "list", Value::string("a, b"), std::nullopt},
        RetypeCase{"NullStaysUnderAnyType", "int", Value::null(), Value::null()}),
    [](const auto& info) { return info.param.name; });

TEST(VaultDeclarations, DeclaredTypesRetypeNoteProperties) {
  tessel::testing::TempDir vault;
  // Three of these entries can't take effect and must each be reported: concept_id is the id
  // column, no Task has an owner, and no Note has a weight.
  put_note(vault / ".tessel" / "vault.yaml",
           "tessel_vault: 1\n"
           "types:\n"
           "  Task: {priority: int, due: date, done: bool, concept_id: int, owner: string}\n"
           "  Note: {weight: float}\n"
           "  Chore: {size: int}\n");
  // The quotes make YAML deliver strings, so each of the three values has to be converted by the
  // declaration rather than by the parser.
  put_note(vault / "a.md", "---\ntype: Task\npriority: \"5\"\ndue: \"2024-05-01\"\ndone: \"yes\"\n---\n");
  // A whole float for priority and no `due` at all: the first must become an integer, the second
  // must stay absent without a warning.
  put_note(vault / "b.md", "---\ntype: Task\npriority: 7.0\ndone: \"no\"\n---\n");
  put_note(vault / "d.md", "---\ntype: Chore\nsize: big\n---\n");
  // A note with no type gets the label Note. It carries no weight, so the declared Note.weight
  // matches nothing.
  put_note(vault / "c.md", "---\ntitle: C\n---\n");
  const SavedVault saved = build_and_reload(vault.path());
  // A fatal assertion, because the queries below dereference the graph.
  ASSERT_TRUE(saved.graph);
  // Labels are written in byte order, so Chore's rows come before Task's.
  EXPECT_EQ(saved.report.warnings,
            (std::vector<std::string>{
                "`d.md`: Chore.size is declared `int` but holds big \u2014 left as written",
                "`vault.yaml` declares `types.Task.concept_id`; the id column is not retyped",
                "`vault.yaml` declares `types.Note.weight`, but no note carries that label and property",
                "`vault.yaml` declares `types.Task.owner`, but no note carries that label and property"}));
  // The query gives typed answers only if the conversion took place: `.year` needs a date, and `=
  // true` would be false for the text "yes". The missing due date of b comes out as an empty
  // field, hence the two commas in a row.
  EXPECT_EQ(query_rows(*saved.graph,
                       "MATCH (t:Task) RETURN t.concept_id, t.priority, t.due.year, t.done = true ORDER BY t.concept_id"),
            (std::vector<std::string>{"a,5,2024,true", "b,7,,false"}));
  // The retyped integers are numbers: they add as numbers, not as texts.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (t:Task) RETURN sum(t.priority + 1)"), (std::vector<std::string>{"14"}));
  // The misfit is kept as text, not dropped or turned into null.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (c:Chore) RETURN c.size"), (std::vector<std::string>{"big"}));
}

TEST(VaultDeclarations, AValueThatDoesNotFitKeepsItsKindAndTheOthersStayTyped) {
  tessel::testing::TempDir vault;
  put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\ntypes: {Task: {priority: int, done: bool}}\n");
  put_note(vault / "a.md", "---\ntype: Task\npriority: 5\ndone: \"yes\"\n---\n");
  // An integer is not accepted as a bool, so 3 stays an integer while the quoted 7 beside it in
  // the same note is converted.
  put_note(vault / "b.md", "---\ntype: Task\npriority: \"7\"\ndone: 3\n---\n");
  // Both properties fail here, which gives this note two warnings of its own.
  put_note(vault / "c.md", "---\ntype: Task\npriority: high\ndone: maybe\n---\n");
  const SavedVault saved = build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  // Within c.md the warning for done comes before the one for priority, although both the
  // declaration and the note put priority first.
  EXPECT_EQ(saved.report.warnings,
            (std::vector<std::string>{"`b.md`: Task.done is declared `bool` but holds 3 \u2014 left as written",
                                      "`c.md`: Task.done is declared `bool` but holds maybe \u2014 left as written",
                                      "`c.md`: Task.priority is declared `int` but holds high \u2014 left as written"}));
  // The converted values stay numbers and booleans beside the ones left as written.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (t:Task) WHERE t.concept_id <> 'c' RETURN sum(t.priority * 2)"),
            (std::vector<std::string>{"24"}));
  // The values written after the rows leave the rest of their node as it was.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (t:Task) RETURN t.concept_id, t.title, t.file_path, t.priority, "
                                     "t.done = true, t.done = 3, t.done = 'maybe' ORDER BY t.concept_id"),
            (std::vector<std::string>{"a,a,a.md,5,true,false,false", "b,b,b.md,7,false,true,false",
                                      "c,c,c.md,high,false,false,true"}));
}

TEST(VaultDeclarations, AnOkfBuildIgnoresTheDeclarationWithOneWarning) {
  tessel::testing::TempDir vault;
  put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\ntypes: {Concept: {priority: int}}\n");
  // The quoted number is a string in the frontmatter and would become an integer if the
  // declaration were applied.
  put_note(vault / "a.md", "---\npriority: \"5\"\n---\n");
  auto built = build_vault_graph(vault.path(), vault_build_options(VaultDialect::okf), 1);
  // The message calls error(), which is valid only when no value is held; it is evaluated only in
  // that case.
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(built->report.warnings,
            (std::vector<std::string>{"`.tessel/vault.yaml` is a vault declaration and is ignored under the `okf` "
                                      "dialect; build with dialect=\"obsidian\" to apply it"}));
  // Adding 1 to the text "5" joins them to "51". A retyped priority would give 6, so this shows
  // that the declaration had no effect.
  EXPECT_EQ(query_rows(*built->graph, "MATCH (n {concept_id: 'a'}) RETURN n.priority + 1"),
            (std::vector<std::string>{"51"}));
}

TEST(VaultDeclarations, IndexesTextIndexesOntologyAndEmbedTargetsAreInstalled) {
  tessel::testing::TempDir vault;
  // Each section mixes entries that work with entries that can't. Ghost is a label no note has,
  // `missing` is a property no Task has, and Task.priority is a number and so can't feed a text
  // index.
  put_note(vault / ".tessel" / "vault.yaml",
           "tessel_vault: 1\n"
           "types: {Task: {priority: int}}\n"
           "indexes:\n"
           "  Task: [priority, {range: priority}, {composite: [priority, owner]}, missing]\n"
           "  Ghost: [x, {range: y}]\n"
           "text_indexes: {Task: [summary, priority]}\n"
           "ontology: {classes: {Task: {required_properties: [summary]}, Note: {}}}\n"
           "embed: {Task: summary, Ghost: text}\n");
  put_note(vault / "a.md", "---\ntype: Task\npriority: 1\nowner: ann\nsummary: graph storage engine\n---\n");
  put_note(vault / "b.md", "---\ntype: Task\npriority: 2\nowner: bob\nsummary: markdown notes\n---\n");
  put_note(vault / "c.md", "plain note\n");
  const SavedVault saved = build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  // The four entries under Task count, including `missing`, which exists but holds no value yet.
  // The two under Ghost do not count, as there is no such label.
  EXPECT_EQ(saved.report.indexes_declared, 4u);
  EXPECT_EQ(saved.report.text_indexes_built, 1u);
  // A text index that can't be built is reported as a warning, not as an error.
  EXPECT_EQ(saved.report.errors, std::vector<std::string>{});
  // One warning covers both Ghost indexes, whereas `missing` gets its own because its label
  // exists.
  EXPECT_EQ(saved.report.warnings,
            (std::vector<std::string>{
                "`vault.yaml` declares indexes on `Ghost`, but no note carries that label",
                "`vault.yaml` index `Task.missing` indexed no value \u2014 no note of label `Task` carries that property yet",
                "`vault.yaml` text index `Task.priority` was not built: CALL db.node_text_index.build: No 'Task' node "
                "carries text or a string/null list for 'priority' \u2014 all 2 were absent or not text documents, so "
                "there is nothing to index. Check the spelling, and note that numbers and lists containing non-text "
                "members are not indexable.",
                "`vault.yaml` declares `embed: Ghost.text`, but no note carries the label `Ghost`",
                "`.tessel/vault.yaml` declares 2 embed target(s) but no embedder was given \u2014 no vectors were "
                "computed"}));
  // Every pair is a target, also the one warned about; the vectors are computed by whoever holds an embedder.
  EXPECT_EQ(saved.report.embed_targets,
            (std::vector<std::pair<std::string, std::string>>{{"Ghost", "text"}, {"Task", "summary"}}));
  // What the saved graph carries after it is loaded again.
  EXPECT_EQ(query_rows(*saved.graph, "CALL db.indexes() YIELD name, type RETURN name, type ORDER BY name, type"),
            (std::vector<std::string>{"\"Task.(owner,priority)\",PROPERTY", "Task.missing,PROPERTY",
                                      "Task.priority,PROPERTY", "Task.priority,RANGE"}));
  // Of the two summaries only "graph storage engine" contains the searched word, so a scores above
  // zero and b does not. This proves that the text index works after the reload.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (t:Task) RETURN t.concept_id, text_bm25(t, 'summary', 'graph') > 0 "
                                     "ORDER BY t.concept_id"),
            (std::vector<std::string>{"a,true", "b,false"}));
  // Looks up a declared property by value: the retyping and both priority indexes must agree that
  // 2 belongs to b.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (t:Task {priority: 2}) RETURN t.concept_id"), (std::vector<std::string>{"b"}));
  // No enforcement was declared, and the stored ontology reports `advisory`. The classes come back
  // as Note, Task though written the other way round, and the doubled quotes come from quoting the
  // field in the output row.
  EXPECT_EQ(query_rows(*saved.graph, "CALL db.ontology.show()"),
            (std::vector<std::string>{
                "advisory,false,\"{classes: {Note: {}, Task: {required_properties: [\"\"summary\"\"]}}, version: 1}\""}));
}

TEST(VaultDeclarations, ARefusedOntologyIsAnErrorAndTheBuildStillCompletes) {
  tessel::testing::TempDir vault;
  // With closed labels and Task as the sole class, the untyped b.md, labelled Note, breaks the
  // rule at error level.
  put_note(vault / ".tessel" / "vault.yaml",
           "tessel_vault: 1\nontology: {closed_labels: true, enforcement: error, classes: {Task: {}}}\n");
  put_note(vault / "a.md", "---\ntype: Task\n---\n");
  put_note(vault / "b.md", "plain note\n");
  auto built = build_vault_graph(vault.path(), vault_build_options(VaultDialect::obsidian), 1);
  // The refused ontology must show up in the report's errors, not as a failed build.
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(built->report.errors,
            (std::vector<std::string>{
                "`vault.yaml` ontology was not installed: ontology declaration refused \u2014 stored data already "
                "violates 1 error-level rule(s):\n  node closed_labels on 'Note': 1 node(s)\nFix the data, or declare "
                "the rule at 'warn' or 'advisory'; nothing was changed."}));
  // The refused document was not left in force.
  const std::vector<std::string> shown = query_rows(*built->graph, "CALL db.ontology.show()");
  // The call still answers with one row when no declared ontology is in force, so the test
  // searches that row for Task instead of expecting no rows.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().find("Task"), std::string::npos) << shown.front();
  // Both notes are still there, including the one that broke the rule.
  EXPECT_EQ(query_rows(*built->graph, "MATCH (n) RETURN count(n)"), (std::vector<std::string>{"2"}));
}

TEST(VaultDeclarations, AnEmptyVaultStillReportsWhatItsDeclarationsFindNothingFor) {
  tessel::testing::TempDir vault;
  // The vault holds no notes, so neither declaration has a label to work on.
  put_note(vault / ".tessel" / "vault.yaml", "tessel_vault: 1\nindexes: {Task: [a]}\nembed: {Task: b}\n");
  auto built = build_vault_graph(vault.path(), vault_build_options(VaultDialect::obsidian), 1);
  ASSERT_TRUE(built.has_value()) << built.error();
  // Indexes on a label without notes are not counted, as with Ghost above.
  EXPECT_EQ(built->report.indexes_declared, 0u);
  EXPECT_EQ(built->report.warnings,
            (std::vector<std::string>{"`vault.yaml` declares indexes on `Task`, but no note carries that label",
                                      "`vault.yaml` declares `embed: Task.b`, but no note carries the label `Task`"}));
}

// The vault's skill documents become skill nodes under the obsidian dialect only; a link among them is refused,
// not followed, even when it leads to a valid skill.
TEST(VaultDeclarations, SkillDocumentsAreImportedAndLinksAmongThemRefused) {
  tessel::testing::TempDir outside;
  // This is a complete, valid skill, so being reached through a link is the sole reason for it to
  // be skipped.
  put_note(outside / "stolen.md", "---\nname: stolen\ndescription: from outside the vault\n---\nsecret\n");
  tessel::testing::TempDir vault;
  put_note(vault / "a.md", "note\n");
  const fs::path skills = vault / ".tessel" / "skills";
  // references_tools is a plain word here; the query below expects it stored as a list of one
  // entry. The blank lines before the body test what is stripped from its start.
  put_note(skills / "review.md",
           "---\nname: review\ndescription: How to review\nreferences_tools: grep\ndelivery: eager\n---\n\n\nBody text\n");
  // A description of nothing but blanks counts as empty.
  put_note(skills / "blank.md", "---\nname: blank\ndescription: \"  \"\n---\nx\n");
  // The delivery value is matched by case, so `Lazy` is refused where `lazy` would pass.
  put_note(skills / "shouty.md", "---\nname: shouty\ndescription: d\ndelivery: Lazy\n---\nx\n");
  // Valid skill text in a subfolder. It is neither imported nor warned about, so the folder is not
  // searched in depth.
  put_note(skills / "nested" / "deep.md", "---\nname: deep\ndescription: d\n---\nx\n");
  // Without the .md ending the document is passed over silently, like the nested one.
  put_note(skills / "notes.txt", "---\nname: txt\ndescription: d\n---\nx\n");
  fs::create_symlink(outside / "stolen.md", skills / "stolen.md");
  // The byte 0xFF can't occur in UTF-8, and the warning must show it as U+FFFD to remain valid
  // text. The hex escape ends at the `o`; a hex digit in that place would be read as part of it.
  put_note(skills / "\xFFodd.md", "---\nname: odd\n---\nx\n");

  auto okf = build_vault_graph(vault.path(), vault_build_options(VaultDialect::okf), 1);
  ASSERT_TRUE(okf.has_value()) << okf.error();
  EXPECT_EQ(okf->report.skills_imported, 0u);
  EXPECT_EQ(query_rows(*okf->graph, "MATCH (s:TesselSkill) RETURN count(s)"), (std::vector<std::string>{"0"}));

  const SavedVault saved = build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  // Of the seven documents written, review.md alone passes.
  EXPECT_EQ(saved.report.skills_imported, 1u);
  // The refused link is reported ahead of the others, although its name would sort after
  // shouty.md. The rest follow in byte order, which puts the 0xFF name last.
  EXPECT_EQ(saved.report.warnings,
            (std::vector<std::string>{
                "`.tessel/skills/stolen.md` was skipped: it is a symbolic link, which a vault build does not follow",
                "`.tessel/skills/blank.md` was skipped: Invalid argument 'description': expected a non-empty "
                "description \u2014 it is all an agent sees before asking for the body, found empty",
                "`.tessel/skills/shouty.md` was skipped: Invalid argument 'delivery': expected 'eager' or 'lazy', "
                "found Lazy",
                "`.tessel/skills/\uFFFDodd.md` was skipped: Invalid argument 'description': expected a non-empty "
                "description \u2014 it is all an agent sees before asking for the body, found empty"}));
  // The body loses only the line feeds that open it.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (s:TesselSkill) RETURN s.name, s.description, s.delivery, "
                                     "size(s.references_tools) AS tools, s.references_tools[0] AS tool, "
                                     "s.body = 'Body text\\n' AS exact"),
            (std::vector<std::string>{"review,How to review,eager,1,grep,true"}));
}

// Recipe files of one group share the one description a file gives; broken files are skipped with their reason.
TEST(VaultDeclarations, RecipeFilesAreImportedWithTheirGroupsDescription) {
  tessel::testing::TempDir vault;
  put_note(vault / "a.md", "---\ntype: Task\n---\n");
  const fs::path recipes = vault / ".tessel" / "recipes";
  // The one file that gives a recipe_description for the group `tasks`; b.md below must end up
  // with it too.
  put_note(recipes / "a.md",
           "---\nrecipe: tasks\nname: all\ndescription: Every task\nrecipe_description: Task queries\n---\n"
           "```cypher\nMATCH (t:Task) RETURN t.concept_id\n```\n");
  // The opening fence is recognised despite its capital letter and the blanks around the word, and
  // the text before it is ignored.
  put_note(recipes / "b.md",
           "---\nrecipe: tasks\nname: count\ndescription: How many\n---\nText\n``` Cypher \n"
           "MATCH (t:Task)\n  RETURN count(t)\n```\n");
  put_note(recipes / "c.md", "---\nrecipe: tasks\nname: none\ndescription: d\n---\nno block\n");
  put_note(recipes / "d.md",
           "---\nrecipe: tasks\nname: two\ndescription: d\n---\n```cypher\nRETURN 1\n```\n```cypher\nRETURN 2\n```\n");
  // Starts with a list instead of a frontmatter block, so there are no names to file a recipe
  // under.
  put_note(recipes / "e.md", "- just a list\n");
  // Well formed in every other respect, so the writing clause CREATE is what gets it refused.
  put_note(recipes / "f.md",
           "---\nrecipe: tasks\nname: writes\ndescription: d\n---\n```cypher\nCREATE (:X)\n```\n");
  const SavedVault saved = build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  EXPECT_EQ(saved.report.recipes_imported, 2u);
  EXPECT_EQ(saved.report.warnings,
            (std::vector<std::string>{
                "`.tessel/recipes/c.md` was skipped: a recipe file's body must hold one ```cypher fenced block; found none",
                "`.tessel/recipes/d.md` was skipped: a recipe file's body must hold exactly one ```cypher fenced block; "
                "found 2",
                "`.tessel/recipes/e.md` was skipped: a recipe file needs a YAML frontmatter block naming `recipe`, "
                "`name` and `description`",
                "`.tessel/recipes/f.md` was skipped: Invalid argument: cypher must be read-only; mutation clauses are "
                "not allowed"}));
  // The comparison is exact: the stored query keeps its inner line break and indentation but not
  // the line feed before the closing fence. C++ passes `\\n` on as an escape that Cypher turns
  // into the line feed.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (r:TesselRecipe) RETURN r.recipe, r.name, r.recipe_description, "
                                     "r.cypher = 'MATCH (t:Task)\\n  RETURN count(t)' AS multi ORDER BY r.name"),
            (std::vector<std::string>{"tasks,all,Task queries,false", "tasks,count,Task queries,true"}));
}

TEST(VaultDeclarations, EdgeDefaultsFillWhatAnEdgeDoesNotCarry) {
  tessel::testing::TempDir vault;
  put_note(vault / ".tessel" / "vault.yaml",
           "tessel_vault: 1\nedge_defaults:\n  LINKS_TO: {weight: 1.5, anchor: top}\n  NEVER_MADE: {x: 1}\n");
  // The heading in `[[c#Part]]` gives that edge an anchor of its own, while the edge to b has
  // none.
  put_note(vault / "a.md", "---\ntitle: A\n---\n[[b]] [[c#Part]]\n");
  put_note(vault / "b.md", "---\ntitle: B\n---\n[[c]]\n");
  put_note(vault / "c.md", "---\ntitle: C\n---\n");
  const SavedVault saved = build_and_reload(vault.path());
  ASSERT_TRUE(saved.graph);
  // A single edge with its own anchor is enough for the second warning, even though the default
  // still applies to the others.
  EXPECT_EQ(saved.report.warnings,
            (std::vector<std::string>{
                "`edge_defaults:` declares `NEVER_MADE`, but the vault has no edge of that type",
                "`edge_defaults.LINKS_TO.anchor` names a property a `LINKS_TO` edge already carries; the edge's own "
                "value is kept"}));
  // Defaults are filled in per edge and per property: all three edges gain weight 1.5, and `top`
  // goes to a-b and b-c, while a-c keeps `Part`.
  EXPECT_EQ(query_rows(*saved.graph, "MATCH (a)-[r:LINKS_TO]->(b) RETURN a.concept_id, b.concept_id, r.weight, r.anchor "
                                     "ORDER BY a.concept_id, b.concept_id"),
            (std::vector<std::string>{"a,b,1.5,top", "a,c,1.5,Part", "b,c,1.5,top"}));
}

}  // namespace
}  // namespace vantrel::ingest::vault
