// The workspace manifest parser: every refusal text in its order of tests, the defaults, the conversions to
// JSON, and the ceilings that keep a hostile file from costing unbounded memory or time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "server/manifest/workspace_manifest.hpp"
#include "test_support.hpp"

namespace ferrule::manifest {
namespace {

constexpr const char* kPath = "/srv/proj/workspace_mcp.yaml";

// Folds both outcomes into one string, so a test needs a single comparison: a manifest that parses
// gives "<accepted>", and error() is read only when there is one. display() puts the path in front
// of the message, which the bare message member leaves out.
std::string refusal(const std::string& yaml) {
  auto parsed = parse_manifest_text(yaml, kPath);
  if (parsed) return "<accepted>";
  return parsed.error().display();
}

struct RefusalCase {
  const char* name;
  const char* yaml;
  const char* message;  // after "<path>: "
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Without it a failing row is reported as the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ManifestRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ManifestRefusalTest, RefusesWithTheExactMessage) {
  EXPECT_EQ(refusal(GetParam().yaml), std::string(kPath) + ": " + GetParam().message);
}

// A row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. Some rows pin details that are easy to lose: a key set to null still counts as
// given (both_roots, tools_null), unknown keys are listed sorted although zz is written first,
// tool_two_kinds names cypher before bundled although the file has them the other way round, and
// cleanup_text quotes the offending value while cleanup_number does not.
INSTANTIATE_TEST_SUITE_P(
    Rules, ManifestRefusalTest,
    ::testing::Values(
        RefusalCase{"top_list", "- a\n", "top-level must be a mapping"},
        RefusalCase{"unknown_sorted", "zz: 1\naa: 2\n",
                    "unknown top-level keys: [\"aa\", \"zz\"]. Allowed: [\"name\", \"instructions\", "
                    "\"overview_prefix\", \"source_root\", \"source_roots\", \"trust\", \"tools\", \"embedder\", "
                    "\"builtins\", \"env_file\", \"workspace\", \"extensions\", \"skills\"]"},
        RefusalCase{"both_roots", "source_root: a\nsource_roots: ~\n",
                    "specify either source_root (str) or source_roots (list), not both"},
        RefusalCase{"empty_root", "source_root: ''\n", "source_root must be a non-empty string"},
        RefusalCase{"empty_roots", "source_roots: []\n", "source_roots must be non-empty when set"},
        RefusalCase{"root_item_number", "source_roots: [3]\n", "source_roots must be a list of non-empty strings"},
        RefusalCase{"trust_null", "trust:\n", "trust must be a mapping"},
        RefusalCase{"trust_flag", "trust: {allow_embedder: yes}\n", "trust.allow_embedder must be a bool"},
        RefusalCase{"tools_null", "tools:\n", "tools must be a list"},
        RefusalCase{"tool_no_kind", "tools: [{name: a}]\n",
                    "tools[0] needs exactly one of: [\"cypher\", \"python\", \"bundled\"]"},
        RefusalCase{"tool_two_kinds", "tools: [{bundled: grep, cypher: x}]\n",
                    "tools[0] has multiple kinds set ([\"cypher\", \"bundled\"]); pick exactly one"},
        RefusalCase{"override_name", "tools: [{bundled: grep, name: x, function: f}]\n",
                    "tools[0] bundled override \"grep\" cannot set `name:` (only `description:`, `hidden:`, and "
                    "`rename:` are permitted on overrides)"},
        RefusalCase{"rename_identifier", "tools: [{bundled: grep, rename: 2x}]\n",
                    "tools[0] bundled override \"grep\".rename must be a valid identifier "
                    "(^[a-zA-Z_][a-zA-Z0-9_]*$), got \"2x\""},
        RefusalCase{"rename_number", "tools: [{bundled: grep, rename: 7}]\n",
                    "tools[0] bundled override \"grep\".rename must be a string"},
        RefusalCase{"blank_cypher", "tools: [{name: q, cypher: '   '}]\n",
                    "tools[0] (\"q\").cypher must be a non-empty string"},
        RefusalCase{"hidden_on_cypher", "tools: [{name: q, cypher: x, hidden: true}]\n",
                    "tools[0] (\"q\") `hidden:` is only valid on `bundled:` override entries"},
        RefusalCase{"python_function", "tools: [{name: q, python: a.py, function: 1f}]\n",
                    "tools[0] (\"q\") python tools need `function:` set to a valid Python identifier"},
        RefusalCase{"duplicate_override", "tools: [{bundled: grep}, {bundled: grep}]\n",
                    "duplicate tool name: \"grep\""},
        RefusalCase{"cypher_named_like_override", "tools: [{bundled: grep}, {name: grep, cypher: x}]\n",
                    "duplicate tool name: \"grep\""},
        RefusalCase{"embedder_class", "embedder: {module: m}\n",
                    "embedder.class must be a valid identifier matching ^[a-zA-Z_][a-zA-Z0-9_]*$"},
        RefusalCase{"save_graph_null", "builtins: {save_graph: ~}\n", "builtins.save_graph must be a bool"},
        RefusalCase{"cleanup_text", "builtins: {temp_cleanup: On_Overview}\n",
                    "builtins.temp_cleanup must be one of [\"never\", \"on_overview\"], got \"On_Overview\""},
        RefusalCase{"cleanup_number", "builtins: {temp_cleanup: 1}\n",
                    "builtins.temp_cleanup must be one of [\"never\", \"on_overview\"]"},
        RefusalCase{"local_no_root", "workspace: {kind: local}\n",
                    "workspace.kind: local requires workspace.root to be set"},
        RefusalCase{"adopt_watch", "workspace: {kind: local, adopt_client_roots: true, watch: true}\n",
                    "workspace.watch requires workspace.root — an adoption-only workspace has nothing to watch at "
                    "boot"},
        RefusalCase{"watch_github", "workspace: {watch: true}\n",
                    "workspace.watch is only valid with workspace.kind: local"},
        RefusalCase{"kind_case", "workspace: {kind: LOCAL}\n",
                    "workspace.kind must be one of [\"github\", \"local\"], got \"LOCAL\""},
        RefusalCase{"applies_to_empty_list", "workspace: {applies_to: []}\n",
                    "workspace.applies_to: list must contain at least one pattern"},
        RefusalCase{"applies_to_item", "workspace: {applies_to: [a, 'x/y']}\n",
                    "workspace.applies_to[1]: workspace.applies_to: pattern \"x/y\" must be a single path segment "
                    "(no embedded `/`) — parent-walk discovery is bounded to one level"},
        RefusalCase{"extensions_list", "extensions: [1]\n",
                    "extensions must be a mapping (downstream-binary-specific keys)"},
        RefusalCase{"skills_false_item", "skills: [true, false]\n",
                    "skills[1]: `false` is not a valid entry in a `skills:` list (only `true` for bundled, or a "
                    "path string)"},
        RefusalCase{"skills_number", "skills: 3\n",
                    "skills must be `false`, `true`, a path string, or a list of (true | path string | inline "
                    "skill mapping) entries"},
        RefusalCase{"inline_delivery", "skills: [{name: a, description: d, body: b, delivery: Lazy}]\n",
                    "skills[0]: inline skill `delivery` must be one of [\"eager\", \"lazy\"], got String(\"Lazy\")"},
        RefusalCase{"inline_missing_body", "skills: [{name: a, description: d}]\n",
                    "skills[0]: inline skill `body` must be a non-empty string"},
        RefusalCase{"inline_tool_registered_number",
                    "skills: [{name: a, description: d, body: b, applies_when: {tool_registered: 12}}]\n",
                    "skills[0]: inline skill `applies_when` is invalid: invalid type: Number(12), expected a string"},
        RefusalCase{"name_number", "name: 5\n", "name must be a string"},
        RefusalCase{"env_file_list", "env_file: [a]\n", "env_file must be a string"}),
    [](const auto& info) { return std::string(info.param.name); });

// No text at all, a comment alone and an explicit null must give the same manifest, so an empty
// document is not refused as a non-mapping the way a top-level list is.
TEST(Manifest, EmptyFileGivesEveryDefault) {
  for (const char* text : {"", "# only a comment\n\n", "~\n"}) {
    auto manifest = parse_manifest_text(text, kPath);
    ASSERT_TRUE(manifest) << manifest.error().display();
    EXPECT_TRUE(manifest->tools.empty());
    EXPECT_FALSE(manifest->workspace);
    EXPECT_EQ(manifest->extensions, nlohmann::json::object());
    EXPECT_FALSE(manifest->skills);
    EXPECT_TRUE(manifest->builtins.screen_stargazers);
    EXPECT_EQ(manifest->builtins.temp_cleanup, TempCleanup::never);
    EXPECT_EQ(manifest->file_path, kPath);
  }
}

// One document gathers values that look wrong yet are accepted: an empty name, an unused rename on
// a cypher tool, a null hidden, a repeated true among the skills and a body of one space.
TEST(Manifest, KeepsTextsToolsAndSkillsAsWritten) {
  auto manifest = parse_manifest_text(
      "name: ''\n"
      "tools:\n  - {name: q, cypher: '  MATCH (n) RETURN n  ', rename: unused, parameters: {1: a, true: b}}\n"
      "  - {bundled: grep, hidden: ~}\n"
      "skills: [true, true, ./pack, {name: s, description: d, body: ' '}]\n"
      "workspace: {kind: local, adopt_client_roots: true, applies_to: ['  ./proj-*  ']}\n",
      kPath);
  ASSERT_TRUE(manifest) << manifest.error().display();
  EXPECT_EQ(manifest->name, "");
  const auto& cypher = std::get<CypherTool>(manifest->tools[0]);
  EXPECT_EQ(cypher.cypher, "  MATCH (n) RETURN n  ");
  // JSON object keys are strings, so the YAML number 1 and the boolean true used as keys turn into
  // "1" and "true".
  EXPECT_EQ(*cypher.parameters, nlohmann::json({{"1", "a"}, {"true", "b"}}));
  EXPECT_FALSE(std::get<BuiltinOverride>(manifest->tools[1]).hidden);
  ASSERT_EQ(manifest->skills->size(), 4u);
  EXPECT_TRUE(std::holds_alternative<BuiltInEntry>((*manifest->skills)[1]));
  EXPECT_EQ(std::get<PathEntry>((*manifest->skills)[2]).path, "./pack");
  EXPECT_EQ(std::get<InlineSkill>((*manifest->skills)[3]).body, " ");
  // Outer spaces go first and the ./ after them: "  ./proj-*  " becomes "./proj-*" and then
  // "proj-*". In the other order the leading spaces would hide the prefix.
  EXPECT_EQ(*manifest->workspace->applies_to, std::vector<std::string>{"proj-*"});
}

// An empty list must stay distinguishable from no skills setting, so a caller has to test for
// presence before looking at the size.
TEST(Manifest, SkillsFalseNullAndAbsentGiveNoneAnEmptyListStays) {
  for (const char* text : {"skills: false\n", "skills:\n", "name: x\n"}) {
    auto manifest = parse_manifest_text(text, kPath);
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->skills) << text;
  }
  auto manifest = parse_manifest_text("skills: []\n", kPath);
  ASSERT_TRUE(manifest && manifest->skills);
  EXPECT_TRUE(manifest->skills->empty());
}

// A YAML tag is treated differently by place: ignored on the trust mapping and its flag, kept in
// extensions, and a reason for refusal on name.
TEST(Manifest, TaggedValuesAreLookedThroughWhereTheRulesSaySo) {
  auto manifest = parse_manifest_text("trust: !t {allow_embedder: !b true}\nextensions: {k: !x 3}\n", kPath);
  ASSERT_TRUE(manifest) << manifest.error().display();
  EXPECT_TRUE(manifest->trust.allow_embedder);
  // Converted values keep their tag as an object with a single key, so !x 3 turns into {"!x": 3}
  // and the tag is not lost.
  EXPECT_EQ(manifest->extensions, nlohmann::json::parse(R"({"k":{"!x":3}})"));
  EXPECT_EQ(refusal("name: !t x\n"), std::string(kPath) + ": name must be a string");
}

// These messages start with <manifest> where the other refusals carry kPath, so the expected texts
// are written out in full.
TEST(Manifest, JsonConversionFailuresNameNoFile) {
  EXPECT_EQ(refusal("extensions: {? [a] : 1}\n"), "<manifest>: yaml→json conversion failed: key must be a string");
  EXPECT_EQ(refusal("extensions: {.nan: 1}\n"),
            "<manifest>: yaml→json conversion failed: float key must be finite (got NaN or +/-inf)");
  // Infinity is refused as a key but becomes null as a value, JSON having no number for it.
  // Hexadecimal is read as an integer: 0x1F is 1 * 16 + 15 = 31.
  auto manifest = parse_manifest_text("extensions: {f: .inf, n: 0x1F}\n", kPath);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->extensions, nlohmann::json::parse(R"({"f":null,"n":31})"));
}

