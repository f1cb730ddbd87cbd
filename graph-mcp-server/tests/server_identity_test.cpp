/*
 * Checks how the server's name and its instruction text are put together from command-line
 * options, manifest values and the outcome of resolving source roots. The three suites share one
 * shape: a case struct holds the inputs and the expected result, one parameterised test compares
 * them, and the case's name becomes the test's suffix. Expected texts are spelled out in full and
 * compared byte for byte, so a change of wording in the server has to be made here as well.
 */
#include "server_identity.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessel::mcp {
namespace {

// The name goes into the GoogleTest test name, so it must be unique within the table and hold only
// letters, digits and underscores.
struct NameCase {
  std::string name;
  Cli cli;
  std::optional<std::string> manifest_name;
  // Replaces the mode taken from the options in the default name, but gives way to a name set by
  // option.
  bool local_workspace;
  std::string expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

// Only the presence of the option shows in the expected name; the path itself never appears there.
Cli with_graph() {
  Cli cli;
  cli.graph = "g.tsl";
  return cli;
}
Cli with_source_root() {
  Cli cli;
  cli.source_root = "/src";
  return cli;
}
Cli with_watch() {
  Cli cli;
  cli.watch = "/src";
  return cli;
}
// Works on its own copy, so a mode and an explicit name can be combined in one expression inside
// the table.
Cli named(Cli cli, std::string name) {
  cli.name = std::move(name);
  return cli;
}

class ServerName : public ::testing::TestWithParam<NameCase> {};

// The first source that has a name wins: the option, then the manifest, then the default built
// from the mode. With a graph option alone the result is "Tessel (single-graph)"; adding the
// manifest name "Shop graph" replaces that text whole, with no mode suffix.
TEST_P(ServerName, OptionThenManifestThenTheModeDefault) {
  const NameCase& c = GetParam();
  EXPECT_EQ(server_name(c.cli, c.manifest_name, c.local_workspace), c.expected);
}

// The last row sets every source at once, the option, the manifest name, a graph and the local
// workspace, and still expects the plain "mine".
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerName,
    ::testing::Values(NameCase{"graph", with_graph(), std::nullopt, false, "Tessel (single-graph)"},
                      NameCase{"source_root", with_source_root(), std::nullopt, false, "Tessel (source-root)"},
                      NameCase{"watch", with_watch(), std::nullopt, false, "Tessel (watch)"},
                      NameCase{"no_mode", Cli{}, std::nullopt, false, "Tessel"},
                      NameCase{"local_workspace_replaces_the_graph_mode", with_graph(), std::nullopt, true,
                               "Tessel (local-workspace)"},
                      NameCase{"manifest_name", with_graph(), "Shop graph", false, "Shop graph"},
                      NameCase{"option_over_manifest", named(with_graph(), "mine"), "Shop graph", true, "mine"}),
    [](const auto& info) { return info.param.name; });

// An absent expected value means no instructions at all, which the comparison keeps distinct from
// an empty string.
struct InstructionsCase {
  std::string name;
  std::optional<std::string> given;
  bool workspace_mode;
  std::optional<std::string> expected;
};
void PrintTo(const InstructionsCase& c, std::ostream* out) { *out << c.name; }

class ServerInstructions : public ::testing::TestWithParam<InstructionsCase> {};

TEST_P(ServerInstructions, AddTheToolDiscoveryNoteInWorkspaceModes) {
  EXPECT_EQ(server_instructions(GetParam().given, GetParam().workspace_mode), GetParam().expected);
}

// The escaped bytes are the UTF-8 form of an em dash.
const std::string kNote =
    "Tool discovery: graph_overview and cypher_query are ALWAYS registered. If a broad first tool-search surfaces "
    "only grep/read_source, search your tool registry for 'cypher' or 'graph_overview' and load those before "
    "falling back to grep \xE2\x80\x94 a discovery miss does not mean the graph path is unavailable.";

// Blank instructions count as none, so " \n\t" yields the note alone and not the note after an
// empty line. The last row shares "always registered" with the note in different letter case, and
// the text comes back without a second note.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerInstructions,
    ::testing::Values(
        InstructionsCase{"other_modes_keep_none", std::nullopt, false, std::nullopt},
        InstructionsCase{"other_modes_keep_the_manifests", "Use the graph.", false, "Use the graph."},
        InstructionsCase{"note_alone_without_instructions", std::nullopt, true, kNote},
        InstructionsCase{"note_alone_after_blank_instructions", " \n\t", true, kNote},
        InstructionsCase{"note_after_a_blank_line", "Use the graph.", true, "Use the graph.\n\n" + kNote},
        InstructionsCase{"already_said_in_any_case", "Tools are Always Registered here.", true,
                         "Tools are Always Registered here."}),
    [](const auto& info) { return info.param.name; });

struct RootsNoteCase {
  std::string name;
  std::optional<std::string> given;
  // Picks the wording: 0 gives the text that the source tools are unavailable, while 1 gives
  // "serve 1 of the declared source roots".
  std::size_t resolved;
  std::vector<UnresolvedRootNote> unresolved;
  std::optional<std::string> expected;
};
void PrintTo(const RootsNoteCase& c, std::ostream* out) { *out << c.name; }

class UnresolvedRootsNote : public ::testing::TestWithParam<RootsNoteCase> {};

TEST_P(UnresolvedRootsNote, TellsAgentsWhichDeclaredRootsAreNotSearched) {
  EXPECT_EQ(with_unresolved_roots_note(GetParam().given, GetParam().resolved, GetParam().unresolved),
            GetParam().expected);
}

// Each entry pairs a root as declared with the reason it failed. Both appear in the note in this
// order, joined by an arrow, with a comma between entries.
const std::vector<UnresolvedRootNote> kTwoMissing{{"docs", "docs is gone"}, {"../lib", "lib is gone"}};
const std::string kSomeServed =
    "NOTE: source tools (`read_source`, `grep`, `list_source`) serve 1 of the declared source roots on this server "
    "\xE2\x80\x94 these did not resolve and are NOT searched: docs \xE2\x86\x92 docs is gone, ../lib \xE2\x86\x92 lib is "
    "gone. Results from those directories will be missing without any per-call warning.";
// Expected when no root resolved. It also points to the graph tools, which work without source
// roots.
const std::string kNoneServed =
    "NOTE: source tools (`read_source`, `grep`, `list_source`) are unavailable on this server \xE2\x80\x94 no declared "
    "source root resolved: docs \xE2\x86\x92 docs is gone, ../lib \xE2\x86\x92 lib is gone. They remain listed but "
    "every call reports no active source root. The graph tools are unaffected: use `cypher_query` / `graph_overview`.";

// With nothing unresolved the given instructions pass through unchanged, an absent value included.
// Otherwise the note follows existing text after an empty line, or stands alone when that text is
// absent or blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnresolvedRootsNote,
    ::testing::Values(RootsNoteCase{"all_resolved_leaves_them", "Use the graph.", 2, {}, "Use the graph."},
                      RootsNoteCase{"all_resolved_leaves_none", std::nullopt, 2, {}, std::nullopt},
                      RootsNoteCase{"some_served_after_a_blank_line", "Use the graph.", 1, kTwoMissing,
                                    "Use the graph.\n\n" + kSomeServed},
                      RootsNoteCase{"none_served_alone", std::nullopt, 0, kTwoMissing, kNoneServed},
                      RootsNoteCase{"alone_after_blank_instructions", "  ", 1, kTwoMissing, kSomeServed}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::mcp