// An unclosed list, a repeated key and a second document share one prefix. Only that prefix is
// compared, which leaves the detail after it free to change.
TEST(Manifest, SyntaxErrorsDuplicateKeysAndSecondDocumentsAreYamlParseErrors) {
  for (const char* text : {"a: [\n", "name: a\nname: b\n", "name: a\n---\nname: b\n"}) {
    const std::string message = refusal(text);
    EXPECT_TRUE(message.starts_with(std::string(kPath) + ": YAML parse error: ")) << message;
  }
}

// Hostile files: nesting, alias expansion and size are bounded before anything is built from them.
TEST(Manifest, HostileDocumentsAreRefusedWithBoundedWork) {
  // The brackets are balanced, so depth is the only thing wrong with this text. A parser that
  // recursed without a limit could exhaust its stack here.
  const std::string deep = "extensions: " + std::string(5000, '[') + std::string(5000, ']') + "\n";
  EXPECT_TRUE(refusal(deep).starts_with(std::string(kPath) + ": YAML parse error: "));

  // Nine levels of ten aliases each would expand to a billion nodes.
  std::string laughs = "extensions:\n  a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each round adds a line whose list names the previous level ten times; level 1 gives "  a1: &a1
  // [*a0, *a0, ...]". Counting starts at 1 because a0 is the one list of plain values.
  for (int level = 1; level <= 9; ++level) {
    const std::string previous = "*a" + std::to_string(level - 1);
    laughs += "  a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) laughs += (i == 0 ? "" : ", ") + previous;
    laughs += "]\n";
  }
  // The text itself holds just ten plain values and ninety aliases, so the ceiling of 100000 is
  // passed only when an alias counts for all that it expands to.
  EXPECT_EQ(refusal(laughs), std::string(kPath) +
                                 ": YAML parse error: document holds more than 100000 values (an alias counts once "
                                 "per use)");

  testing::TempDir dir;
  // 10 << 20 is 10485760 letters; with the 9 other characters the file has 10485769 bytes, about
  // ten times the limit of 1048576. The text is valid YAML, so the size alone causes the refusal.
  const std::string value = "name: \"" + std::string(10 << 20, 'x') + "\"\n";
  auto parsed = parse_manifest(dir.write("workspace_mcp.yaml", value));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message, "read error: the file is " + std::to_string(value.size()) +
                                        " bytes, more than a manifest may hold (1048576 bytes)");
}

TEST(Manifest, ReadErrorsCarryTheSystemText) {
  testing::TempDir dir;
  auto parsed = parse_manifest(dir.path() / "absent.yaml");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message, "read error: No such file or directory (os error 2)");
  // The byte 0xFF cannot occur in UTF-8, so the file is refused as unreadable and not as bad YAML.
  // The hex escape ends at the backslash of the newline, which is no hex digit.
  const auto binary = dir.write("bad.yaml", std::string("name: \xff\n"));
  EXPECT_EQ(parse_manifest(binary).error().message, "read error: stream did not contain valid UTF-8");
}

struct PatternCase {
  const char* pattern;
  const char* result;  // the kept pattern, or the refusal message
};
// The suite has no name generator, so its tests are numbered from 0; the printed pattern is what
// tells a failing one apart.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.pattern); }

class AppliesToPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(AppliesToPatternTest, CleansOrRefuses) {
  auto cleaned = validate_applies_to_pattern(GetParam().pattern, kPath);
  // The bare message is taken on refusal, so kPath does not appear in the expected results.
  EXPECT_EQ(cleaned ? *cleaned : cleaned.error().message, GetParam().result);
}

// Blank text and "./" get different messages because emptiness is tested twice, after trimming and
// again after the prefix is stripped. Two dots are refused as a whole segment but allowed inside a
// name, as in a..b. The last two rows show that the pattern must also parse as a glob, so an
// unclosed class or a nested brace group is caught here and not at the first match.
INSTANTIATE_TEST_SUITE_P(
    Patterns, AppliesToPatternTest,
    ::testing::Values(
        PatternCase{"  proj-*  ", "proj-*"}, PatternCase{"./proj", "proj"}, PatternCase{"a..b", "a..b"},
        PatternCase{"./", "workspace.applies_to: pattern must not be empty after stripping `./` prefix"},
        PatternCase{"   ", "workspace.applies_to: pattern must not be empty"},
        PatternCase{"/abs",
                    "workspace.applies_to: pattern \"/abs\" must be a single path segment (no embedded `/`) — "
                    "parent-walk discovery is bounded to one level"},
        PatternCase{"..", "workspace.applies_to: pattern \"..\" must not contain `..`"},
        PatternCase{"[ab", "workspace.applies_to: invalid glob pattern \"[ab\": error parsing glob '[ab': unclosed "
                           "character class; missing ']'"},
        PatternCase{"a{b,{c}}", "workspace.applies_to: invalid glob pattern \"a{b,{c}}\": error parsing glob "
                                "'a{b,{c}}': nested alternate groups are not allowed"}));

TEST(Manifest, ResolvesSourceRootsAgainstTheManifestDirectory) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "src");
  dir.write("file.txt", "x");
  // No manifest file is written: the directory part of the path given here is what relative roots
  // are joined to. The temporary path goes into the list unquoted, so it must not contain a comma,
  // a bracket or the like.
  auto manifest = parse_manifest_text("source_roots: [src, file.txt, missing, " + dir.path().string() + "]\n",
                                      dir.path() / "workspace_mcp.yaml");
  ASSERT_TRUE(manifest);
  const auto roots = manifest->resolve_source_roots();
  // A bad entry does not stop the rest: the absolute directory comes after two failures and is
  // still resolved. The order of the file is kept.
  EXPECT_EQ(roots.resolved, (std::vector<std::string>{(dir.path() / "src").string(), dir.path().string()}));
  ASSERT_EQ(roots.failures.size(), 2u);
  EXPECT_EQ(roots.failures[0].message, "source root \"file.txt\" resolves to \"" + (dir.path() / "file.txt").string() +
                                           "\" which is not a directory");
  EXPECT_EQ(roots.failures[1].message, "source root \"missing\" resolves to \"" + (dir.path() / "missing").string() +
                                           "\" which is not an existing directory");
}

}  // namespace
}  // namespace ferrule::manifest

namespace ferrule::manifest {
namespace {

// The variable belongs to the whole process, so it is cleared before the call, to prove that the
// value comes from the file, and again afterwards, to keep it from other tests.
TEST(Manifest, EnvFileResolvesAgainstTheManifestDirectory) {
  testing::TempDir dir;
  dir.write("conf/vars.env", "FERRULE_MANIFEST_ENV_PROBE=from-manifest\n");
  auto manifest = parse_manifest_text("env_file: conf/vars.env\n", dir.path() / "workspace_mcp.yaml");
  ASSERT_TRUE(manifest);
  ::unsetenv("FERRULE_MANIFEST_ENV_PROBE");
  // The second argument is a different directory, and the path found still lies beside the
  // manifest and not under /.
  auto applied = apply_env_file(&*manifest, "/");
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(*applied, dir.path() / "conf/vars.env");
  EXPECT_STREQ(std::getenv("FERRULE_MANIFEST_ENV_PROBE"), "from-manifest");
  ::unsetenv("FERRULE_MANIFEST_ENV_PROBE");

  // conf exists but is a directory, and it is reported in the same words as a missing file.
  manifest->env_file = "conf";
  EXPECT_EQ(apply_env_file(&*manifest, "/").error(), "env_file does not exist: " + (dir.path() / "conf").string());
}

}  // namespace
}  // namespace ferrule::manifest
